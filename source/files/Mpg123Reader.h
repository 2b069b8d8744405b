#pragma once

#include "files/FallbackReader.h"

#include <memory>

struct mpg123_handle_struct;

/** Decodes MPEG audio (MP3, MP2, MP1) with libmpg123, set up as libsndfile
    sets it up (gapless, 32-bit float, no resampling), so the samples are the
    ones libsndfile would give; but quiet, so a damaged stream prints nothing
    beside the one-line error. */
class Mpg123Reader : public FallbackReader
{
public:
    static constexpr const char* formatName = "libmpg123";

    /** Whether the file should be MPEG audio: it begins, after any ID3v2 tag,
        with an MPEG audio frame header, or its name says it is one. */
    static bool isMpegAudio (const juce::File& file);

    /** A reader for the file, or nullptr when libmpg123 finds no stream in it. */
    static std::unique_ptr<Mpg123Reader> open (const juce::File& file);

    ~Mpg123Reader() override;

protected:
    bool seekDecoderTo (juce::int64 frame) override;
    int decodeInterleaved (float* destination, int numFrames) override;

private:
    Mpg123Reader (mpg123_handle_struct* handle, int sndfileFormat, int rate, int channels, juce::int64 numFrames);

    mpg123_handle_struct* handle;
    juce::int64 decodedFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mpg123Reader)
};
