#pragma once

#include "display/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A group heading: a centred, dimmed caption between two thin rules on the
    screen's dark background. Too low for legible text, it shrinks to a single
    hairline so that a narrow window still shows where the groups are.
*/
class GroupLabelComponent final : public juce::Component
{
public:
    explicit GroupLabelComponent (juce::String text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Headings lower than this show only a hairline. */
    static constexpr int minimumTextHeight = 18;

private:
    juce::String text;
    juce::Colour backgroundColour { palette::background };
    juce::Colour textColour { palette::text };

    void paintHairline (juce::Graphics& g) const;
    void paintCaptionWithRules (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupLabelComponent)
};
