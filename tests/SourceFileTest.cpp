#include "files/SourceFile.h"
#include "SignalFixtures.h"

using namespace fixtures;

namespace
{
/** The file decoded by its format's reader in one call, as it always was. */
juce::AudioBuffer<float> readInOneGo (juce::AudioFormatManager& formats, const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> signal ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&signal, 0, signal.getNumSamples(), 0, true, true);
    return signal;
}

/** Removes the first MPEG audio frame after any ID3v2 tag: in a file an MP3
    encoder wrote, the Info frame that states the stream's exact length. Only
    MPEG-1 layer III, which is what these tests write. */
void removeFirstMpegFrame (const juce::File& file)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    size_t start = 0;

    if (bytes.getSize() > 10 && std::memcmp (data, "ID3", 3) == 0)
        start = 10 + (size_t) ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]);

    ASSERT_LT (start + 4, bytes.getSize());
    ASSERT_EQ (data[start], 0xff);
    ASSERT_EQ (data[start + 1] & 0xfe, 0xfa) << "MPEG-1 layer III";

    static constexpr int kilobitsPerSecond[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr int sampleRates[] = { 44100, 48000, 32000 };
    const auto bitRateIndex = data[start + 2] >> 4;
    const auto rateIndex = (data[start + 2] >> 2) & 3;
    ASSERT_TRUE (bitRateIndex > 0 && bitRateIndex < 15 && rateIndex < 3);
    const auto frameLength = (size_t) (144000 * kilobitsPerSecond[bitRateIndex] / sampleRates[rateIndex] + ((data[start + 2] >> 1) & 1));

    bytes.removeSection (start, frameLength);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** The file as readSourceFileInBlocks hands it over, the blocks joined. */
juce::AudioBuffer<float> readBlockByBlock (juce::AudioFormatManager& formats, const juce::File& file)
{
    juce::AudioBuffer<float> joined;
    const auto read = readSourceFileInBlocks (
        formats,
        file,
        [&joined] (const SourceLayout& layout) {
        joined.setSize (layout.numChannels, 0);
        return juce::Result::ok();
        },
        [&joined] (const juce::AudioBuffer<float>& block, int numFrames) {
        const auto start = joined.getNumSamples();
        joined.setSize (joined.getNumChannels(), start + numFrames, true);

        for (int channel = 0; channel < joined.getNumChannels(); ++channel)
            joined.copyFrom (channel, start, block, channel, 0, numFrames);
    });

    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
    return joined;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numChannels)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < numChannels; ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
}

TEST (SourceFile, DecodesBlockByBlockExactlyAsOneReadDoes)
{
    // Longer than several decoding blocks, with a partial block at the end.
    constexpr int numFrames = 3 * 65536 + 1234;
    TemporaryFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    struct Case
    {
        const char* name;
        int channels, bits;
    };

    for (const auto& c : std::initializer_list<Case> { { "mono-16.wav", 1, 16 },
                                                       { "stereo-24.wav", 2, 24 },
                                                       { "three-32f.wav", 3, 32 },
                                                       { "stereo-16.aiff", 2, 16 },
                                                       { "stereo-16.flac", 2, 16 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (c.name);
        const auto signal = makeSine (97.0, 48000, numFrames, 0.8f, c.channels);
        {
            auto* format = formats.findFormatForFileExtension (file.getFileExtension());
            ASSERT_NE (format, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (file.createOutputStream().release(), 48000.0, (unsigned) c.channels, c.bits, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, numFrames));
        }

        const auto expected = readInOneGo (formats, file);

        SourceFile all;
        ASSERT_TRUE (readSourceFile (formats, file, all).wasOk());
        EXPECT_EQ (all.signal.getNumChannels(), c.channels);
        EXPECT_EQ (all.numFileChannels, c.channels);
        EXPECT_TRUE (sameSamples (all.signal, expected, c.channels));
        EXPECT_TRUE (sameSamples (readBlockByBlock (formats, file), expected, c.channels));

        // Detection keeps the first channel only, the very same samples.
        SourceFile first;
        ASSERT_TRUE (readSourceFile (formats, file, first, ChannelsToKeep::firstOnly).wasOk());
        EXPECT_EQ (first.signal.getNumChannels(), 1);
        EXPECT_EQ (first.numFileChannels, c.channels);
        EXPECT_TRUE (sameSamples (first.signal, expected, 1));
    }
}

TEST (SourceFile, DecodesWhatJuceCannotExactlyAsLibsndfileDoes)
{
    // Past one decoding block at every rate, with a partial block at the end.
    constexpr int numFrames = 70000;
    TemporaryFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    struct Case
    {
        const char* name;
        int format, channels, sampleRate;
    };

    for (const auto& c : std::initializer_list<Case> {
             { "float64.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 48000 },
             { "mu-law.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 44100 },
             { "a-law.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 44100 },
             { "ima-adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 44100 },
             { "ms-adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 22050 },
             { "gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000 },
             { "engine.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100 },
             { "engine.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_24, 2, 48000 },
             { "engine.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 2, 96000 },
             { "mu-law.aifc", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 1, 8000 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (c.name);
        ASSERT_TRUE (writeWithLibsndfile (file, c.format, makeEngine (c.sampleRate, numFrames, c.channels), c.sampleRate));
        const auto expected = readWithLibsndfile (file);
        ASSERT_GT (expected.info.frames, 0);

        SourceFile all;
        const auto result = readSourceFile (formats, file, all);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (all.signal.getNumSamples(), expected.info.frames);
        EXPECT_EQ (all.signal.getNumChannels(), c.channels);
        EXPECT_EQ (all.sampleRate, c.sampleRate);
        EXPECT_TRUE (sameSamples (all.signal, expected.signal, c.channels));
        EXPECT_TRUE (sameSamples (readBlockByBlock (formats, file), expected.signal, c.channels));

        SourceFile first;
        ASSERT_TRUE (readSourceFile (formats, file, first, ChannelsToKeep::firstOnly).wasOk());
        EXPECT_EQ (first.numFileChannels, c.channels);
        EXPECT_TRUE (sameSamples (first.signal, expected.signal, 1));
    }
}

TEST (SourceFile, ARecordingRefusedByItsLayoutIsNeverDecoded)
{
    TemporaryFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = folder.file ("engine.wav");
    ASSERT_TRUE (writeWithLibsndfile (file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, makeEngine (44100, 5000, 2), 44100));

    SourceLayout seen;
    auto blocks = 0;
    const auto read = readSourceFileInBlocks (
        formats,
        file,
        [&seen] (const SourceLayout& layout) {
        seen = layout;
        return juce::Result::fail ("not the one");
        },
        [&blocks] (const juce::AudioBuffer<float>&, int) { ++blocks; });

    EXPECT_EQ (read.getErrorMessage(), "not the one");
    EXPECT_EQ (seen.sampleRate, 44100);
    EXPECT_EQ (seen.numChannels, 2);
    EXPECT_EQ (seen.numFrames, 5000);
    EXPECT_EQ (blocks, 0);

    const auto missing = readSourceFileInBlocks (
        formats,
        folder.file ("gone.wav"),
        [] (const SourceLayout&) { return juce::Result::ok(); },
        [&blocks] (const juce::AudioBuffer<float>&, int) { ++blocks; });
    EXPECT_TRUE (missing.getErrorMessage().startsWith ("no such file")) << missing.getErrorMessage();
    EXPECT_EQ (blocks, 0);
}

TEST (SourceFile, AnMp3WithoutItsInfoFrameLoadsWhatItHolds)
{
    // Without the Info frame, libmpg123 guesses the length from the file's
    // size and bit rate; a guess that is off is no sign of damage.
    TemporaryFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = folder.file ("old encoder.mp3");
    const auto constantBitRate = [] (SNDFILE* handle) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command (handle, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
    };
    ASSERT_TRUE (writeWithLibsndfile (file, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, makeEngine (44100, 100000, 2), 44100, constantBitRate));
    removeFirstMpegFrame (file);
    const auto expected = readWithLibsndfile (file);
    ASSERT_NE (expected.info.frames, expected.signal.getNumSamples()) << "the length is still known";

    SourceFile loaded;
    const auto result = readSourceFile (formats, file, loaded);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (loaded.signal.getNumSamples(), expected.signal.getNumSamples());
    EXPECT_TRUE (sameSamples (loaded.signal, expected.signal, 2));
}

TEST (SourceFile, OpensANameBeyondAsciiThroughEveryDecoder)
{
    // A C library handed a char* path reads it, on Windows, in the ANSI code
    // page: each decoder must still be given the one file of this name.
    TemporaryFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    struct Case
    {
        const char* extension;
        int format;
        const char* decoder;
    };

    for (const auto& c : std::initializer_list<Case> {
             { ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "JUCE" },
             { ".caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, "libsndfile" },
             { ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "libmpg123" } })
    {
        SCOPED_TRACE (c.decoder);
        const auto plain = folder.file (juce::String ("engine") + c.extension);
        ASSERT_TRUE (writeWithLibsndfile (plain, c.format, makeEngine (44100, 20000, 2), 44100));
        const auto expected = readWithLibsndfile (plain);
        const auto named = folder.file (juce::String::fromUTF8 ("\xc3\x96lmotor \xc3\xa4") + c.extension);
        ASSERT_TRUE (plain.moveFileTo (named));

        SourceFile loaded;
        const auto result = readSourceFile (formats, named, loaded);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (sameSamples (loaded.signal, expected.signal, 2));
    }
}
