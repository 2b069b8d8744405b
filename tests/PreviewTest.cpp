/*
 * Runs the `preview` command on banks that the `bank` command cuts from a synthetic engine ramp,
 * then checks its exit code, its JSON and the WAV it writes. One bank is cut before the first test
 * and shared by the suite; a test that spoils a bank does so on a copy, or on a bank it cut
 * itself, in a folder that lasts as long as that test. The exit codes expected are 0 for a preview
 * written, 1 for input that is refused, 2 for a command line that makes no sense, and 3 for scores
 * over their goals under --fail-on-issues.
 */
#include "CommandLineRun.h"
#include "EngineSweep.h"
#include "SignalFixtures.h"
#include "WholeLoops.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using namespace fixtures;

namespace
{
/** A bank of seven loops, 1000 to 7000 rpm, cut from the synthetic ramp, and
    ways to spoil one of its loops. */
class PreviewTest : public testing::Test
{
protected:
    // GoogleTest calls this once, before it constructs the first fixture object. That order
    // matters: every object's bankJson is initialised by dereferencing `folder`, which is null
    // until this has run.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        // The ramp reaches 200 rpm past the bank's range at both ends, 800 to 7200 against 1000 to
        // 7000, so the outermost loops have recording on either side of their rpm.
        const auto sweep = makeEngineSweep (48000, 800.0, 7200.0, { 20.0, 2.0, 20.0 }, 4, 4, 1);
        const auto ramp = folder->file ("ramp.wav");
        writeWav (ramp, sweep.signal, sweep.sampleRate);
        // The range includes both its ends: 1000:7000:1000 asks for seven loops. The name v4
        // becomes the prefix of the files the tests open by name, such as v4_4000rpm.wav and
        // v4.bank.json.
        const auto bank = run ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm-range", "1000:7000:1000", "--output-dir", folder->file ("bank").getFullPathName(), "--name", "v4" });
        ASSERT_EQ (bank.exitCode, 0) << bank.err;
    }

    // Releases the folder at the end of the suite instead of leaving it to the destruction of
    // statics when the program exits.
    static void TearDownTestSuite() { folder.reset(); }

    /** A copy of the bank of its own, to spoil. */
    juce::File copyOfBank (const juce::String& name) const
    {
        // Each copy within a test needs a name of its own, or it would be written over the files
        // of an earlier, already spoiled one.
        const auto copy = own.file (name);
        // Takes the loops and the JSON along, but ramp.wav stays behind in the shared folder; the
        // test of spoiled loops expects a copy to be judged against that recording all the same.
        folder->file ("bank").copyDirectoryTo (copy);
        return copy.getChildFile ("v4.bank.json");
    }

    // Decodes a whole file into memory, be it a loop, a ramp or a finished preview. The file must
    // exist and be in one of JUCE's basic formats, because the reader is used without a check for
    // null.
    static juce::AudioBuffer<float> readLoop (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> loop ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&loop, 0, loop.getNumSamples(), 0, true, true);
        return loop;
    }

    // Meaningful for runs given --json, whose standard output has to be one JSON document and
    // nothing else. Text that does not parse gives a void var, and looking up a property in that
    // gives void again.
    static juce::var previewJson (const CommandLineRun& result) { return juce::JSON::parse (juce::String (result.out)); }

    // The names of the scores over their goals, in the order the JSON lists them. The result is
    // also empty when there is no such array, so the tests check the exit code as well.
    static juce::StringArray overGoals (const juce::var& json)
    {
        juce::StringArray names;

        if (const auto* over = json["overGoals"].getArray())
            for (const auto& name : *over)
                names.add (name.toString());

        return names;
    }

    // Shared by the whole suite, so tests read from it and never change what it holds.
    static inline std::unique_ptr<TemporaryFolder> folder;
    // GoogleTest builds a new fixture object for each test, so this folder starts afresh every
    // time and file names may repeat from test to test.
    TemporaryFolder own;
    // Initialised per test from the static folder, which SetUpTestSuite has filled by then.
    const juce::String bankJson = folder->file ("bank").getChildFile ("v4.bank.json").getFullPathName();
};
} // namespace

// The reference case: an unspoiled bank and no path options, so that the defaults are tested too.
TEST_F (PreviewTest, TheRampsBankPlaysWithinEveryGoal)
{
    const auto output = own.file ("preview.wav");
    const auto plot = own.file ("preview.png");
    // With --fail-on-issues an exit code of 0 already means that no score is over its goal; the
    // checks below then pin down the individual figures.
    const auto result = run ({ "preview", bankJson, output.getFullPathName(), "--json", "--fail-on-issues", "--plot", plot.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err << result.out;

    const auto json = previewJson (result);
    EXPECT_TRUE (overGoals (json).isEmpty()) << result.out;
    // These limits are written out rather than read from the JSON, so looser goals in the command
    // would not loosen the test. The timbre limit is the exception and follows the goal the
    // command reports.
    EXPECT_LE ((double) json["tracking"]["medianPercent"], 1.0);
    EXPECT_LE ((double) json["loudness"]["largestStepDb"], 1.0);
    EXPECT_LE ((double) json["loudness"]["deepestDipDb"], 1.5);
    EXPECT_LE ((double) json["worstLevelDb"], 2.0);
    EXPECT_LE ((double) json["worstTimbreCents"], (double) json["goals"]["timbreCents"]);
    EXPECT_EQ ((int) json["clicks"]["count"], 0);

    // Up the bank's range and back down in 10 s, by default; six zones, each
    // loop pitched over the whole way to its neighbour.
    EXPECT_EQ ((double) json["seconds"], 10.0);
    EXPECT_EQ ((double) json["lowestRpm"], 1000.0);
    EXPECT_EQ ((double) json["highestRpm"], 7000.0);
    // Seven loops leave six gaps between neighbours. This is an ASSERT because the checks after it
    // index the first zone.
    ASSERT_EQ (json["zones"].size(), 6);
    // The first zone runs from 1000 to 2000 rpm. At its top the 1000 rpm loop plays at twice its
    // speed, 1200 * log2 (2000 / 1000) = 1200 cents up; at its bottom the 2000 rpm loop plays at
    // half speed, 1200 cents down.
    EXPECT_NEAR ((double) json["zones"][0]["lowerPitchCents"], 1200.0, 15.0);
    EXPECT_NEAR ((double) json["zones"][0]["upperPitchCents"], -1200.0, 15.0);

    const auto preview = readLoop (output);
    // The default 10 s at 48000 Hz.
    EXPECT_EQ (preview.getNumSamples(), 480000);

    // loadFrom gives an invalid image for a missing or undecodable file, so isValid covers both
    // before the size is compared with the one reported.
    const auto image = juce::ImageFileFormat::loadFrom (plot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), (int) json["plot"]["width"]);
    EXPECT_EQ (image.getHeight(), (int) json["plot"]["height"]);
}

// Each row damages the loop in one way and lists the scores that must go over, so a score that
// reacts to the wrong damage fails the test just as one that misses its own.
TEST_F (PreviewTest, ASpoiledLoopFailsOnTheScoreItSpoils)
{
    // Each spoils the 4000 rpm loop of a copy of the bank.
    struct Spoiling
    {
        const char* name;
        // Names the copy's folder and the output file, so it must differ from row to row. What is
        // asserted is scoresOver, which need not contain it: the "timbre" row expects "level".
        const char* score;
        juce::StringArray scoresOver; // exactly these, judged against the recording
        std::function<void (const juce::File& bank)> spoil;
    };

    // Overwrites the WAV and leaves the JSON entry as it was, so the new loop must keep the old
    // one's length and rate; a loop whose length disagrees with its entry is refused before
    // anything is scored.
    const auto replaceLoop = [] (const juce::File& bank, const juce::AudioBuffer<float>& loop) { writeWav (bank.getSiblingFile ("v4_4000rpm.wav"), loop, 48000); };

    for (const auto& spoiling : std::initializer_list<Spoiling> {
             // A quarter faster than its place expects, and louder and brighter
             // than the recording at 4000 rpm, where the engine ran slower.
             { "the 5000 rpm loop's cycles in the 4000 rpm loop's place", "tracking", { "tracking", "level", "timbre" }, [&] (const juce::File& bank) {
                  // Its file and its entry, as if a careless tool had swapped them.
                  bank.getSiblingFile ("v4_5000rpm.wav").copyFileTo (bank.getSiblingFile ("v4_4000rpm.wav"));
                  // Read for its length, which goes into the 4000 rpm entry below.
                  const auto fast = readLoop (bank.getSiblingFile ("v4_5000rpm.wav"));
                  bank.replaceWithText (bank.loadFileAsString().replace ("\"file\": \"v4_4000rpm.wav\"", "\"file\": \"v4_4000rpm.wav\", \"spoilt\": 1"));
                  auto json = juce::JSON::parse (bank);
                  // A juce::var shares its array and objects by reference count, so edits made
                  // through this pointer show up in `json` when it is written back.
                  for (auto& loop : *json["loops"].getArray())
                      if ((double) loop["rpm"] == 4000.0)
                      {
                          // Without the new length the bank would be refused as no longer matching
                          // its file, and no score would be reached.
                          loop.getDynamicObject()->setProperty ("numSamples", fast.getNumSamples());
                          loop.getDynamicObject()->setProperty ("cycles", 4 * fast.getNumSamples() / 4 / 288);
                      }
                  bank.replaceWithText (juce::JSON::toString (json));
              } },
             // Its zones change level gradually, so no step shows it; its level
             // against the recording's does, and the sweep dips into it.
             { "the 4000 rpm loop 6 dB quieter", "level", { "dip", "level" }, [&] (const juce::File& bank) {
                  auto loop = readLoop (bank.getSiblingFile ("v4_4000rpm.wav"));
                  // -6 dB is a gain of about 0.5. Scaling keeps the length, so the bank's entry
                  // still fits.
                  loop.applyGain (juce::Decibels::decibelsToGain (-6.0f));
                  replaceLoop (bank, loop);
              } },
             // The ramp slowed to 1 / 1.3 of its speed holds 4000 rpm where the
             // engine ran at 5200: the right firing rate, and the level of a
             // faster engine, louder than the recording at 4000 rpm. (Its
             // centroid lies 160 cents above the recording's there: less than
             // honest loops of real engines wander.)
             { "a stretch at 1.3 x 4000 rpm pitched down to it", "timbre", { "level" }, [&] (const juce::File& bank) {
                  const auto ramp = readLoop (folder->file ("ramp.wav"));
                  // 1.3 times the samples at the same 48000 Hz plays 1.3 times slower: 5200 rpm
                  // becomes 5200 / 1.3 = 4000.
                  const auto slowed = resampleLoop (ramp, juce::roundToInt (ramp.getNumSamples() * 1.3));
                  ASSERT_TRUE (slowed.has_value());
                  const auto slowRamp = own.file ("slow.wav"), slowBank = own.file ("slow");
                  writeWav (slowRamp, *slowed, 48000);
                  const auto cut = run ({ "bank", slowRamp.getFullPathName(), "--cylinders", "4", "--rpm", "4000", "--output-dir", slowBank.getFullPathName(), "--name", "v4" });
                  // Inside a lambda an ASSERT returns from the lambda alone: the failure is
                  // recorded, but the loop body goes on with the bank as far as it was spoiled.
                  ASSERT_EQ (cut.exitCode, 0) << cut.err;

                  // Its file and its entry in place of the bank's own.
                  slowBank.getChildFile ("v4_4000rpm.wav").copyFileTo (bank.getSiblingFile ("v4_4000rpm.wav"));
                  // `auto` makes a var of its own that shares the entry, so the entry outlives the
                  // parsed document, a temporary that ends with this statement.
                  const auto slowLoop = juce::JSON::parse (slowBank.getChildFile ("v4.bank.json"))["loops"][0];
                  auto json = juce::JSON::parse (bank);
                  for (auto& loop : *json["loops"].getArray())
                      if ((double) loop["rpm"] == 4000.0)
                          loop = slowLoop;
                  bank.replaceWithText (juce::JSON::toString (json));
              } },
             { "a click at the 4000 rpm loop's wrap", "clicks", { "clicks" }, [&] (const juce::File& bank) {
                  // Raising the last three samples by 0.5 makes one jump going into them and
                  // another where the loop wraps to its first sample.
                  auto loop = readLoop (bank.getSiblingFile ("v4_4000rpm.wav"));
                  for (int channel = 0; channel < loop.getNumChannels(); ++channel)
                      for (int i = loop.getNumSamples() - 3; i < loop.getNumSamples(); ++i)
                          loop.setSample (channel, i, loop.getSample (channel, i) + 0.5f);
                  replaceLoop (bank, loop);
              } } })
    {
        SCOPED_TRACE (spoiling.name);
        const auto bank = copyOfBank (juce::String (spoiling.score));
        spoiling.spoil (bank);
        const auto output = own.file (juce::String (spoiling.score) + ".wav");

        const auto result = run ({ "preview", bank.getFullPathName(), output.getFullPathName(), "--json", "--fail-on-issues" });
        // 3 sets scores over their goals apart from refused input, which gives 1; the preview is
        // written in the first case and not in the second.
        EXPECT_EQ (result.exitCode, 3) << result.err;
        EXPECT_TRUE (output.existsAsFile()) << "written whatever the scores";

        const auto json = previewJson (result);
        EXPECT_EQ (json["judgedAgainst"].toString(), "recording");
        // StringArray compares element by element, so scoresOver must follow the order in which
        // the command lists the scores.
        EXPECT_EQ (overGoals (json), spoiling.scoresOver) << result.out;

        // The zones beside the spoiled loop are the ones flagged.
        for (const auto& zone : *json["zones"].getArray())
        {
            // For the 4000 rpm loop these are the zones 3000 to 4000 and 4000 to 5000. Other zones
            // may be flagged or not; nothing is asserted about them.
            const auto besideIt = (double) zone["lowerRpm"] == 4000.0 || (double) zone["upperRpm"] == 4000.0;

            if (besideIt)
            {
                EXPECT_TRUE ((bool) zone["flagged"]) << juce::JSON::toString (zone);
            }
        }

        // Without --fail-on-issues, a written file is success.
        EXPECT_EQ (run ({ "preview", bank.getFullPathName(), output.getFullPathName() }).exitCode, 0);
    }
}

// The steepest blip climbs from 1300 to 4000 rpm in 0.2 s, 13500 rpm a second.
TEST_F (PreviewTest, APathWithBlipsIsFollowed)
{
    // Idle, two throttle blips, a pull up to 6000 and a lift-off.
    const auto path = own.file ("blips.csv");
    // Every rpm lies within the bank's 1000 to 7000, so no --clamp is needed, and the last row's
    // time sets the length of 9 s checked below.
    path.replaceWithText ("time,rpm\n0,1200\n1,1200\n1.2,3500\n1.6,1300\n2.4,1300\n2.6,4000\n3.0,1200\n4,1200\n7,6000\n7.3,6000\n8,2500\n9,1200\n");
    const auto output = own.file ("blips.wav");

    const auto result = run ({ "preview", bankJson, output.getFullPathName(), "--path", path.getFullPathName(), "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto json = previewJson (result);
    EXPECT_EQ ((double) json["seconds"], 9.0);
    EXPECT_LE ((double) json["tracking"]["medianPercent"], 1.0) << result.out;
    // Only the tracker's own lag at the steepest blips; a preview that stayed
    // at idle through them would be 50 % off.
    EXPECT_LE ((double) json["tracking"]["worst100msPercent"], 20.0) << result.out;
    // Fast pitch changes must not themselves be counted as clicks.
    EXPECT_EQ ((int) json["clicks"]["count"], 0) << result.out;
}

// Measures each load alone at a steady 3000 rpm, then checks that a path which lifts off matches
// the on-load level before the change and the off-load level after it.
TEST_F (PreviewTest, TheLoadsOfAMatchedBankPlayAsAsked)
{
    // The engine coasting down is 10 dB quieter than pulling up.
    auto coast = makeEngineSweep (48000, 1500.0, 4500.0, { 0.0, 0.5, 6.0 }, 4, 4, 1);
    // The 10 dB difference is made here and must survive cutting and playback; it is measured
    // again below to within 1 dB.
    coast.signal.applyGain (juce::Decibels::decibelsToGain (-10.0f));
    const auto off = own.file ("coast.wav");
    writeWav (off, coast.signal, coast.sampleRate);
    const auto pair = own.file ("pair");
    ASSERT_EQ (run ({ "bank", folder->file ("ramp.wav").getFullPathName(), "--off", off.getFullPathName(), "--cylinders", "4", "--rpm", "2000,3000,4000", "--output-dir", pair.getFullPathName(), "--name", "p" }).exitCode, 0);
    const auto bank = pair.getChildFile ("p.bank.json").getFullPathName();

    // Held at 3000 rpm: on-load, then lifting off over a second.
    const auto path = own.file ("lift.csv");
    path.replaceWithText ("time,rpm,load\n0,3000,1\n2,3000,1\n3,3000,0\n5,3000,0\n");

    // The RMS level in dB of the first channel between two times in seconds, for previews at 48000
    // Hz.
    const auto levelOf = [] (const juce::File& file, double from, double to) {
        const auto preview = readLoop (file);
        return juce::Decibels::gainToDecibels (preview.getRMSLevel (0, (int) (from * 48000), (int) ((to - from) * 48000)));
    };

    const auto onOnly = own.file ("on.wav"), offOnly = own.file ("off.wav"), lifting = own.file ("lift.wav");
    // A sweep from an rpm to itself holds it. No --load is given here, and the on-load level is
    // expected.
    ASSERT_EQ (run ({ "preview", bank, onOnly.getFullPathName(), "--sweep", "3000:3000", "--seconds", "2" }).exitCode, 0);
    ASSERT_EQ (run ({ "preview", bank, offOnly.getFullPathName(), "--sweep", "3000:3000", "--seconds", "2", "--load", "off" }).exitCode, 0);
    const auto result = run ({ "preview", bank, lifting.getFullPathName(), "--path", path.getFullPathName(), "--load", "path", "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (overGoals (previewJson (result)).isEmpty()) << result.out;

    EXPECT_NEAR (levelOf (onOnly, 0.5, 1.5) - levelOf (offOnly, 0.5, 1.5), 10.0, 1.0);
    // Both windows keep half a second clear of the path's corners: 0.5 to 1.5 s lies in the
    // on-load hold from 0 to 2 s, 3.5 to 4.5 s in the off-load hold from 3 to 5 s.
    EXPECT_NEAR (levelOf (lifting, 0.5, 1.5), levelOf (onOnly, 0.5, 1.5), 0.5);
    EXPECT_NEAR (levelOf (lifting, 3.5, 4.5), levelOf (offOnly, 0.5, 1.5), 0.5);
}

// Cuts a bank from its own copy of the ramp, since the test moves and overwrites the recording and
// the shared one must stay intact for the other tests.
TEST_F (PreviewTest, WithoutItsRecordingABankIsJudgedByItsNeighboursAndSaysSo)
{
    // The recording moved away, its cycle table gone, or another file in its
    // place: the preview is still written, judged as a bank alone.
    const auto moved = own.file ("moved");
    ASSERT_TRUE (moved.createDirectory());
    const auto ramp = moved.getChildFile ("ramp.wav");
    ASSERT_TRUE (folder->file ("ramp.wav").copyFileTo (ramp));
    const auto cut = run ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm-range", "2000:5000:1000", "--output-dir", moved.getChildFile ("bank").getFullPathName(), "--name", "m" });
    ASSERT_EQ (cut.exitCode, 0) << cut.err;
    const auto bank = moved.getChildFile ("bank").getChildFile ("m.bank.json");
    const auto output = own.file ("judged.wav");

    const auto judged = run ({ "preview", bank.getFullPathName(), output.getFullPathName(), "--json" });
    ASSERT_EQ (judged.exitCode, 0) << judged.err;
    EXPECT_EQ (previewJson (judged)["judgedAgainst"].toString(), "recording");
    EXPECT_EQ (previewJson (judged)["recording"].toString(), ramp.getFullPathName());
    // Shows that the property is there while the recording is, so that its absence further down
    // means something.
    ASSERT_TRUE (previewJson (judged)["zones"][0].hasProperty ("againstRecording"));

    // The rows run in order and build on each other: the first moves the recording aside, the
    // second puts a sine in its place, the third brings the recording back and deletes the cycle
    // table.
    for (const auto& [name, loseIt, why] : std::initializer_list<std::tuple<const char*, std::function<void()>, juce::String>> {
             { "moved", [&] { ASSERT_TRUE (ramp.moveFileTo (moved.getChildFile ("elsewhere.wav"))); }, ramp.getFullPathName() + " is not found" },
             { "replaced", [&] { writeWav (ramp, makeSine (100.0, 48000, 48000), 48000); }, ramp.getFullPathName() + " is no longer the recording the bank was cut from" },
             { "without its cycles", [&] {
                  // Moving the recording back replaces the sine, which leaves the missing table as
                  // the one reason to report.
                  ASSERT_TRUE (moved.getChildFile ("elsewhere.wav").moveFileTo (ramp) || ramp.existsAsFile());
                  ASSERT_TRUE (bank.getSiblingFile ("m.cycles.csv").deleteFile());
              },
               bank.getSiblingFile ("m.cycles.csv").getFullPathName() + " is not found" } })
    {
        SCOPED_TRACE (name);
        loseIt();
        const auto result = run ({ "preview", bank.getFullPathName(), output.getFullPathName(), "--json" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto json = previewJson (result);
        EXPECT_EQ (json["judgedAgainst"].toString(), "neighbours");
        EXPECT_EQ (json["withoutRecording"].toString(), why);
        EXPECT_FALSE (json["zones"][0].hasProperty ("againstRecording"));
        EXPECT_TRUE (output.existsAsFile());

        // The same preview without --json: the plain text must give the same reason.
        const auto line = run ({ "preview", bank.getFullPathName(), output.getFullPathName() });
        EXPECT_TRUE (juce::String (line.out).contains ("judged by each loop's neighbours, without the recording: " + why)) << line.out;
    }
}

TEST_F (PreviewTest, BadInputIsRefusedWithNothingWritten)
{
    // Called while the list of rows below is being built, so all the spoiled banks exist before
    // the first command runs.
    const auto spoiltBank = [this] (const juce::String& name, const std::function<void (const juce::File&)>& spoil) {
        const auto bank = copyOfBank (name);
        spoil (bank);
        return bank.getFullPathName();
    };
    const auto outsidePath = own.file ("outside.csv");
    // These paths have no header row, unlike the one with blips, so both forms are read. 800 rpm
    // lies below the bank's lowest loop.
    outsidePath.replaceWithText ("0,800\n2,3000\n");
    const auto garbledPath = own.file ("garbled.csv");
    // With no header, the garbled row is the file's second line, which is the number the message
    // must give.
    garbledPath.replaceWithText ("0,1000\n1,fast\n");

    for (const auto& [arguments, message] : std::initializer_list<std::pair<juce::StringArray, const char*>> {
             { { own.file ("none.bank.json").getFullPathName() }, "does not exist" },
             { { spoiltBank ("text", [] (const juce::File& bank) { bank.replaceWithText ("not json"); }) }, "is not a bank: its JSON does not parse" },
             { { spoiltBank ("format", [] (const juce::File& bank) { bank.replaceWithText ("{\"loops\": []}"); }) }, "is not a bank: it has no \"bankFormat\": 1" },
             { { spoiltBank ("missing", [] (const juce::File& bank) { bank.getSiblingFile ("v4_3000rpm.wav").deleteFile(); }) }, "the loop at 3000 rpm, is missing" },
             { { spoiltBank ("length",
                             [] (const juce::File& bank) {
        // The rate stays at 48000 Hz, so the sample count alone disagrees with the bank.
        writeWav (bank.getSiblingFile ("v4_3000rpm.wav"), makeSine (100.0, 48000, 1000), 48000);
               }) },
               "no longer matches the bank: 1000 samples at 48000 Hz" },
             { { spoiltBank ("escape", [] (const juce::File& bank) { bank.replaceWithText (bank.loadFileAsString().replace ("v4_3000rpm.wav", "../v4_3000rpm.wav")); }) }, "no usable rpm, file" },
             { { bankJson, "--path", outsidePath.getFullPathName() }, "the path goes from 800 to 3000 rpm, beyond the bank's 1000 to 7000 rpm; --clamp holds it at the ends" },
             { { bankJson, "--sweep", "500:2000" }, "beyond the bank's 1000 to 7000 rpm" },
             { { bankJson, "--seconds", "0.5" }, "the path lasts 0.5 s; a preview needs at least 1 s to be scored" },
             { { bankJson, "--path", garbledPath.getFullPathName() }, "line 2 (\"1,fast\") is not time,rpm or time,rpm,load" },
             { { bankJson, "--load", "off" }, "has one load only" } })
    {
        // A row holds the bank and then any options, and the output goes between them: { bankJson,
        // "--seconds", "0.5" } becomes preview, bankJson, refused.wav, --seconds, 0.5.
        const auto output = own.file ("refused.wav");
        auto command = juce::StringArray { "preview" };
        command.add (arguments[0]);
        command.add (output.getFullPathName());

        for (int i = 1; i < arguments.size(); ++i)
            command.add (arguments[i]);

        expectRefused (command, 1, message, own.folder);
        // All rows share this output name, so a file left by one would fail the later ones too.
        EXPECT_FALSE (output.exists());
    }

    // An output that cannot be written is named as given.
    const auto nowhere = own.file ("no such folder").getChildFile ("preview.wav");
    expectRefused ({ "preview", bankJson, nowhere.getFullPathName() }, 1, "cannot write " + nowhere.getFullPathName(), own.folder);
    // The missing parent folder must not be created on the way to the error.
    EXPECT_FALSE (nowhere.getParentDirectory().exists());

    // --clamp holds the path at the bank's ends instead.
    const auto clamped = run ({ "preview", bankJson, own.file ("clamped.wav").getFullPathName(), "--sweep", "500:2000", "--seconds", "2", "--clamp", "--json" });
    ASSERT_EQ (clamped.exitCode, 0) << clamped.err;
    EXPECT_EQ ((double) previewJson (clamped)["lowestRpm"], 1000.0);
}

// Each row is a complete command line. Exit code 2 separates a wrong command line from the refused
// files above, which give 1.
TEST_F (PreviewTest, UsageErrorsSayWhatIsWrong)
{
    const auto output = own.file ("usage.wav").getFullPathName();

    // p.csv is never created, yet the row naming it expects the complaint about two paths: the
    // options are judged before the file is looked for.
    for (const auto& [arguments, message] : std::initializer_list<std::pair<juce::StringArray, const char*>> {
             { { "preview", bankJson, output, "--sweep", "1000" }, "--sweep is FROM:TO, two RPMs above 0, not \"1000\"" },
             { { "preview", bankJson, output, "--crossfade", "cubic" }, "--crossfade is equal-power or linear" },
             { { "preview", bankJson, output, "--load", "path" }, "--load path takes the load from --path FILE.csv" },
             { { "preview", bankJson, output, "--sweep", "1000:2000", "--path", "p.csv" }, "give one of them" },
             { { "preview", bankJson, output, "--loop-points" }, "--loop-points does not apply to a preview" },
             { { "preview", bankJson }, "preview needs an INPUT and an OUTPUT file, got 1" } })
        expectRefused (arguments, 2, message, own.folder);

    // One check after the loop is enough, as no row may create the output.
    EXPECT_FALSE (juce::File (output).exists());
}
