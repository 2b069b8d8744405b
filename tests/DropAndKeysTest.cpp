#include "ComponentTestHelpers.h"
#include "SignalFixtures.h"
#include "screen/MainComponent.h"

using namespace fixtures;
using namespace testhelpers;

namespace
{
/** A slider's text box: the label child the slider shows its value in. */
juce::Label& textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;

    throw std::runtime_error ("the slider has no text box");
}
}

class DropAndKeysTest : public testing::Test
{
protected:
    MainComponent screen;
    TemporaryFolder folder;
    juce::File engine = folder.file ("engine.wav");

    void SetUp() override { writeWav (engine, makeSine (50.0, 48000, 48000, 0.9f, 2), 48000.0); }

    juce::String label (const char* id) { return childWithId<juce::Label> (screen, id).getText(); }
};

TEST_F (DropAndKeysTest, OneDroppedFileLoadsAsOpenDoesAndWhatCannotBeUsedChangesNothing)
{
    EXPECT_TRUE (screen.isInterestedInFileDrag ({ engine.getFullPathName() }));
    EXPECT_FALSE (screen.isInterestedInFileDrag ({ engine.getFullPathName(), engine.getFullPathName() })) << "several files";
    EXPECT_FALSE (screen.isInterestedInFileDrag ({ folder.folder.getFullPathName() })) << "a folder";

    // While a drop hovers, a thin outline in the header's text colour.
    const auto background = snapshot (screen).getPixelAt (0, 0);
    screen.fileDragEnter ({ engine.getFullPathName() }, 10, 10);
    EXPECT_EQ (snapshot (screen).getPixelAt (0, 0), juce::Colour (0xffffffbe));
    EXPECT_EQ (snapshot (screen).getPixelAt (1, screen.getHeight() / 2), juce::Colour (0xffffffbe));
    EXPECT_EQ (snapshot (screen).getPixelAt (3, screen.getHeight() / 2), background) << "two pixels wide";
    screen.fileDragExit ({ engine.getFullPathName() });
    EXPECT_EQ (snapshot (screen).getPixelAt (0, 0), background);

    screen.fileDragEnter ({ engine.getFullPathName() }, 10, 10);
    screen.filesDropped ({ engine.getFullPathName() }, 10, 10);
    EXPECT_EQ (snapshot (screen).getPixelAt (0, 0), background) << "the outline goes with the drop";
    EXPECT_EQ (label ("fileNameLabel"), "engine.wav");
    childWithId<juce::TextButton> (screen, "detectButton").onClick();
    EXPECT_EQ (label ("regionsCountLabel"), "Regions count: 50");

    // A text file dropped is refused silently, as Open refuses it.
    const auto notes = folder.file ("notes.wav");
    notes.replaceWithText ("not a recording");
    screen.filesDropped ({ notes.getFullPathName() }, 10, 10);
    EXPECT_EQ (label ("fileNameLabel"), "engine.wav");
    childWithId<juce::TextButton> (screen, "detectButton").onClick();
    EXPECT_EQ (label ("regionsCountLabel"), "Regions count: 50");
}

TEST_F (DropAndKeysTest, ShortcutsPressTheirButtonsUnlessTextIsBeingTyped)
{
    ASSERT_TRUE (screen.loadSourceFile (engine));

    // Ctrl+D really detects.
    EXPECT_TRUE (screen.keyPressed (juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (label ("regionsCountLabel"), "Regions count: 50");

    // Every shortcut presses its own button, and nothing else.
    juce::StringArray pressed;
    for (const auto* id : { "playButton", "openButton", "saveButton", "detectButton", "generateButton" })
        childWithId<juce::TextButton> (screen, id).onClick = [&pressed, id] { pressed.add (id); };

    const auto command = juce::ModifierKeys::commandModifier;
    const std::pair<juce::KeyPress, const char*> shortcuts[] = {
        { juce::KeyPress (juce::KeyPress::spaceKey), "playButton" },
        { juce::KeyPress ('o', command, 0), "openButton" },
        { juce::KeyPress ('s', command, 0), "saveButton" },
        { juce::KeyPress ('d', command, 0), "detectButton" },
        { juce::KeyPress ('g', command, 0), "generateButton" },
    };

    for (const auto& [key, id] : shortcuts)
    {
        pressed.clear();
        EXPECT_TRUE (screen.keyPressed (key)) << id;
        EXPECT_EQ (pressed, juce::StringArray (id));
    }

    pressed.clear();
    EXPECT_FALSE (screen.keyPressed (juce::KeyPress ('d', 0, 0))) << "d alone is no shortcut";
    EXPECT_FALSE (screen.keyPressed (juce::KeyPress ('x', command, 0)));
    EXPECT_TRUE (pressed.isEmpty());

    // While a slider's text box or an index field is open, the keys are text.
    auto& threshold = textBoxOf (childWithId<juce::Slider> (screen, "thresholdSlider"));
    auto& firstRegion = childWithId<juce::Label> (childWithId<juce::Component> (screen, "sourceDisplay"), "firstRegionLabel");

    for (auto* field : { &threshold, &firstRegion })
    {
        field->showEditor();
        ASSERT_TRUE (field->isBeingEdited());

        for (const auto& [key, id] : shortcuts)
            EXPECT_FALSE (screen.keyPressed (key)) << id;

        EXPECT_TRUE (pressed.isEmpty()) << pressed.joinIntoString (", ");
        field->hideEditor (true);
    }

    EXPECT_TRUE (screen.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (pressed, juce::StringArray ("playButton"));
}
