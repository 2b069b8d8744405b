#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

/** Whether integer samples get TPDF dither before they are rounded. */
enum class Dither
{
    tpdf,
    none
};

/** Rounds samples to the nearest of `bits`-bit integer PCM's steps, with
    TPDF dither of one step either way unless it is turned off, and clips to
    the format's range. The samples stay floats (step / 2^(bits-1)), which
    hold every 16- and 24-bit value exactly. The dither sequence starts from a
    fixed seed and runs through the first channel, then the next, so one loop
    always renders to the same file, whether it is rounded whole or a block
    of frames at a time. */
class Quantizer
{
public:
    Quantizer (int bits, Dither dither, int numChannels, int numFrames);

    /** Rounds the loop's next numFrames frames, from the block's frame 0. */
    void process (juce::AudioBuffer<float>& block, int numFrames);

private:
    double steps;
    Dither dither;
    std::vector<std::mt19937> channelRandom; // where each channel's dither starts, then has got to
    std::uniform_real_distribution<double> uniform { 0.0, 1.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Quantizer)
};
