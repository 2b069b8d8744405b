#include "generation/HeardProfiler.h"
#include "SignalFixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace
{
void expectSameProfile (const HeardProfile& a, const HeardProfile& b)
{
    EXPECT_EQ (a.loudnessHopSeconds, b.loudnessHopSeconds);
    EXPECT_EQ (a.loudnessSeconds, b.loudnessSeconds);
    EXPECT_EQ (a.loudnessRpm, b.loudnessRpm);
    EXPECT_EQ (a.loudness, b.loudness);
    EXPECT_EQ (a.dip, b.dip);
    EXPECT_EQ (a.step, b.step);
    EXPECT_EQ (a.dropoutSeconds, b.dropoutSeconds);
    EXPECT_EQ (a.dropoutRpm, b.dropoutRpm);
    EXPECT_EQ (a.dropout, b.dropout);
    EXPECT_EQ (a.residualHopSeconds, b.residualHopSeconds);
    EXPECT_EQ (a.residualSeconds, b.residualSeconds);
    EXPECT_EQ (a.residualRpm, b.residualRpm);
    EXPECT_EQ (a.residualPeakOverMedian, b.residualPeakOverMedian);
    EXPECT_EQ (a.spectrumSeconds, b.spectrumSeconds);
    EXPECT_EQ (a.spectrumRpm, b.spectrumRpm);
    EXPECT_EQ (a.bandDecibels, b.bandDecibels);
    EXPECT_EQ (a.bandCentreCents, b.bandCentreCents);
}
} // namespace

TEST (HeardProfiler, AProfileIsTheSameHoweverTheSignalIsCutIntoBlocks)
{
    // 2.3 s of a stereo engine with a click and a hole in it: every measure
    // has something to find, and the length ends inside every unit of them.
    constexpr int sampleRate = 44100;
    auto signal = makeEngine (sampleRate, 101431, 2);
    signal.setSample (1, 40000, 0.9f);
    signal.clear (60000, 600);
    const RpmAtSeconds rpmAt = [] (double seconds) { return seconds < 0.1 ? 0.0 : 1800.0 + 400.0 * seconds; };
    const auto whole = profileOf (signal, sampleRate, rpmAt);

    ASSERT_GT (whole.loudness.size(), 200u);
    ASSERT_GT (whole.residualPeakOverMedian.size(), 10u);
    ASSERT_GT (whole.bandDecibels.size(), 20u);
    ASSERT_GT (*std::max_element (whole.dropout.begin(), whole.dropout.end()), 20.0) << "the hole is a dropout";

    for (const auto blockFrames : { 1, 17, 1024, 4099, 65536 })
    {
        SCOPED_TRACE (blockFrames);
        HeardProfiler profiler (signal.getNumChannels(), sampleRate, rpmAt, rpmAt);

        for (int start = 0; start < signal.getNumSamples(); start += blockFrames)
            profiler.add (signal, start, std::min (blockFrames, signal.getNumSamples() - start));

        expectSameProfile (profiler.finish(), whole);
    }
}
