/*
 * Turns a corner frequency and a sample rate into normalised biquad coefficients. Each function is
 * stateless, so a caller designs once per rate or cutoff and hands the result to a filter that
 * keeps the signal history.
 */
#include "dsp/Biquad.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace dsp
{
namespace
{
    // The low-pass's resonance, as 1 / (2 Q).
    constexpr float lowPassHalfOverQ = 0.125f;
    constexpr float twoPi = 6.2831855f;

    // BS.1770's analogue prototypes.
    constexpr double shelfHz = 1681.974450955533;
    constexpr double shelfQ = 0.7071752369554196;
    constexpr double shelfGainDecibels = 3.999843853973347;
    constexpr double shelfBandExponent = 0.4996667741545416;
    constexpr double highPassHz = 38.13547087602444;
    constexpr double highPassQ = 0.5003270373238773;
} // namespace

BiquadCoefficients<float> lowPass (float cutoff, int sampleRate)
{
    // Single precision throughout; even regrouping these products can alter the last bits. At a
    // quarter of the sample rate c is about 0 and alpha 0.125, giving b0 = 0.444, b1 = 0.889 and
    // a2 = 0.778, with unit gain at DC.
    const auto w0 = cutoff * twoPi * (1.0f / (float) sampleRate);
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s * lowPassHalfOverQ;
    const auto k = 1.0f / (1.0f + alpha);

    BiquadCoefficients<float> lp;
    lp.b0 = (1.0f - c) * 0.5f * k;
    lp.b1 = k * (1.0f - c);
    lp.b2 = lp.b0;
    lp.a1 = c * -2.0f * k;
    lp.a2 = (1.0f - alpha) * k;
    return lp;
}

BiquadCoefficients<double> kWeightingShelf (int sampleRate)
{
    // The tangent prewarps the corner so that it survives the bilinear transform; the rate must
    // exceed twice shelfHz. Gain is 1 at DC and vh, about 1.585, at Nyquist.
    const auto k = std::tan (juce::MathConstants<double>::pi * shelfHz / sampleRate);
    const auto vh = std::pow (10.0, shelfGainDecibels / 20.0);
    const auto vb = std::pow (vh, shelfBandExponent);
    const auto a0 = 1.0 + k / shelfQ + k * k;

    BiquadCoefficients<double> shelf;
    shelf.b0 = (vh + vb * k / shelfQ + k * k) / a0;
    shelf.b1 = 2.0 * (k * k - vh) / a0;
    shelf.b2 = (vh - vb * k / shelfQ + k * k) / a0;
    shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    shelf.a2 = (1.0 - k / shelfQ + k * k) / a0;
    return shelf;
}

BiquadCoefficients<double> kWeightingHighPass (int sampleRate)
{
    const auto k = std::tan (juce::MathConstants<double>::pi * highPassHz / sampleRate);
    const auto a0 = 1.0 + k / highPassQ + k * k;

    // The numerator left unscaled, as BS.1770 gives it.
    BiquadCoefficients<double> highPass;
    // These sum to zero, so DC is removed entirely. Only the feedback terms depend on the sample
    // rate.
    highPass.b0 = 1.0;
    highPass.b1 = -2.0;
    highPass.b2 = 1.0;
    highPass.a1 = 2.0 * (k * k - 1.0) / a0;
    highPass.a2 = (1.0 - k / highPassQ + k * k) / a0;
    return highPass;
}
} // namespace dsp
