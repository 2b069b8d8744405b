#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours every plot shares, so the pictures of one run read alike:
    the same ground and lettering, green for what is fine, red for what is
    not. */
namespace plotPalette
{
const juce::Colour background { 0xff1e2024 };
const juce::Colour axisText { 0xffc8c8c8 };
const juce::Colour fine { 0xff4caf50 };
const juce::Colour faulty { 0xffe53935 };
} // namespace plotPalette
