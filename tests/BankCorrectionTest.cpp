#include "CommandLineRun.h"
#include "EngineSweep.h"
#include "SignalFixtures.h"
#include "session/BankDraft.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace
{
// Up from 1500 to 6000 rpm in 8 s, held 2 s, down in 6 s: a four-cylinder.
class BankCorrectionTest : public testing::Test
{
protected:
    TemporaryFolder folder;
    const EngineSweep sweep = makeEngineSweep (48000, 1500.0, 6000.0, { 8.0, 2.0, 6.0 }, 4, 4, 1);
    const EngineSpeedRange range { 4, 4, 500.0, 9000.0 };
    const juce::File ramp = [this] {
        const auto file = folder.file ("ramp.wav");
        writeWav (file, sweep.signal, sweep.sampleRate);
        return file;
    }();

    double trueRpmAt (double seconds) const
    {
        const auto sample = juce::jlimit<size_t> (0, sweep.rpm.size() - 1, (size_t) (seconds * sweep.sampleRate));
        return sweep.rpm[sample];
    }

    BankJob jobFor (std::vector<double> rpms) const
    {
        BankJob job;
        job.request.range = range;
        job.request.targetRpms = std::move (rpms);
        job.exportSettings.file.bitsPerSample = 16;
        return job;
    }

    /** Every file in `a` has a twin of the same bytes in `b`, and no more. */
    static void expectSameFiles (const juce::File& a, const juce::File& b)
    {
        const auto files = a.findChildFiles (juce::File::findFiles, false);
        ASSERT_FALSE (files.isEmpty());
        EXPECT_EQ (b.findChildFiles (juce::File::findFiles, false).size(), files.size());

        for (const auto& file : files)
        {
            juce::MemoryBlock ours, theirs;
            file.loadFileAsData (ours);
            b.getChildFile (file.getFileName()).loadFileAsData (theirs);
            EXPECT_TRUE (ours == theirs) << file.getFileName() << " differs";
        }
    }
};
} // namespace

TEST_F (BankCorrectionTest, AnAnchorHoldsTheTrackToItsSpeedAndLeavesTheRestOfTheRampAlone)
{
    // An anchor at 3/2 of the true speed: a wrong one, so that the track
    // could only go there because it was told to.
    const SpeedAnchor anchor { 4.0, trueRpmAt (4.0) * 1.5 };
    const auto anchored = trackEngineSpeed (sweep.signal, sweep.sampleRate, range, { anchor }, nullptr);
    const auto sampleAt = [&] (double seconds) { return (juce::int64) (seconds * sweep.sampleRate); };

    EXPECT_NEAR (rpmAt (anchored, sampleAt (anchor.seconds)) / anchor.rpm, 1.0, anchorTolerance);

    for (const auto seconds : { 1.0, 2.0, 6.5, 9.0, 12.0, 15.0 })
        EXPECT_NEAR (rpmAt (anchored, sampleAt (seconds)) / trueRpmAt (seconds), 1.0, 0.02) << "at " << seconds << " s";
}

TEST_F (BankCorrectionTest, ProgressRisesToTheEndAndAStoppedTrackIsEmpty)
{
    std::vector<double> heard;
    const auto track = trackEngineSpeed (sweep.signal, sweep.sampleRate, range, {}, [&] (double fraction) {
        heard.push_back (fraction);
        return true;
    });

    ASSERT_FALSE (track.empty());
    ASSERT_GE (heard.size(), 2u);
    EXPECT_TRUE (std::is_sorted (heard.begin(), heard.end()));
    EXPECT_GT (heard.front(), 0.0);
    EXPECT_EQ (heard.back(), 1.0);

    auto calls = 0;
    EXPECT_TRUE (trackEngineSpeed (sweep.signal, sweep.sampleRate, range, {}, [&] (double) { return ++calls < 2; }).empty());
    EXPECT_EQ (calls, 2) << "stops at the first answer no";
}

TEST_F (BankCorrectionTest, ALoopPlacedByHandIsCutWhereItWasPutOrSaysWhyItCannotBe)
{
    const auto track = trackEngineSpeed (sweep.signal, sweep.sampleRate, range);
    const auto cycles = cutCyclesAlongTrack (sweep.signal, track, sweep.sampleRate);
    const RampLoopPlanner planner (cycles, track, sweep.sampleRate, 1, range);

    // 3000 rpm is crossed at 8/3 s on the way up and at 14 s on the way down,
    // at 560 and 750 rpm a second: a loop of 0.12 s fits around either.
    struct Case
    {
        double seconds;
        const char* problem;
    };

    for (const auto& [seconds, problem] : { Case { 2.6, "" }, Case { 13.95, "" }, Case { 6.0, "the engine runs at" }, Case { 15.95, "ends" } })
    {
        SCOPED_TRACE (seconds);
        const auto start = (juce::int64) (seconds * sweep.sampleRate);
        const auto placed = planner.placeAt (3000.0, start, 12);

        EXPECT_TRUE (placed.problem.contains (problem)) << placed.problem;
        EXPECT_EQ (placed.problem.isEmpty(), juce::String (problem).isEmpty()) << placed.problem;
        EXPECT_TRUE (placed.loop.placedByUser);
        EXPECT_LE (std::abs (placed.loop.sourceStart - start), (juce::int64) cycles.front().numSamples * 2) << "starts on the cycle nearest the place";
    }
}

TEST_F (BankCorrectionTest, FromRemakesACorrectedBankByteForByteAndKeepsItsCorrections)
{
    // The planner cuts 3000 rpm on the way up; the loop is moved to the way
    // down, and the track is anchored where it already was right.
    auto job = jobFor ({ 2000.0, 3000.0, 4000.0 });
    job.request.seconds = 0.1;
    job.request.corrections.anchors.push_back ({ {}, { 5.0, trueRpmAt (5.0) } });
    job.request.corrections.placements.push_back ({ 3000.0, {}, 13.95, 12 });

    const auto made = folder.file ("made");
    MadeBank bank;
    ASSERT_TRUE (makeBank (job, ramp, {}, made, "v4", std::nullopt, nullptr, bank).wasOk());

    const auto json = juce::JSON::parse (made.getChildFile ("v4.bank.json"));
    EXPECT_EQ ((double) json["corrections"]["anchors"][0]["rpm"], trueRpmAt (5.0));
    EXPECT_EQ (json["corrections"]["placements"][0]["placedBy"].toString(), "user");
    EXPECT_NEAR ((double) json["loops"][1]["sourceStart"], 13.95, 0.01) << "the moved loop";
    EXPECT_EQ ((int) json["loops"][1]["cycles"], 12) << "as long as it was placed";
    EXPECT_LT ((double) json["loops"][0]["sourceStart"], 8.0) << "the others where the planner put them";
    EXPECT_EQ ((int) json["settings"]["export"]["bits"], 16);

    const auto remade = folder.file ("remade");
    const auto result = run ({ "bank", "--from", made.getChildFile ("v4.bank.json").getFullPathName(), "--output-dir", remade.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (juce::StringArray (bank.lines).joinIntoString ("\n").replace (made.getFullPathName(), remade.getFullPathName()) + "\n", juce::String (result.out));
    EXPECT_TRUE (remade.getChildFile ("v4.crossfades.csv").existsAsFile()) << "made again with its crossfade sheet";
    expectSameFiles (made, remade);
}

TEST_F (BankCorrectionTest, AnchorsGivenOnTheCommandLineAreKeptAndMadeAgain)
{
    const auto made = folder.file ("made");
    const auto anchor = "5:" + juce::String (trueRpmAt (5.0));
    const auto result = run ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm", "2500,3500", "--anchor", anchor, "--output-dir", made.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto json = juce::JSON::parse (made.getChildFile ("ramp.bank.json"));
    EXPECT_EQ ((double) json["corrections"]["anchors"][0]["time"], 5.0);
    EXPECT_FALSE (json["corrections"]["anchors"][0].hasProperty ("load")) << "a bank of one load";

    const auto remade = folder.file ("remade");
    ASSERT_EQ (run ({ "bank", "--from", made.getChildFile ("ramp.bank.json").getFullPathName(), "--output-dir", remade.getFullPathName() }).exitCode, 0);
    expectSameFiles (made, remade);
}

TEST_F (BankCorrectionTest, ABankThatCannotBeMadeAgainIsRefusedInOneLine)
{
    const auto path = ramp.getFullPathName();
    const auto dir = folder.file ("bank").getFullPathName();
    const auto described = folder.file ("described.bank.json");

    // A bank whose one loop was placed where the engine ran twice as fast.
    auto job = jobFor ({ 3000.0 });
    job.request.corrections.placements.push_back ({ 3000.0, {}, 9.0, 12 });
    Bank bank;
    bank.request = job.request;
    bank.recordings.push_back ({ {}, path, 48000, 16.0, 1500.0, 6000.0, "described.cycles.csv" });
    bank.loops.push_back ({});
    bank.loops.back().rpm = 3000.0;
    bank.loops.back().fileName = "described_3000rpm.wav";
    bank.loops.back().numSamples = 1000;
    bank.loops.back().sampleRate = 48000;
    ASSERT_TRUE (described.replaceWithText (bankToJson (bank)));

    for (const auto& [arguments, code, message] : std::initializer_list<std::tuple<juce::StringArray, int, const char*>> {
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--anchor", "5", "--output-dir", dir }, 2, "--anchor is TIME:RPM" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--anchor", "5:12000", "--output-dir", dir }, 2, "--anchor 5:12000 lies outside the range tracked" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--off-anchor", "5:3000", "--output-dir", dir }, 2, "--off-anchor needs --off" },
             { { "bank", "--from", described.getFullPathName(), "--cylinders", "4", "--output-dir", dir }, 2, "--from takes every setting from the bank" },
             { { "bank", path, "--from", described.getFullPathName(), "--output-dir", dir }, 2, "bank --from takes no INPUT" },
             { { "bank", "--from", described.getFullPathName() }, 2, "bank needs --output-dir DIR" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--anchor", "40:3000", "--output-dir", dir }, 1, "the anchor at 40 s lies beyond the end" },
             { { "bank", "--from", folder.file ("none.bank.json").getFullPathName(), "--output-dir", dir }, 1, "does not exist" },
             { { "bank", "--from", described.getFullPathName(), "--output-dir", dir }, 1, "the loop placed at 3000 rpm cannot be cut there: the engine runs at" } })
        expectRefused (arguments, code, message, folder.folder);
}

TEST_F (BankCorrectionTest, ADraftSavesWhatTheCommandWritesAndCutsAgainWithoutTracking)
{
    // Coasting down from 6000 to 1500 rpm in 8 s: a matched pair.
    const auto coast = makeEngineSweep (48000, 1500.0, 6000.0, { 0.0, 0.5, 8.0 }, 4, 4, 1);
    const auto off = folder.file ("coast.wav");
    writeWav (off, coast.signal, coast.sampleRate);

    BankDraft draft;
    draft.input = ramp;
    draft.offInput = off;
    draft.job = jobFor ({ 2000.0, 4000.0 });
    ASSERT_TRUE (openDraft (draft).wasOk());
    std::vector<juce::String> doing;
    ASSERT_TRUE (trackDraft (draft, [&] (double, const juce::String& what) {
        doing.push_back (what);
        return true;
    }));
    EXPECT_EQ (doing.front(), "Tracking the on-load recording");
    EXPECT_EQ (doing.back(), "Tracking the off-load recording");

    // Another RPM asks for another cut along the same track.
    const auto track = draft.recordings[1]->planned.track;
    draft.job.request.targetRpms = { 2000.0, 3000.0, 5000.0 };
    EXPECT_FALSE (needsTracking (jobFor ({ 2000.0, 4000.0 }).request, draft.job.request));
    cutDraft (draft);
    ASSERT_TRUE (draft.problem.wasOk()) << draft.problem.getErrorMessage();
    EXPECT_EQ (draft.recordings[1]->planned.track.size(), track.size());
    EXPECT_EQ (draft.recordings[1]->planned.loops.size(), 3u);

    MadeBank saved;
    ASSERT_TRUE (saveDraft (draft, folder.file ("saved"), "v4", saved).wasOk());
    const auto result = run ({ "bank", ramp.getFullPathName(), "--off", off.getFullPathName(), "--cylinders", "4", "--rpm", "2000,3000,5000", "--bits", "16", "--output-dir", folder.file ("cli").getFullPathName(), "--name", "v4" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (folder.file ("saved").getChildFile ("v4.crossfades.csv").existsAsFile()) << "saved with its crossfade sheet";
    expectSameFiles (folder.file ("saved"), folder.file ("cli"));
}

TEST_F (BankCorrectionTest, ADraftThatCannotBeSavedSaysWhyAndStillShowsItsLoops)
{
    BankDraft draft;
    draft.input = ramp;
    draft.job = jobFor ({ 3000.0, 8000.0 });
    ASSERT_TRUE (openDraft (draft).wasOk());
    ASSERT_TRUE (trackDraft (draft, nullptr));
    cutDraft (draft);

    EXPECT_TRUE (draft.problem.getErrorMessage().contains ("never holds 8000 rpm")) << draft.problem.getErrorMessage();
    EXPECT_EQ (draft.recordings[0]->planned.loops.size(), 1u) << "3000 rpm is there to be seen";

    MadeBank saved;
    const auto target = folder.file ("saved");
    EXPECT_EQ (saveDraft (draft, target, "v4", saved).getErrorMessage(), draft.problem.getErrorMessage());
    EXPECT_FALSE (target.exists());

    for (const auto& [change, tracks] : std::initializer_list<std::pair<std::function<void (BankRequest&)>, bool>> {
             { [] (BankRequest& r) { r.range.cylinders = 6; }, true },
             { [] (BankRequest& r) { r.range.maxRpm = 8000.0; }, true },
             { [] (BankRequest& r) { r.corrections.anchors.push_back ({ "off", { 1.0, 2000.0 } }); }, true },
             { [] (BankRequest& r) { r.corrections.placements.push_back ({ 3000.0, {}, 2.6, 12 }); }, false },
             { [] (BankRequest& r) { r.seconds = 0.5; }, false },
             { [] (BankRequest& r) { r.cutting.filtered = true; }, false } })
    {
        auto after = draft.job.request;
        change (after);
        EXPECT_EQ (needsTracking (draft.job.request, after), tracks);
    }
}
