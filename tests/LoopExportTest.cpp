#include "export/LoopExport.h"
#include "SignalFixtures.h"
#include "export/LoopResampling.h"

#include <soxr.h>

using namespace fixtures;

namespace
{
/** A sine of exactly `periods` periods in `length` samples: a perfect loop. */
juce::AudioBuffer<float> makePeriodicSine (int length, int periods, int numChannels = 1)
{
    juce::AudioBuffer<float> loop (numChannels, length);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < length; ++i)
            loop.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * periods * i / length));

    return loop;
}

/** The loop resampled on its own, as any resampler does it: the ends meet
    silence instead of the loop's other end. */
juce::AudioBuffer<float> resampleAsIs (const juce::AudioBuffer<float>& loop, int newLength)
{
    juce::AudioBuffer<float> resampled (1, newLength);
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    size_t done = 0;
    soxr_oneshot ((double) loop.getNumSamples(), (double) newLength, 1, loop.getReadPointer (0), (size_t) loop.getNumSamples(), nullptr, resampled.getWritePointer (0), (size_t) newLength, &done, &io, &quality, nullptr);
    return resampled;
}
}

TEST (SeamMeter, FindsTheOneClickAtItsJoinWhetherWholeOrInBlocks)
{
    constexpr int cycleLength = 100, numCycles = 6, clickedCycle = 4;
    auto loop = makePeriodicSine (cycleLength * numCycles, numCycles, 2);

    // The clicked cycle sits a little higher on one channel: a step at its
    // start, and one back down at the next cycle's.
    for (int i = clickedCycle * cycleLength; i < (clickedCycle + 1) * cycleLength; ++i)
        loop.setSample (1, i, loop.getSample (1, i) + 0.2f);

    std::vector<int> starts;
    for (int cycle = 0; cycle < numCycles; ++cycle)
        starts.push_back (cycle * cycleLength);

    const auto whole = measureSeams (loop, starts);
    ASSERT_EQ (whole.joins.size(), (size_t) numCycles - 1);
    EXPECT_EQ (whole.worstJoin, whole.joins[clickedCycle - 1]);
    EXPECT_GT (whole.joins[clickedCycle - 1], 5.0 * whole.joins[0]);
    EXPECT_GT (whole.joins[clickedCycle], 5.0 * whole.joins[0]);
    EXPECT_NEAR (whole.wrap, whole.joins[0], 0.01) << "the clean seams score alike";

    // Blocks that end right before, on and after seams measure the same.
    SeamMeter meter (2, loop.getNumSamples(), starts);
    for (int start = 0, size = 1; start < loop.getNumSamples(); start += size, size = size * 3 % 151 + 1)
    {
        const auto count = std::min (size, loop.getNumSamples() - start);
        juce::AudioBuffer<float> block (2, count);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, loop, channel, start, count);
        meter.add (block, count);
    }

    // Only the order of the RMS sum differs.
    const auto inBlocks = meter.finish();
    ASSERT_EQ (inBlocks.joins.size(), whole.joins.size());
    for (size_t join = 0; join < whole.joins.size(); ++join)
        EXPECT_NEAR (inBlocks.joins[join], whole.joins[join], 1e-9);
    EXPECT_NEAR (inBlocks.wrap, whole.wrap, 1e-9);
}

TEST (LoopResampling, ThePeriodicLoopWrapsAsSmoothlyAsItsInside)
{
    // 480 samples hold 4 periods at 48 kHz; at 44.1 kHz that is 441.
    const auto loop = makePeriodicSine (480, 4);
    const auto newLength = resampledLength (480, 48000, 44100);
    ASSERT_EQ (newLength, 441);
    EXPECT_EQ (pitchChangeInCents (480, 48000, 44100), 0.0);

    const auto periodic = resampleLoop (loop, newLength);
    ASSERT_TRUE (periodic.has_value());
    ASSERT_EQ (periodic->getNumSamples(), newLength);

    // Inside, a sine's steepest step is sqrt (2) times its RMS step.
    const auto inside = std::sqrt (2.0);
    const auto periodicWrap = measureSeams (*periodic, {}).wrap;
    EXPECT_NEAR (periodicWrap, inside, 0.01 * inside);
    EXPECT_NEAR (peakOf (*periodic), 0.5f, 0.001f);

    const auto plainWrap = measureSeams (resampleAsIs (loop, newLength), {}).wrap;
    EXPECT_GT (std::abs (plainWrap - inside), 10.0 * std::abs (periodicWrap - inside));
}

TEST (LoopResampling, RoundingTheLengthIsReportedInCents)
{
    // 1000 samples at 48 kHz are 918.75 at 44.1 kHz: 919 plays a little flat.
    EXPECT_EQ (resampledLength (1000, 48000, 44100), 919);
    EXPECT_NEAR (pitchChangeInCents (1000, 48000, 44100), 1200.0 * std::log2 (918.75 / 919.0), 1e-9);
    EXPECT_LT (pitchChangeInCents (1000, 48000, 44100), 0.0);
}

TEST (LoopShaping, NormalizesThePeakAndRoundsToTheStepsWithOrWithoutDither)
{
    auto loop = makePeriodicSine (4800, 30, 2);
    normalizePeak (loop, -3.0);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peakOf (loop)), -3.0, 0.001);

    for (const auto dither : { Dither::none, Dither::tpdf })
    {
        auto rounded = loop;
        quantize (rounded, 16, dither);
        auto largestError = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < loop.getNumSamples(); ++i)
            {
                const auto steps = rounded.getSample (channel, i) * 32768.0f;
                ASSERT_EQ (steps, std::round (steps)) << "on a 16-bit step";
                largestError = std::max (largestError, std::abs (rounded.getSample (channel, i) - loop.getSample (channel, i)) * 32768.0f);
            }
        }

        // Rounding alone is off by half a step at most, with TPDF dither by
        // up to one and a half.
        EXPECT_LE (largestError, dither == Dither::none ? 0.5f : 1.5f);
        EXPECT_GT (largestError, dither == Dither::none ? 0.0f : 0.5f);
    }

    // Full scale clips to the largest step instead of wrapping round.
    auto loud = makeSignal ({ 1.0f, -1.0f, 0.99999f });
    quantize (loud, 16, Dither::none);
    EXPECT_EQ (loud.getSample (0, 0), 32767.0f / 32768.0f);
    EXPECT_EQ (loud.getSample (0, 1), -1.0f);
}
