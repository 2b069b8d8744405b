#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Growlsmith Bank's window: the settings, the track of each recording with
    the loops cut along it, the loops, the preview's scores and the throttle. */
class BankMainComponent final : public juce::Component
{
public:
    BankMainComponent();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankMainComponent)
};
