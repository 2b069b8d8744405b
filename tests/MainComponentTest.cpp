/*
 * Checks the main screen as it stands after construction and after resizing: where its children
 * lie, which ranges and texts they carry, and what is painted behind them. Children are found by
 * component ID, so those IDs are part of what the tests rely on. Layout is checked in two ways,
 * against a table of grid cells and by comparing every child's box with its box at the default
 * width. A test that wants the default state has to read it before it resizes the screen.
 */
#include "screen/MainComponent.h"
#include "ComponentTestHelpers.h"

#include <initializer_list>
#include <map>
#include <tuple>

using namespace testhelpers;

namespace
{
// One child and its place on the grid. Multiplied by the unit this gives pixels: openButton at 1,
// 3, 3, 1 is the box 30, 90, 90, 30 when a unit is 30 pixels.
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
    // The height of 10 is wrong on purpose: the screen has to replace it with the one that follows
    // from the width.
    screen.setSize (width, 10);

    EXPECT_EQ (screen.getWidth(), width);
    // The grid is 33 units wide and 34 high. The lowest cell, outputDisplay, starts at row 23 and
    // is 11 high, so it ends exactly at the bottom edge.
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
    // GoogleTest builds a new fixture for every test, so each one starts with an untouched screen
    // at its default size.
    MainComponent screen;
};

TEST_F (MainComponentTest, OpensAt990By1020WithAThirtyPixelGrid)
{
    // Read before expectGridAt, which sets the size itself and would hide a wrong default.
    EXPECT_EQ (screen.getWidth(), 990);
    EXPECT_EQ (screen.getHeight(), 1020);
    expectGridAt (screen, 990, 30);

    // Written out in pixels, so these two do not depend on the table: 1, 12, 31, 11 times 30.
    EXPECT_EQ (childWithId<juce::Component> (screen, "sourceDisplay").getBounds(), juce::Rectangle<int> (30, 360, 930, 330));
    EXPECT_EQ (childWithId<juce::Component> (screen, "outputDisplay").getBounds(), juce::Rectangle<int> (30, 690, 930, 330));
}

/** Every child's bounds, by id, at the screen's present size. */
std::map<juce::String, juce::Rectangle<int>> childBounds (MainComponent& screen)
{
    std::map<juce::String, juce::Rectangle<int>> bounds;

    // Children without an ID are left out, as they could not be told apart in the map.
    for (auto* child : screen.getChildren())
        if (child->getComponentID().isNotEmpty())
            bounds[child->getComponentID()] = child->getBounds();

    return bounds;
}

/** A slider's caption, which JUCE places beside its slider, off the grid. */
bool isAttachedLabel (MainComponent& screen, const juce::String& id)
{
    // The cast gives null for an unknown ID as well as for a child that is no label, and both
    // count as not attached.
    const auto* label = dynamic_cast<juce::Label*> (screen.findChildWithID (id));
    return label != nullptr && label->getAttachedComponent() != nullptr;
}

TEST_F (MainComponentTest, AtAnyWidthEveryControlIsInsideTheWindowAndNoneOverlaps)
{
    // Taken before the first resize, while a unit is still 30 pixels; the division by 30 below
    // relies on that.
    const auto atDefault = childBounds (screen);

    // The unit is width / 33 in whole pixels: 1022 gives 30 with 32 pixels to spare, 700 gives 21
    // and 128 gives 3. The uneven widths show that the remainder does not shift the cells.
    for (const auto& [width, unit] : { std::pair { 990, 30 }, std::pair { 1022, 30 }, std::pair { 700, 21 }, std::pair { 128, 3 } })
    {
        screen.setSize (width, 10);
        EXPECT_EQ (screen.getHeight(), 34 * unit) << "the height follows the width";
        const auto bounds = childBounds (screen);
        // Has to hold before the loop, where atDefault.at throws for an ID it does not know.
        ASSERT_EQ (bounds.size(), atDefault.size());

        for (const auto& [id, box] : bounds)
        {
            EXPECT_TRUE (screen.getLocalBounds().contains (box)) << id << " at width " << width;
            EXPECT_FALSE (box.isEmpty()) << id << " at width " << width;

            // Everything but the header keeps its place on a grid of width / 33.
            if (id != "pluginNameComponent" && ! isAttachedLabel (screen, id))
            {
                // Boxes at the default width are multiples of 30, so dividing first gives whole
                // units: a display 930 wide is 31 units, or 651 pixels at a unit of 21.
                EXPECT_EQ (box, atDefault.at (id) / 30 * unit) << id << " at width " << width;
            }

            // A caption is as wide as its text: below the default width it
            // may reach into a neighbouring cell, as on screen it always has.
            const auto mayCrowd = [&] (const juce::String& child) { return width < 990 && isAttachedLabel (screen, child); };

            for (const auto& [otherId, other] : bounds)
            {
                // Comparing the IDs takes each pair once and never a child with itself. At 990 and
                // 1022 mayCrowd is false for all, so there the captions are held to the rule too.
                if (otherId < id && ! mayCrowd (id) && ! mayCrowd (otherId))
                {
                    EXPECT_FALSE (box.intersects (other)) << id << " overlaps " << otherId << " at width " << width;
                }
            }
        }

        // The header follows the window and not the grid: at 1022 it is 1022 wide, although 33
        // units make only 990.
        EXPECT_EQ (bounds.at ("pluginNameComponent"), juce::Rectangle<int> (0, 0, width, 2 * unit)) << "the header spans the window";
    }
}

TEST_F (MainComponentTest, SlidersTakeExactlyWhatTheCommandLineTakesAndCarryTheirLabels)
{
    // The sliders and growlsmith-cli's checks share one table of ranges: a
    // slider built from anything else would accept settings the tool refuses.
    for (const auto& [id, labelText, range] : std::initializer_list<std::tuple<const char*, const char*, ControlRange>> {
             { "filterFreqSlider", "Filter Freq", controls::filterFreq },
             { "thresholdSlider", "Threshold", controls::threshold },
             { "maxFreqSlider", "Max Freq", controls::maxFreq },
             { "spectrumSlider", "Spectrum", controls::spectrum },
             { "regLengthSlider", "Reg Lenght", controls::regLength },
             { "regLeftSlider", "Reg Left", controls::regLeft },
             { "regRightSlider", "Reg Right", controls::regRight },
             { "maxOffsetSlider", "Max Offset", controls::maxOffset },
             { "regCountSlider", "Reg Count", controls::regCount } })
    {
        SCOPED_TRACE (id);
        auto& slider = childWithId<juce::Slider> (screen, id);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_DOUBLE_EQ (slider.getMinimum(), range.minimum);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), range.maximum);
        EXPECT_DOUBLE_EQ (slider.getInterval(), range.interval);
        EXPECT_DOUBLE_EQ (slider.getValue(), range.initial);

        // A typed value lands where the tool's snapping puts it.
        const auto typed = range.minimum + 0.37 * (range.maximum - range.minimum);
        // Set without notification, so that only the slider's own snapping is at work and no
        // listener reacts to the value.
        slider.setValue (typed, juce::dontSendNotification);
        EXPECT_DOUBLE_EQ (slider.getValue(), range.snap (typed));

        // The caption's ID follows from the slider's: filterFreqSlider gives filterFreqLabel. A
        // new slider has to keep to this pairing to be found here.
        auto& label = childWithId<juce::Label> (screen, juce::String (id).replace ("Slider", "Label"));
        EXPECT_EQ (label.getText(), labelText);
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
        // IDs start at 1 because JUCE uses 0 for "nothing selected"; the selected ID of 1 below is
        // therefore the first entry.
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
    // 345 / 30 is 11.5, the middle of row 11, which lies between the controls and the source
    // display.
    EXPECT_EQ (image.getPixelAt (5, 345), background) << "the empty row 11";
    // The cells end at unit 32, pixel 960, so column 985 is free at every height below the header.
    EXPECT_EQ (image.getPixelAt (985, 500), background) << "right margin";
    EXPECT_EQ (image.getPixelAt (100, 420), juce::Colours::black) << "the source display's band";
}
