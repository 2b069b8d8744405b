/*
 * Pins the exact text that numbers are turned into and the integers read from typed text, with the
 * edge cases written out as pairs of input and result.
 */
#include "analysis/NumberText.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <climits>
#include <initializer_list>

TEST (NumberText, WholeNumbersUseSixSignificantDigits)
{
    EXPECT_EQ (formatWholeNumber (0.0), "0");
    EXPECT_EQ (formatWholeNumber (17.0), "17");
    EXPECT_EQ (formatWholeNumber (-1.0), "-1");
    EXPECT_EQ (formatWholeNumber (999999.0), "999999");
    // Seven digits are one too many, so the text changes to an exponent; 1234567 below is also
    // rounded, to 1.23457.
    EXPECT_EQ (formatWholeNumber (1000000.0), "1e+06");
    EXPECT_EQ (formatWholeNumber ((float) 1234567), "1.23457e+06");
}

TEST (NumberText, DecibelsShowOneDecimal)
{
    EXPECT_EQ (formatDecibels (-100.0), "-100.0");
    // Half the amplitude is about -6.02 dB, which one decimal shows as -6.0.
    EXPECT_EQ (formatDecibels (juce::Decibels::gainToDecibels (0.5f)), "-6.0");
    EXPECT_EQ (formatDecibels (0.0), "0.0");
}

TEST (NumberText, TypedIndicesReadLikeAtoi)
{
    struct Case
    {
        const char* text;
        int expected;
    };

    // Reading stops at the first character that does not belong to the number, and no digits at
    // all give 0. Values too large for an int end at its limits.
    for (const auto& c : std::initializer_list<Case> { Case { "12", 12 },
                                                       Case { "  7", 7 },
                                                       Case { "-3", -3 },
                                                       Case { "+4", 4 },
                                                       Case { "12abc", 12 },
                                                       Case { "abc", 0 },
                                                       Case { "", 0 },
                                                       Case { "99999999999999", INT_MAX },
                                                       Case { "-99999999999999", INT_MIN } })
    {
        EXPECT_EQ (parseLeadingInteger (c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}
