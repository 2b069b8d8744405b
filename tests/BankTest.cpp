#include "CommandLineRun.h"
#include "EngineSweep.h"
#include "SignalFixtures.h"
#include "session/RampBank.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using namespace fixtures;

namespace
{
class BankTest : public testing::Test
{
protected:
    TemporaryFolder folder;

    // Up from 1000 to 7000 rpm in 12 s, held 3 s, down in 10 s: a four-cylinder.
    const EngineSweep sweep = makeEngineSweep (48000, 1000.0, 7000.0, { 12.0, 3.0, 10.0 }, 4, 4, 2);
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

    /** The sweep with white noise of `level` added from `from` to `to`
        seconds, in both channels, written to `name`. */
    juce::File sweepWithNoise (const juce::String& name, double from, double to, float level, juce::AudioBuffer<float>& signal) const
    {
        signal = sweep.signal;
        juce::Random random (7);

        for (auto i = (int) (from * sweep.sampleRate); i < (int) (to * sweep.sampleRate); ++i)
        {
            const auto noise = level * (2.0f * random.nextFloat() - 1.0f);

            for (int channel = 0; channel < signal.getNumChannels(); ++channel)
                signal.setSample (channel, i, signal.getSample (channel, i) + noise);
        }

        const auto file = folder.file (name);
        writeWav (file, signal, sweep.sampleRate);
        return file;
    }
};

/** The loop bank's planner chooses first at `rpm`, as bank plans it. */
std::optional<RampLoop> firstChoice (const juce::AudioBuffer<float>& signal, int sampleRate, double rpm, PlannedBank& planned)
{
    BankRequest request;
    request.targetRpms = { rpm };
    planned = planBank (signal, sampleRate, request);
    auto loop = RampLoopPlanner (planned.cycles, planned.track, sampleRate, signal.getNumChannels(), request.range).plan (rpm, request.seconds);

    if (loop.has_value())
        loop->similarity = cycleSimilarity (*loop, planned.cycles, signal);

    return loop;
}
}

TEST_F (BankTest, WritesALoopPerRpmCutWhereTheEngineRanAtItWithItsJsonAndCycleTable)
{
    const auto outputs = folder.file ("bank");
    const auto plot = folder.file ("track.png");
    const auto bank = run ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm-range", "2000:7000:1000", "--output-dir", outputs.getFullPathName(), "--name", "v4", "--bits", "16", "--json", "--plot", plot.getFullPathName() });
    ASSERT_EQ (bank.exitCode, 0) << bank.err;

    // stdout is the JSON the bank file holds.
    const auto json = juce::JSON::parse (juce::String (bank.out));
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (outputs.getChildFile ("v4.bank.json"))), juce::JSON::toString (json));
    EXPECT_EQ ((int) json["settings"]["cylinders"], 4);
    EXPECT_EQ (json["recordings"][0]["input"].toString(), ramp.getFullPathName());
    EXPECT_EQ (json["recordings"][0]["cycleTable"].toString(), "v4.cycles.csv");
    EXPECT_NEAR ((double) json["recordings"][0]["covered"]["highestRpm"], 7000.0, 70.0);

    // The picture of the track decodes at the size the JSON gives.
    const auto image = juce::ImageFileFormat::loadFrom (plot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), (int) json["plot"]["width"]);
    EXPECT_EQ (image.getHeight(), (int) json["plot"]["height"]);
    EXPECT_EQ (json["plot"]["file"].toString(), plot.getFullPathName());
    const auto* loops = json["loops"].getArray();
    ASSERT_NE (loops, nullptr);
    ASSERT_EQ (loops->size(), 6);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int i = 0; i < loops->size(); ++i)
    {
        const auto& loop = loops->getReference (i);
        const auto rpm = 2000.0 + 1000.0 * i;
        SCOPED_TRACE (rpm);
        EXPECT_EQ ((double) loop["rpm"], rpm);
        EXPECT_EQ (loop["file"].toString(), "v4_" + juce::String (rpm) + "rpm.wav");

        // Where the engine ran within 3 % of it (by a track a fraction of a
        // per cent off the truth), barely pitched.
        for (const auto seconds : { (double) loop["sourceStart"], (double) loop["sourceEnd"] })
            EXPECT_NEAR (trueRpmAt (seconds) / rpm, 1.0, 0.035) << "at " << seconds << " s";
        EXPECT_NEAR ((double) loop["recordedRpm"] / rpm, 1.0, 0.03);
        EXPECT_LE (std::abs ((double) loop["pitchChangeCents"]), 50.0);
        EXPECT_LE ((double) loop["seams"]["wrap"], 2.0 * (double) loop["seams"]["inside"]);

        // Its one seam the recording never had, the repaired one, is judged
        // and clean; the wrap when the loop starts there, else a join.
        const auto click = loop["seams"]["click"];
        EXPECT_GT (std::max ((double) click["wrap"], (double) click["worstJoin"]), 0.0);
        EXPECT_LE ((double) click["wrap"], 2.0);
        EXPECT_LE ((double) click["worstJoin"], 2.0);

        // Cut one period apart, its cycles look alike.
        EXPECT_GE ((double) loop["cycleSimilarity"], leastCycleSimilarity);
        EXPECT_LE ((double) loop["cycleSimilarity"], 1.0);

        // The file is what the JSON says.
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (outputs.getChildFile (loop["file"].toString())));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, 16);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) loop["numSamples"]);
        EXPECT_EQ ((double) reader->lengthInSamples, (int) loop["cycles"] * (double) loop["cycleLength"]);
        EXPECT_FALSE (loop.hasProperty ("filledFrom"));
        EXPECT_FALSE (loop.hasProperty ("load"));
    }

    // One row per cycle cut along the whole run, back to back.
    const auto rows = juce::StringArray::fromLines (outputs.getChildFile ("v4.cycles.csv").loadFileAsString().trimEnd());
    ASSERT_GT (rows.size(), 1000);
    EXPECT_EQ (rows[0], "index,startSample,length,rpm,valid");
    auto nextStart = juce::StringArray::fromTokens (rows[1], ",", "")[1].getLargeIntValue();

    for (int row = 1; row < rows.size(); ++row)
    {
        const auto fields = juce::StringArray::fromTokens (rows[row], ",", "");
        ASSERT_EQ (fields.size(), 5) << rows[row];
        EXPECT_EQ (fields[0].getIntValue(), row - 1);
        EXPECT_EQ (fields[1].getLargeIntValue(), nextStart) << rows[row];
        nextStart += fields[2].getLargeIntValue();

        // The track's goal leaves out the first and last half second.
        const auto middle = (fields[1].getDoubleValue() + fields[2].getDoubleValue() / 2) / sweep.sampleRate;
        const auto seconds = (double) sweep.rpm.size() / sweep.sampleRate;

        if (fields[4] == "1" && middle > 0.5 && middle < seconds - 0.5)
        {
            ASSERT_NEAR (fields[3].getDoubleValue() / trueRpmAt (middle), 1.0, 0.02) << rows[row];
        }
    }
}

TEST_F (BankTest, AnRpmTheRecordingNeverHeldFailsAndWritesNothing)
{
    const auto outputs = folder.file ("bank");
    const auto bank = expectRefused ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm", "3000,8000,9000", "--output-dir", outputs.getFullPathName() },
                                     1,
                                     "never holds 8000 rpm, 9000 rpm",
                                     folder.folder);
    EXPECT_TRUE (juce::String (bank.err).contains ("it covers 10")) << bank.err;
    EXPECT_FALSE (outputs.exists());
}

TEST_F (BankTest, AllowPitchFillsAnRpmFromTheNearestCoveredOneAndSaysSo)
{
    // The ramp tops out at 7000 rpm: 7500 is 386 cents above the 6000 rpm loop.
    for (const auto& [cents, fills] : { std::pair { "400", true }, std::pair { "350", false } })
    {
        SCOPED_TRACE (cents);
        const auto outputs = folder.file (juce::String ("bank") + cents);
        const auto bank = run ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm", "6000,7500", "--allow-pitch", cents, "--output-dir", outputs.getFullPathName(), "--json" });

        if (! fills)
        {
            EXPECT_EQ (bank.exitCode, 1);
            EXPECT_TRUE (juce::String (bank.err).contains ("never holds 7500 rpm for a few cycles within 2.5 %, nor within 350 cents of one it does")) << bank.err;
            EXPECT_FALSE (outputs.exists());
            continue;
        }

        ASSERT_EQ (bank.exitCode, 0) << bank.err;
        const auto json = juce::JSON::parse (juce::String (bank.out));
        const auto covered = json["loops"][0];
        const auto filled = json["loops"][1];
        EXPECT_FALSE (covered.hasProperty ("filledFrom"));
        EXPECT_EQ ((double) filled["filledFrom"], 6000.0);

        // The 6000 rpm loop's own cycles, pitched up to 7500 rpm's length.
        EXPECT_EQ ((int) filled["cycles"], (int) covered["cycles"]);
        EXPECT_EQ ((double) filled["sourceStart"], (double) covered["sourceStart"]);
        EXPECT_EQ ((double) filled["cycleLength"], 192.0); // 30 x 4 x 48000 / (7500 x 4)
        EXPECT_NEAR ((double) filled["pitchChangeCents"], 1200.0 * std::log2 (7500.0 / 6000.0), 50.0);
        EXPECT_TRUE (outputs.getChildFile (filled["file"].toString()).existsAsFile());
        EXPECT_TRUE (juce::String (run ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm", "6000,7500", "--allow-pitch", cents, "--output-dir", outputs.getFullPathName() }).out)
                         .contains ("filled from 6000 rpm"));
    }
}

TEST_F (BankTest, AnOffLoadRecordingMakesMatchedPairsOfLoops)
{
    // Coasting down from 6000 to 1500 rpm in 8 s.
    const auto coast = makeEngineSweep (48000, 1500.0, 6000.0, { 0.0, 0.5, 8.0 }, 4, 4, 2);
    const auto off = folder.file ("coast.wav");
    writeWav (off, coast.signal, coast.sampleRate);
    const auto outputs = folder.file ("bank");

    const auto bank = run ({ "bank", ramp.getFullPathName(), "--off", off.getFullPathName(), "--cylinders", "4", "--rpm", "2000,4000,5500", "--output-dir", outputs.getFullPathName(), "--name", "v4", "--json" });
    ASSERT_EQ (bank.exitCode, 0) << bank.err;

    const auto json = juce::JSON::parse (juce::String (bank.out));
    EXPECT_EQ (json["recordings"][0]["load"].toString(), "on");
    EXPECT_EQ (json["recordings"][1]["load"].toString(), "off");
    EXPECT_EQ (json["recordings"][1]["cycleTable"].toString(), "v4_off.cycles.csv");
    EXPECT_TRUE (outputs.getChildFile ("v4_on.cycles.csv").existsAsFile());
    EXPECT_TRUE (outputs.getChildFile ("v4_off.cycles.csv").existsAsFile());
    ASSERT_EQ (json["loops"].size(), 6);

    for (int pair = 0; pair < 3; ++pair)
    {
        const auto on = json["loops"][pair * 2];
        const auto coasting = json["loops"][pair * 2 + 1];
        const auto rpm = (double) on["rpm"];
        SCOPED_TRACE (rpm);
        EXPECT_EQ (on["file"].toString(), "v4_" + juce::String (rpm) + "rpm_on.wav");
        EXPECT_EQ (coasting["file"].toString(), "v4_" + juce::String (rpm) + "rpm_off.wav");
        EXPECT_EQ (coasting["load"].toString(), "off");
        EXPECT_EQ ((double) coasting["rpm"], rpm);

        // In phase and in step: one cycle length and one count, so one length.
        EXPECT_EQ ((double) on["cycleLength"], (double) coasting["cycleLength"]);
        EXPECT_EQ ((int) on["cycles"], (int) coasting["cycles"]);
        EXPECT_EQ ((int) on["numSamples"], (int) coasting["numSamples"]);

        // Each from where its own recording ran at the RPM.
        const auto coastRpmAt = [&] (double seconds) { return coast.rpm[juce::jlimit<size_t> (0, coast.rpm.size() - 1, (size_t) (seconds * coast.sampleRate))]; };
        EXPECT_NEAR (trueRpmAt ((double) on["sourceStart"]) / rpm, 1.0, 0.035);
        EXPECT_NEAR (coastRpmAt ((double) coasting["sourceStart"]) / rpm, 1.0, 0.035);
        EXPECT_NEAR (coastRpmAt ((double) coasting["sourceEnd"]) / rpm, 1.0, 0.035);
    }

    // An RPM the off-load recording never reached fails the pair, and the
    // whole bank: nothing is written.
    const auto refused = folder.file ("refused");
    const auto partial = run ({ "bank", ramp.getFullPathName(), "--off", off.getFullPathName(), "--cylinders", "4", "--rpm", "4000,6500", "--output-dir", refused.getFullPathName() });
    EXPECT_EQ (partial.exitCode, 1);
    EXPECT_TRUE (juce::String (partial.err).contains ("the off-load recording " + off.getFullPathName() + " never holds 6500 rpm")) << partial.err;
    EXPECT_FALSE (refused.exists());
}

TEST_F (BankTest, ARecordingWithoutAnEngineFailsInOneLineAndWritesNothing)
{
    juce::AudioBuffer<float> silence (2, 48000 * 10), noise (2, 48000 * 10), blip (2, 48000 / 2);
    silence.clear();
    juce::Random random (5000);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    for (int channel = 0; channel < 2; ++channel)
        blip.copyFrom (channel, 0, sweep.signal, channel, 48000 * 6, blip.getNumSamples());

    // An engine held at 2000 rpm: between 2800 and 3300 it would have to run
    // at 1.5 times its speed, where it does not repeat.
    const auto held = makeEngineSweep (48000, 2000.0, 2000.0, { 0.0, 4.0, 0.0 }, 4, 4, 2);

    struct Case
    {
        const char* name;
        const juce::AudioBuffer<float>* signal;
        const char* rpm;
        juce::StringArray range;
        const char* cause;
    };

    for (const auto& [name, signal, rpm, range, cause] :
         { Case { "silence", &silence, "4000", {}, "holds no engine" },
           Case { "noise", &noise, "5000", {}, "holds no engine" },
           Case { "half a second", &blip, "4000", {}, "is 0.50 s long; a bank is cut from at least 1 s" },
           Case { "a range that misses the engine", &held.signal, "3000", { "--min-rpm", "2800", "--max-rpm", "3300" }, "holds no engine" } })
    {
        SCOPED_TRACE (name);
        const auto input = folder.file (juce::String (name) + ".wav");
        writeWav (input, *signal, 48000);

        const auto outputs = folder.file (juce::String ("bank of ") + name);
        juce::StringArray arguments { "bank", input.getFullPathName(), "--cylinders", "4", "--rpm", rpm, "--output-dir", outputs.getFullPathName() };
        arguments.addArray (range);
        expectRefused (arguments, 1, cause, folder.folder);
        EXPECT_FALSE (outputs.exists());
    }
}

TEST_F (BankTest, UsageErrorsSayWhatIsMissing)
{
    const auto path = ramp.getFullPathName();
    const auto dir = folder.file ("bank").getFullPathName();

    for (const auto& [arguments, message] : std::initializer_list<std::pair<juce::StringArray, const char*>> {
             { { "bank", path, "--rpm", "3000", "--output-dir", dir }, "--rpm needs --cylinders" },
             { { "bank", path, "--cylinders", "4", "--output-dir", dir }, "bank needs --rpm or --rpm-range" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000" }, "bank needs --output-dir DIR" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--rpm-range", "1000:2000:500", "--output-dir", dir }, "give one of them" },
             { { "bank", path, "--cylinders", "4", "--rpm-range", "3000:1000:500", "--output-dir", dir }, "--rpm-range is MIN:MAX:STEP" },
             { { "bank", path, "--cylinders", "4", "--rpm", "fast", "--output-dir", dir }, "--rpm takes numbers above 0, not \"fast\"" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--min-rpm", "4000", "--max-rpm", "2000", "--output-dir", dir }, "--min-rpm must be below --max-rpm" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--allow-pitch", "500", "--output-dir", dir }, "--allow-pitch takes a number of cents from 0 to 400, not \"500\"" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--plot", "track.jpg", "--output-dir", dir }, "--plot writes a PNG: name it FILE.png" },
             { { "bank", path, "--cylinders", "4", "--rpm", "3000", "--spectrum", "120", "--output-dir", dir }, "--spectrum" },
             { { "bank", "--cylinders", "4", "--rpm", "3000", "--output-dir", dir }, "bank needs one INPUT file, got 0" } })
        expectRefused (arguments, 2, message, folder.folder);

    EXPECT_FALSE (folder.file ("bank").exists());
}

TEST_F (BankTest, ALoopOverAPopIsCutInsteadFromAStretchWithoutIt)
{
    // A loud burst of 150 ms on the way up through 3000 rpm, where the
    // stretch that comes nearest the RPM lies.
    constexpr double popFrom = 3.90, popTo = 4.05;
    juce::AudioBuffer<float> popped;
    const auto input = sweepWithNoise ("popped.wav", popFrom, popTo, 1.0f, popped);

    PlannedBank planned;
    const auto first = firstChoice (popped, sweep.sampleRate, 3000.0, planned);
    ASSERT_TRUE (first.has_value());
    const auto overlapsThePop = [&] (double start, double end) { return start < popTo && end > popFrom; };
    ASSERT_TRUE (overlapsThePop ((double) first->sourceStart / sweep.sampleRate, (double) first->sourceEnd / sweep.sampleRate)) << "the first choice, from " << first->sourceStart << " to " << first->sourceEnd;
    ASSERT_LT (first->similarity, leastCycleSimilarity);

    const auto outputs = folder.file ("bank");
    const auto bank = run ({ "bank", input.getFullPathName(), "--cylinders", "4", "--rpm", "3000", "--output-dir", outputs.getFullPathName(), "--json" });
    ASSERT_EQ (bank.exitCode, 0) << bank.err;

    const auto loop = juce::JSON::parse (juce::String (bank.out))["loops"][0];
    const auto start = (double) loop["sourceStart"], end = (double) loop["sourceEnd"];
    EXPECT_FALSE (overlapsThePop (start, end)) << start << " to " << end << " s";
    EXPECT_GE ((double) loop["cycleSimilarity"], leastCycleSimilarity);
    EXPECT_GE ((int) loop["cycles"], 4);

    for (const auto seconds : { start, end })
        EXPECT_NEAR (trueRpmAt (seconds) / 3000.0, 1.0, 0.035) << "at " << seconds << " s";

    EXPECT_TRUE (outputs.getChildFile (loop["file"].toString()).existsAsFile());
}

TEST_F (BankTest, AnRpmWhereNoStretchIsAlikeEnoughIsRefusedNamingTheMostAlike)
{
    // Noise as loud as the engine all through: the engine is still tracked,
    // but no two of its cycles look alike.
    juce::AudioBuffer<float> noisy;
    const auto input = sweepWithNoise ("noisy.wav", 0.0, (double) sweep.signal.getNumSamples() / sweep.sampleRate, 0.8f, noisy);

    // The stretch the refusal must name: the most alike that bank judges.
    PlannedBank planned;
    const auto first = firstChoice (noisy, sweep.sampleRate, 3000.0, planned);
    ASSERT_TRUE (first.has_value());
    auto best = *first;

    for (const auto& stretch : RampLoopPlanner (planned.cycles, planned.track, sweep.sampleRate, 2, {}).judgedStretches (3000.0, 1.0, noisy, leastCycleSimilarity))
        if (stretch.similarity > best.similarity)
            best = stretch;

    ASSERT_LT (best.similarity, leastCycleSimilarity);

    const auto seconds = [this] (juce::int64 sample) { return juce::String ((double) sample / sweep.sampleRate, 2) + " s"; };
    const auto outputs = folder.file ("bank");
    const auto bank = expectRefused ({ "bank", input.getFullPathName(), "--cylinders", "4", "--rpm", "3000", "--output-dir", outputs.getFullPathName() },
                                     1,
                                     "the cycles cut at 3000 rpm (" + juce::String (best.similarity, 2)
                                         + ") are too unlike each other to be the engine's (cycle similarity below 0.50)",
                                     folder.folder);
    const auto named = "the most alike stretch that holds 3000 rpm, " + juce::String (best.plan.numCycles()) + " cycles from " + seconds (best.sourceStart) + " to "
                       + seconds (best.sourceEnd) + ", measures " + juce::String (best.similarity, 2);
    EXPECT_TRUE (juce::String (bank.err).contains (named)) << bank.err << "\nnot naming: " << named;
    EXPECT_FALSE (outputs.exists());
}

TEST_F (BankTest, ABankForGodotRecordsItsSettingAndGuardFramesAndIsMadeAgainAndPreviewedAsOne)
{
    const auto made = folder.file ("made");
    const auto bank = run ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm", "3000,5000", "--output-dir", made.getFullPathName(), "--name", "v4", "--for", "godot", "--json" });
    ASSERT_EQ (bank.exitCode, 0) << bank.err;

    const auto json = juce::JSON::parse (juce::String (bank.out));
    const auto& settings = json["settings"]["export"];
    EXPECT_EQ (settings["for"].toString(), "godot");
    EXPECT_EQ ((int) settings["bits"], 16);
    EXPECT_TRUE ((bool) settings["loopPoints"]);

    const auto* loops = json["loops"].getArray();
    ASSERT_NE (loops, nullptr);
    ASSERT_EQ (loops->size(), 2);

    for (const auto& loop : *loops)
    {
        // numSamples is the loop's; its file holds the guard frame besides.
        const auto written = readWithLibsndfile (made.getChildFile (loop["file"].toString()));
        EXPECT_EQ ((int) loop["guardFrames"], 1);
        EXPECT_EQ (written.signal.getNumSamples(), (int) loop["numSamples"] + 1);
    }

    // --from writes the same files, guard frames and all.
    const auto remade = folder.file ("remade");
    const auto again = run ({ "bank", "--from", made.getChildFile ("v4.bank.json").getFullPathName(), "--output-dir", remade.getFullPathName(), "--json" });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (juce::JSON::parse (juce::String (again.out))["settings"]["export"]["for"].toString(), "godot");

    for (const auto& loop : *loops)
    {
        juce::MemoryBlock first, second;
        ASSERT_TRUE (made.getChildFile (loop["file"].toString()).loadFileAsData (first));
        ASSERT_TRUE (remade.getChildFile (loop["file"].toString()).loadFileAsData (second));
        EXPECT_EQ (first, second) << loop["file"].toString();
    }

    // A preview reads the loops without their guard frames.
    const auto preview = run ({ "preview", made.getChildFile ("v4.bank.json").getFullPathName(), folder.file ("preview.wav").getFullPathName() });
    EXPECT_EQ (preview.exitCode, 0) << preview.err;
}
