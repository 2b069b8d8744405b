#pragma once

#include "generation/ShortTermLoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <memory>
#include <vector>

/** What a listener hears of a sound, window by window, with the engine's
    speed at each window: its short-term loudness (50 ms every 10 ms), how
    far that falls below its own 1 s median (a dip) and steps from one window
    to the next, its largest linear-prediction residual over the median of
    every 200 ms (a click stands out of an engine's own firings), and its
    spectrum in third-octave bands over a few hundred milliseconds (its
    timbre). */
struct HeardProfile
{
    double loudnessHopSeconds = 0.0;
    std::vector<double> loudnessSeconds, loudnessRpm, loudness, dip, step;

    // Dropouts: how far the level of each 5 ms falls below the median of the
    // 200 ms around it, shorter than any loudness window hears.
    std::vector<double> dropoutSeconds, dropoutRpm, dropout;

    double residualHopSeconds = 0.0;
    std::vector<double> residualSeconds, residualRpm, residualPeakOverMedian;

    std::vector<double> spectrumSeconds, spectrumRpm;
    std::vector<std::vector<double>> bandDecibels; // each frame's bands, relative to its total power
    std::vector<double> bandCentreCents; // each band's centre, on a log scale, in cents above 1 Hz
};

/** The speed the engine ran at, in RPM, at a moment of the signal; 0 where
    it is not known (the engine is not heard there). */
using RpmAtSeconds = std::function<double (double seconds)>;

/** Whether a short-term loudness is sound, not silence. */
bool isSoundLoudness (double lufs);

/** Band powers as decibels relative to their total, held at the floor
    below which a listener hears nothing of them. */
std::vector<double> bandDecibelsOf (const std::vector<double>& power);

/** Builds a HeardProfile from a signal handed over a block at a time, in
    the memory of a few of its frames: a recording of many minutes is never
    held whole. However the signal is cut into blocks, the profile is the
    same, to the last bit. */
class HeardProfiler
{
public:
    /** `clickRpmAt` says where the clicks are measured: only where it knows
        the speed. */
    HeardProfiler (int numChannels, int sampleRate, RpmAtSeconds rpmAt, RpmAtSeconds clickRpmAt);
    ~HeardProfiler();

    /** Measures `numFrames` of `block` from `start`, following the frames
        added before; the channels the profiler was made for. */
    void add (const juce::AudioBuffer<float>& block, int start, int numFrames);

    /** The profile of every frame added. Call once, after the last add(). */
    HeardProfile finish();

private:
    void measureDropouts();
    void measureResidualBlocks (bool signalEnded);
    void measureResidualStretches();
    void measureSpectrumFrames();
    void forgetMeasuredFrames();
    const float* heldAt (int channel, juce::int64 frame) const;

    const int numChannels, sampleRate;
    const RpmAtSeconds rpmAt, clickRpmAt;
    HeardProfile profile;
    ShortTermLoudnessMeter loudness;

    // The frames not yet measured by every measure, from heldStart on.
    std::vector<std::vector<float>> held;
    juce::int64 heldStart = 0, heldEnd = 0;

    int dropoutLength = 1;
    juce::int64 nextDropout = 0;
    std::vector<double> dropoutLevels;

    const std::vector<double> predictorWindow;
    std::vector<double> windowed, blockResiduals;
    juce::int64 nextResidualBlock = 0;
    std::vector<std::vector<float>> residuals; // each channel's, from residualStart on
    juce::int64 residualStart = 0;
    int residualHop = 1;
    juce::int64 nextStretch = 0;
    std::vector<float> sampled;

    std::unique_ptr<juce::dsp::FFT> fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> spectrumWindow;
    std::vector<std::pair<int, int>> bands;
    std::vector<float> frame;
    juce::int64 nextSpectrumFrame = 0;
    std::vector<std::vector<double>> bandPowers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeardProfiler)
};

/** The profile of a whole signal. */
HeardProfile profileOf (const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt);

/** The same, its clicks measured only where `clickRpmAt` knows the speed. */
HeardProfile profileOf (const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt, const RpmAtSeconds& clickRpmAt);
