#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sndfile.h>

#include <vector>

/** A reader for what JUCE's own readers do not decode, delivering floats
    front to back from a library that decodes into interleaved frames. The
    encoding is named with libsndfile's SF_FORMAT_* codes, whichever library
    decodes it.

    A read that ends before the frame count the decoder announced returns
    false, with the missing frames silent: decoders trim most damaged files
    to what they hold, but not all of them, and an MP3's count can be a guess. */
class FallbackReader : public juce::AudioFormatReader
{
public:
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

protected:
    FallbackReader (const juce::String& decoderName, int sndfileFormat, int rate, int channels, juce::int64 numFrames);

    /** Moves the decoder to a frame; false when it cannot get there. */
    virtual bool seekDecoderTo (juce::int64 frame) = 0;

    /** Decodes up to numFrames interleaved frames into `destination` and
        returns how many it decoded, 0 at the end or on an error. */
    virtual int decodeInterleaved (float* destination, int numFrames) = 0;

private:
    bool seekTo (juce::int64 frame);
    int readFrames (float* const* destChannels, int numDestChannels, int startOffset, int numFrames);

    int format;
    juce::int64 nextFrame = 0;
    juce::int64 endOfSamples = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackReader)
};
