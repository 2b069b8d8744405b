/*
 * Checks RegionResampler against a slow reference: each case stretches or shrinks a region of one
 * noise signal to n points, with and without a window, and both outputs must be equal with no
 * tolerance. Since rounding counts, the reference's order of float operations is part of what is
 * tested.
 */
#include "analysis/RegionResampler.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
/** The resampling written out plainly: the position accumulated one step at
    a time, each point read from the signal with its neighbour clamped to the
    last sample. */
std::vector<float> resamplePlainly (const std::vector<float>& signal, int start, int length, int n, const float* window)
{
    std::vector<float> out ((size_t) n);
    const auto last = (int) signal.size() - 1;
    const auto step = (float) length / (float) n;
    // Kept as a running float sum because j * step can round differently. For 17 samples to 5
    // points the step is 3.4, giving about 0, 3.4, 6.8, 10.2 and 13.6.
    auto position = 0.0f;

    for (int j = 0; j < n; ++j)
    {
        const auto i0 = juce::jlimit (0, last, start + (int) position);
        // At the last sample the neighbour is the sample itself, so nothing past the end is read.
        // Start 5990, length 10 to 64 points steps by 0.15625 and ends at 9.84, which is index
        // 5999 of 6000.
        const auto i1 = i0 < last ? i0 + 1 : i0;
        const auto frac = position - std::floor (position);
        const auto value = (1.0f - frac) * signal[(size_t) i0] + frac * signal[(size_t) i1];
        out[(size_t) j] = window != nullptr ? value * window[j] : value;
        position += step;
    }

    return out;
}
}

TEST (RegionResampler, GivesTheSameBitsAsThePlainMethodForEveryKindOfRegion)
{
    std::vector<float> signal (6000);
    // The fixed seed gives the same signal on every run, so a failure can be repeated.
    juce::Random random (11);

    for (auto& sample : signal)
        sample = random.nextFloat() * 2.0f - 1.0f;

    struct Case
    {
        int start, length, n;
    };

    // Shrunk and stretched a little and a lot, target lengths that are not a
    // multiple of eight, and regions that end the signal or lean past it.
    for (const auto& c : std::initializer_list<Case> { { 100, 300, 1024 },
                                                       { 250, 1024, 1024 },
                                                       { 10, 1900, 1024 },
                                                       { 10, 2500, 1024 },
                                                       { 3000, 296, 300 },
                                                       { 3000, 305, 299 },
                                                       { 0, 17, 5 },
                                                       { 5700, 300, 1024 },
                                                       { 5990, 10, 64 },
                                                       { 5000, 1000, 997 } })
    {
        SCOPED_TRACE ("start " + juce::String (c.start) + ", length " + juce::String (c.length) + ", to " + juce::String (c.n));
        Region region;
        region.startSample = c.start;
        region.numSamples = c.length;

        std::vector<float> window ((size_t) c.n);

        // Rises from 0.5 to just under 1 (0.5, 0.6 ... 0.9 for n = 5): no weight is zero, which
        // would hide a wrong point, and no two points share one.
        for (size_t i = 0; i < window.size(); ++i)
            window[i] = 0.5f + 0.5f * (float) i / (float) c.n;

        // The casts give both entries one type, which the braced list needs.
        for (const auto* windowToUse : { (const float*) nullptr, (const float*) window.data() })
        {
            RegionResampler resampler (c.n);
            std::vector<float> out ((size_t) c.n);
            resampler.resample (signal.data(), (int) signal.size(), region, out.data(), windowToUse);
            EXPECT_EQ (out, resamplePlainly (signal, c.start, c.length, c.n, windowToUse)) << (windowToUse != nullptr ? "windowed" : "plain");
        }
    }
}
