#pragma once

namespace dsp
{
/** A biquad's coefficients, with a0 divided out. */
template <typename Sample>
struct BiquadCoefficients
{
    Sample b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

/** One second-order IIR section in direct form I. New coefficients take
    effect at the next sample and the state carries on, so a cutoff can move
    while the signal runs through. Nothing allocates. */
template <typename Sample>
class Biquad
{
public:
    void setCoefficients (const BiquadCoefficients<Sample>& newCoefficients) noexcept { coefficients = newCoefficients; }

    /** Back to rest: the next sample is filtered as if it were the first. */
    void reset() noexcept { x1 = x2 = y1 = y2 = Sample(); }

    Sample process (Sample x) noexcept
    {
        const auto& c = coefficients;
        const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    BiquadCoefficients<Sample> coefficients;
    Sample x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** The Audio EQ Cookbook's resonant low-pass (Q = 4, 12 dB up at the
    cutoff), worked out in single precision: the cycles Detect finds depend on
    these exact values. */
BiquadCoefficients<float> lowPass (float cutoff, int sampleRate);

/** BS.1770's K-weighting, the two stages in the order they run: the high
    shelf of the head and the high-pass of the revised low-frequency B curve,
    designed for any sample rate from their analogue prototypes. */
BiquadCoefficients<double> kWeightingShelf (int sampleRate);
BiquadCoefficients<double> kWeightingHighPass (int sampleRate);
} // namespace dsp
