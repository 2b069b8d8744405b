#pragma once

#include "dsp/Statistics.h"
#include "generation/PreviewScore.h"

#include <algorithm>
#include <vector>

/** The level measure the dip benchmarks share: the short-term loudness of
    the preview's scores (K weighted, 50 ms Hann windows every 10 ms), each
    window against the median of the windows around it. */
namespace runningLevel
{
constexpr double windowSeconds = 0.05;
constexpr double hopSeconds = 0.01;

// The running level a window is held against: the windows within half a
// second either side, long enough to hold several cycles of the slowest
// loop, short enough to follow the engine's rise in level as it revs.
constexpr int medianHalfWidth = 50;

struct Window
{
    double seconds = 0.0; // the window's middle
    double lufs = 0.0, median = 0.0;
    double dip = 0.0; // the median less the window, in dB
};

/** The windows whose middle lies in [from, to], each with the median of
    those of them within medianHalfWidth either side. Near an end the
    neighbourhood shrinks on both sides alike, so that it stays centred: a
    level that rises steadily (an engine revving) has its median at the
    window itself, where a one-sided neighbourhood would read a dip. */
inline std::vector<Window> windowsBetween (const juce::AudioBuffer<float>& signal, int sampleRate, double from, double to)
{
    const auto loudness = shortTermLoudness (signal, sampleRate, windowSeconds, hopSeconds);
    std::vector<Window> windows;

    for (size_t i = 0; i < loudness.size(); ++i)
        if (const auto seconds = hopSeconds * (double) i + windowSeconds / 2; seconds >= from && seconds <= to)
            windows.push_back ({ seconds, loudness[i], 0.0, 0.0 });

    for (size_t i = 0; i < windows.size(); ++i)
    {
        const auto halfWidth = std::min ({ (size_t) medianHalfWidth, i, windows.size() - 1 - i });
        const std::vector<double> around = [&] {
            std::vector<double> levels;

            for (auto k = i - halfWidth; k <= i + halfWidth; ++k)
                levels.push_back (windows[k].lufs);

            return levels;
        }();

        windows[i].median = dsp::upperMedian (around);
        windows[i].dip = windows[i].median - windows[i].lufs;
    }

    return windows;
}
} // namespace runningLevel
