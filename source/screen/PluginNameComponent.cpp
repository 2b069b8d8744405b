/*
 * Draws one line of text centred in the component, its height following the component's; the
 * opacity comes after the colour, which would replace it.
 */
#include "screen/PluginNameComponent.h"

PluginNameComponent::PluginNameComponent (juce::String textToShow)
    : text (std::move (textToShow))
{
}

void PluginNameComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (textColour);
    g.setFont (h * 0.5f);
    g.setOpacity (0.5f);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, false);
}
