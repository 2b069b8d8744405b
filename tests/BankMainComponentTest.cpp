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

    // The same engine topping at 3300 rpm, below most of the RPMs a new
    // window shows before it has heard a recording.
    const juce::File lowRamp = [this] {
        const auto sweep = makeEngineSweep (48000, 1000.0, 3300.0, { 8.0, 1.0, 6.0 }, 4, 4, 2);
        const auto file = folder.file ("low ramp.wav");
        writeWav (file, sweep.signal, sweep.sampleRate, 24);
        return file;
    }();

    BankMainComponent window;
    BankSettingsComponent& settings = descendantWithId<BankSettingsComponent> (window, "settings");
    juce::TextEditor& rpmsEditor = descendantWithId<juce::TextEditor> (settings, "rpmsEditor");

    /** Opens a ramp and waits for its bank. */
    void openRamp (const juce::File& opened)
    {
        window.openRecordings (opened, {});
        EXPECT_TRUE (window.isWorking());
        ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
        ASSERT_NE (window.getOutcome(), nullptr);
    }

    void openRamp() { openRamp (ramp); }

    /** The RPMs of the bank shown. */
    std::vector<double> rpmsCut() const { return window.getOutcome()->job().request.targetRpms; }

    void saveAndWait (const juce::File& into, const juce::String& stem)
    {
        window.saveBank (into, stem);
        ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
    }

    TrackViewComponent& trackView = descendantWithId<TrackViewComponent> (window, "trackView");

    /** The loop at `rpm` of the bank shown, and where it is in the view. */
    std::pair<LoopRef, const RampLoop*> loopAt (double rpm) const
    {
        const auto& planned = window.getOutcome()->draft.recordings.front()->planned;

        for (size_t i = 0; i < planned.loops.size(); ++i)
            if (planned.loops[i].targetRpm == rpm)
                return { LoopRef { 0, (int) i }, &planned.loops[i] };

        return { {}, nullptr };
    }

    /** Waits for the bank the last correction asked for. */
    void settle()
    {
        ASSERT_TRUE (runMessagesUntil ([this] { return ! window.isWorking(); }));
    }

    static double seconds (juce::int64 sample) { return (double) sample / 48000.0; }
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
        { {}, { "--cylinders", "4" } }, // and the RPMs proposed, as the window shows them
        { { { "rpmsEditor", "2500,4000" }, { "forBox", "godot" } }, { "--cylinders", "4", "--rpm", "2500,4000", "--for", "godot" } },
        // Each case keeps the controls the one before it set, so Godot's is set back first.
        { { { "forBox", "any player" }, { "rpmsEditor", "2500,3500,5000" }, { "secondsEditor", "0.5" }, { "formatBox", "flac" }, { "bitsBox", "16" }, { "normalizeEditor", "-3" }, { "loopPointsToggle", "on" } },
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

        if (! settings.areRpmsTyped())
            arguments.addArray ({ "--rpm-range", rpmsEditor.getText() });

        const auto tool = run (arguments);
        ASSERT_EQ (tool.exitCode, 0) << tool.err;

        expectSameFiles (saved, expected);

        // The bank remembers what its loops were written for.
        const auto json = juce::JSON::parse (saved.getChildFile ("take.bank.json"));
        EXPECT_EQ (json["settings"]["export"]["for"].toString(), juce::String (toolOptions.contains ("godot") ? "godot" : ""));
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
    setControl (settings, "rpmsEditor", "2000,3000,4000,5000,6000");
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

TEST_F (BankMainComponentTest, ADraggedLoopIsCutWhereItWasPutUndoneAndRedoneAndItsBankMadeAgainByTheTool)
{
    // 3000 rpm is crossed on the way up at 2.67 s and on the way down at 13 s.
    setControl (settings, "rpmsEditor", "2000,3000,4000");
    openRamp();
    auto& undoButton = childWithId<juce::TextButton> (window, "undoButton");
    const auto [ref, loop] = loopAt (3000.0);
    ASSERT_NE (loop, nullptr);
    // What the loop was, before the bank it belongs to goes with the move.
    const auto plannedStart = seconds (loop->sourceStart);
    const auto length = seconds (loop->sourceEnd - loop->sourceStart);
    const auto plannedCycles = loop->plan.numCycles();
    const auto otherCrossing = plannedStart < 8.0 ? 13.0 : 2.0 / 3.0 + 2.0;
    const auto placedStart = otherCrossing - length / 2.0;
    EXPECT_FALSE (undoButton.isEnabled());

    trackView.onLoopMoved (ref, placedStart);
    settle();
    const auto moved = loopAt (3000.0).second;
    EXPECT_NEAR (seconds (moved->sourceStart), placedStart, 0.01);
    EXPECT_EQ (moved->plan.numCycles(), plannedCycles) << "as long as it was";
    EXPECT_TRUE (moved->placedByUser);
    EXPECT_TRUE (window.getStatus().endsWith ("ready to save")) << window.getStatus();
    EXPECT_TRUE (undoButton.isEnabled());

    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    settle();
    EXPECT_EQ (seconds (loopAt (3000.0).second->sourceStart), plannedStart) << "where the planner put it";

    childWithId<juce::TextButton> (window, "redoButton").onClick();
    settle();
    EXPECT_NEAR (seconds (loopAt (3000.0).second->sourceStart), placedStart, 0.01);

    const auto saved = folder.file ("window");
    saveAndWait (saved, "take");
    const auto json = juce::JSON::parse (saved.getChildFile ("take.bank.json"));
    EXPECT_EQ ((double) json["corrections"]["placements"][0]["sourceStart"], std::round (placedStart * 1.0e4) / 1.0e4) << "kept as the file keeps it";

    const auto remade = folder.file ("tool");
    const auto tool = run ({ "bank", "--from", saved.getChildFile ("take.bank.json").getFullPathName(), "--output-dir", remade.getFullPathName() });
    ASSERT_EQ (tool.exitCode, 0) << tool.err;
    expectSameFiles (saved, remade);
}

TEST_F (BankMainComponentTest, ALoopDraggedWhereTheEngineRanAtAnotherSpeedTurnsRedAndBlocksSave)
{
    setControl (settings, "rpmsEditor", "2000,3000");
    openRamp();

    // At 5 s the engine runs at 4750 rpm.
    trackView.onLoopMoved (loopAt (3000.0).first, 5.0);
    settle();
    const auto& rows = window.getOutcome()->rows;
    const auto refused = std::find_if (rows.begin(), rows.end(), [] (const LoopRow& row) { return row.isRefused(); });
    ASSERT_NE (refused, rows.end());
    EXPECT_EQ (refused->rpm, 3000.0);
    EXPECT_TRUE (refused->refusal.startsWith ("the engine runs at ")) << refused->refusal;
    EXPECT_TRUE (refused->placedByUser);

    const auto saved = folder.file ("bank");
    window.saveBank (saved, "take");
    EXPECT_EQ (window.getStatus(), "Not saved: the loop at 3000 rpm is refused: " + refused->refusal);
    EXPECT_FALSE (saved.exists());
}

TEST_F (BankMainComponentTest, AnAnchorHoldsTheTrackAndIsSavedWithTheBank)
{
    setControl (settings, "rpmsEditor", "2000,3000");
    openRamp();
    const auto track = window.getOutcome()->draft.recordings.front()->planned.track;

    // Held to twice the speed the engine ran at 4 s (4000 rpm): only the
    // anchor can have put the track there.
    trackView.onAnchors (0, { { 4.0, 8000.0 } });
    settle();
    const auto& anchored = window.getOutcome()->draft.recordings.front()->planned.track;
    EXPECT_NEAR (rpmAt (track, 4 * 48000) / 4000.0, 1.0, 0.02);
    EXPECT_NEAR (rpmAt (anchored, 4 * 48000) / 8000.0, 1.0, anchorTolerance);

    const auto saved = folder.file ("window");
    saveAndWait (saved, "take");
    const auto json = juce::JSON::parse (saved.getChildFile ("take.bank.json"));
    EXPECT_EQ ((double) json["corrections"]["anchors"][0]["rpm"], 8000.0);

    window.getUndoManager().undo();
    settle();
    EXPECT_EQ (window.getOutcome()->draft.recordings.front()->planned.track.size(), track.size());
    EXPECT_EQ (rpmAt (window.getOutcome()->draft.recordings.front()->planned.track, 4 * 48000), rpmAt (track, 4 * 48000)) << "the track as it was";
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

TEST_F (BankMainComponentTest, ARampToppingBelowTheRpmsShownOpensAtRpmsProposedInsideWhatItCoversAndSavesThem)
{
    openRamp (lowRamp);
    const auto& outcome = *window.getOutcome();
    const auto& planned = outcome.draft.recordings.front()->planned;
    const auto rpms = rpmsCut();
    ASSERT_TRUE (outcome.proposedRpms.has_value());
    EXPECT_FALSE (settings.areRpmsTyped());
    EXPECT_EQ (rpmsEditor.getText(), outcome.proposedRpms->text()) << "the field shows what the bank was cut at";
    EXPECT_EQ (settings.getJob().request.targetRpms, rpms) << "and reads as the same RPMs";

    EXPECT_GE ((int) rpms.size(), fewestProposedLoops);
    EXPECT_LE ((int) rpms.size(), mostProposedLoops);
    EXPECT_GE (rpms.front(), planned.lowestRpm);
    EXPECT_LE (rpms.back(), planned.highestRpm);
    EXPECT_LT (rpms.back(), 3300.0);
    EXPECT_EQ (window.getStatus(), juce::String ((int) rpms.size()) + " loops at RPMs proposed for what the recording covers, ready to save");

    // Saved, the bank keeps the RPMs it was cut at: the tool makes the same
    // bank again from its file alone.
    const auto saved = folder.file ("window");
    saveAndWait (saved, "take");
    Bank described;
    ASSERT_TRUE (readBankDescription (saved.getChildFile ("take.bank.json"), described).wasOk()) << window.getStatus();
    EXPECT_EQ (described.request.targetRpms, rpms);

    const auto remade = folder.file ("tool");
    const auto tool = run ({ "bank", "--from", saved.getChildFile ("take.bank.json").getFullPathName(), "--output-dir", remade.getFullPathName() });
    ASSERT_EQ (tool.exitCode, 0) << tool.err;
    expectSameFiles (saved, remade);
}

TEST_F (BankMainComponentTest, RpmsFollowEveryNewTrackUntilTypedAndAreKeptAsTypedFromThenOn)
{
    openRamp (lowRamp);
    const auto proposed = rpmsCut();

    // Tracked no higher than 2500 rpm, the ramp covers less: fewer RPMs fit.
    setControl (settings, "maxRpmEditor", "2500");
    settle();
    ASSERT_TRUE (window.getOutcome()->proposedRpms.has_value());
    EXPECT_EQ (rpmsEditor.getText(), window.getOutcome()->proposedRpms->text());
    EXPECT_LE (rpmsCut().back(), 2500.0);
    EXPECT_NE (rpmsCut(), proposed);

    setControl (settings, "maxRpmEditor", "9000");
    settle();
    EXPECT_EQ (rpmsCut(), proposed) << "the same track, the same proposal";

    setControl (settings, "rpmsEditor", "1500,2500");
    settle();
    const std::vector<double> typed { 1500.0, 2500.0 };
    EXPECT_TRUE (settings.areRpmsTyped());

    // Tracked again, and another recording opened: the RPMs stay as typed.
    for (const auto& change : { std::function<void()> ([this] { setControl (settings, "minRpmEditor", "700"); }), std::function<void()> ([this] { window.openRecordings (ramp, {}); }) })
    {
        change();
        settle();
        EXPECT_FALSE (window.getOutcome()->proposedRpms.has_value());
        EXPECT_EQ (rpmsCut(), typed);
        EXPECT_EQ (rpmsEditor.getText(), "1500,2500");
        EXPECT_EQ (window.getStatus(), "2 loops, ready to save");
    }
}
