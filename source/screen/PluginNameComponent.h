#pragma once

#include "display/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The header band at the top of the main screen: the maker and product name,
    dimmed, over the screen's own background.
*/
class PluginNameComponent final : public juce::Component
{
public:
    explicit PluginNameComponent (juce::String text);

    void paint (juce::Graphics& g) override;

    juce::Colour getTextColour() const noexcept { return textColour; }

private:
    juce::String text;
    juce::Colour textColour { palette::text };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNameComponent)
};
