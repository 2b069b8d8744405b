#include "CommandLineRun.h"
#include "SignalFixtures.h"
#include "analysis/EngineSpeed.h"

#include <sstream>

using namespace fixtures;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** A path below a folder as the system spells it in messages: with its own
    separator, a backslash on Windows. */
std::string nativePath (const juce::String& path)
{
    return path.replaceCharacter ('/', juce::File::getSeparatorChar()).toStdString();
}

juce::StringArray linesOf (const std::string& text)
{
    return juce::StringArray::fromLines (juce::String (text).trimEnd());
}
}

TEST (EngineSpeed, TurnsCycleLengthsIntoRpmAndBack)
{
    // A four-stroke four-cylinder engine whose cycles are 480 samples at
    // 48 kHz fires 100 times a second, at 3000 RPM; two-stroke, at 1500.
    EXPECT_DOUBLE_EQ (engineSpeed::rpmForCycleLength (480.0, 48000, 4, 4), 3000.0);
    EXPECT_DOUBLE_EQ (engineSpeed::rpmForCycleLength (480.0, 48000, 4, 2), 1500.0);
    EXPECT_EQ (engineSpeed::cycleLengthForRpm (3000.0, 48000, 4, 4), 480);
    EXPECT_EQ (engineSpeed::cycleLengthForRpm (1500.0, 48000, 4, 2), 480);
    EXPECT_EQ (engineSpeed::cycleLengthForRpm (900.0, 44100, 1, 4), 5880); // 30 x 4 x 44100 / 900, a single cylinder
}

class EngineSetTest : public testing::Test
{
protected:
    TemporaryFolder folder;

    /** One second of a stereo engine that fires 100 times a second. */
    juce::File writeEngine (const juce::String& name, double firingHz = 100.0)
    {
        const auto file = folder.file (name);
        file.getParentDirectory().createDirectory();
        writeWav (file, makeSine (firingHz, 48000, 48000, 0.8f, 2), 48000.0);
        return file;
    }
};

TEST_F (EngineSetTest, DetectEstimatesTheRpmFromTheMedianCycle)
{
    const auto engine = writeEngine ("engine.wav");

    const auto fourStroke = run ({ "detect", engine.getFullPathName(), "--cylinders", "4" });
    ASSERT_EQ (fourStroke.exitCode, 0) << fourStroke.err;
    const auto lines = linesOf (fourStroke.out);
    ASSERT_EQ (lines.size(), 6);
    EXPECT_EQ (lines[2], "Lenght median: 480");
    EXPECT_EQ (lines[5], "Estimated RPM: 3000");

    const auto twoStroke = run ({ "detect", engine.getFullPathName(), "--cylinders", "4", "--strokes", "2", "--json" });
    ASSERT_EQ (twoStroke.exitCode, 0) << twoStroke.err;
    EXPECT_DOUBLE_EQ ((double) juce::JSON::parse (juce::String (twoStroke.out))["estimatedRpm"], 1500.0);

    // Without --cylinders, the five lines alone.
    EXPECT_EQ (linesOf (run ({ "detect", engine.getFullPathName() }).out).size(), 5);
}

TEST_F (EngineSetTest, RenderMakesOneLoopPerRpmAsSingleRendersWould)
{
    const auto engine = writeEngine ("engine.wav");
    const auto stem = folder.file ("idle");
    const auto set = run ({ "render", engine.getFullPathName(), stem.getFullPathName(), "--rpm", "3000,1500", "--cylinders", "4", "--bits", "16", "--json" });
    ASSERT_EQ (set.exitCode, 0) << set.err;

    const auto loops = juce::JSON::parse (juce::String (set.out));
    ASSERT_TRUE (loops.isArray()) << set.out;
    ASSERT_EQ (loops.size(), 2);

    struct Expected
    {
        const char* name;
        int cycleLength;
    };

    for (const auto& [index, expected] : { std::pair { 0, Expected { "idle_3000rpm.wav", 480 } }, std::pair { 1, Expected { "idle_1500rpm.wav", 960 } } })
    {
        const auto& loop = loops[index];
        EXPECT_EQ (loop["output"].toString(), folder.file (expected.name).getFullPathName());
        EXPECT_EQ ((int) loop["cycleLength"], expected.cycleLength);

        const auto single = folder.file (juce::String ("single") + juce::String (index) + ".wav");
        ASSERT_EQ (run ({ "render", engine.getFullPathName(), single.getFullPathName(), "--reg-length", juce::String (expected.cycleLength), "--bits", "16" }).exitCode, 0);
        EXPECT_EQ (bytesOf (folder.file (expected.name)), bytesOf (single)) << expected.name;
    }

    // Lengths given outright name their files after them; text mode prints a
    // line per loop.
    const auto lengths = run ({ "render", engine.getFullPathName(), folder.file ("set.flac").getFullPathName(), "--reg-length", "240,480" });
    ASSERT_EQ (lengths.exitCode, 0) << lengths.err;
    EXPECT_EQ (linesOf (lengths.out).size(), 2);
    EXPECT_TRUE (folder.file ("set_L240.flac").existsAsFile());
    EXPECT_TRUE (folder.file ("set_L480.flac").existsAsFile());
}

TEST_F (EngineSetTest, RpmMistakesAreUsageErrorsFoundBeforeAnythingIsWritten)
{
    const auto engine = writeEngine ("engine.wav").getFullPathName();
    const auto stem = folder.file ("loop").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        const char* messagePart;
    };

    for (const auto& c : std::initializer_list<Case> {
             { { "render", engine, stem, "--rpm", "3000" }, "--rpm needs --cylinders" },
             { { "render", engine, stem, "--rpm", "3000,fast", "--cylinders", "4" }, "--rpm takes numbers above 0, not \"fast\"" },
             { { "render", engine, stem, "--rpm", "3000", "--reg-length", "480", "--cylinders", "4" }, "give one of them" },
             // 3000 RPM is 480 samples; 200 RPM is 7200, past the slider's 5000.
             { { "render", engine, stem, "--rpm", "3000,200", "--cylinders", "4" }, "--rpm 200 makes cycles of 7200 samples at 48000 Hz, outside 1..5000" },
             { { "detect", engine, "--cylinders", "17" }, "from 1 to 16" },
             { { "detect", engine, "--cylinders", "4", "--strokes", "3" }, "4 or 2" },
             { { "detect", engine, "--strokes", "2" }, "--strokes needs --cylinders" } })
        expectRefused (c.arguments, 2, c.messagePart, folder.folder);

    EXPECT_EQ (folder.folder.findChildFiles (juce::File::findFiles, false, "loop*").size(), 0);
}

class BatchTest : public EngineSetTest
{
protected:
    /** good/a.wav, good/deeper/b.wav, a cut-off WAV and a text file named
        .wav, and a file that is not a .wav, which the folder does not
        stand for. */
    juce::File writeRecordings()
    {
        writeEngine ("recordings/good/a.wav", 100.0);
        writeEngine ("recordings/good/deeper/b.wav", 80.0);
        folder.file ("recordings/cut.wav").replaceWithText ("RIFF but cut off");
        folder.file ("recordings/notes.wav").replaceWithText ("takes 3 and 4 are the good ones");
        folder.file ("recordings/readme.txt").replaceWithText ("not a recording");
        return folder.file ("recordings");
    }
};

TEST_F (BatchTest, RendersEveryGoodFileAsRenderDoesAndReportsTheBadOnes)
{
    const auto recordings = writeRecordings();
    const auto outputs = folder.file ("out/loops"); // missing: created

    const auto batch = run ({ "batch", recordings.getFullPathName(), "--output-dir", outputs.getFullPathName(), "--rpm", "3000,2400", "--cylinders", "4", "--jobs", "2" });
    EXPECT_EQ (batch.exitCode, 1) << "two inputs failed";

    // The folder stands for its four .wav files, in sorted order.
    const auto progress = linesOf (batch.err);
    ASSERT_EQ (progress.size(), 5) << batch.err;
    for (const auto* name : { "cut.wav: error", "notes.wav: error", "good/a.wav: wrote a_3000rpm.wav, a_2400rpm.wav", "good/deeper/b.wav: wrote b_3000rpm.wav, b_2400rpm.wav" })
        EXPECT_TRUE (batch.err.find (nativePath (name)) != std::string::npos) << name << " in " << batch.err;
    EXPECT_TRUE (progress[4].startsWith ("batch: 2 done, 2 failed, in ")) << progress[4];

    // Nothing for the bad files; the good ones exactly as single renders.
    EXPECT_EQ (outputs.findChildFiles (juce::File::findFiles, false).size(), 4);

    for (const auto* name : { "a", "b" })
    {
        for (const auto* rpm : { "3000", "2400" })
        {
            const auto single = folder.file (juce::String ("single_") + name + rpm + ".wav");
            const auto input = juce::String (name) == "a" ? recordings.getChildFile ("good/a.wav") : recordings.getChildFile ("good/deeper/b.wav");
            ASSERT_EQ (run ({ "render", input.getFullPathName(), single.getFullPathName(), "--rpm", rpm, "--cylinders", "4" }).exitCode, 0);
            EXPECT_EQ (bytesOf (outputs.getChildFile (juce::String (name) + "_" + rpm + "rpm.wav")), bytesOf (single)) << name << rpm;
        }
    }
}

TEST_F (BatchTest, GivesTheSameResultsWhateverTheNumberOfJobs)
{
    const auto recordings = writeRecordings();
    std::vector<CommandLineRun> runs;

    for (const auto* jobs : { "1", "3" })
        runs.push_back (run ({ "batch", recordings.getFullPathName(), "--output-dir", folder.file (juce::String ("jobs") + jobs).getFullPathName(), "--mode", "random", "--seed", "7", "--bits", "24", "--json", "--jobs", jobs }));

    ASSERT_EQ (runs[0].exitCode, 1);
    ASSERT_EQ (runs[1].exitCode, 1);

    // JSON lines in input order, the same but for the folder they name.
    const auto one = linesOf (runs[0].out), three = linesOf (runs[1].out);
    ASSERT_EQ (one.size(), 4);
    ASSERT_EQ (three.size(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (one[i], three[i].replace ("jobs3", "jobs1")) << i;

    EXPECT_TRUE (juce::JSON::parse (one[0]).hasProperty ("error")) << one[0];
    EXPECT_EQ (juce::JSON::parse (one[2])["outputs"][0]["cycles"].toString(), "200") << one[2];

    for (const auto* name : { "a.wav", "b.wav" })
        EXPECT_EQ (bytesOf (folder.file ("jobs1").getChildFile (name)), bytesOf (folder.file ("jobs3").getChildFile (name))) << name;
}

TEST_F (BatchTest, AFolderStandsForEveryRecordingThatOpens)
{
    // A WAV, a FLAC (JUCE's readers), a CAF and an MP3 (libsndfile's, which
    // names MPEG's container ".m1a") are taken; a headerless .raw, which no
    // decoder is given, and a text file are not.
    const auto engine = makeSine (100.0, 48000, 48000, 0.8f, 2);
    folder.file ("takes").createDirectory();
    writeWav (folder.file ("takes/a.wav"), engine, 48000.0);
    ASSERT_TRUE (writeWithLibsndfile (folder.file ("takes/b.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, engine, 48000));
    ASSERT_TRUE (writeWithLibsndfile (folder.file ("takes/c.caf"), SF_FORMAT_CAF | SF_FORMAT_FLOAT, engine, 48000));
    ASSERT_TRUE (writeWithLibsndfile (folder.file ("takes/e.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, engine, 48000));
    ASSERT_TRUE (writeWithLibsndfile (folder.file ("takes/d.raw"), SF_FORMAT_RAW | SF_FORMAT_PCM_16, engine, 48000));
    folder.file ("takes/notes.txt").replaceWithText ("take 2 is the good one");

    const auto outputs = folder.file ("loops");
    const auto batch = run ({ "batch", folder.file ("takes").getFullPathName(), "--output-dir", outputs.getFullPathName() });
    EXPECT_EQ (batch.exitCode, 0) << batch.err;

    const auto progress = linesOf (batch.err);
    ASSERT_EQ (progress.size(), 5) << batch.err;
    for (const auto* line : { "takes/a.wav: wrote a.wav", "takes/b.flac: wrote b.wav", "takes/c.caf: wrote c.wav", "takes/e.mp3: wrote e.wav" })
        EXPECT_TRUE (batch.err.find (nativePath (line)) != std::string::npos) << line << " in " << batch.err;
    EXPECT_TRUE (progress[4].startsWith ("batch: 4 done, 0 failed, in ")) << progress[4];
    EXPECT_EQ (outputs.findChildFiles (juce::File::findFiles, false).size(), 4);

    // A folder holding nothing that opens is a usage error.
    folder.file ("empty").createDirectory();
    folder.file ("empty/notes.txt").replaceWithText ("nothing recorded yet");
    const auto none = run ({ "batch", folder.file ("empty").getFullPathName(), "--output-dir", outputs.getFullPathName() });
    EXPECT_EQ (none.exitCode, 2);
    EXPECT_EQ (none.err, "growlsmith-cli: batch found no recordings in " + folder.file ("empty").getFullPathName().toStdString() + "\n");
}

TEST_F (BatchTest, QuietShowsOnlyTheInputsThatFailedAndNoRunningCount)
{
    const auto recordings = writeRecordings();
    std::ostringstream out, err;

    // Even on a terminal: no count is drawn and rewritten.
    const auto exitCode = runCommandLineTool ({ "batch", recordings.getFullPathName(), "--output-dir", folder.file ("quiet").getFullPathName(), "--quiet", "--jobs", "2" }, out, err, true);
    EXPECT_EQ (exitCode, 1);

    const auto lines = linesOf (err.str());
    ASSERT_EQ (lines.size(), 2) << err.str();
    EXPECT_TRUE (err.str().find ("cut.wav: error") != std::string::npos) << err.str();
    EXPECT_TRUE (err.str().find ("notes.wav: error") != std::string::npos) << err.str();
    EXPECT_EQ (err.str().find ("running"), std::string::npos);
    EXPECT_EQ (err.str().find ('\033'), std::string::npos);
    EXPECT_EQ (linesOf (out.str()).size(), 2) << "the loops written are still reported on stdout";

    // Without --quiet the same terminal gets the count, rewritten in place.
    std::ostringstream loudOut, loudErr;
    runCommandLineTool ({ "batch", recordings.getFullPathName(), "--output-dir", folder.file ("loud").getFullPathName(), "--jobs", "2" }, loudOut, loudErr, true);
    EXPECT_NE (loudErr.str().find (" running"), std::string::npos) << loudErr.str();
    EXPECT_NE (loudErr.str().find ("\r\033[K"), std::string::npos);
}

TEST (CommandLineTool, RewritesALineOnlyOnATerminalThatCan)
{
    EXPECT_TRUE (canRewriteLines (true, "xterm-256color"));
    EXPECT_FALSE (canRewriteLines (true, "dumb")) << "Emacs shells, CI logs";
    EXPECT_FALSE (canRewriteLines (true, nullptr));
    EXPECT_FALSE (canRewriteLines (true, ""));
    EXPECT_FALSE (canRewriteLines (false, "xterm-256color")) << "a pipe or a file";
}

TEST_F (BatchTest, RefusesInputsThatWouldWriteTheSameFile)
{
    writeEngine ("take1/engine.wav");
    writeEngine ("take2/engine.wav");
    const auto outputs = folder.file ("out");

    const auto batch = expectRefused ({ "batch", folder.file ("take1").getFullPathName(), folder.file ("take2/engine.wav").getFullPathName(), "--output-dir", outputs.getFullPathName() },
                                      2,
                                      outputs.getChildFile ("engine.wav").getFullPathName() + " would be written by ",
                                      folder.folder);
    EXPECT_TRUE (juce::String (batch.err).contains (nativePath ("take1/engine.wav")) && juce::String (batch.err).contains (nativePath ("take2/engine.wav"))) << batch.err;
    EXPECT_FALSE (outputs.exists()) << "refused before any work";

    expectRefused ({ "batch", folder.file ("take1").getFullPathName() }, 2, "batch needs --output-dir DIR", folder.folder);
    expectRefused ({ "batch", "--output-dir", outputs.getFullPathName() }, 2, "batch needs at least one INPUT", folder.folder);
}
