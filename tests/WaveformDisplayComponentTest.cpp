/*
 * Drives a waveform display through its public calls, child labels and buttons, and judges it by
 * label text and by pixels read from snapshots. A test sets a signal first and the regions after
 * it, because a new signal drops the regions; it then edits an index or clicks a button and reads
 * the result. Probe positions and expected coordinates follow from one fixed display size, so a
 * change to that size invalidates them. The later marker tests paint the same scene twice, once by
 * the display and once by a plain reference painter, and compare the two pictures inside the
 * signal band. Clicks are delivered by the JUCE message loop, so the tests have to run on the
 * message thread.
 */
#include "display/WaveformDisplayComponent.h"
#include "ComponentTestHelpers.h"

#include <initializer_list>

using namespace testhelpers;

namespace
{
// At 930 x 330 the display's row unit is 30: the band runs from y 30 to 270
// with the centre line at 150, and the first detail box starts at y 155.
constexpr int displayWidth = 930;
// Eleven rows of 30 px. The band ends after row nine (9 * 30 = 270) and its centre is at 5 * 30 =
// 150, so the constants below change together with this one.
constexpr int displayHeight = 330;
constexpr int bandTop = 30;
constexpr int centreY = 150;
constexpr int bandBottom = 270;
constexpr int markerProbeY = 60; // inside the band, away from trace and boxes
// Two pixels below the top edge of the first box at 155, so that near the box's left side the
// probe meets plain fill and not the centred text.
constexpr int detailProbeY = 157;

Region makeRegion (int start, int length, bool valid = true)
{
    Region region;
    region.startSample = start;
    region.numSamples = length;
    region.isValid = valid;
    return region;
}

// Regions lie end to end from sample 0: region i starts at i * length, so 10 regions of 93 samples
// cover samples 0 to 929.
RegionList equalRegions (int count, int length)
{
    RegionList regions;

    for (int i = 0; i < count; ++i)
        regions.push_back (makeRegion (i * length, length));

    return regions;
}

// A JUCE buffer created with a size has undefined contents, so each channel is filled here. Note
// that the buffer takes the channel count first, while this function takes the sample count first.
juce::AudioBuffer<float> constantSignal (int numSamples, float value, int numChannels = 1)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (signal.getWritePointer (channel), value, numSamples);

    return signal;
}

// The limits leave some room for blending, yet still reject the pale grey of valid markers, whose
// green and blue are high.
bool isRed (juce::Colour colour)
{
    return colour.getRed() > 200 && colour.getGreen() < 60 && colour.getBlue() < 60;
}

/** The brightest of a few columns around x: finds a marker without caring how
    antialiasing spreads it over neighbouring pixels. */
int brightestAround (const juce::Image& image, int x, int y)
{
    auto brightest = 0;

    // The search is clamped to the image, so probing a border works: for x = 929 in a 930 px image
    // it reads columns 927 to 929.
    for (int column = std::max (0, x - 2); column <= std::min (image.getWidth() - 1, x + 2); ++column)
        brightest = std::max (brightest, brightness (image, column, y));

    return brightest;
}
}

// GoogleTest builds a new fixture for each test, so the display starts fresh there. Within one
// test the same display serves every table row, which is why rows set their own starting range.
class WaveformDisplayTest : public testing::Test
{
protected:
    WaveformDisplayComponent display { "Source" };

    // The children get their bounds and the snapshots their size from this call, so it has to come
    // before any check of layout or pixels.
    void SetUp() override { display.setSize (displayWidth, displayHeight); }

    juce::Label& firstLabel() { return childWithId<juce::Label> (display, "firstRegionLabel"); }
    juce::Label& lastLabel() { return childWithId<juce::Label> (display, "lastRegionLabel"); }

    // Sets up a starting range without telling the display. No correction runs and the view does
    // not move, so even ranges the display would not accept from typing, such as 6..4 or a blank
    // index, can be put in place for the next click.
    void showRange (const juce::String& first, const juce::String& last)
    {
        firstLabel().setText (first, juce::dontSendNotification);
        lastLabel().setText (last, juce::dontSendNotification);
    }

    /** What the user's edit does: JUCE reports a changed text synchronously. */
    static void type (juce::Label& label, const juce::String& text)
    {
        // JUCE notifies only if the new text differs from the current one. Typing the text already
        // shown therefore triggers nothing.
        label.setText (text, juce::sendNotificationSync);
    }

    void click (const juce::String& buttonText)
    {
        // triggerClick only posts a message. The short run of the dispatch loop delivers it, so
        // the button's effect is in place when this method returns; without that, the next check
        // would read the old state.
        buttonWithText (display, buttonText).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Compares texts, not numbers, so that a blank or non-numeric index can be expected exactly as
    // it stands.
    std::pair<juce::String, juce::String> range() { return { firstLabel().getText(), lastLabel().getText() }; }
};

TEST_F (WaveformDisplayTest, StartsEmptyWithIndexLabelsAtMinusOne)
{
    EXPECT_EQ (range(), std::make_pair (juce::String ("-1"), juce::String ("-1")));

    for (auto* text : { "<", ">", "R", "D" })
        EXPECT_NO_THROW (buttonWithText (display, text));

    // Later tests rely on this starting state: their first click on "D" turns the details off.
    EXPECT_TRUE (buttonWithText (display, "D").getToggleState()) << "details start on";

    const auto image = snapshot (display);
    EXPECT_EQ (image.getPixelAt (100, markerProbeY), juce::Colours::black) << "the band";
    // A line centred on y 150 can spread over rows 149 and 150, so the brightness of both is added
    // up.
    EXPECT_GT (brightness (image, 100, centreY) + brightness (image, 100, centreY - 1), 150) << "the centre line";
    EXPECT_EQ (image.getPixelAt (displayWidth - 1, markerProbeY), juce::Colours::black) << "no closing marker without regions";
}

TEST_F (WaveformDisplayTest, TheChildrenSitOnTheElevenRowGrid)
{
    // Middle of the display is 465; the zoom squares are one row unit wide.
    EXPECT_EQ (buttonWithText (display, "<").getBounds(), juce::Rectangle<int> (405, 300, 30, 30));
    EXPECT_EQ (firstLabel().getBounds(), juce::Rectangle<int> (435, 300, 30, 30));
    EXPECT_EQ (lastLabel().getBounds(), juce::Rectangle<int> (465, 300, 30, 30));
    EXPECT_EQ (buttonWithText (display, ">").getBounds(), juce::Rectangle<int> (495, 300, 30, 30));
    EXPECT_EQ (buttonWithText (display, "R").getBounds(), juce::Rectangle<int> (555, 300, 30, 30));
    EXPECT_EQ (buttonWithText (display, "D").getBounds(), juce::Rectangle<int> (795, 300, 30, 30));
}

TEST_F (WaveformDisplayTest, TypedIndicesAreCorrectedIntoRange)
{
    display.setSignal (constantSignal (1000, 0.0f));
    display.setRegions (equalRegions (10, 100));

    // The indices are strings so that rows can hold input that is no number. editsFirst selects
    // the label that receives the typed text; the other one keeps its starting value.
    struct Edit
    {
        const char* first;
        const char* last;
        bool editsFirst;
        const char* typed;
        const char* expectedFirst;
        const char* expectedLast;
    };

    for (const auto& e : std::initializer_list<Edit> {
             { "0", "4", true, "999", "4", "4" }, // reset to 0, then the typed 999 is past 4
             { "2", "9", false, "-3", "2", "3" }, // reset to 9, then -3 is below 2: min (2 + 1, 9)
             { "5", "9", false, "1", "5", "6" },
             { "0", "4", true, "7", "4", "4" },
             { "0", "9", true, "-1", "0", "9" },
             { "3", "9", false, "12abc", "3", "9" }, // reads as 12, past the end
             { "0", "9", true, "abc", "abc", "9" }, // reads as 0 and keeps what was typed
             { "0", "9", false, "9", "0", "9" } })
    {
        // Puts the starting range in place silently, so a row does not depend on what the previous
        // one left behind. In the last row the typed 9 equals the text shown, so no change is
        // reported and the range stays as it was.
        showRange (e.first, e.last);
        type (e.editsFirst ? firstLabel() : lastLabel(), e.typed);
        EXPECT_EQ (range(), std::make_pair (juce::String (e.expectedFirst), juce::String (e.expectedLast)))
            << "from " << e.first << ".." << e.last << ", typed \"" << e.typed << "\" into the "
            << (e.editsFirst ? "first" : "last") << " index";
    }
}

TEST_F (WaveformDisplayTest, PagingMovesByTheNumberOfRegionsInView)
{
    display.setSignal (constantSignal (1000, 0.0f));
    display.setRegions (equalRegions (10, 100));

    struct Page
    {
        const char* first;
        const char* last;
        const char* button;
        const char* expectedFirst;
        const char* expectedLast;
    };

    // The step is last - first + 1. From 4..6 it is 3, so "<" gives 1..3; from 1..3 it would give
    // -2..0, and the negative index is raised to 0. From 7..9, ">" would give 10..12, and both
    // ends are held at the last region, 9.
    for (const auto& p : std::initializer_list<Page> {
             { "4", "6", "<", "1", "3" },
             { "1", "3", "<", "0", "0" },
             { "0", "0", "<", "0", "0" },
             { "4", "6", ">", "7", "9" },
             { "7", "9", ">", "9", "9" },
             { "6", "4", ">", "6", "4" }, // out of order: nothing happens
             { "2", "", "<", "2", "" },
             { "3", "5", "R", "0", "9" } })
    {
        showRange (p.first, p.last);
        click (p.button);
        EXPECT_EQ (range(), std::make_pair (juce::String (p.expectedFirst), juce::String (p.expectedLast)))
            << p.button << " from " << p.first << ".." << p.last;
    }
}

TEST_F (WaveformDisplayTest, OneRegionCannotBePagedAndNoRegionsKeepMinusOne)
{
    display.setSignal (constantSignal (100, 0.0f));
    display.setRegions ({ makeRegion (0, 100) });
    click ("<");
    click (">");
    EXPECT_EQ (range(), std::make_pair (juce::String ("0"), juce::String ("0")));

    // Setting a signal again, even an equal one, removes the region, so the two edits below meet
    // an empty list and have to fall back to -1.
    display.setSignal (constantSignal (100, 0.0f));
    type (firstLabel(), "3");
    type (lastLabel(), "5");
    EXPECT_EQ (range(), std::make_pair (juce::String ("-1"), juce::String ("-1")));

    // With ten regions "R" shows 0..9; with none the same rule, 0 to count - 1, gives 0..-1. That
    // range is out of order, so the ">" that follows must leave it alone.
    click ("R");
    EXPECT_EQ (range(), std::make_pair (juce::String ("0"), juce::String ("-1")));
    click (">");
    EXPECT_EQ (range(), std::make_pair (juce::String ("0"), juce::String ("-1")));
}

TEST_F (WaveformDisplayTest, NavigationZoomsTheViewToTheChosenRegions)
{
    // Ten regions of 93 samples fill 930 columns one sample per column.
    display.setSignal (constantSignal (930, 0.0f));
    display.setRegions (equalRegions (10, 93));
    click ("D");

    const auto fullView = snapshot (display);
    // Region 3 starts at sample 3 * 93 = 279, which is also its column at one sample per column.
    // Column 310 lies between the markers at 279 and 372, so it has to be dark.
    EXPECT_GT (brightestAround (fullView, 279, markerProbeY), 200) << "region 3";
    EXPECT_LT (brightestAround (fullView, 310, markerProbeY), 20);
    // The closing marker is centred on x 930, the right edge of the image, so part of its width is
    // cut off; the limit is lower than for a marker inside the picture.
    EXPECT_GT (brightestAround (fullView, displayWidth - 1, markerProbeY), 100) << "closing marker";

    // Regions 7 to 9 span samples 651 to 930: region 8 moves to x 310.
    showRange ("4", "6");
    click (">");
    const auto zoomed = snapshot (display);
    // The view is 930 - 651 = 279 samples long, so region 8 at sample 744 lands on (744 - 651) *
    // 930 / 279 = 310. Column 279, lit in the full view, must now be dark, which shows that the
    // old view is gone.
    EXPECT_GT (brightestAround (zoomed, 310, markerProbeY), 200) << "region 8";
    EXPECT_LT (brightestAround (zoomed, 279, markerProbeY), 20);
    EXPECT_GT (brightestAround (zoomed, 0, markerProbeY), 100) << "region 7 at the left edge";

    // An empty region list changes nothing; a new signal drops the regions.
    display.setRegions ({});
    EXPECT_EQ (range(), std::make_pair (juce::String ("7"), juce::String ("9")));
    EXPECT_GT (brightestAround (snapshot (display), 310, markerProbeY), 200);

    display.setSignal (constantSignal (930, 0.0f));
    EXPECT_EQ (range(), std::make_pair (juce::String ("-1"), juce::String ("-1")));
    EXPECT_LT (brightestAround (snapshot (display), displayWidth - 1, markerProbeY), 20);
}

TEST_F (WaveformDisplayTest, ValidMarkersCarryDetailBoxesAndInvalidOnesAreThinAndRed)
{
    // 1860 samples over 930 columns: a region starting at sample 201 sits on
    // x = 100.5, so its 3 px line covers columns 99 to 101 and its core 100.
    display.setSignal (constantSignal (1860, 0.0f));
    // Odd start samples at half a pixel per sample put the lines on half-pixel positions, so they
    // fill whole columns without antialiased edges. The invalid region at 801 sits on x = 400.5,
    // and its 1 px line covers exactly column 400.
    display.setRegions ({ makeRegion (0, 201), makeRegion (201, 600), makeRegion (801, 1059, false) });

    const auto withDetails = snapshot (display);
    EXPECT_GT (brightness (withDetails, 99, markerProbeY), 200);
    EXPECT_LT (brightness (withDetails, 100, markerProbeY), 30) << "black core beside the boxes";
    EXPECT_GT (brightness (withDetails, 101, markerProbeY), 200);
    // The boxes start 5 px right of the marker, at x 105.5, so column 107 is inside them. They
    // follow each other every 25 px, which puts the fourth one 75 px below the first.
    EXPECT_EQ (withDetails.getPixelAt (107, detailProbeY), juce::Colour (0xff808080)) << "first detail box";
    EXPECT_EQ (withDetails.getPixelAt (107, detailProbeY + 75), juce::Colour (0xff808080)) << "fourth detail box";

    EXPECT_TRUE (isRed (withDetails.getPixelAt (400, markerProbeY))) << "invalid region";
    EXPECT_EQ (withDetails.getPixelAt (399, markerProbeY), juce::Colours::black) << "a thin line";
    EXPECT_EQ (withDetails.getPixelAt (407, detailProbeY), juce::Colours::black) << "no boxes for an invalid region";

    click ("D");
    // Stops the test here if the click did not switch the details off, since the checks below
    // would then say nothing about a display without boxes.
    ASSERT_FALSE (buttonWithText (display, "D").getToggleState());
    const auto withoutDetails = snapshot (display);
    EXPECT_GT (brightness (withoutDetails, 100, markerProbeY), 200) << "no core without boxes";
    EXPECT_EQ (withoutDetails.getPixelAt (107, detailProbeY), juce::Colours::black);
    EXPECT_TRUE (isRed (withoutDetails.getPixelAt (400, markerProbeY)));
}

TEST_F (WaveformDisplayTest, TheTraceIsScaledToThePeakAndSilenceLiesOnTheCentreLine)
{
    struct Trace
    {
        float value;
        int expectedRow; // where the constant signal is drawn
    };

    // Scaling to the peak makes the size of a constant irrelevant: 0.5 reaches the top of the band
    // and -0.25 the bottom, as each is its own signal's peak. Silence has a peak of 0 and has to
    // stay on the centre line.
    for (const auto& t : std::initializer_list<Trace> { { 0.5f, bandTop }, { -0.25f, bandBottom }, { 0.0f, centreY } })
    {
        display.setSignal (constantSignal (5000, t.value, 2));
        const auto image = snapshot (display);

        for (int y = bandTop + 1; y < bandBottom - 1; ++y)
        {
            // The trace and the centre line may each touch one row on either side; the remaining
            // rows of the column have to be dark.
            if (std::abs (y - t.expectedRow) > 1 && std::abs (y - centreY) > 1)
            {
                EXPECT_LT (brightness (image, 500, y), 20) << "value " << t.value << ", row " << y;
            }
        }

        // The trace may fall on the expected row or the one above it, depending on how the line
        // meets the pixel grid, so the brighter of the two counts.
        EXPECT_GT (std::max (brightness (image, 500, t.expectedRow - 1), brightness (image, 500, t.expectedRow)), 100)
            << "value " << t.value;
    }
}

TEST_F (WaveformDisplayTest, DegenerateSignalsRegionsAndViewsPaintWithoutFault)
{
    struct Scene
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        RegionList regions;
        int width;
    };

    // A copy of this buffer goes into the scene below, so the NaN has to be written before the
    // list is built.
    juce::AudioBuffer<float> withNaN = constantSignal (100, 0.5f);
    withNaN.setSample (0, 50, std::numeric_limits<float>::quiet_NaN());

    std::vector<Scene> scenes;
    scenes.push_back ({ "empty signal, empty region", {}, { makeRegion (0, 0) }, displayWidth });
    scenes.push_back ({ "region at the last sample", constantSignal (100, 0.5f), { makeRegion (0, 99), makeRegion (99, 1) }, displayWidth });
    scenes.push_back ({ "stale region past the end", constantSignal (100, 0.5f), { makeRegion (150, 50) }, displayWidth });
    scenes.push_back ({ "regions of length 0", constantSignal (100, 0.5f), { makeRegion (10, 0), makeRegion (10, 0) }, displayWidth });
    scenes.push_back ({ "channels without samples", juce::AudioBuffer<float> (2, 0), { makeRegion (0, 1) }, displayWidth });
    scenes.push_back ({ "a NaN in the file", withNaN, { makeRegion (0, 100) }, displayWidth });
    scenes.push_back ({ "one pixel wide", constantSignal (100, 0.5f), { makeRegion (0, 100) }, 1 });

    // One display runs through the scenes in turn, so a scene also has to cope with the labels and
    // view left by the one before. The width is set each time because the last scene changes it.
    for (auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);
        display.setSize (scene.width, displayHeight);
        display.setSignal (scene.signal);
        display.setRegions (scene.regions);

        // Paint all regions over the whole signal, then each region zoomed.
        auto expectBandPainted = [&] {
            const auto image = display.createComponentSnapshot ({ 0, 0, scene.width, displayHeight }, true, 1.0f);
            // Fatal GoogleTest checks need a function that returns void, which this lambda does. A
            // failure leaves the lambda only, not the whole test.
            ASSERT_EQ (image.getWidth(), scene.width);
            auto blackPixels = 0;

            for (int x = 0; x < scene.width; ++x)
                blackPixels += image.getPixelAt (x, bandTop + 5) == juce::Colours::black ? 1 : 0;

            // For a width of 930 at least 837 pixels must be black. For a width of 1 the integer
            // division gives 0, so that scene checks the image size and that painting completes.
            EXPECT_GE (blackPixels, scene.width * 9 / 10) << "the band, crossed by a few markers at most";
        };

        expectBandPainted();

        for (int region = 0; region < (int) scene.regions.size(); ++region)
        {
            // The first index is blanked so that typing the region number is a real change and
            // gets reported. The edit then narrows the view to this one region.
            showRange ({}, juce::String (region));
            type (firstLabel(), juce::String (region));
            EXPECT_EQ (range(), std::make_pair (juce::String (region), juce::String (region)));
            expectBandPainted();
        }

        click ("R");
        expectBandPainted();
    }
}

namespace
{
/** Region markers as the display drew them before it painted by pixel
    column: every region in turn, each line and box in full. */
void paintEveryMarker (juce::Graphics& g,
                       const RegionList& regions,
                       const juce::AudioBuffer<float>& signal,
                       juce::Range<int> view,
                       bool details)
{
    // The same integer row unit as the display's layout: 330 / 11 = 30, giving a band from 30 to
    // 270.
    const auto u = displayHeight / 11;
    const auto top = (float) u;
    const auto bottom = (float) (9 * u);
    // Pixels per sample, 0.1 for 9300 samples. The lower limit of 1 keeps an empty view from
    // dividing by zero.
    const auto scale = (float) displayWidth / (float) std::max (view.getLength(), 1);

    for (int i = 0; i < (int) regions.size(); ++i)
    {
        const auto& region = regions[(size_t) i];
        // Regions outside the view are not skipped: their x falls outside the picture and the
        // drawing is clipped. Their order matters, because a later marker and its boxes cover the
        // earlier ones.
        const auto x = (float) (region.startSample - view.getStart()) * scale;

        if (region.isValid)
        {
            g.setColour (juce::Colour (0xfff5f5f5));
            g.drawLine (x, top, x, bottom, 3.0f);

            if (details)
            {
                auto box = [&] (int row, const juce::String& text) {
                    const juce::Rectangle<float> area (x + 5.0f, (float) (5 * u + 5 + 25 * row), 70.0f, 20.0f);
                    g.setColour (juce::Colour (0xff808080));
                    g.fillRect (area);
                    // Black remains the current colour after the text is drawn, and the thin line
                    // at the end of the loop picks it up.
                    g.setColour (juce::Colours::black);
                    g.drawText (text, area, juce::Justification::centred, true);
                };

                box (0, juce::String (i));
                box (1, juce::String (region.startSample));

                // A region may start past the end of the signal, where there is no sample to read;
                // its level box is then left out. For a sample of zero or below, gainToDecibels
                // returns its floor of -100.
                if (region.startSample < signal.getNumSamples())
                    box (2, juce::String (juce::Decibels::gainToDecibels (signal.getSample (0, region.startSample)), 1));

                box (3, juce::String (region.numSamples));
            }
        }
        else
        {
            g.setColour (juce::Colours::red);
        }

        // Drawn in whatever colour the branches left: black over a valid marker with details,
        // which makes its dark core; pale grey over one without, where it merges with the wide
        // line; red for an invalid region, whose only line this is.
        g.drawLine (x, top, x, bottom, 1.0f);
    }

    g.setColour (juce::Colour (0xfff5f5f5));
    g.drawLine ((float) displayWidth, top, (float) displayWidth, bottom, 3.0f);
}

// One cycle takes about 483 samples (2 pi / 0.013), so neighbouring regions start at different
// levels and their level boxes show different texts.
juce::AudioBuffer<float> slowSine (int numSamples)
{
    juce::AudioBuffer<float> signal (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal.setSample (0, i, (float) std::sin (i * 0.013));

    return signal;
}

/** Every spacing-th sample starts a region; every invalidEvery-th region
    fails validation. */
RegionList spacedRegions (int numSamples, int spacing, int invalidEvery)
{
    RegionList regions;

    // The last region is shortened to end with the signal: with 9300 samples and a spacing of 13
    // it starts at 9295 and has 5 samples. The validity test uses the list size before the push,
    // so invalidEvery = 4 marks indices 3, 7, 11 and so on. Both spacing and invalidEvery must be
    // at least 1.
    for (int start = 0; start < numSamples; start += spacing)
        regions.push_back (makeRegion (start, std::min (spacing, numSamples - start), (regions.size() + 1) % (size_t) invalidEvery != 0));

    return regions;
}

// differingPixels counts pixels with a difference in at least one colour channel, for exact
// comparisons; largestStep is the greatest difference in a single channel, from 0 to 255, for
// comparisons with a tolerance.
struct BandDifference
{
    int differingPixels = 0;
    int largestStep = 0;
};

/** Compares the signal band of two pictures, pixel by pixel. */
BandDifference compareBands (const juce::Image& a, const juce::Image& b)
{
    BandDifference difference;

    // Rows outside the band are left out because the two displays show different index texts
    // there, and possibly a different state of "D".
    for (int y = bandTop; y < bandBottom; ++y)
    {
        for (int x = 0; x < displayWidth; ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            const auto step = std::max ({ std::abs (p.getRed() - q.getRed()),
                                          std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()) });
            difference.differingPixels += step > 0 ? 1 : 0;
            difference.largestStep = std::max (difference.largestStep, step);
        }
    }

    return difference;
}
}

// Adds a comparison of whole pictures to the inherited fixture, which still supplies the display
// under test, its size and the click helper.
class MarkerPaintingTest : public WaveformDisplayTest
{
protected:
    /** The display's picture, and the same signal's trace with every marker
        drawn over it in turn. */
    std::pair<juce::Image, juce::Image> paintBothWays (const juce::AudioBuffer<float>& signal, const RegionList& regions, bool details)
    {
        display.setSignal (signal);
        display.setRegions (regions);

        // The click toggles, so this method expects the details to be on when it is called. A
        // caller that passes false has to click "D" again before the next call.
        if (! details)
            click ("D");

        // A second display that never gets regions paints the band and the trace without markers,
        // not even the closing one. The reference painter then adds its markers on top, so any
        // difference comes from how the markers are drawn.
        WaveformDisplayComponent traceOnly { "Source" };
        traceOnly.setSize (displayWidth, displayHeight);
        traceOnly.setSignal (signal);
        auto expected = snapshot (traceOnly);
        juce::Graphics g (expected);
        paintEveryMarker (g, regions, signal, { 0, signal.getNumSamples() }, details);

        return { snapshot (display), expected };
    }
};

TEST_F (MarkerPaintingTest, MarkersAPixelOrMoreApartLookExactlyAsWhenEachWasDrawn)
{
    struct Scene
    {
        // spacing is in samples and, with numSamples, sets the distance on screen: 10000 of
        // 1300000 samples is about 7.2 px. invalidEvery mixes in red markers at a regular
        // interval.
        int numSamples, spacing, invalidEvery;
        bool details;
    };

    // 9300 samples over 930 columns: a spacing of 13 puts markers 1.3 px
    // apart, where every box hides the text of the one before.
    for (const auto& s : std::initializer_list<Scene> { { 9300, 13, 4, true },
                                                        { 9300, 47, 3, true },
                                                        { 9300, 200, 5, true },
                                                        { 9300, 37, 2, false },
                                                        { 1300000, 10000, 7, true } }) // starts past a million
    {
        SCOPED_TRACE ("spacing " + juce::String (s.spacing) + " of " + juce::String (s.numSamples));
        const auto [painted, expected] = paintBothWays (slowSine (s.numSamples), spacedRegions (s.numSamples, s.spacing, s.invalidEvery), s.details);
        EXPECT_EQ (compareBands (painted, expected).differingPixels, 0);

        // Turns the details on again, as paintBothWays expects for the next scene.
        if (! s.details)
            click ("D");
    }
}

TEST_F (MarkerPaintingTest, DenseMarkersLookAlmostAsWhenEachWasDrawn)
{
    // About three regions to a pixel column, some invalid: one marker per
    // column, in the colour the last one leaves.
    for (const auto details : { true, false })
    {
        SCOPED_TRACE (details ? "details" : "no details");
        // 30000 samples over 930 columns are about 32 per column, so a spacing of 10 puts roughly
        // three markers in each. Every ninth region is invalid, so pale and red lines overlap.
        const auto [painted, expected] = paintBothWays (slowSine (30000), spacedRegions (30000, 10, 9), details);
        // Many layers of antialiased edges blend a little differently from one;
        // no pixel may move far enough to see.
        EXPECT_LE (compareBands (painted, expected).largestStep, 24);

        if (! details)
            click ("D");
    }
}

TEST_F (WaveformDisplayTest, IndicesPastAMillionAreWrittenInFullAndReadBack)
{
    // "1e+06" would read back as 1.
    display.setSignal (constantSignal (1000002, 0.0f));
    // One region per sample makes 1000000 the last index, the first one with seven digits.
    display.setRegions (equalRegions (1000001, 1));
    EXPECT_EQ (range(), std::make_pair (juce::String ("0"), juce::String ("1000000")));

    // Ten regions are in view, so the next page would be 1000000..1000009; both ends are held at
    // the last index. The result is right only if 999990 and 999999 are read back in full.
    showRange ("999990", "999999");
    click (">");
    EXPECT_EQ (range(), std::make_pair (juce::String ("1000000"), juce::String ("1000000")));
}
