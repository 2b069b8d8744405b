#include "SignalFixtures.h"
#include "analysis/Detection.h"
#include "analysis/SeamJudge.h"
#include "generation/OutputGeneration.h"

using namespace fixtures;

namespace
{
constexpr int sampleRate = 48000;
constexpr double limit = 2.0;

/** A recording of the synthetic engine, its second channel lagging the first,
    cut where it happens to start and stop, and detected as Detect does. */
struct Recording
{
    juce::AudioBuffer<float> signal;
    RegionList regions;

    Recording (double firingHz, int numSamples, double harmonicPhase = 0.0)
        : signal (2, numSamples)
    {
        // Where the recording happens to start.
        const auto engine = makeEngine (sampleRate, numSamples + startCut, 2, firingHz, harmonicPhase);

        for (int channel = 0; channel < 2; ++channel)
            signal.copyFrom (channel, 0, engine, channel, startCut, numSamples);

        regions = detectAndValidateRegions (signal, sampleRate, {}).regions;
    }

    /** Only the frames first .. end - 1, with the regions wholly inside them
        moved along and the two cut ones at the edges kept, invalid. */
    void keepOnly (int first, int end)
    {
        juce::AudioBuffer<float> kept (2, end - first);

        for (int channel = 0; channel < 2; ++channel)
            kept.copyFrom (channel, 0, signal, channel, first, end - first);

        RegionList moved;

        for (auto region : regions)
        {
            const auto regionEnd = region.startSample + region.numSamples;
            region.startSample = std::max (region.startSample, first) - first;
            region.numSamples = std::min (regionEnd, end) - first - region.startSample;
            region.isValid = region.isValid && region.startSample > 0 && region.startSample + region.numSamples < end - first;

            if (region.numSamples > 0)
                moved.push_back (region);
        }

        signal = std::move (kept);
        regions = std::move (moved);
    }

    int medianLength() const { return computeMedianLength (regions); }

private:
    static constexpr int startCut = 377;
};

enum class Plan
{
    flatSkipping,
    flatWhole,
    random,
    oneCycle,
    streamsRunOut
};

struct Case
{
    const char* name;
    Plan plan;
};

/** What each case strings together. */
std::pair<Recording, CyclePlan> planFor (Plan plan)
{
    // At 30 Hz a quarter cycle is some 400 samples. A one-cycle loop is
    // judged against the middle half of its cycle only, so its wave must not
    // be steepest at the crossings where it is cut: there, any loop of it,
    // however smooth, would step further than its yardstick.
    const auto firingHz = plan == Plan::streamsRunOut ? 30.0 : 60.0;
    Recording recording (firingHz, sampleRate, plan == Plan::oneCycle ? 2.1 : 0.0);
    auto& regions = recording.regions;

    if (plan == Plan::streamsRunOut)
    {
        // The recording starts 240 samples before its first whole cycle and
        // stops 150 after its last: neither stream runs a whole quarter at the
        // wrap.
        const auto& last = regions[regions.size() - 2];
        recording.keepOnly (regions[1].startSample - 240, last.startSample + last.numSamples + 150);
    }

    if (plan == Plan::flatSkipping)
        for (size_t r = 3; r < regions.size(); r += 7)
            regions[r].isValid = false;

    if (plan == Plan::oneCycle)
        for (size_t r = 0; r < regions.size(); ++r)
            regions[r].isValid = r == 5;

    auto result = plan == Plan::random
                      ? planRandomRegionsOutput (recording.signal, regions, { 0, (int) regions.size() - 1, 40, recording.medianLength() }, 3)
                      : planFlatOutput (recording.signal, regions, recording.medianLength());
    return { std::move (recording), *result };
}

double worstOf (const std::vector<SeamJudgement>& judged)
{
    auto worst = 0.0;

    for (const auto& seam : judged)
        worst = std::max ({ worst, seam.step, seam.click });

    return worst;
}

/** Whether a frame lies within a quarter cycle of a seam the recording
    never had. */
bool isInARepairWindow (int frame, const SeamLayout& layout, int cycleLength, int numFrames)
{
    for (const auto& seam : layout.seams)
    {
        const auto offset = ((frame - seam.frame) % numFrames + numFrames + cycleLength / 4) % numFrames;

        if (! seam.natural && offset < 2 * (cycleLength / 4))
            return true;
    }

    return false;
}
}

TEST (SeamRepair, EverySeamTheRecordingNeverHadIsAsCleanAsTheLoopItself)
{
    for (const auto& c : std::initializer_list<Case> { { "Flat skipping invalid cycles", Plan::flatSkipping },
                                                       { "Flat, only the wrap", Plan::flatWhole },
                                                       { "Random Regions", Plan::random },
                                                       { "a one-cycle loop", Plan::oneCycle },
                                                       { "streams running out at both ends", Plan::streamsRunOut } })
    {
        SCOPED_TRACE (c.name);
        const auto [recording, plan] = planFor (c.plan);
        const auto& regions = recording.regions;
        const auto seams = seamsOf (regions, plan);
        ASSERT_EQ (seams.repairReach, plan.cycleLength / 4);

        const auto plain = renderOutput (recording.signal, regions, plan, Seams::plain);
        const auto repaired = renderOutput (recording.signal, regions, plan, Seams::repaired);

        // The fixture has the fault: the lagging channel meets mid-swing.
        EXPECT_GT (worstOf (judgeSeams (plain.signal, seams).judged), limit);

        const auto judged = judgeSeams (repaired.signal, seams).judged;
        ASSERT_FALSE (judged.empty());

        for (const auto& seam : judged)
        {
            EXPECT_LE (seam.step, limit) << "the step into the seam at frame " << seam.frame;
            EXPECT_LE (seam.click, limit) << "the click at frame " << seam.frame;
        }

        // Away from the repairs, every sample is the plain concatenation's.
        auto changed = 0;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < plan.numFrames(); ++i)
            {
                const auto same = repaired.signal.getSample (channel, i) == plain.signal.getSample (channel, i);

                if (! isInARepairWindow (i, seams, plan.cycleLength, plan.numFrames()))
                {
                    ASSERT_TRUE (same) << "channel " << channel << ", frame " << i;
                }

                changed += same ? 0 : 1;
            }
        }

        EXPECT_GT (changed, 0);
        EXPECT_EQ (countRepairedSeams (recording.signal, regions, plan), (int) judged.size());
    }
}

TEST (SeamRepair, NaturalSeamsAndLoopsTooShortToFadeAreLeftAsCut)
{
    // Every cycle of a whole Flat loop follows its neighbour: only the wrap
    // is repaired.
    const Recording recording (60.0, sampleRate);
    const auto& regions = recording.regions;
    const auto plan = planFlatOutput (recording.signal, regions, recording.medianLength());
    ASSERT_TRUE (plan.has_value());
    const auto seams = seamsOf (regions, *plan).seams;
    ASSERT_EQ ((int) seams.size(), plan->numCycles());
    ASSERT_GT (seams.size(), 50u);
    EXPECT_FALSE (seams[0].natural) << "the wrap";
    EXPECT_TRUE (std::all_of (seams.begin() + 1, seams.end(), [] (const LoopSeam& seam) { return seam.natural; }));
    EXPECT_EQ (countRepairedSeams (recording.signal, regions, *plan), 1);

    // Cycles of three samples have no quarter to fade over.
    auto tiny = *plan;
    tiny.cycleLength = 3;
    const auto plain = renderOutput (recording.signal, regions, tiny, Seams::plain);
    const auto repaired = renderOutput (recording.signal, regions, tiny, Seams::repaired);
    EXPECT_EQ (countRepairedSeams (recording.signal, regions, tiny), 0);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < tiny.numFrames(); ++i)
            ASSERT_EQ (repaired.signal.getSample (channel, i), plain.signal.getSample (channel, i));
}

TEST (SeamJudge, TheInsideIsTheLoopsOwnRoughnessAwayFromItsSeams)
{
    // A sine scores sqrt (2) everywhere; a jump right at a join belongs to the
    // join, not to the inside.
    constexpr int cycleLength = 480, numCycles = 20;
    auto loop = makeSine (100.0, sampleRate, cycleLength * numCycles, 0.5f, 2);
    std::vector<int> starts;

    for (int k = 0; k < numCycles; ++k)
        starts.push_back (k * cycleLength);

    const auto clean = judgeSeams (loop, seamsAtCycleStarts (starts));
    EXPECT_NEAR (clean.inside, std::sqrt (2.0), 0.01);

    // The click raises the RMS, and with it every score's unit: against a
    // clean join, the inside stays where it was.
    loop.setSample (1, 5 * cycleLength, 0.9f);
    const auto clicked = judgeSeams (loop, seamsAtCycleStarts (starts));
    EXPECT_GT (clicked.joins[4], 10.0 * clicked.inside);
    EXPECT_NEAR (clicked.inside / clicked.joins[0], clean.inside / clean.joins[0], 0.001);

    // ... and a jump inside a cycle raises the inside once it is more than
    // one frame in a thousand.
    for (int k = 0; k < numCycles; ++k)
        loop.setSample (0, k * cycleLength + 100, 0.9f);

    EXPECT_GT (judgeSeams (loop, seamsAtCycleStarts (starts)).inside, 2.0);
}
