#pragma once

#include "files/FallbackReader.h"

#include <memory>

/** Decodes, through libsndfile, the encodings and containers JUCE's own
    readers do not: 64-bit float, µ-law, A-law, ADPCM and GSM WAVs, CAF, W64
    and more. It delivers floats exactly as libsndfile's sf_readf_float does.
    MPEG audio goes to Mpg123Reader instead. */
class SndfileReader : public FallbackReader
{
public:
    static constexpr const char* formatName = "libsndfile";

    /** A reader for the file, or nullptr when libsndfile cannot decode it. */
    static std::unique_ptr<SndfileReader> open (const juce::File& file);

    ~SndfileReader() override;

protected:
    bool seekDecoderTo (juce::int64 frame) override;
    int decodeInterleaved (float* destination, int numFrames) override;

private:
    SndfileReader (SNDFILE* handle, const SF_INFO& info);

    SNDFILE* handle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SndfileReader)
};
