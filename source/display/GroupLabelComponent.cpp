/*
 * Draws a group heading from its current size on every paint, storing no layout. The background is
 * filled first, then height alone picks the drawing: a bare hairline or the caption with its
 * rules.
 */
#include "display/GroupLabelComponent.h"

#include <cmath>

namespace
{
constexpr float ruleThickness = 0.5f;
constexpr float captionFontScale = 0.4f;
constexpr float captionOpacity = 0.5f;
}

GroupLabelComponent::GroupLabelComponent (juce::String textToShow)
    : text (std::move (textToShow))
{
}

void GroupLabelComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    if (getHeight() < minimumTextHeight)
        paintHairline (g);
    else
        paintCaptionWithRules (g);
}

void GroupLabelComponent::resized() {}

void GroupLabelComponent::paintHairline (juce::Graphics& g) const
{
    const auto w = getWidth();
    const auto half = getHeight() / 2;

    g.setColour (palette::groupOutline);
    g.drawLine ((float) half, (float) half, (float) (w - half), (float) half, ruleThickness);
}

void GroupLabelComponent::paintCaptionWithRules (juce::Graphics& g) const
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (textColour);
    g.setFont ((float) h * captionFontScale);
    g.setOpacity (captionOpacity);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), juce::Justification::centred, false);

    // The rules stop a quarter of the height short of the caption on each side.
    const auto textWidth = (int) std::ceil (g.getCurrentFont().getStringWidthFloat (text));
    // Half the height is both the rules' y and their margin from the outer edges. With w = 200, h
    // = 20 and textWidth = 60, e is 70: the rules run from 10 to 65 and 135 to 190, around text
    // spanning 70 to 130.
    const auto half = h / 2;
    const auto e = half + textWidth;
    const auto leftEnd = (w - e) / 2;
    const auto rightStart = (e + w) / 2;

    // The caption's opacity would otherwise carry over to the rules.
    g.setOpacity (1.0f);
    g.drawLine ((float) half, (float) half, (float) leftEnd, (float) half, ruleThickness);
    g.drawLine ((float) rightStart, (float) half, (float) (w - half), (float) half, ruleThickness);
}
