#include "analysis/SeamJudge.h"
#include "SignalFixtures.h"
#include "analysis/LinearPrediction.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace
{
constexpr double limit = 2.0;
constexpr int reachOfASeam = 2;

int frameInLoop (int frame, int length)
{
    return (frame % length + length) % length;
}

/** The frames more than two from any seam, and more than the repair's reach
    from any seam the recording never had, marked one by one. */
std::vector<bool> referenceFramesOf (int length, const SeamLayout& layout)
{
    std::vector<bool> reference ((size_t) length, true);

    for (const auto& seam : layout.seams)
    {
        const auto reach = seam.natural ? reachOfASeam : std::max (reachOfASeam, layout.repairReach);

        for (int offset = -reach; offset <= reach; ++offset)
            reference[(size_t) frameInLoop (seam.frame + offset, length)] = false;
    }

    return reference;
}

/** The 99.9th percentile of the reference frames' values, found by sorting. */
double yardstickOf (const std::vector<double>& values, const std::vector<bool>& reference)
{
    std::vector<double> kept;

    for (size_t i = 0; i < values.size(); ++i)
        if (reference[i])
            kept.push_back (values[i]);

    if (kept.empty())
        return 0.0;

    std::sort (kept.begin(), kept.end());
    return kept[std::min (kept.size() - 1, (size_t) std::ceil (0.999 * (double) kept.size()) - 1)];
}

/** Every frame's step, and its residual from a predictor fitted to three
    copies of the loop laid end to end. */
std::pair<std::vector<double>, std::vector<double>> stepsAndResiduals (const float* x, int length)
{
    const auto at = [x, length] (int frame) { return (double) x[frameInLoop (frame, length)]; };
    PredictorCoefficients r {};

    for (int lag = 0; lag <= linearPredictorOrder; ++lag)
        for (int i = lag; i < 3 * length; ++i)
            r[(size_t) lag] += at (i) * at (i - lag);

    const auto a = predictorFromAutocorrelation (r);
    std::vector<double> steps, residuals;

    for (int i = 0; i < length; ++i)
    {
        auto predicted = 0.0;

        for (int k = 1; k <= linearPredictorOrder; ++k)
            predicted += a[(size_t) k] * at (i - k);

        steps.push_back (std::abs (at (i) - at (i - 1)));
        residuals.push_back (std::abs (at (i) - predicted));
    }

    return { steps, residuals };
}

double ratio (double value, double yardstick)
{
    return yardstick > 0.0 ? value / yardstick : (value > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
}

/** The judgement as its definition reads, with the whole loop in memory. */
std::vector<SeamJudgement> judgeByTheDefinition (const juce::AudioBuffer<float>& loop, const SeamLayout& layout)
{
    const auto length = loop.getNumSamples();
    const auto reference = referenceFramesOf (length, layout);
    std::vector<SeamJudgement> judged;

    for (const auto& seam : layout.seams)
        if (! seam.natural)
            judged.push_back ({ seam.frame, 0.0, 0.0 });

    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
    {
        const auto [steps, residuals] = stepsAndResiduals (loop.getReadPointer (channel), length);
        const auto stepYardstick = yardstickOf (steps, reference), clickYardstick = yardstickOf (residuals, reference);

        for (auto& seam : judged)
        {
            seam.step = std::max (seam.step, ratio (steps[(size_t) frameInLoop (seam.frame, length)], stepYardstick));

            for (int offset = -1; offset <= 1; ++offset)
                seam.click = std::max (seam.click, ratio (residuals[(size_t) frameInLoop (seam.frame + offset, length)], clickYardstick));
        }
    }

    return judged;
}

/** The loop twice round, in blocks of many sizes, some across its end. */
SeamScore judgeInBlocks (const juce::AudioBuffer<float>& loop, const SeamLayout& layout)
{
    const auto length = loop.getNumSamples();
    SeamJudge judge (loop.getNumChannels(), length, layout);

    for (int start = 0, size = 7; start < 2 * length; start += size, size = size * 5 % 997 + 1)
    {
        const auto count = std::min (size, 2 * length - start);
        juce::AudioBuffer<float> block (loop.getNumChannels(), count);

        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
            for (int i = 0; i < count; ++i)
                block.setSample (channel, i, loop.getSample (channel, (start + i) % length));

        judge.add (block, count);
    }

    return judge.finish();
}

/** A synthetic engine with a little noise, so that no predictor is perfect. */
juce::AudioBuffer<float> noisyEngine (int numFrames, int numChannels)
{
    auto loop = makeEngine (48000, numFrames, numChannels, 71.0, 0.3);
    juce::Random random (5);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numFrames; ++i)
            loop.addSample (channel, i, 0.002f * (random.nextFloat() - 0.5f));

    return loop;
}
}

TEST (SeamJudge, FindsTheOneClickAtItsJoinWhetherWholeOrInBlocks)
{
    constexpr int cycleLength = 100, numCycles = 6, clickedCycle = 4;
    auto loop = makeSine (480.0, 48000, cycleLength * numCycles, 0.5f, 2);

    // The clicked cycle sits a little higher on one channel: a step at its
    // start, and one back down at the next cycle's.
    for (int i = clickedCycle * cycleLength; i < (clickedCycle + 1) * cycleLength; ++i)
        loop.setSample (1, i, loop.getSample (1, i) + 0.2f);

    std::vector<int> starts;
    for (int cycle = 0; cycle < numCycles; ++cycle)
        starts.push_back (cycle * cycleLength);

    const auto whole = judgeSeams (loop, seamsAtCycleStarts (starts));
    ASSERT_EQ (whole.joins.size(), (size_t) numCycles - 1);
    EXPECT_EQ (whole.worstJoin, whole.joins[clickedCycle - 1]);
    EXPECT_GT (whole.joins[clickedCycle - 1], 5.0 * whole.joins[0]);
    EXPECT_GT (whole.joins[clickedCycle], 5.0 * whole.joins[0]);
    EXPECT_NEAR (whole.wrap, whole.joins[0], 0.01) << "the clean seams score alike";
    ASSERT_EQ (whole.judged.size(), (size_t) numCycles);
    EXPECT_GT (whole.judged[clickedCycle].step, 5.0 * whole.judged[1].step);

    // Blocks that end right before, on and after seams, and blocks across
    // the end of the first round into the second, judge the same: to the
    // last digit, a file's scores never depend on how it was written.
    const auto inBlocks = judgeInBlocks (loop, seamsAtCycleStarts (starts));
    EXPECT_EQ (inBlocks.joins, whole.joins);
    EXPECT_EQ (inBlocks.wrap, whole.wrap);
    EXPECT_EQ (inBlocks.inside, whole.inside);
    ASSERT_EQ (inBlocks.judged.size(), whole.judged.size());

    for (size_t seam = 0; seam < whole.judged.size(); ++seam)
    {
        EXPECT_EQ (inBlocks.judged[seam].frame, whole.judged[seam].frame);
        EXPECT_EQ (inBlocks.judged[seam].step, whole.judged[seam].step);
        EXPECT_EQ (inBlocks.judged[seam].click, whole.judged[seam].click);
    }

    EXPECT_EQ (inBlocks.click.worstJoin, whole.click.worstJoin);
    EXPECT_EQ (inBlocks.click.wrap, whole.click.wrap);
}

TEST (SeamJudge, JudgesAsTheDefinitionReadsWhateverTheBlocks)
{
    struct Case
    {
        const char* name;
        int numFrames, numChannels;
        SeamLayout layout;
    };

    // A seam every `spacing` frames, every `cutEvery`th of them (none for 0)
    // one the recording never had.
    const auto every = [] (int spacing, int numFrames, int reach, int cutEvery) {
        SeamLayout layout { {}, reach };

        for (int frame = 0, k = 0; frame < numFrames; frame += spacing, ++k)
            layout.seams.push_back ({ frame, cutEvery == 0 || k % cutEvery != 0 });

        return layout;
    };

    for (const auto& c : { Case { "some seams the recording had, repaired ones reaching far", 9000, 2, every (677, 9000, 169, 3) },
                           Case { "only the wrap, mono", 6000, 1, every (6000, 6000, 1500, 1) },
                           Case { "reaches that cross the ends and each other", 4000, 2, SeamLayout { { { 0, false }, { 3, false }, { 2000, true }, { 3990, false } }, 30 } },
                           Case { "every seam the recording's own", 5000, 2, every (500, 5000, 125, 0) },
                           Case { "no frame far enough from a seam", 300, 2, every (100, 300, 60, 1) },
                           Case { "shorter than the predictor", 12, 2, every (6, 12, 1, 1) } })
    {
        SCOPED_TRACE (c.name);
        const auto loop = noisyEngine (c.numFrames, c.numChannels);
        const auto expected = judgeByTheDefinition (loop, c.layout);
        const auto score = judgeInBlocks (loop, c.layout);
        ASSERT_EQ (score.judged.size(), expected.size());
        auto worstJoin = 0.0, wrap = 0.0;

        for (size_t seam = 0; seam < expected.size(); ++seam)
        {
            const auto& judged = score.judged[seam];
            EXPECT_EQ (judged.frame, expected[seam].frame);
            EXPECT_EQ (judged.step, expected[seam].step) << "at frame " << judged.frame;

            // The predictor's sums run in another order: its coefficients
            // may differ in their last digits, and the residuals with them.
            if (std::isinf (expected[seam].click))
                EXPECT_TRUE (std::isinf (judged.click)) << "at frame " << judged.frame;
            else
                EXPECT_NEAR (judged.click, expected[seam].click, 1e-6 * expected[seam].click) << "at frame " << judged.frame;

            auto& summarised = judged.frame == 0 ? wrap : worstJoin;
            summarised = std::max (summarised, judged.click);
        }

        EXPECT_EQ (score.click.worstJoin, worstJoin);
        EXPECT_EQ (score.click.wrap, wrap);
    }
}

TEST (SeamJudge, AKinkIsAClickEvenWhereItMakesNoStep)
{
    // A sine of 100 periods round the loop, a little noisy, and one join
    // where something may happen: the sine starts again from one period
    // before (clean), jumps up, or turns back on itself (its slope reversed
    // at a zero crossing, where the step is as large as anywhere).
    constexpr int numFrames = 48000, join = 24000;
    constexpr double periods = 100.0;
    const auto sine = [] (int frame) { return 0.5 * std::sin (juce::MathConstants<double>::twoPi * periods * frame / numFrames); };

    struct Case
    {
        const char* name;
        std::function<double (int)> afterTheJoin;
        bool step, click;
    };

    for (const auto& c : { Case { "clean", [&] (int i) { return sine (i - numFrames / (int) periods); }, false, false },
                           Case { "a jump", [&] (int i) { return sine (i) + 0.2; }, true, true },
                           Case { "a kink", [&] (int i) { return sine (2 * join - i); }, false, true } })
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> loop (1, numFrames);
        juce::Random random (3);

        for (int i = 0; i < numFrames; ++i)
            loop.setSample (0, i, (float) ((i < join ? sine (i) : c.afterTheJoin (i)) + 0.001 * (random.nextDouble() - 0.5)));

        const auto score = judgeSeams (loop, SeamLayout { { { 0, true }, { join, false } }, 0 });
        ASSERT_EQ (score.judged.size(), 1u) << "the wrap was the recording's own";
        EXPECT_EQ (score.judged[0].step > limit, c.step) << score.judged[0].step;
        EXPECT_EQ (score.judged[0].click > limit, c.click) << score.judged[0].click;
        EXPECT_EQ (score.click.worstJoin, score.judged[0].click);
        EXPECT_EQ (score.click.wrap, 0.0);
    }
}
