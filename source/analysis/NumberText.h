#pragma once

#include <juce_core/juce_core.h>

/** The two ways a number is written on screen. Both go through juce::String's
    floating-point constructor so the texts match what users see everywhere:
    whole numbers in general notation with six significant digits ("17",
    "1.23457e+06"), levels in dB with exactly one decimal ("-6.0").
*/
juce::String formatWholeNumber (double value);
juce::String formatDecibels (double decibels);

/** Reads a number the user typed the way C's atoi does (leading blanks, an
    optional sign, digits up to the first other character; no digits reads as
    0), but saturates at the int range instead of overflowing.
*/
int parseLeadingInteger (const juce::String& text);
