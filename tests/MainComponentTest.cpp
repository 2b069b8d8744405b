#include "screen/MainComponent.h"
#include "ComponentTestHelpers.h"

#include <initializer_list>
#include <tuple>

using namespace testhelpers;

namespace
{
struct Cell
{
    const char* id;
    int x, y, width, height; // in grid units
};

// Every child placed by the grid, in units of width / 33.
const std::initializer_list<Cell> gridCells {
    { "sourceGroupLabel", 1, 2, 15, 1 },
    { "openButton", 1, 3, 3, 1 },
    { "fileNameLabel", 4, 3, 12, 1 },
    { "outputGroupLabel", 1, 4, 15, 1 },
    { "generateButton", 1, 5, 3, 1 },
    { "generationModeBox", 4, 5, 9, 1 },
    { "saveButton", 13, 5, 3, 1 },
    { "regLengthSlider", 4, 6, 12, 1 },
    { "regLeftSlider", 4, 7, 12, 1 },
    { "regRightSlider", 4, 8, 12, 1 },
    { "regCountSlider", 4, 9, 12, 1 },
    { "detectionGroupLabel", 17, 2, 15, 1 },
    { "detectButton", 17, 3, 3, 1 },
    { "detectionModeBox", 20, 3, 3, 1 },
    { "thresholdSlider", 26, 3, 6, 1 },
    { "maxFreqSlider", 26, 4, 6, 1 },
    { "filterFreqSlider", 26, 5, 6, 1 },
    { "maxOffsetSlider", 26, 6, 6, 1 },
    { "spectrumSlider", 26, 7, 6, 1 },
    { "regionsCountLabel", 17, 4, 6, 1 },
    { "validRegionsCountLabel", 17, 5, 6, 1 },
    { "lengthMedianLabel", 17, 6, 6, 1 },
    { "maxMedianDiffLabel", 17, 7, 6, 1 },
    { "maxZeroCrossingLabel", 17, 8, 6, 1 },
    { "playbackGroupLabel", 17, 9, 15, 1 },
    { "playbackSourceButton", 20, 10, 3, 1 },
    { "playButton", 26, 10, 3, 1 },
    { "sourceDisplay", 1, 12, 31, 11 },
    { "outputDisplay", 1, 23, 31, 11 },
};

void expectGridAt (MainComponent& screen, int width, int unit)
{
    screen.setSize (width, 10);

    EXPECT_EQ (screen.getWidth(), width);
    EXPECT_EQ (screen.getHeight(), 34 * unit) << "the height follows the width";
    EXPECT_EQ (childWithId<juce::Component> (screen, "pluginNameComponent").getBounds(),
               juce::Rectangle<int> (0, 0, width, 2 * unit));

    for (const auto& cell : gridCells)
        EXPECT_EQ (childWithId<juce::Component> (screen, cell.id).getBounds(),
                   juce::Rectangle<int> (cell.x * unit, cell.y * unit, cell.width * unit, cell.height * unit))
            << cell.id << " at width " << width;
}
}

class MainComponentTest : public testing::Test
{
protected:
    MainComponent screen;
};

TEST_F (MainComponentTest, OpensAt990By1020WithAThirtyPixelGrid)
{
    EXPECT_EQ (screen.getWidth(), 990);
    EXPECT_EQ (screen.getHeight(), 1020);
    expectGridAt (screen, 990, 30);

    EXPECT_EQ (childWithId<juce::Component> (screen, "sourceDisplay").getBounds(), juce::Rectangle<int> (30, 360, 930, 330));
    EXPECT_EQ (childWithId<juce::Component> (screen, "outputDisplay").getBounds(), juce::Rectangle<int> (30, 690, 930, 330));
}

TEST_F (MainComponentTest, AWidthBetweenMultiplesOf33OnlyWidensTheHeader)
{
    expectGridAt (screen, 1022, 30);
}

TEST_F (MainComponentTest, TheNarrowestWindowStillLaysOutOnAThreePixelGrid)
{
    expectGridAt (screen, 128, 3);
    EXPECT_EQ (screen.getHeight(), 102);
}

TEST_F (MainComponentTest, SlidersStartWithTheirRangesAndValuesAndCarryTheirLabels)
{
    struct SliderSetup
    {
        const char* id;
        const char* labelText;
        double minimum, maximum, interval, initial;
    };

    for (const auto& s : std::initializer_list<SliderSetup> {
             { "filterFreqSlider", "Filter Freq", 2, 200, 0.1, 50 },
             { "thresholdSlider", "Threshold", -60, 0, 1, -60 },
             { "maxFreqSlider", "Max Freq", 2, 200, 0.1, 200 },
             { "spectrumSlider", "Spectrum", 0, 100, 1, 100 },
             { "regLengthSlider", "Reg Lenght", 0, 5000, 1, 1000 },
             { "regLeftSlider", "Reg Left", 0, 200, 1, 0 },
             { "regRightSlider", "Reg Right", 0, 200, 1, 0 },
             { "maxOffsetSlider", "Max Offset", 0, 1000, 1, 1000 },
             { "regCountSlider", "Reg Count", 0, 200, 1, 200 } })
    {
        SCOPED_TRACE (s.id);
        auto& slider = childWithId<juce::Slider> (screen, s.id);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (slider.getTextBoxWidth(), 80);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);
        EXPECT_DOUBLE_EQ (slider.getMinimum(), s.minimum);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), s.maximum);
        EXPECT_DOUBLE_EQ (slider.getInterval(), s.interval);
        EXPECT_DOUBLE_EQ (slider.getValue(), s.initial);

        auto& label = childWithId<juce::Label> (screen, juce::String (s.id).replace ("Slider", "Label"));
        EXPECT_EQ (label.getText(), s.labelText);
        EXPECT_EQ (label.getAttachedComponent(), &slider);
        EXPECT_EQ (label.getRight(), slider.getX()) << "the label sits left of its slider";
        EXPECT_EQ (label.getY(), slider.getY());
    }
}

TEST_F (MainComponentTest, ButtonsComboBoxesAndResultLabelsStartAsTheUserFirstSeesThem)
{
    for (const auto& [id, text] : std::initializer_list<std::pair<const char*, const char*>> {
             { "openButton", "Open" },
             { "detectButton", "Detect" },
             { "generateButton", "Generate" },
             { "saveButton", "Save" },
             { "playButton", "Play" },
             { "playbackSourceButton", "Source" } })
        EXPECT_EQ (childWithId<juce::TextButton> (screen, id).getButtonText(), text);

    for (const auto& [id, first, second] : std::initializer_list<std::tuple<const char*, const char*, const char*>> {
             { "detectionModeBox", "Default", "Filter" },
             { "generationModeBox", "Flat", "Random Regions" } })
    {
        auto& box = childWithId<juce::ComboBox> (screen, id);
        ASSERT_EQ (box.getNumItems(), 2) << id;
        EXPECT_EQ (box.getItemId (0), 1) << id;
        EXPECT_EQ (box.getItemText (0), first);
        EXPECT_EQ (box.getItemId (1), 2) << id;
        EXPECT_EQ (box.getItemText (1), second);
        EXPECT_EQ (box.getSelectedId(), 1) << id;
    }

    for (auto* id : { "fileNameLabel", "lengthMedianLabel", "maxMedianDiffLabel", "validRegionsCountLabel", "regionsCountLabel", "maxZeroCrossingLabel" })
    {
        auto& label = childWithId<juce::Label> (screen, id);
        EXPECT_TRUE (label.getText().isEmpty()) << id;
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred) << id;
    }
}

TEST_F (MainComponentTest, PaintsTheDarkBackgroundBehindTheGroups)
{
    const auto image = snapshot (screen);
    const juce::Colour background { 0xff282a2e };

    EXPECT_EQ (image.getPixelAt (5, 5), background) << "header corner";
    EXPECT_EQ (image.getPixelAt (5, 345), background) << "the empty row 11";
    EXPECT_EQ (image.getPixelAt (985, 500), background) << "right margin";
    EXPECT_EQ (image.getPixelAt (100, 420), juce::Colours::black) << "the source display's band";
}
