#include "bankwindow/BankMainComponent.h"
#include "BankWindowTestHelpers.h"
#include "CommandLineRun.h"
#include "EngineSweep.h"
#include "SignalFixtures.h"

using namespace testhelpers;
using namespace bankwindowtest;
using namespace fixtures;

namespace
{
/** Every file under a folder, by name, with its bytes. */
std::map<juce::String, juce::MemoryBlock> filesIn (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getFileName()] = bytes;
    }

    return files;
}

void expectSameFiles (const juce::File& made, const juce::File& expected)
{
    const auto madeFiles = filesIn (made);
    const auto expectedFiles = filesIn (expected);
    ASSERT_FALSE (expectedFiles.empty());

    std::vector<juce::String> madeNames, expectedNames;

    for (const auto& entry : madeFiles)
        madeNames.push_back (entry.first);

    for (const auto& entry : expectedFiles)
        expectedNames.push_back (entry.first);

    ASSERT_EQ (madeNames, expectedNames);

    for (const auto& [name, bytes] : expectedFiles)
        EXPECT_TRUE (madeFiles.at (name) == bytes) << name << " differs from the tool's";
}

/** A correction as the model makes one: a number set, and set back. */
struct SetValue final : public juce::UndoableAction
{
    SetValue (int& targetToSet, int newValueToSet)
        : target (targetToSet)
        , newValue (newValueToSet)
        , oldValue (targetToSet)
    {
    }

    bool perform() override
    {
        target = newValue;
        return true;
    }

    bool undo() override
    {
        target = oldValue;
        return true;
    }

    int& target;
    int newValue, oldValue;
};

class BankMainComponentTest : public testing::Test
{
protected:
    TemporaryFolder folder;

    // Up from 1000 to 7000 rpm in 8 s, held 1 s, down in 6 s: a four-cylinder.
    const juce::File ramp = [this] {
        const auto sweep = makeEngineSweep (48000, 1000.0, 7000.0, { 8.0, 1.0, 6.0 }, 4, 4, 2);
        const auto file = folder.file ("ramp.wav");
        writeWav (file, sweep.signal, sweep.sampleRate, 24);
        return file;
    }();

    BankMainComponent window;
    BankSettingsComponent& settings = descendantWithId<BankSettingsComponent> (window, "settings");

    /** Opens the ramp and waits for its bank. */
    void openRamp()
    {
        window.openRecordings (ramp, {});
        EXPECT_TRUE (window.isWorking());
        ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
        ASSERT_NE (window.getOutcome(), nullptr);
    }

    void saveAndWait (const juce::File& into, const juce::String& stem)
    {
        window.saveBank (into, stem);
        ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
    }
};
} // namespace

TEST_F (BankMainComponentTest, SavesByteForByteWhatTheToolWritesForTheSameRecordingAndSettings)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> controls;
        juce::StringArray toolOptions; // the same, as the tool takes them
    };

    const Case cases[] = {
        { {}, { "--cylinders", "4", "--rpm-range", "2000:6000:1000" } },
        { { { "rpmsEditor", "2500,3500,5000" }, { "secondsEditor", "0.5" }, { "formatBox", "flac" }, { "bitsBox", "16" }, { "normalizeEditor", "-3" }, { "loopPointsToggle", "on" } },
          { "--cylinders", "4", "--rpm", "2500,3500,5000", "--seconds", "0.5", "--format", "flac", "--bits", "16", "--normalize", "-3", "--loop-points" } },
    };

    for (const auto& [controls, toolOptions] : cases)
    {
        SCOPED_TRACE (toolOptions.joinIntoString (" "));

        for (const auto& [control, text] : controls)
            setControl (settings, control, text);

        openRamp();
        EXPECT_TRUE (window.getStatus().endsWith ("ready to save")) << window.getStatus();

        const auto saved = folder.file ("window").getNonexistentSibling();
        saveAndWait (saved, "take");
        EXPECT_TRUE (window.getStatus().startsWith ("Saved the bank as " + saved.getChildFile ("take.bank.json").getFullPathName())) << window.getStatus();

        const auto expected = folder.file ("tool").getNonexistentSibling();
        juce::StringArray arguments { "bank", ramp.getFullPathName(), "--output-dir", expected.getFullPathName(), "--name", "take" };
        arguments.addArray (toolOptions);
        const auto tool = run (arguments);
        ASSERT_EQ (tool.exitCode, 0) << tool.err;

        expectSameFiles (saved, expected);
    }
}

TEST_F (BankMainComponentTest, ExportsThePreviewAndItsPictureAsTheToolWritesThemOfTheSavedBank)
{
    openRamp();
    const auto saved = folder.file ("bank");
    saveAndWait (saved, "take");

    const auto exported = folder.file ("window");
    ASSERT_TRUE (exported.createDirectory());
    window.exportPreview (exported.getChildFile ("take_preview.wav"));
    ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
    EXPECT_TRUE (window.getStatus().startsWith ("Exported the preview")) << window.getStatus();

    const auto expected = folder.file ("tool");
    ASSERT_TRUE (expected.createDirectory());
    const auto tool = run ({ "preview", saved.getChildFile ("take.bank.json").getFullPathName(), expected.getChildFile ("take_preview.wav").getFullPathName(), "--plot", expected.getChildFile ("take_preview.png").getFullPathName() });
    ASSERT_EQ (tool.exitCode, 0) << tool.err;

    expectSameFiles (exported, expected);
}

TEST_F (BankMainComponentTest, ListsEachLoopAndScoresThePreviewZoneByZone)
{
    openRamp();
    const auto& outcome = *window.getOutcome();
    auto& loops = descendantWithId<LoopListComponent> (window, "loopList");
    auto& scores = descendantWithId<PreviewScoresComponent> (window, "scores");

    ASSERT_EQ (loops.getRows().size(), 5u);

    for (size_t i = 0; i < loops.getRows().size(); ++i)
    {
        const auto& row = loops.getRows()[i];
        const auto& planned = outcome.draft.recordings[row.recording]->planned.loops[*row.loop];
        EXPECT_EQ (row.rpm, 2000.0 + 1000.0 * (double) i);
        EXPECT_EQ (row.cycles, planned.plan.numCycles());
        EXPECT_EQ (loops.getCellText ((int) i, LoopListComponent::statusColumn), "fine");
        EXPECT_TRUE (row.wrapSeam.has_value() && row.insideSeam.has_value());
    }

    ASSERT_NE (outcome.preview, nullptr);
    EXPECT_EQ (scores.getNumZones(), 4) << "one between each two neighbouring loops";
    EXPECT_EQ (scores.getNumZones(), (int) outcome.preview->score.zones.size());

    for (int zone = 0; zone < scores.getNumZones(); ++zone)
        EXPECT_EQ (scores.isFlagged (zone + 1), outcome.preview->score.zones[(size_t) zone].flagged);

    // Selecting a row hands its loop on.
    std::optional<double> selected;
    loops.onLoopSelected = [&selected] (const LoopRow& row) { selected = row.rpm; };
    loops.selectRow (2);
    EXPECT_EQ (selected, 4000.0);
}

TEST_F (BankMainComponentTest, SaveIsRefusedWithTheReasonWhileALoopIsRefused)
{
    // The ramp never goes past 7000 rpm.
    setControl (settings, "rpmsEditor", "3000,8000");
    openRamp();

    const auto& rows = window.getOutcome()->rows;
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_FALSE (rows[0].isRefused());
    ASSERT_TRUE (rows[1].isRefused());
    EXPECT_EQ (rows[1].rpm, 8000.0);

    const auto saved = folder.file ("bank");
    window.saveBank (saved, "take");
    EXPECT_FALSE (window.isWorking()) << "nothing was started";
    EXPECT_EQ (window.getStatus(), "Not saved: the loop at 8000 rpm is refused: " + rows[1].refusal);
    EXPECT_FALSE (saved.exists());

    // Once every loop is fine again, the same bank saves.
    setControl (settings, "rpmsEditor", "3000,6000");
    ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
    saveAndWait (saved, "take");
    EXPECT_TRUE (saved.getChildFile ("take.bank.json").existsAsFile()) << window.getStatus();
}

TEST_F (BankMainComponentTest, ASettingWithAMistakeStartsNoWork)
{
    setControl (settings, "cylindersEditor", "x");
    window.openRecordings (ramp, {});

    EXPECT_FALSE (window.isWorking());
    EXPECT_EQ (window.getOutcome(), nullptr);
    EXPECT_TRUE (window.getStatus().contains ("setting")) << window.getStatus();
}

TEST_F (BankMainComponentTest, CancelStopsMakingTheBankAndShowsNothingOfIt)
{
    window.openRecordings (ramp, {});
    ASSERT_TRUE (window.isWorking());
    EXPECT_TRUE (childWithId<juce::Component> (window, "progressBar").isVisible());

    childWithId<juce::TextButton> (window, "cancelButton").onClick();
    EXPECT_FALSE (window.isWorking());
    EXPECT_FALSE (childWithId<juce::Component> (window, "progressBar").isVisible());
    EXPECT_EQ (window.getStatus(), "Cancelled");

    // Made again, the bank arrives, and the cancelled one never does.
    int shown = 0;
    window.onDocumentShown = [&shown] (const juce::String&) { ++shown; };
    openRamp();
    EXPECT_EQ (shown, 1);
}

TEST_F (BankMainComponentTest, ARecordingThatDoesNotOpenSaysWhy)
{
    const auto notAudio = folder.file ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not a recording"));
    window.openRecordings (notAudio, {});
    ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));

    ASSERT_NE (window.getOutcome(), nullptr);
    const auto why = window.getOutcome()->draft.problem;
    EXPECT_TRUE (why.failed());
    EXPECT_TRUE (window.getStatus().contains (why.getErrorMessage())) << window.getStatus();
    EXPECT_TRUE (window.getOutcome()->rows.empty());
}

TEST_F (BankMainComponentTest, UndoAndRedoTakeACorrectionBackAndForthByButtonAndByKey)
{
    auto& undoButton = childWithId<juce::TextButton> (window, "undoButton");
    auto& redoButton = childWithId<juce::TextButton> (window, "redoButton");
    auto& undoManager = window.getUndoManager();
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); };
    int value = 0;

    EXPECT_FALSE (undoButton.isEnabled());
    undoManager.beginNewTransaction();
    undoManager.perform (new SetValue (value, 1));
    undoManager.beginNewTransaction();
    undoManager.perform (new SetValue (value, 2));
    settle();
    EXPECT_TRUE (undoButton.isEnabled());
    EXPECT_FALSE (redoButton.isEnabled());

    undoButton.onClick();
    EXPECT_EQ (value, 1);
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (value, 0);
    settle();
    EXPECT_FALSE (undoButton.isEnabled());
    EXPECT_TRUE (redoButton.isEnabled());

    redoButton.onClick();
    EXPECT_EQ (value, 1);
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (value, 2);
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (value, 2);
}

TEST_F (BankMainComponentTest, TakesOneOrTwoDroppedRecordingsButNoFolder)
{
    const auto offRamp = folder.file ("off.wav");
    ASSERT_TRUE (ramp.copyFileTo (offRamp));

    EXPECT_FALSE (window.isInterestedInFileDrag ({ folder.folder.getFullPathName() }));
    EXPECT_FALSE (window.isInterestedInFileDrag ({ ramp.getFullPathName(), offRamp.getFullPathName(), ramp.getFullPathName() }));
    EXPECT_TRUE (window.isInterestedInFileDrag ({ ramp.getFullPathName() }));
    ASSERT_TRUE (window.isInterestedInFileDrag ({ ramp.getFullPathName(), offRamp.getFullPathName() }));

    window.filesDropped ({ ramp.getFullPathName(), offRamp.getFullPathName() }, 10, 10);
    ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
    ASSERT_NE (window.getOutcome(), nullptr);
    EXPECT_EQ (window.getOutcome()->draft.input, ramp);
    EXPECT_EQ (window.getOutcome()->draft.offInput, offRamp);
    EXPECT_EQ (window.getOutcome()->draft.recordings.size(), 2u);
    EXPECT_EQ (window.getOutcome()->rows.front().load, "on");
}
