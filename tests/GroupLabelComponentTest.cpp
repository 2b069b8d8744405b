#include "display/GroupLabelComponent.h"
#include "ComponentTestHelpers.h"
#include "screen/PluginNameComponent.h"

using namespace testhelpers;

namespace
{
const juce::Colour background { 0xff282a2e };

/** Pixels in a column that are not the plain background. */
int markedPixelsInColumn (const juce::Image& image, int x)
{
    auto count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        count += image.getPixelAt (x, y) != background ? 1 : 0;

    return count;
}

bool isWarm (juce::Colour colour)
{
    return colour.getRed() > colour.getBlue() + 4;
}
}

TEST (GroupLabelComponent, BelowEighteenPixelsShowsOnlyAWhiteHairline)
{
    GroupLabelComponent heading { "Regions Detection" };
    heading.setSize (300, 17);
    const auto image = snapshot (heading);

    // The hairline runs from half a height in to half a height from the end.
    EXPECT_GT (markedPixelsInColumn (image, 20), 0) << "hairline";
    EXPECT_EQ (markedPixelsInColumn (image, 3), 0) << "the hairline starts 8 px in";
    EXPECT_EQ (markedPixelsInColumn (image, 296), 0) << "and ends 8 px before the edge";

    // No caption: the middle column carries the same hairline and nothing else.
    EXPECT_EQ (markedPixelsInColumn (image, 150), markedPixelsInColumn (image, 20));

    for (int y = 0; y < 17; ++y)
        EXPECT_FALSE (isWarm (image.getPixelAt (20, y))) << "a hairline is white, row " << y;
}

TEST (GroupLabelComponent, FromEighteenPixelsShowsTheCaptionBetweenTwoRules)
{
    GroupLabelComponent heading { "Regions Detection" };
    heading.setSize (300, 18);
    const auto image = snapshot (heading);

    // Rules in the caption colour on both sides, at full strength.
    const auto leftRule = image.getPixelAt (20, 9).interpolatedWith (image.getPixelAt (20, 8), 0.5f);
    EXPECT_TRUE (isWarm (leftRule));
    EXPECT_GT (markedPixelsInColumn (image, 280), 0);
    EXPECT_EQ (markedPixelsInColumn (image, 5), 0) << "the rules start 9 px in";

    // The caption breaks the rule: somewhere near the middle a column holds
    // text pixels above and below the rule's row.
    auto tallestColumn = 0;

    for (int x = 120; x < 180; ++x)
        tallestColumn = std::max (tallestColumn, markedPixelsInColumn (image, x));

    EXPECT_GE (tallestColumn, 4) << "caption glyphs";
}

TEST (GroupLabelComponent, AWideCaptionIsNotShortened)
{
    GroupLabelComponent heading { "A caption far wider than its heading" };
    heading.setSize (60, 24);
    const auto image = snapshot (heading);

    // Text is drawn edge to edge instead of an ellipsis in the middle.
    EXPECT_GT (markedPixelsInColumn (image, 2), 0);
    EXPECT_GT (markedPixelsInColumn (image, 57), 0);
}

TEST (PluginNameComponent, DrawsItsCaptionDimmedOverTheParentsBackground)
{
    PluginNameComponent header { "Kestrow::Growlsmith" };
    header.setSize (400, 60);

    auto image = juce::Image (juce::Image::ARGB, 400, 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        header.paintEntireComponent (g, true);
    }

    auto brightest = 0;

    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 60; ++y)
            brightest = std::max (brightest, brightness (image, x, y));

    EXPECT_EQ (image.getPixelAt (2, 2), background) << "no background of its own";
    EXPECT_GT (brightest, 100) << "the caption shows";
    EXPECT_LT (brightest, 200) << "at half opacity";
}
