/*
 * Formats numbers as display text and reads typed text back as an int.
 */
#include "analysis/NumberText.h"

#include <climits>
#include <cstdlib>

juce::String formatWholeNumber (double value)
{
    return juce::String (value, 0);
}

juce::String formatDecibels (double decibels)
{
    return juce::String (decibels, 1);
}

int parseLeadingInteger (const juce::String& text)
{
    const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);

    // With a 64-bit long, "3000000000" arrives whole and becomes 2147483647 here; strtol itself
    // saturates a 32-bit one.
    if (value > INT_MAX)
        return INT_MAX;

    if (value < INT_MIN)
        return INT_MIN;

    return (int) value;
}
