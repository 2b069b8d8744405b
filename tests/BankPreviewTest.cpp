#include "generation/BankPreview.h"
#include "SignalFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fixtures;

namespace
{
/** How far below a sine the rest of `signal` lies over [start, end), in dB:
    the sine at `hz` fitted by least squares, then the residual's power
    against the sine's. */
double sineToResidualDecibels (const juce::AudioBuffer<float>& signal, double hz, int sampleRate, int start, int end)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;

    for (int i = start; i < end; ++i)
    {
        const auto s = std::sin (twoPi * hz * i / sampleRate), c = std::cos (twoPi * hz * i / sampleRate);
        const auto x = (double) signal.getSample (0, i);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x * s;
        xc += x * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double sine = 0, residual = 0;

    for (int i = start; i < end; ++i)
    {
        const auto fitted = a * std::sin (twoPi * hz * i / sampleRate) + b * std::cos (twoPi * hz * i / sampleRate);
        sine += fitted * fitted;
        residual += std::pow (signal.getSample (0, i) - fitted, 2.0);
    }

    return 10.0 * std::log10 (sine / residual);
}
} // namespace

TEST (BankPreview, TheInterpolatorPitchesALoopCleanly)
{
    // One loop of a whole number of sine periods at 3000 rpm, played at
    // 3300 and at 2700 rpm: the output is the sine 10 % higher or lower.
    for (const auto hz : { 1000.0, 4000.0 })
    {
        for (const auto rpm : { 3300.0, 2700.0 })
        {
            SCOPED_TRACE (juce::String (hz) + " Hz at " + juce::String (rpm) + " rpm");
            const auto loop = makeSine (hz, 48000, 4800, 0.5f);
            const PreviewLayer layer { { 3000.0, 0.0, &loop, 48000 } };
            const auto preview = renderPreview ({ layer }, RpmPath::sweep (rpm, rpm, 1.0), {});
            ASSERT_EQ (preview.signal.getNumSamples(), 48000);

            const auto snr = sineToResidualDecibels (preview.signal, hz * rpm / 3000.0, 48000, 1000, 47000);
            // Measured: 136 dB at 1 kHz, 77 dB at 4 kHz.
            EXPECT_GE (snr, hz < 2000.0 ? 120.0 : 70.0);
        }
    }
}
