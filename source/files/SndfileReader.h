#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sndfile.h>

#include <memory>
#include <vector>

/** Decodes, through libsndfile, the encodings and containers JUCE's own
    readers do not: 64-bit float, µ-law, A-law, ADPCM and GSM WAVs, MP3, CAF,
    W64 and more. It delivers floats exactly as libsndfile's sf_readf_float
    does, read front to back.

    A read that ends before the frame count libsndfile announced returns
    false, with the missing frames silent: libsndfile trims most damaged files
    to what they hold, but not all of them, and an MP3's count can be a guess. */
class SndfileReader : public juce::AudioFormatReader
{
public:
    static constexpr const char* formatName = "libsndfile";

    /** A reader for the file, or nullptr when libsndfile cannot decode it. */
    static std::unique_ptr<SndfileReader> open (const juce::File& file);

    ~SndfileReader() override;

    /** The container, one of libsndfile's SF_FORMAT_* major formats. */
    int getContainer() const { return format & SF_FORMAT_TYPEMASK; }

    /** The encoding of the samples, one of libsndfile's SF_FORMAT_* subtypes. */
    int getEncoding() const { return format & SF_FORMAT_SUBMASK; }

    /** Whether lengthInSamples may be a guess. An MP3 stream states its length
        only in an optional Info frame; without one, libmpg123 estimates it
        from the file's size and the first frame's bit rate. */
    bool lengthIsEstimate() const { return getContainer() == SF_FORMAT_MPEG; }

    /** Where the samples really end: lengthInSamples, unless a read found the
        end of the stream sooner. */
    juce::int64 getEndOfSamples() const { return endOfSamples; }

    bool readSamples (int* const* destChannels,
                      int numDestChannels,
                      int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    SndfileReader (SNDFILE* handle, const SF_INFO& info);

    bool seekTo (juce::int64 frame);
    int readFrames (float* const* destChannels, int numDestChannels, int startOffset, int numFrames);

    SNDFILE* handle;
    int format;
    juce::int64 nextFrame = 0;
    juce::int64 endOfSamples = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SndfileReader)
};
