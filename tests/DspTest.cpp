#include "SignalFixtures.h"
#include "dsp/Biquad.h"
#include "dsp/LoopVoice.h"
#include "dsp/Pitch.h"
#include "dsp/Statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using namespace fixtures;

namespace
{
/** A filter's gain in dB for a sine at `hz`: its output's power against
    its input's over the second of two seconds, once it has settled. */
template <typename Filter>
double gainDecibels (Filter&& filter, double hz, int sampleRate)
{
    const auto sine = makeSine (hz, sampleRate, 2 * sampleRate, 0.5f);
    auto in = 0.0, out = 0.0;

    for (int i = 0; i < sine.getNumSamples(); ++i)
    {
        const auto x = sine.getSample (0, i);
        const auto y = (double) filter (x);

        if (i >= sampleRate)
        {
            in += (double) x * x;
            out += y * y;
        }
    }

    return 10.0 * std::log10 (out / in);
}

/** A resonant second-order low-pass's gain in dB at `hz`, from its
    analogue prototype 1 / (s^2 + s / Q + 1) through the bilinear transform
    prewarped at the cutoff. */
double prototypeLowPassDecibels (double hz, double cutoff, double q, int sampleRate)
{
    const auto pi = juce::MathConstants<double>::pi;
    const auto w = std::tan (pi * hz / sampleRate) / std::tan (pi * cutoff / sampleRate);
    return -10.0 * std::log10 (std::pow (1.0 - w * w, 2.0) + std::pow (w / q, 2.0));
}

/** A loop whose frame i holds i + 1 on the first channel and -(i + 1) on
    the second, so every frame written tells where it was read. */
juce::AudioBuffer<float> makeNumberedLoop (int numFrames)
{
    juce::AudioBuffer<float> loop (2, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        loop.setSample (0, i, (float) (i + 1));
        loop.setSample (1, i, (float) -(i + 1));
    }

    return loop;
}
} // namespace

TEST (Biquad, TheLowPassRisesTwelveDecibelsAtItsCutoffAndFallsFortyADecadeAbove)
{
    struct Case
    {
        float cutoff;
        int sampleRate;
        double hz;
    };

    constexpr double q = 4.0;

    for (const auto& c : { Case { 50.0f, 48000, 10.0 },
                           Case { 50.0f, 48000, 50.0 },
                           Case { 50.0f, 48000, 500.0 },
                           Case { 200.0f, 44100, 200.0 },
                           Case { 200.0f, 44100, 2000.0 },
                           Case { 200.0f, 8000, 200.0 } })
    {
        SCOPED_TRACE (juce::String (c.cutoff) + " Hz at " + juce::String (c.sampleRate) + ", heard at " + juce::String (c.hz) + " Hz");
        dsp::Biquad<float> filter;
        filter.setCoefficients (dsp::lowPass (c.cutoff, c.sampleRate));
        const auto gain = gainDecibels ([&filter] (float x) { return filter.process (x); }, c.hz, c.sampleRate);
        EXPECT_NEAR (gain, prototypeLowPassDecibels (c.hz, c.cutoff, q, c.sampleRate), 0.05);
    }
}

TEST (Biquad, KWeightingGivesA997HzSineSevenTenthsOfADecibel)
{
    // BS.1770 offsets its loudness by -0.691 dB so that a full-scale 997 Hz
    // sine reads -3.01 LUFS: that is the K-weighting's gain there, at 48 kHz,
    // for which the standard gives its coefficients, and at 44.1 kHz.
    for (const auto sampleRate : { 44100, 48000 })
    {
        SCOPED_TRACE (sampleRate);
        dsp::Biquad<double> shelf, highPass;
        shelf.setCoefficients (dsp::kWeightingShelf (sampleRate));
        highPass.setCoefficients (dsp::kWeightingHighPass (sampleRate));
        const auto weighted = [&] (float x) { return highPass.process (shelf.process (x)); };

        EXPECT_NEAR (gainDecibels (weighted, 997.0, sampleRate), 0.691, 0.01);
        EXPECT_LT (gainDecibels (weighted, 10.0, sampleRate), -20.0) << "the deep bass is cut";
    }
}

TEST (Biquad, ResetReturnsToRest)
{
    const auto noise = makeEngine (48000, 2000, 1);
    dsp::Biquad<float> used, fresh;
    used.setCoefficients (dsp::lowPass (120.0f, 48000));
    fresh.setCoefficients (dsp::lowPass (120.0f, 48000));

    for (int i = 0; i < noise.getNumSamples(); ++i)
        used.process (noise.getSample (0, i));

    used.reset();

    for (int i = 0; i < noise.getNumSamples(); ++i)
        ASSERT_EQ (used.process (noise.getSample (0, i)), fresh.process (noise.getSample (0, i))) << "sample " << i;
}

TEST (OrderStatistics, EachDefinitionOnASmallTable)
{
    const std::vector<double> five { 5, 1, 4, 2, 3 };
    std::vector<double> thousand (1000);
    std::iota (thousand.begin(), thousand.end(), 1.0);

    // Nearest rank: the smallest value that the share of them do not exceed.
    EXPECT_EQ (dsp::percentile (five, 0.5), 3.0);
    EXPECT_EQ (dsp::percentile (five, 0.2), 1.0);
    EXPECT_EQ (dsp::percentile (five, 0.21), 2.0);
    EXPECT_EQ (dsp::percentile (five, 1.0), 5.0);
    EXPECT_EQ (dsp::percentile (thousand, 0.999), 999.0);
    EXPECT_EQ (dsp::percentile (std::vector<float> {}, 0.5), 0.0f);

    EXPECT_EQ (dsp::upperMedian (five), 3.0);
    EXPECT_EQ (dsp::upperMedian (std::vector<double> { 4, 1, 3, 2 }), 3.0);
    EXPECT_EQ (dsp::upperMedian (std::vector<double> {}), 0.0);

    const auto largest = std::numeric_limits<int>::max();
    EXPECT_EQ (dsp::midpointMedian ({ 5, 1, 3 }), 3);
    EXPECT_EQ (dsp::midpointMedian ({ 4, 1, 3, 2 }), 2) << "2.5, toward zero";
    EXPECT_EQ (dsp::midpointMedian ({ 10, 1, 3, 2 }), 2);
    EXPECT_EQ (dsp::midpointMedian ({ largest, largest - 2 }), largest - 1) << "no overflow";
    EXPECT_EQ (dsp::midpointMedian ({}), 0);
}

TEST (Cents, AnOctaveIsTwelveHundredAndASemitoneOneHundred)
{
    struct Case
    {
        double ratio, cents;
    };

    for (const auto& c : { Case { 2.0, 1200.0 }, Case { 0.5, -1200.0 }, Case { 1.0, 0.0 }, Case { std::pow (2.0, 1.0 / 12.0), 100.0 }, Case { 1.5, 701.955 } })
        EXPECT_NEAR (dsp::cents (c.ratio), c.cents, 1e-3) << c.ratio;
}

TEST (LoopVoice, GoesRoundTheLoopInBlocksOfAnySize)
{
    // At the loop's own speed the interpolator gives back the frames it
    // reads, two late: from frame 7 of a 10-frame loop, in blocks shorter
    // and longer than the loop.
    const auto loop = makeNumberedLoop (10);
    juce::AudioBuffer<float> out (3, 46);
    out.clear();
    dsp::LoopVoice voice;
    voice.prepare (3);
    voice.reset (7);
    auto written = 0;

    for (const auto block : { 3, 1, 17, 25 })
    {
        voice.process (loop, 1.0, out, written, block);
        written += block;
        EXPECT_EQ (voice.getPosition(), (7 + written) % 10);
    }

    for (int i = 0; i < written; ++i)
    {
        const auto frame = (float) ((7 + i - 2) % 10 + 1);

        for (int channel = 0; channel < 3; ++channel)
        {
            const auto expected = i < 2 ? 0.0f : (channel % 2 == 0 ? frame : -frame);
            ASSERT_EQ (out.getSample (channel, i), expected) << "channel " << channel << ", frame " << i;
        }
    }
}

TEST (LoopVoice, PitchesAOneKilohertzLoopCleanlyAcrossItsWraps)
{
    // 48 periods, 2400 frames, played 10 % faster and slower in blocks of
    // 256: it comes round twenty times in a second.
    const auto loop = makeSine (1000.0, 48000, 2400, 0.5f);

    for (const auto ratio : { 1.1, 0.9 })
    {
        SCOPED_TRACE (ratio);
        juce::AudioBuffer<float> out (1, 48000);
        dsp::LoopVoice voice;
        voice.prepare (1);

        for (int start = 0; start < out.getNumSamples(); start += 256)
            voice.process (loop, ratio, out, start, std::min (256, out.getNumSamples() - start));

        EXPECT_GE (sineToResidualDecibels (out, 1000.0 * ratio, 48000, 1000, 47000), 120.0);
    }
}
