#include "generation/RampCutting.h"
#include "EngineSweep.h"
#include "analysis/EngineSpeed.h"
#include "analysis/SeamJudge.h"
#include "generation/OutputGeneration.h"
#include "session/RampBank.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace
{
constexpr double seamLimit = 2.0; // as for every loop Growlsmith writes

class RampCuttingTest : public testing::Test
{
protected:
    // Up from 1000 to 7000 rpm in 12 s, held 3 s, down in 10 s.
    const EngineSweep sweep = makeEngineSweep (48000, 1000.0, 7000.0, { 12.0, 3.0, 10.0 }, 4, 4, 2);
    const EngineSpeedRange range {};
    const std::vector<EngineSpeedPoint> track = trackEngineSpeed (sweep.signal, sweep.sampleRate, range);
    const RegionList cycles = cutCyclesAlongTrack (sweep.signal, track, sweep.sampleRate);

    double trueRpmAt (juce::int64 sample) const { return sweep.rpm[(size_t) std::min<juce::int64> (sample, (juce::int64) sweep.rpm.size() - 1)]; }

    void expectCyclesFollowTheTruth (const RegionList& cut) const;
};
}

TEST_F (RampCuttingTest, CyclesFollowTheTrackedPeriodThroughTheWholeRun)
{
    for (const auto filtered : { false, true })
    {
        SCOPED_TRACE (filtered ? "filter" : "default");
        RampCutSettings settings;
        settings.filtered = filtered;
        const auto cut = cutCyclesAlongTrack (sweep.signal, track, sweep.sampleRate, settings);
        expectCyclesFollowTheTruth (cut);

        // Filter mode finds its crossings on a low-passed copy, but every
        // cut lies where the recording itself rises through zero.
        const auto* samples = sweep.signal.getReadPointer (0);

        for (const auto& cycle : cut)
            ASSERT_TRUE (samples[cycle.startSample - 1] < 0.0f && samples[cycle.startSample] >= 0.0f) << cycle.startSample;
    }
}

TEST_F (RampCuttingTest, ACycleUnlikeItsNeighboursIsKeptOutOfTheLoops)
{
    // A knock in one cycle at 6 s, on the way up through about 4000 rpm.
    auto knocked = sweep;
    const auto at = 6 * sweep.sampleRate;
    const auto knock = std::find_if (cycles.begin(), cycles.end(), [at] (const Region& cycle) { return cycle.startSample + cycle.numSamples > at; });
    ASSERT_NE (knock, cycles.end());

    for (int channel = 0; channel < knocked.signal.getNumChannels(); ++channel)
        for (int i = knock->startSample + knock->numSamples / 4; i < knock->startSample + knock->numSamples / 2; ++i)
            knocked.signal.setSample (channel, i, knocked.signal.getSample (channel, i) + (i % 4 < 2 ? 0.9f : -0.9f));

    const auto cut = cutCyclesAlongTrack (knocked.signal, track, sweep.sampleRate);
    const auto index = (int) (knock - cycles.begin());
    ASSERT_EQ (cut[(size_t) index].startSample, knock->startSample);
    EXPECT_FALSE (cut[(size_t) index].isValid);

    for (const auto neighbour : { index - 3, index - 1, index + 1, index + 3 })
        EXPECT_TRUE (cut[(size_t) neighbour].isValid) << neighbour;

    const auto rpm = rpmOfCycle (*knock, track);
    const auto loop = RampLoopPlanner (cut, track, sweep.sampleRate, 2, range).plan (rpm, 1.0);
    ASSERT_TRUE (loop.has_value());
    EXPECT_EQ (std::count (loop->plan.regionIndices.begin(), loop->plan.regionIndices.end(), index), 0);
}

void RampCuttingTest::expectCyclesFollowTheTruth (const RegionList& cut) const
{
    ASSERT_GT (cut.size(), 1000u);
    const auto numValid = std::count_if (cut.begin(), cut.end(), [] (const Region& cycle) { return cycle.isValid; });
    EXPECT_GT ((double) numValid / (double) cut.size(), 0.95);

    // Back to back, and each valid one a firing long at the true speed.
    for (size_t i = 1; i < cut.size(); ++i)
        ASSERT_EQ (cut[i].startSample, cut[i - 1].startSample + cut[i - 1].numSamples) << i;

    for (const auto& cycle : cut)
    {
        if (! cycle.isValid)
            continue;

        const auto truth = trueRpmAt (cycle.startSample + cycle.numSamples / 2);
        const auto rpm = engineSpeed::rpmForCycleLength (cycle.numSamples, sweep.sampleRate, range.cylinders, range.strokes);
        ASSERT_NEAR (rpm / truth, 1.0, 0.06) << "the cycle at " << cycle.startSample;
    }
}

TEST_F (RampCuttingTest, EachLoopIsCutWhereTheEngineRanAtItsRpm)
{
    for (const auto target : { 1500.0, 3000.0, 4500.0, 6000.0, 7000.0 })
    {
        SCOPED_TRACE (target);
        const auto loop = RampLoopPlanner (cycles, track, sweep.sampleRate, 2, range).plan (target, 1.0);
        ASSERT_TRUE (loop.has_value());

        // The engine within 3 % of the target from the first sample to the
        // last: cut within 2.5 % by the track, which is itself within a
        // fraction of a per cent of the truth here.
        for (const auto sample : { loop->sourceStart, (loop->sourceStart + loop->sourceEnd) / 2, loop->sourceEnd - 1 })
            EXPECT_NEAR (trueRpmAt (sample) / target, 1.0, 0.03) << "at sample " << sample;

        EXPECT_NEAR (loop->recordedRpm / target, 1.0, 0.03);
        EXPECT_LE (std::abs (loop->medianPitchChangeCents), 50.0);
        EXPECT_EQ (loop->plan.cycleLength, engineSpeed::cycleLengthForRpm (target, sweep.sampleRate, range.cylinders, range.strokes));

        // Held at 7000 rpm for 3 s: a whole second of it.
        if (target == 7000.0)
        {
            EXPECT_GE (loop->plan.numFrames(), sweep.sampleRate);
        }

        // Whole engine cycles: every cylinder once per cycle of four.
        EXPECT_EQ (loop->plan.numCycles() % range.cylinders, 0);

        // Consecutive cycles: every seam is the recording's own but the
        // wrap, which the renderer repairs; started on another cycle, as
        // aligning it with a neighbour does, the repaired seam moves inside.
        for (int start = 0; start < range.cylinders; ++start)
        {
            auto plan = loop->plan;
            std::rotate (plan.regionIndices.begin(), plan.regionIndices.begin() + start, plan.regionIndices.end());
            const auto rendered = renderOutput (sweep.signal, cycles, plan);

            for (const auto& seam : judgeSeams (rendered.signal, seamsOf (cycles, plan)).judged)
            {
                EXPECT_LE (seam.step, seamLimit) << "seam at " << seam.frame << ", starting on cycle " << start;
                EXPECT_LE (seam.click, seamLimit) << "seam at " << seam.frame << ", starting on cycle " << start;
            }
        }
    }
}

TEST (RampCutting, ALoopCutAtTheWrongPeriodShowsItInItsCycleSimilarity)
{
    // An engine of ringing firings, as a recorded one crosses zero upwards
    // many times a firing, its first cylinder harder, cut as if it ran at
    // another speed: one true period apart its cycles look alike, 2/3 or 3/2
    // of one apart they do not.
    const FiringPattern cylinders { 4.0, { 0.0, 1.0, 2.0, 3.0 }, { 1.5, 1.0, 1.0, 1.0 } };
    const auto engine = makeFiringSweep (
        48000,
        3.0,
        [] (double t) { return 2500.0 + 500.0 * t; },
        cylinders);
    const EngineSpeedRange range { 4, 4, 1500.0, 5000.0 };
    const auto track = trackEngineSpeed (engine.signal, engine.sampleRate, range);

    for (const auto& [periods, alike] : { std::pair { 1.0, true }, std::pair { 2.0 / 3.0, false }, std::pair { 1.5, false } })
    {
        SCOPED_TRACE (periods);
        auto misread = track;

        for (auto& point : misread)
        {
            point.firingHz /= periods;
            point.rpm /= periods;
        }

        const auto cut = cutCyclesAlongTrack (engine.signal, misread, engine.sampleRate);

        for (const auto seconds : { 0.5, 1.5, 2.5 })
        {
            const auto at = std::find_if (cut.begin(), cut.end(), [&] (const Region& cycle) { return cycle.startSample >= seconds * engine.sampleRate; });
            ASSERT_LT (at - cut.begin() + 16, (long) cut.size());
            const auto first = (int) (at - cut.begin());
            const auto loop = rampLoopFromCycles (cut, first, first + 16, engine.sampleRate, 1, rpmOfCycle (*at, misread), range);
            const auto similarity = cycleSimilarity (loop, cut, engine.signal);
            EXPECT_EQ (similarity >= leastCycleSimilarity, alike) << seconds << " s: " << similarity;
        }
    }
}

TEST_F (RampCuttingTest, AnRpmTheEngineNeverReachedIsNotInvented)
{
    for (const auto target : { 600.0, 8000.0 })
        EXPECT_FALSE (RampLoopPlanner (cycles, track, sweep.sampleRate, 2, range).plan (target, 1.0).has_value()) << target;
}

TEST_F (RampCuttingTest, TheStretchesJudgedHoldTheRpmOnEitherSideOfTheCrossingAndMeasureAsTheirLoops)
{
    // 3000 rpm is passed twice: at 4 s on the way up and near 21.7 s down.
    const RampLoopPlanner planner (cycles, track, sweep.sampleRate, 2, range);
    const auto stretches = planner.judgedStretches (3000.0, 1.0, sweep.signal, leastCycleSimilarity);
    ASSERT_FALSE (stretches.empty());
    auto up = false, down = false;

    for (const auto& stretch : stretches)
    {
        SCOPED_TRACE (stretch.sourceStart);
        up = up || stretch.sourceEnd < 10 * sweep.sampleRate;
        down = down || stretch.sourceStart > 15 * sweep.sampleRate;
        EXPECT_EQ (stretch.similarity, cycleSimilarity (stretch, cycles, sweep.signal));
        EXPECT_GE (stretch.plan.numCycles(), 4);

        for (const auto sample : { stretch.sourceStart, stretch.sourceEnd - 1 })
            EXPECT_NEAR (trueRpmAt (sample) / 3000.0, 1.0, 0.03) << "at sample " << sample;
    }

    EXPECT_TRUE (up);
    EXPECT_TRUE (down);

    // Of a given length, the most alike of those.
    const auto matched = planner.mostAlikeOf (3000.0, 8, sweep.signal, leastCycleSimilarity);
    ASSERT_TRUE (matched.has_value());
    EXPECT_EQ (matched->plan.numCycles(), 8);

    for (const auto& stretch : stretches)
        if (stretch.plan.numCycles() == 8)
        {
            EXPECT_GE (matched->similarity, stretch.similarity);
        }
}
