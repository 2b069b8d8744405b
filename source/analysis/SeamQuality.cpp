/*
 * Measures how audible the unnatural seams of an in-memory loop are. Each channel is turned into
 * two per-frame series, absolute steps and absolute prediction residuals, both computed round the
 * loop so that the wrap is treated like any other frame. One mask of frames away from the seams
 * then yields a yardstick for each series, and each judged seam keeps its highest ratio over the
 * channels. Apart from that mask and the list of judgements, nothing carries over from one channel
 * to the next.
 */
#include "analysis/SeamQuality.h"

#include "analysis/LinearPrediction.h"
#include "dsp/Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int predictorOrder = linearPredictorOrder;
constexpr int seamReach = 2;
constexpr int clickReach = 1;
constexpr double referenceShare = 0.999;

/** Which frames are the yardstick: far enough from every seam. */
std::vector<bool> referenceFrames (int length, const std::vector<LoopSeam>& seams, int repairReach)
{
    std::vector<bool> reference ((size_t) length, true);

    for (const auto& seam : seams)
    {
        // A natural seam masks five frames: in a loop of 100, a seam at 0 rules out 98, 99, 0, 1
        // and 2. A repair reach below seamReach never narrows that for the others.
        const auto reach = seam.natural ? seamReach : std::max (seamReach, repairReach);

        for (int offset = -reach; offset <= reach; ++offset)
            reference[(size_t) (((seam.frame + offset) % length + length) % length)] = false;
    }

    return reference;
}

double percentileOver (const std::vector<double>& values, const std::vector<bool>& reference)
{
    std::vector<double> kept;

    for (size_t i = 0; i < values.size(); ++i)
        if (reference[i])
            kept.push_back (values[i]);

    return dsp::percentile (std::move (kept), referenceShare);
}

/** |x[i] - x[i - 1]|, round the loop. */
std::vector<double> absoluteSteps (const float* x, int length)
{
    std::vector<double> steps ((size_t) length);

    // Adding length - 1 before the modulo keeps the index from going negative: frame 0 is compared
    // with the last frame, which makes steps[0] the wrap's own step.
    for (int i = 0; i < length; ++i)
        steps[(size_t) i] = std::abs ((double) x[i] - (double) x[(i + length - 1) % length]);

    return steps;
}

/** The predictor coefficients a[1..order] of x[i] from x[i - 1] .. x[i - order],
    by Levinson-Durbin on the autocorrelation of the loop played three times. */
std::array<double, predictorOrder + 1> fitPredictor (const float* x, int length)
{
    const auto total = 3 * length;
    const auto at = [x, length] (int i) { return (double) x[i % length]; };
    std::array<double, predictorOrder + 1> r {};

    // Starting at i = lag keeps i - lag at or above 0, so `at` needs no handling of negative
    // indices.
    for (int lag = 0; lag <= predictorOrder; ++lag)
        for (int i = lag; i < total; ++i)
            r[(size_t) lag] += at (i) * at (i - lag);

    return predictorFromAutocorrelation (r);
}

/** |x[i] - prediction|, for the middle of three copies of the loop. */
std::vector<double> absoluteResiduals (const float* x, int length)
{
    const auto a = fitPredictor (x, length);
    std::vector<double> residuals ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        auto predicted = 0.0;

        // History before frame 0 comes from the loop's end, as in a middle copy. The double modulo
        // also serves loops shorter than the order: with length 10, i = 0 and k = 16, the index is
        // 4.
        for (int k = 1; k <= predictorOrder; ++k)
            predicted += a[(size_t) k] * (double) x[((i - k) % length + length) % length];

        residuals[(size_t) i] = std::abs ((double) x[i] - predicted);
    }

    return residuals;
}

// With a yardstick of zero, a silent seam scores 0 and a seam with any step or residual scores
// infinity, so no division by zero yields a NaN.
double ratio (double value, double yardstick)
{
    return yardstick > 0.0 ? value / yardstick : (value > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
}
}

std::vector<SeamJudgement> judgeSeams (const juce::AudioBuffer<float>& loop, const std::vector<LoopSeam>& seams, int repairReach)
{
    std::vector<SeamJudgement> judged;
    const auto length = loop.getNumSamples();

    // Every index below is taken modulo the length, so an empty loop has to leave here.
    if (length == 0)
        return judged;

    for (const auto& seam : seams)
        if (! seam.natural)
            judged.push_back ({ seam.frame, 0.0, 0.0 });

    const auto reference = referenceFrames (length, seams, repairReach);

    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
    {
        const auto* x = loop.getReadPointer (channel);
        const auto steps = absoluteSteps (x, length);
        const auto residuals = absoluteResiduals (x, length);
        // Each channel has its own yardstick, so a click in a quiet channel is not hidden by a
        // loud one.
        const auto stepYardstick = percentileOver (steps, reference);
        const auto clickYardstick = percentileOver (residuals, reference);

        for (auto& seam : judged)
        {
            seam.step = std::max (seam.step, ratio (steps[(size_t) (seam.frame % length)], stepYardstick));

            for (int offset = -clickReach; offset <= clickReach; ++offset)
            {
                const auto frame = ((seam.frame + offset) % length + length) % length;
                seam.click = std::max (seam.click, ratio (residuals[(size_t) frame], clickYardstick));
            }
        }
    }

    return judged;
}
