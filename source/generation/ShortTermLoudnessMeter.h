#pragma once

#include "dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Loudness in LUFS of a mean K-weighted power (ITU-R BS.1770). */
double lufsOf (double meanPower);

/** Short-term loudness in LUFS (ITU-R BS.1770 K-weighting, all channels)
    over Hann-weighted windows of `windowSeconds`, one every `hopSeconds`,
    of a signal handed over a block at a time: a recording of many minutes
    is measured in the memory of one window, and alike however it is cut
    into blocks. */
class ShortTermLoudnessMeter
{
public:
    ShortTermLoudnessMeter (int numChannels, int sampleRate, double windowSeconds, double hopSeconds);

    /** Measures `numFrames` of `block` from `start`, which follow the frames
        measured before; every channel the meter was made for. */
    void add (const juce::AudioBuffer<float>& block, int start, int numFrames);

    /** One value for every whole window measured so far. */
    const std::vector<double>& getLoudness() const noexcept { return loudness; }

private:
    void weighRun (const juce::AudioBuffer<float>& block, int start, int count);
    void weighChannel (const float* x, int count, size_t channel);
    void addFramePower (double power);

    // Frames are weighed a run at a time, each channel's filters in turn.
    static constexpr int framesPerRun = 1024;

    int window = 1, hop = 1;
    std::vector<double> weights;
    double totalWeight = 0.0;
    std::vector<dsp::Biquad<double>> shelves, highPasses;
    std::vector<double> recent, runPower;
    size_t slot = 0; // where the next frame's power goes
    int framesToNextWindow = 1;
    std::vector<double> loudness;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortTermLoudnessMeter)
};
