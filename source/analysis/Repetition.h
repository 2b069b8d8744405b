#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** `samples` low-passed to `passband` (a fraction of the new Nyquist
    frequency, at most about 0.9) and resampled from `fromRate` to `toRate`
    by libsoxr: a real filter, so harmonics above the new Nyquist frequency
    do not fold back over the firing rate as the engine speeds up. */
std::vector<float> lowPassResample (const float* samples, int numSamples, double fromRate, double toRate, double passband);

/** How strongly a signal repeats itself at a run of integer lags, frame by
    frame: the normalised square difference 2 Σ a·b / Σ (a² + b²) between
    each window and the same window one lag later, centred on the frame.
    1 is a perfect repeat, 0 none (silence counts as none).

    Each lag is judged over about `periodsPerWindow` of its own periods, so a
    fast engine is followed closely and a slow one still gets whole periods;
    windows are whole hops, centred on their frame. */
struct RepetitionSettings
{
    int firstLag = 2, lastLag = 2; // inclusive, in samples of the signal
    int hop = 1; // samples from one frame to the next
    double periodsPerWindow = 3.0;
    double shortestWindow = 1.0; // in hops
};

/** Measures the repetition of one signal, frame by frame. Frame k is
    centred on sample k·hop + hop / 2; there is one frame per started hop of
    the signal. Any run of frames can be measured on its own, on any thread,
    and comes out exactly as it would in one run of all of them. */
class RepetitionMeter
{
public:
    RepetitionMeter (const std::vector<float>& signal, const RepetitionSettings& settings);

    int getNumFrames() const { return numFrames; }

    /** Calls `frame (index, strengths)` for the frames [firstFrame, endFrame)
        in order, strengths[i] being the repetition at lag firstLag + i. */
    void measure (int firstFrame, int endFrame, const std::function<void (int frameIndex, const std::vector<float>& strengths)>& frame) const;

private:
    /** The signal with zeros either side, and the running sum of its
        squares: every window, however near an end, reads real samples or
        silence. */
    class PaddedSignal
    {
    public:
        PaddedSignal (const std::vector<float>& signal, int margin);

        const float* at (long index) const { return samples.data() + margin + index; }

        /** The energy of the samples [first, end). */
        double energy (long first, long end) const { return energyBefore[(size_t) (end + margin)] - energyBefore[(size_t) (first + margin)]; }

    private:
        const int margin;
        std::vector<float> samples;
        std::vector<double> energyBefore;
    };

    const RepetitionSettings settings;
    const std::vector<int> hopsEachSide;
    const int widest;
    const int numFrames;
    const PaddedSignal padded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepetitionMeter)
};
