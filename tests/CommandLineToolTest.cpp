#include "CommandLineRun.h"
#include "DamagedFiles.h"
#include "SignalFixtures.h"
#include "files/OutputFile.h"
#include "screen/MainComponent.h"

#include <FLAC/metadata.h>
#include <vorbis/vorbisfile.h>

#include <ctime>

using namespace fixtures;

class CommandLineToolTest : public testing::Test
{
protected:
    TemporaryFolder folder;
    juce::File sine = folder.file ("sine.wav");

    void SetUp() override { writeWav (sine, makeSine (50.0, 48000, 48000, 0.9f, 2), 48000.0); }
};

TEST_F (CommandLineToolTest, PrintsTheFiveLinesInScreenOrder)
{
    const auto result = run ({ "detect", sine.getFullPathName() });

    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.err, "");
    EXPECT_EQ (result.out,
               "Regions count: 50\n"
               "Valid regions count: 48\n"
               "Lenght median: 960\n"
               "Max median diff: 0\n"
               "Max. zero crossing: -100.0\n");
}

TEST_F (CommandLineToolTest, JsonCarriesTheSourceTheFiguresAndEveryRegion)
{
    const auto result = run ({ "detect", sine.getFullPathName(), "--json", "--spectrum=0" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto json = juce::JSON::parse (juce::String (result.out));
    ASSERT_TRUE (json.isObject()) << result.out;
    EXPECT_EQ ((int) json["sampleRate"], 48000);
    EXPECT_EQ ((int) json["channels"], 2);
    EXPECT_EQ ((int) json["numSamples"], 48000);
    EXPECT_EQ ((int) json["regionsCount"], 50);
    EXPECT_EQ ((int) json["medianLength"], 960);
    EXPECT_EQ ((int) json["maxMedianDiff"], 0);
    EXPECT_LE ((double) json["maxZeroCrossingDb"], -100.0);

    const auto* regions = json["regions"].getArray();
    ASSERT_NE (regions, nullptr);
    ASSERT_EQ (regions->size(), 50);

    auto validCount = 0;
    auto end = 0;

    for (const auto& region : *regions)
    {
        EXPECT_EQ ((int) region["startSample"], end) << "regions in order, end to end";
        end += (int) region["numSamples"];
        validCount += (bool) region["isValid"] ? 1 : 0;
        EXPECT_TRUE (region.hasProperty ("spectralDeviation"));
    }

    EXPECT_EQ (end, 48000);
    EXPECT_EQ ((int) json["validCount"], validCount);
}

TEST_F (CommandLineToolTest, OptionsAreSnappedToTheSliderSteps)
{
    // 199.96 Hz snaps to 200.0 like the slider: the same result as the default.
    EXPECT_EQ (run ({ "detect", sine.getFullPathName(), "--max-freq", "199.96" }).out,
               run ({ "detect", sine.getFullPathName() }).out);
    EXPECT_EQ (run ({ "detect", sine.getFullPathName(), "--max-offset", "0.4" }).out,
               run ({ "detect", sine.getFullPathName(), "--max-offset", "0" }).out);
}

TEST_F (CommandLineToolTest, MetadataChunksWithinTheFileAreReadAsUsual)
{
    const auto expectFrames = [this] (const juce::File& file, int sampleRate, int numSamples) {
        const auto result = run ({ "detect", file.getFullPathName(), "--json" });
        ASSERT_EQ (result.exitCode, 0) << file.getFileName() << ": " << result.err;

        const auto json = juce::JSON::parse (juce::String (result.out));
        EXPECT_EQ ((int) json["sampleRate"], sampleRate) << file.getFileName();
        EXPECT_EQ ((int) json["numSamples"], numSamples) << file.getFileName();
    };

    for (const auto aiff : { false, true })
    {
        const auto file = folder.file (aiff ? "inst.aiff" : "cue.wav");
        writeFileWithChunk (file, aiff, aiff ? "INST" : "cue ", 28, 28);
        expectFrames (file, 8000, 4);
    }

    // Markers, their labels and comments as JUCE's own writers store them.
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", "2");
    metadata.set ("NumCueNotes", "1");

    for (const auto index : { "0", "1" })
    {
        metadata.set (juce::String ("Cue") + index + "Identifier", juce::String ("1") + index);
        metadata.set (juce::String ("Cue") + index + "Offset", juce::String (index) + "00");
        metadata.set (juce::String ("CueLabel") + index + "Text", juce::String ("cycle ") + index);
    }

    metadata.set ("CueNote0Identifier", "10");
    metadata.set ("CueNote0Text", "engine take 3");

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    for (auto* format : std::initializer_list<juce::AudioFormat*> { &wav, &aiff })
    {
        const auto file = folder.file ("marked" + format->getFileExtensions()[0]);
        const auto signal = makeSine (50.0, 48000, 4800, 0.5f, 1);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, metadata, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
        writer.reset();
        expectFrames (file, 48000, 4800);
    }
}

TEST_F (CommandLineToolTest, ReportsEveryProblemInOneLineWithTheRightExitCode)
{
    const auto empty = folder.file ("empty.wav");
    writeWav (empty, juce::AudioBuffer<float> (1, 0), 48000.0);
    const auto aFolder = folder.file ("recordings.wav");
    aFolder.createDirectory();
    const auto path = sine.getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* messagePart;
    };

    for (const auto& c : std::initializer_list<Case> {
             { { "frobnicate" }, 2, "unknown command" },
             { { "detect" }, 2, "needs one INPUT file" },
             { { "detect", path, path }, 2, "needs one INPUT file" },
             { { "detect", path, "--loudness", "3" }, 2, "unknown option --loudness" },
             { { "detect", path, "--threshold" }, 2, "--threshold needs a value" },
             { { "detect", path, "--threshold", "loud" }, 2, "takes a number" },
             { { "detect", path, "--threshold", "-6dB" }, 2, "takes a number" },
             { { "detect", path, "--threshold", "6" }, 2, "between -60 and 0" },
             { { "detect", path, "--max-freq", "1.9" }, 2, "between 2 and 200" },
             { { "detect", path, "--spectrum", "nan" }, 2, "takes a number" },
             { { "detect", path, "--detection", "smart" }, 2, "default or filter" },
             { { "detect", folder.file ("missing.wav").getFullPathName() }, 1, "no such file" },
             { { "detect", aFolder.getFullPathName() }, 1, "a folder, not an audio file" },
             { { "detect", empty.getFullPathName(), "--json" }, 1, "no sample frames" } })
        expectRefused (c.arguments, c.exitCode, c.messagePart, folder.folder);

    // Every damaged file, as text and as JSON alike.
    for (const auto& damaged : damagedFiles())
    {
        const auto file = folder.file (damaged.name);
        damaged.write (file);

        for (const auto* json : { "", "--json" })
        {
            auto arguments = juce::StringArray { "detect", file.getFullPathName(), json };
            arguments.removeEmptyStrings();
            expectRefused (arguments, 1, damaged.fault, folder.folder);
        }
    }

    // Nothing at all asks for the whole story, on stderr.
    CommandLineRun nothing;
    EXPECT_EQ (straysOnStandardError ([&] { nothing = run ({}); }), "");
    EXPECT_EQ (nothing.exitCode, 2);
    EXPECT_EQ (nothing.out, "");
    EXPECT_NE (nothing.err.find ("Usage: growlsmith-cli"), std::string::npos) << nothing.err;
}

TEST_F (CommandLineToolTest, HelpAndVersionGoToStandardOutput)
{
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    for (const auto* command : { "\n  detect ", "\n  render ", "\n  batch " })
        EXPECT_NE (help.out.find (command), std::string::npos) << command;

    // A command's help comes first, whatever else the line holds.
    const auto detectHelp = run ({ "detect", "--threshold", "6", "--help" });
    EXPECT_EQ (detectHelp.exitCode, 0);
    EXPECT_NE (detectHelp.out.find ("Usage: growlsmith-cli detect"), std::string::npos) << detectHelp.out;

    const auto version = run ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.out, "growlsmith-cli 0.0.4\n");
}

TEST_F (CommandLineToolTest, RenderWritesWhatTheAppsSaveWrites)
{
    // Long enough that render writes it in several blocks, none ending on a
    // block boundary of the app's save.
    const auto longer = folder.file ("longer.wav");
    writeWav (longer, makeSine (50.0, 48000, 4 * 48000, 0.9f, 2), 48000.0);

    // The app: Open, Detect, Generate (Flat), Save.
    const auto fromApp = folder.file ("app.wav");
    {
        MainComponent screen;
        ASSERT_TRUE (screen.loadSourceFile (longer));
        dynamic_cast<juce::Button*> (screen.findChildWithID ("detectButton"))->onClick();
        dynamic_cast<juce::Button*> (screen.findChildWithID ("generateButton"))->onClick();
        screen.saveOutput (fromApp);
        waitForSaves();
    }

    const auto rendered = run ({ "render", longer.getFullPathName(), folder.file ("cli").getFullPathName() });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ ((int) juce::JSON::parse (juce::String (run ({ "render", longer.getFullPathName(), folder.file ("json.wav").getFullPathName(), "--json" }).out))["seams"]["repaired"], 1)
        << "the wrap, and only the wrap";
    // A sine's steepest step is sqrt (2) times its RMS step, at the seams as
    // everywhere else: the wrap, repaired, too.
    EXPECT_EQ (rendered.out, "Wrote 2 channels, 190080 samples, 198 cycles of 960 samples to " + folder.file ("cli.wav").getFullPathName().toStdString() + "; seams: worst join 1.41, wrap 1.41, inside 1.41\n");

    juce::MemoryBlock appBytes, cliBytes;
    ASSERT_TRUE (fromApp.loadFileAsData (appBytes));
    ASSERT_TRUE (folder.file ("cli.wav").loadFileAsData (cliBytes));
    EXPECT_EQ (appBytes, cliBytes);
}

TEST_F (CommandLineToolTest, RenderRandomRegionsWritesWhatTheAppsSaveWritesForTheSameSeed)
{
    // An engine whose second channel lags: every seam the recording never had
    // is repaired, in both channels, the same way in the app and the tool.
    const auto engine = folder.file ("engine.wav");
    writeWav (engine, makeEngine (48000, 2 * 48000, 2, 60.0), 48000.0);

    // The app seeds Random Regions with the clock's second: a Generate that
    // starts and ends within one second used that second.
    const auto fromApp = folder.file ("app.wav");
    std::time_t seed = 0;
    {
        MainComponent screen;
        ASSERT_TRUE (screen.loadSourceFile (engine));
        dynamic_cast<juce::Button*> (screen.findChildWithID ("detectButton"))->onClick();
        dynamic_cast<juce::ComboBox*> (screen.findChildWithID ("generationModeBox"))->setSelectedId (2);

        for (auto before = (std::time_t) -1; before != seed;)
        {
            before = std::time (nullptr);
            dynamic_cast<juce::Button*> (screen.findChildWithID ("generateButton"))->onClick();
            seed = std::time (nullptr);
        }

        screen.saveOutput (fromApp);
        waitForSaves();
    }

    const auto rendered = run ({ "render", engine.getFullPathName(), folder.file ("cli.wav").getFullPathName(), "--mode", "random", "--seed", juce::String ((juce::int64) seed), "--json" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;

    juce::MemoryBlock appBytes, cliBytes;
    ASSERT_TRUE (fromApp.loadFileAsData (appBytes));
    ASSERT_TRUE (folder.file ("cli.wav").loadFileAsData (cliBytes));
    EXPECT_EQ (appBytes, cliBytes);

    // The report counts the seams that were not the recording's own.
    const auto json = juce::JSON::parse (juce::String (rendered.out));
    const auto seams = json["seams"];
    EXPECT_EQ ((int) json["cycles"], 200);
    EXPECT_GT ((int) seams["repaired"], 150) << "a draw seldom follows its own region";
    EXPECT_LE ((int) seams["repaired"], 200);
    EXPECT_GT ((double) seams["inside"], 1.0);
    EXPECT_LT ((double) seams["wrap"], 2.0 * (double) seams["inside"]);
    EXPECT_LT ((double) seams["worstJoin"], 2.0 * (double) seams["inside"]);

    // The repaired joins are judged for clicks, and are clean.
    EXPECT_GT ((double) seams["click"]["worstJoin"], 0.0);
    EXPECT_LE ((double) seams["click"]["worstJoin"], 2.0);
    EXPECT_LE ((double) seams["click"]["wrap"], 2.0);
}

TEST_F (CommandLineToolTest, RenderRandomRegionsIsReproducibleWithASeed)
{
    const auto render = [&] (const char* name, const char* seed) {
        return run ({ "render", sine.getFullPathName(), folder.file (name).getFullPathName(), "--mode", "random", "--reg-length", "500", "--reg-left", "3", "--reg-right", "20", "--reg-count", "40", "--seed", seed, "--json" });
    };

    const auto first = render ("a.wav", "17");
    ASSERT_EQ (first.exitCode, 0) << first.err;
    const auto json = juce::JSON::parse (juce::String (first.out));
    EXPECT_EQ ((int) json["channels"], 2);
    EXPECT_EQ ((int) json["numSamples"], 20000);
    EXPECT_EQ ((int) json["cycles"], 40);
    EXPECT_EQ ((int) json["cycleLength"], 500);
    EXPECT_EQ ((int) json["sampleRate"], 48000);
    EXPECT_EQ (json["output"].toString(), folder.file ("a.wav").getFullPathName());

    ASSERT_EQ (render ("b.wav", "17").exitCode, 0);
    juce::MemoryBlock a, b;
    ASSERT_TRUE (folder.file ("a.wav").loadFileAsData (a));
    ASSERT_TRUE (folder.file ("b.wav").loadFileAsData (b));
    EXPECT_EQ (a, b);
}

TEST_F (CommandLineToolTest, RenderWritesNothingWhereGenerateWouldStop)
{
    const auto path = sine.getFullPathName();
    const auto output = folder.file ("out.wav");
    const auto outputPath = output.getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* messagePart;
    };

    for (const auto& c : std::initializer_list<Case> {
             { { "render", path }, 2, "needs an INPUT and an OUTPUT" },
             { { "render", path, outputPath, "--mode", "shuffle" }, 2, "flat or random" },
             { { "render", path, outputPath, "--reg-length", "5001" }, 2, "between 0 and 5000" },
             { { "render", path, outputPath, "--reg-count", "-1" }, 2, "between 0 and 200" },
             { { "render", path, outputPath, "--seed", "-1" }, 2, "--seed takes a whole number" },
             // Checked before anything is decoded, whatever the mode.
             { { "render", path, outputPath, "--reg-left", "abc" }, 2, "--reg-left takes a number, not \"abc\"" },
             { { "render", path, outputPath, "--mode", "random", "--reg-right", "abc" }, 2, "--reg-right takes a number, not \"abc\"" },
             { { "render", path, outputPath, "--mode", "random", "--reg-left", "-1" }, 2, "--reg-left must be 0 or more, not -1" },
             // What only Random Regions reads would silently do nothing in Flat.
             { { "render", path, outputPath, "--reg-left", "3" }, 2, "--reg-left applies to --mode random only" },
             { { "render", path, outputPath, "--mode", "flat", "--reg-right", "20" }, 2, "--reg-right applies to --mode random only" },
             { { "render", path, outputPath, "--reg-count", "40" }, 2, "--reg-count applies to --mode random only" },
             { { "render", path, outputPath, "--seed", "7" }, 2, "--seed applies to --mode random only" },
             { { "detect", path, "--mode", "flat" }, 2, "unknown option --mode" },
             { { "render", path, outputPath, "--max-offset", "0" }, 1, "no valid region" },
             { { "render", path, outputPath, "--reg-length", "0" }, 1, "a cycle length of 0" },
             { { "render", path, outputPath, "--mode", "random", "--reg-count", "0" }, 1, "nothing to generate" },
             { { "render", path, outputPath, "--mode", "random", "--reg-left", "5", "--reg-right", "5" }, 1, "nothing to generate" },
             { { "render", path, outputPath, "--mode", "random", "--reg-right", "50" }, 1, "between 0 and 49" },
             { { "render", path, folder.file ("no such folder/out.wav").getFullPathName() }, 1, "cannot write" },
             { { "render", path, folder.file ("no such folder/out.flac").getFullPathName() }, 1, "cannot write" },
             { { "render", path, outputPath, "--format", "mp3" }, 2, "wav, flac or ogg" },
             { { "render", path, outputPath, "--bits", "20" }, 2, "16, 24 or 32" },
             { { "render", path, outputPath, "--format", "flac", "--bits", "32" }, 2, "FLAC takes --bits 16 or 24" },
             { { "render", path, outputPath, "--format", "ogg", "--bits", "16" }, 2, "--bits does not apply to Ogg" },
             { { "render", path, outputPath, "--quality", "5" }, 2, "--quality applies to Ogg Vorbis only" },
             { { "render", path, outputPath, "--format", "flac", "--quality", "5" }, 2, "--quality applies to Ogg Vorbis only" },
             { { "render", path, outputPath, "--format", "ogg", "--quality", "11" }, 2, "from 0 to 10" },
             { { "render", path, outputPath, "--dither", "none" }, 2, "--dither applies to 16- and 24-bit" },
             { { "render", path, outputPath, "--bits", "24", "--dither", "rpdf" }, 2, "tpdf or none" },
             { { "render", path, outputPath, "--rate", "7999" }, 2, "from 8000 to 192000" },
             { { "render", path, outputPath, "--rate", "44100.5" }, 2, "from 8000 to 192000" },
             { { "render", path, outputPath, "--channels", "3" }, 2, "1 or 2" },
             { { "render", path, outputPath, "--normalize", "0.5" }, 2, "between -60 and 0" },
             { { "render", path, outputPath, "--normalize" }, 2, "--normalize needs a value" },
             { { "detect", path, "--loop-points" }, 2, "unknown option --loop-points" } })
        expectRefused (c.arguments, c.exitCode, c.messagePart, folder.folder);

    EXPECT_FALSE (output.exists());
}

TEST_F (CommandLineToolTest, EachCommandHasItsOwnHelp)
{
    for (const auto* command : { "detect", "render" })
    {
        const auto help = run ({ command, "--help" });
        EXPECT_EQ (help.exitCode, 0);
        EXPECT_EQ (help.err, "");
        EXPECT_NE (help.out.find (std::string ("Usage: growlsmith-cli ") + command), std::string::npos) << help.out;
        EXPECT_NE (help.out.find ("--threshold DB"), std::string::npos) << help.out;
        EXPECT_EQ (help.out.find ("--loop-points") != std::string::npos, command == std::string ("render")) << help.out;
    }
}

TEST_F (CommandLineToolTest, RenderWritesEveryFormatAndDepthAsAsked)
{
    struct Case
    {
        juce::StringArray options;
        const char* name;
        const char* juceFormat;
        int juceBits;
        int libsndfileFormat;
        int sampleRate;
        int channels;
    };

    for (const auto& c : std::initializer_list<Case> {
             { { "--bits", "16" }, "a.wav", "WAV file", 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2 },
             { { "--bits", "24", "--rate", "44100" }, "b.wav", "WAV file", 24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2 },
             { { "--bits", "32", "--channels", "1" }, "c.wav", "WAV file", 32, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1 },
             { {}, "d.FLAC", "FLAC file", 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2 },
             { { "--format", "flac", "--bits", "16", "--rate", "22050" }, "e", "FLAC file", 16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2 },
             { { "--quality", "3" }, "f.ogg", "Ogg-Vorbis file", 0, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2 },
             { { "--format", "ogg", "--channels", "1", "--rate", "32000" }, "g", "Ogg-Vorbis file", 0, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 1 } })
    {
        const auto target = folder.file (c.name);
        juce::StringArray arguments { "render", sine.getFullPathName(), target.getFullPathName(), "--json" };
        arguments.addArray (c.options);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;

        const auto json = juce::JSON::parse (juce::String (result.out));
        const juce::File written (json["output"].toString());
        const auto frames = (int) json["numSamples"];
        EXPECT_TRUE (written.existsAsFile()) << c.name;
        EXPECT_EQ ((int) json["sampleRate"], c.sampleRate) << c.name;
        EXPECT_EQ (frames, c.sampleRate * 48 / 50) << c.name << ": the 48 whole cycles of one second of sine, at any rate";

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (written));
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->getFormatName(), c.juceFormat) << c.name;
        if (c.juceBits > 0)
        {
            EXPECT_EQ ((int) reader->bitsPerSample, c.juceBits) << c.name;
        }
        EXPECT_EQ ((int) reader->sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ ((int) reader->numChannels, c.channels) << c.name;
        EXPECT_EQ (reader->lengthInSamples, frames) << c.name;

        const auto decoded = readWithLibsndfile (written);
        EXPECT_EQ (decoded.info.format, c.libsndfileFormat) << c.name;
        EXPECT_EQ (decoded.info.samplerate, c.sampleRate) << c.name;
        EXPECT_EQ (decoded.info.channels, c.channels) << c.name;
        EXPECT_EQ (decoded.info.frames, frames) << c.name;
    }
}

namespace
{
/** The fields of a WAV's smpl chunk with its first loop, all 32-bit. */
struct SamplerChunk
{
    juce::uint32 manufacturer, product, samplePeriod, midiUnityNote, midiPitchFraction, smpteFormat, smpteOffset, numSampleLoops, samplerData;
    juce::uint32 loopIdentifier, loopType, loopStart, loopEnd, loopFraction, loopPlayCount;
};

std::optional<SamplerChunk> readSamplerChunk (const juce::File& file)
{
    juce::FileInputStream in (file);
    in.setPosition (12); // past RIFF, its length and WAVE

    while (! in.isExhausted())
    {
        char id[4];
        in.read (id, 4);
        const auto length = (juce::uint32) in.readInt();

        if (std::memcmp (id, "smpl", 4) == 0 && length >= sizeof (SamplerChunk))
        {
            SamplerChunk chunk;
            auto* fields = reinterpret_cast<juce::uint32*> (&chunk);
            for (size_t i = 0; i < sizeof (SamplerChunk) / 4; ++i)
                fields[i] = (juce::uint32) in.readInt();
            return chunk;
        }

        in.skipNextBytes (length + (length & 1));
    }

    return std::nullopt;
}

/** Every Vorbis comment of a FLAC or Ogg Vorbis file, as NAME=value. */
juce::StringArray readVorbisComments (const juce::File& file, bool flac)
{
    juce::StringArray comments;

    if (flac)
    {
        FLAC__StreamMetadata* tags = nullptr;

        if (FLAC__metadata_get_tags (file.getFullPathName().toRawUTF8(), &tags))
        {
            for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i)
            {
                const auto& entry = tags->data.vorbis_comment.comments[i];
                comments.add (juce::String::fromUTF8 ((const char*) entry.entry, (int) entry.length));
            }

            FLAC__metadata_object_delete (tags);
        }

        return comments;
    }

    OggVorbis_File vorbis;

    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vorbis) == 0)
    {
        const auto* comment = ov_comment (&vorbis, -1);

        for (int i = 0; comment != nullptr && i < comment->comments; ++i)
            comments.add (juce::String::fromUTF8 (comment->user_comments[i], comment->comment_lengths[i]));

        ov_clear (&vorbis);
    }

    return comments;
}
}

TEST_F (CommandLineToolTest, LoopPointsMarkTheWholeFileAsOneEndlessLoop)
{
    // A 50 Hz sine: at 44.1 kHz a cycle of 882 samples, MIDI note 31.35.
    const auto wav = folder.file ("loop.wav");
    ASSERT_EQ (run ({ "render", sine.getFullPathName(), wav.getFullPathName(), "--bits", "16", "--rate", "44100", "--loop-points" }).exitCode, 0);

    const auto chunk = readSamplerChunk (wav);
    ASSERT_TRUE (chunk.has_value());
    const auto note = 69.0 + 12.0 * std::log2 (50.0 / 440.0);
    EXPECT_EQ (chunk->midiUnityNote, 31u);
    EXPECT_NEAR (chunk->midiPitchFraction / 4294967296.0, note - 31.0, 1e-6);
    EXPECT_EQ (chunk->samplePeriod, 22676u); // nanoseconds per sample
    EXPECT_EQ (chunk->numSampleLoops, 1u);
    EXPECT_EQ (chunk->loopType, 0u); // forward
    EXPECT_EQ (chunk->loopStart, 0u);
    EXPECT_EQ (chunk->loopEnd, 42335u); // the last frame of 48 cycles of 882, inclusive
    EXPECT_EQ (chunk->loopFraction, 0u);
    EXPECT_EQ (chunk->loopPlayCount, 0u); // endless

    for (const auto* name : { "loop.flac", "loop.ogg" })
    {
        const auto file = folder.file (name);
        ASSERT_EQ (run ({ "render", sine.getFullPathName(), file.getFullPathName(), "--loop-points" }).exitCode, 0) << name;
        const auto comments = readVorbisComments (file, file.hasFileExtension ("flac"));
        EXPECT_TRUE (comments.contains ("LOOPSTART=0")) << name << ": " << comments.joinIntoString (", ");
        EXPECT_TRUE (comments.contains ("LOOPLENGTH=46080")) << name << ": " << comments.joinIntoString (", ");
    }

    // Without the option, none of it.
    const auto plain = folder.file ("plain.wav");
    ASSERT_EQ (run ({ "render", sine.getFullPathName(), plain.getFullPathName(), "--bits", "24" }).exitCode, 0);
    EXPECT_FALSE (readSamplerChunk (plain).has_value());
}

namespace
{
/** A WAV's format tag and bits per sample, from its fmt chunk. */
std::optional<std::pair<int, int>> readFormatTag (const juce::File& file)
{
    juce::FileInputStream in (file);
    in.setPosition (12); // past RIFF, its length and WAVE

    while (! in.isExhausted())
    {
        char id[4];
        in.read (id, 4);
        const auto length = (juce::uint32) in.readInt();

        if (std::memcmp (id, "fmt ", 4) == 0 && length >= 16)
        {
            const auto tag = (int) (juce::uint16) in.readShort();
            in.skipNextBytes (12); // channels, rate, bytes per second, block align
            return std::pair { tag, (int) (juce::uint16) in.readShort() };
        }

        in.skipNextBytes (length + (length & 1));
    }

    return std::nullopt;
}

constexpr int wavePcm = 1; // WAVE_FORMAT_PCM, the only header Godot imports
} // namespace

TEST_F (CommandLineToolTest, ForGodotWritesAPlain16BitLoopEndingPastItsLastFrameWithAGuardFrame)
{
    struct Case
    {
        juce::StringArray options;
        int channels;
    };

    for (const auto& c : std::initializer_list<Case> { { {}, 2 }, { { "--channels", "1", "--rate", "44100" }, 1 }, { { "--dither", "none", "--loop-points" }, 2 } })
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        const auto renderAs = [&] (const juce::File& file, const juce::StringArray& writing) {
            juce::StringArray arguments { "render", sine.getFullPathName(), file.getFullPathName(), "--json" };
            arguments.addArray (c.options);
            arguments.addArray (writing);
            return run (arguments);
        };

        // The same loop the ordinary way too, for what both files hold alike.
        const auto godot = folder.file ("godot.wav");
        const auto ordinary = folder.file ("ordinary.wav");
        const auto result = renderAs (godot, { "--for", "godot" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto plain = renderAs (ordinary, { "--bits", "16", "--loop-points" });
        ASSERT_EQ (plain.exitCode, 0) << plain.err;

        const auto json = juce::JSON::parse (juce::String (result.out));
        const auto frames = (int) json["numSamples"];
        EXPECT_EQ ((int) json["guardFrames"], 1);
        EXPECT_EQ (json["for"].toString(), "godot");
        EXPECT_EQ ((int) json["bitsPerSample"], 16);

        EXPECT_EQ (readFormatTag (godot), (std::pair { wavePcm, 16 }));
        const auto chunk = readSamplerChunk (godot);
        ASSERT_TRUE (chunk.has_value());
        EXPECT_EQ (chunk->numSampleLoops, 1u);
        EXPECT_EQ (chunk->loopType, 0u); // forward
        EXPECT_EQ (chunk->loopStart, 0u);
        EXPECT_EQ (chunk->loopEnd, (juce::uint32) frames); // one past the loop's last frame: the guard frame

        const auto written = readWithLibsndfile (godot);
        ASSERT_EQ (written.signal.getNumSamples(), frames + 1);
        EXPECT_EQ (written.signal.getNumChannels(), c.channels);

        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_EQ (written.signal.getSample (channel, frames), written.signal.getSample (channel, 0)) << "the guard frame is the first";

        // The loop itself is the ordinary file's to the bit, and its seams
        // are judged on it alone.
        const auto expected = readWithLibsndfile (ordinary);
        ASSERT_EQ (expected.signal.getNumSamples(), frames);

        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (written.signal.getSample (channel, i), expected.signal.getSample (channel, i)) << i;

        const auto ordinaryJson = juce::JSON::parse (juce::String (plain.out));
        EXPECT_EQ (juce::JSON::toString (json["seams"]), juce::JSON::toString (ordinaryJson["seams"]));
        EXPECT_EQ (readSamplerChunk (ordinary)->loopEnd, (juce::uint32) frames - 1);
    }

    // The summary line counts the loop's samples, and says what follows them.
    const auto text = run ({ "render", sine.getFullPathName(), folder.file ("text.wav").getFullPathName(), "--for", "godot" });
    EXPECT_TRUE (juce::String (text.out).contains (", 46080 samples, 48 cycles of 960 samples, and a guard frame after the loop to ")) << text.out;
}

TEST_F (CommandLineToolTest, ForGodotRefusesWhatGodotCannotLoop)
{
    const auto path = sine.getFullPathName();
    const auto outputPath = folder.file ("out.wav").getFullPathName();
    const auto three = folder.file ("three.wav");
    writeWav (three, makeSine (50.0, 48000, 48000, 0.9f, 3), 48000.0);

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* messagePart;
    };

    for (const auto& c : std::initializer_list<Case> {
             { { "render", path, outputPath, "--for", "godot", "--bits", "24" }, 2, "--for godot writes 16-bit samples, not --bits 24" },
             { { "render", path, outputPath, "--for", "godot", "--bits", "32" }, 2, "--for godot writes 16-bit samples, not --bits 32" },
             { { "render", path, outputPath, "--for", "godot", "--format", "flac" }, 2, "--for godot writes WAV loops, not flac" },
             { { "render", path, folder.file ("out.ogg").getFullPathName(), "--for", "godot" }, 2, "--for godot writes WAV loops, not ogg" },
             { { "render", path, outputPath, "--for", "unity" }, 2, "godot" },
             { { "preview", folder.file ("v4.bank.json").getFullPathName(), outputPath, "--for", "godot" }, 2, "--for does not apply to a preview" },
             { { "bank", sine.getFullPathName(), "--cylinders", "4", "--rpm", "3000", "--output-dir", folder.file ("bank").getFullPathName(), "--for", "godot", "--bits", "24" },
               2,
               "--for godot writes 16-bit samples" },
             // JUCE writes three or more channels as WAVE_FORMAT_EXTENSIBLE, which Godot refuses.
             { { "render", three.getFullPathName(), outputPath, "--for", "godot" }, 1, "Godot plays loops of one or two channels" } })
        expectRefused (c.arguments, c.exitCode, c.messagePart, folder.folder);

    EXPECT_EQ (run ({ "render", three.getFullPathName(), outputPath, "--for", "godot", "--channels", "1" }).exitCode, 0);
}

TEST_F (CommandLineToolTest, NormalizeSetsThePeakOfTheFileWritten)
{
    for (const auto& [bits, level] : { std::pair { "16", "-1" }, std::pair { "24", "-12.5" }, std::pair { "32", "-0.3" } })
    {
        const auto file = folder.file (juce::String ("level") + bits + ".wav");
        ASSERT_EQ (run ({ "render", sine.getFullPathName(), file.getFullPathName(), "--bits", bits, "--normalize", level, "--rate", "44100" }).exitCode, 0);
        const auto written = readWithLibsndfile (file);
        auto peak = 0.0f;
        for (int channel = 0; channel < written.signal.getNumChannels(); ++channel)
            peak = std::max (peak, written.signal.getMagnitude (channel, 0, written.signal.getNumSamples()));
        EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), juce::String (level).getDoubleValue(), 0.01) << bits;
    }
}

TEST_F (CommandLineToolTest, AFailedWriteLeavesTheExistingFileAsItWas)
{
    // FLAC holds at most 8 channels: the encoder refuses nine once the
    // temporary file exists.
    const auto nine = folder.file ("nine.wav");
    writeWav (nine, makeSine (50.0, 48000, 48000, 0.9f, 9), 48000.0);
    const auto target = folder.file ("kept.flac");
    target.replaceWithText ("the loop from last week");

    const auto result = run ({ "render", nine.getFullPathName(), target.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (juce::String (result.err).contains ("cannot write")) << result.err;
    EXPECT_EQ (target.loadFileAsString(), "the loop from last week");
    EXPECT_EQ (folder.file ("kept.flac").getParentDirectory().findChildFiles (juce::File::findFiles, false, "kept*").size(), 1);
}
