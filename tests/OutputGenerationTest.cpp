/*
 * Checks how the two generators turn a source signal and its list of regions into an output of
 * equal-length cycles. Flat generation takes the usable regions in order, while random generation
 * draws them with a seeded rand(). The tests mostly build a TaggedSource, generate from its signal
 * and regions, then turn the output back into region numbers to compare with the expected picks.
 * Exact sample values are checked separately on a sine and a ramp. Both generators return an
 * optional, so each test asserts that it holds a value before reading through it.
 */
#include "generation/OutputGeneration.h"
#include "SignalFixtures.h"
#include "WholeLoops.h"

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace fixtures;

namespace
{
/** Regions of one length laid end to end over a source where every sample of
    region r on channel c holds the value tag (r, c), so an output cycle tells
    which region it was copied from. */
struct TaggedSource
{
    juce::AudioBuffer<float> signal;
    RegionList regions;

    // The + 1 keeps region 0 apart from silence, and the 1000 a channel keeps channels apart while
    // there are fewer than 1000 regions: region 5 on channel 1 holds 1006.
    static float tag (int region, int channel) { return (float) (region + 1) + 1000.0f * (float) channel; }

    TaggedSource (int numRegions, int length, int numChannels, std::initializer_list<int> invalid = {})
        : signal (numChannels, numRegions * length)
    {
        std::vector<int> boundaries;

        for (int r = 0; r < numRegions; ++r)
        {
            boundaries.push_back (r * length);

            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::fill (signal.getWritePointer (c, r * length), tag (r, c), length);
        }

        regions = makeRegionsFrom (boundaries, numRegions * length);

        // An invalid region keeps its samples and tag, so if a generator used it by mistake its
        // number would show up among the picks.
        for (auto r : invalid)
            regions[(size_t) r].isValid = false;
    }

    // Boundaries must ascend: each region runs up to the next boundary and the last one up to
    // total. With { 0, 4 } and a total of 6 the lengths are 4 and 2.
    static RegionList makeRegionsFrom (const std::vector<int>& boundaries, int total)
    {
        RegionList list (boundaries.size());

        for (size_t i = 0; i < list.size(); ++i)
        {
            list[i].startSample = boundaries[i];
            list[i].numSamples = (i + 1 < boundaries.size() ? boundaries[i + 1] : total) - boundaries[i];
            list[i].isValid = true;
        }

        return list;
    }

    /** The region each cycle of an output channel came from, read from its
        middle sample, which no seam repair reaches. */
    static std::vector<int> regionsOf (const GeneratedOutput& output, int channel, int cycleLength)
    {
        std::vector<int> picks;

        // Undoes tag(): in cycles of 1000, cycle 3 is read at sample 3500, and 1006 on channel 1
        // gives 1006 - 1000 - 1 = region 5. Rounding absorbs small interpolation errors.
        for (int k = 0; k < (int) output.cycles.size(); ++k)
            picks.push_back ((int) std::lround (output.signal.getSample (channel, k * cycleLength + cycleLength / 2) - 1000.0f * (float) channel) - 1);

        return picks;
    }
};

RandomRegionsSettings randomSettings (int first, int end, int count, int cycleLength)
{
    // Filled by position, and all four are integers, so a changed member order in
    // RandomRegionsSettings would still compile and silently swap their meanings.
    return { first, end, count, cycleLength };
}
}

TEST (FlatGeneration, StringsEveryValidRegionTogetherAtTheCycleLength)
{
    // 40 regions of 950 samples, 3 invalid: 37 cycles of 1000 on two channels.
    TaggedSource source (40, 950, 2, { 5, 17, 39 });
    const auto output = generateFlatOutput (source.signal, source.regions, 1000);
    ASSERT_TRUE (output.has_value());

    EXPECT_EQ (output->signal.getNumChannels(), 2);
    EXPECT_EQ (output->signal.getNumSamples(), 37000);
    // Stops the test here on a wrong count, since the loop below indexes 37 cycles.
    ASSERT_EQ (output->cycles.size(), 37u);

    for (int k = 0; k < 37; ++k)
    {
        EXPECT_EQ (output->cycles[(size_t) k].startSample, k * 1000);
        EXPECT_EQ (output->cycles[(size_t) k].numSamples, 1000);
        EXPECT_TRUE (output->cycles[(size_t) k].isValid);
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto picks = TaggedSource::regionsOf (*output, channel, 1000);
        std::vector<int> expected;

        for (int r = 0; r < 40; ++r)
            if (r != 5 && r != 17 && r != 39)
                expected.push_back (r);

        EXPECT_EQ (picks, expected) << "channel " << channel << " in order, without the invalid regions";
    }
}

TEST (FlatGeneration, ACycleOfTheTargetLengthIsCopiedSampleForSample)
{
    // 48 Hz at 48000 samples a second has a period of 1000 samples, so each region holds one whole
    // period and the joins are already continuous.
    auto sine = makeSine (48.0, 48000, 3000, 0.7f, 2);
    const auto regions = TaggedSource::makeRegionsFrom ({ 0, 1000, 2000 }, 3000);
    const auto output = generateFlatOutput (sine, regions, 1000);
    ASSERT_TRUE (output.has_value());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (output->signal.getSample (channel, i), sine.getSample (channel, i)) << "sample " << i;
}

TEST (FlatGeneration, ResamplesByLinearInterpolationLeaningIntoTheNextRegion)
{
    // A ramp: region 0 (samples 0 to 3) stretched to 8 samples steps by a
    // half; its last point interpolates toward sample 4, the next region.
    const auto ramp = makeSignal ({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f });
    const auto output = generateFlatOutput (ramp, TaggedSource::makeRegionsFrom ({ 0, 4 }, 6), 8);
    ASSERT_TRUE (output.has_value());

    // Region 1 has 2 samples for 8 outputs, a step of a quarter: output 9 lies at 4.25. From
    // output 12 on, the position is 5 or later and both neighbours are the last sample, hence the
    // repeated 5.
    const float expected[] = { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.25f, 4.5f, 4.75f, 5.0f, 5.0f, 5.0f, 5.0f };

    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (output->signal.getSample (0, i), expected[i]) << "sample " << i << " (the last region's neighbour is clamped to the end)";
}

TEST (FlatGeneration, StopsWhenThereIsNothingToGenerate)
{
    TaggedSource source (4, 100, 1);
    TaggedSource allInvalid (4, 100, 1, { 0, 1, 2, 3 });

    EXPECT_FALSE (generateFlatOutput (source.signal, {}, 100).has_value()) << "no regions";
    EXPECT_FALSE (generateFlatOutput (allInvalid.signal, allInvalid.regions, 100).has_value()) << "no valid region";
    EXPECT_FALSE (generateFlatOutput (source.signal, source.regions, 0).has_value()) << "cycle length 0";
    EXPECT_FALSE (generateFlatOutput (juce::AudioBuffer<float> (1, 0), source.regions, 100).has_value()) << "empty source";
}

TEST (FlatGeneration, RegionsOfALongerEarlierSourceAreSkipped)
{
    // Regions found on a 400-sample recording, then a 250-sample one loaded:
    // only the regions wholly inside the new source are used.
    TaggedSource longer (4, 100, 1);
    TaggedSource shorter (4, 100, 1);
    // Passing true keeps the first 250 samples, so the tags stay readable. Region 2 covers samples
    // 200 to 299 and crosses the new end, which leaves regions 0 and 1.
    shorter.signal.setSize (1, 250, true);

    const auto output = generateFlatOutput (shorter.signal, longer.regions, 100);
    ASSERT_TRUE (output.has_value());
    EXPECT_EQ (TaggedSource::regionsOf (*output, 0, 100), (std::vector<int> { 0, 1 }));

    // Even region 0 needs 100 samples.
    shorter.signal.setSize (1, 50, true);
    EXPECT_FALSE (generateFlatOutput (shorter.signal, longer.regions, 100).has_value()) << "none fits";
}

TEST (RandomRegionsGeneration, DrawsOnceACycleForEveryChannelNeverRepeatingARecentDraw)
{
    // Regions 2 to 11 (the end is exclusive), one of them invalid: 9 usable,
    // so each draw differs from the 4 before it.
    TaggedSource source (14, 100, 2, { 6 });
    const auto output = generateRandomRegionsOutput (source.signal, source.regions, randomSettings (2, 12, 200, 100), 7);
    ASSERT_TRUE (output.has_value());

    EXPECT_EQ (output->signal.getNumChannels(), 2);
    EXPECT_EQ (output->signal.getNumSamples(), 20000);
    EXPECT_EQ (output->cycles.size(), 200u);

    const auto draws = TaggedSource::regionsOf (*output, 0, 100);
    EXPECT_EQ (TaggedSource::regionsOf (*output, 1, 100), draws) << "both channels of a cycle from one region";

    std::set<int> seen (draws.begin(), draws.end());
    EXPECT_EQ (seen, (std::set<int> { 2, 3, 4, 5, 7, 8, 9, 10, 11 })) << "every usable region of the range, and only those";

    // The test back <= i shortens the comparison for the first four draws, where i - back would
    // otherwise wrap below zero.
    for (size_t i = 0; i < draws.size(); ++i)
        for (size_t back = 1; back <= 4 && back <= i; ++back)
            ASSERT_NE (draws[i], draws[i - back]) << "draw " << i << " repeats draw " << i - back;

    // The draws are rand()'s, one a cycle: a mono recording draws the very
    // same sequence.
    TaggedSource mono (14, 100, 1, { 6 });
    const auto monoOutput = generateRandomRegionsOutput (mono.signal, mono.regions, randomSettings (2, 12, 200, 100), 7);
    ASSERT_TRUE (monoOutput.has_value());
    EXPECT_EQ (TaggedSource::regionsOf (*monoOutput, 0, 100), draws);

    // Replays the generator's draws with the same seed, 7. It matches only if the generator calls
    // rand() once per attempt, rejected attempts included, and nothing else calls it in between.
    std::srand (7);
    // A pick is an index into this list and not a region number: pick 4 means region 7, because
    // region 6 is invalid.
    const std::vector<int> usable { 2, 3, 4, 5, 7, 8, 9, 10, 11 };
    std::vector<int> recent;

    for (size_t k = 0; k < draws.size(); ++k)
    {
        auto pick = std::rand() % 9;

        // At most 4 of the 9 indices are barred at a time, so a free one always exists.
        while (std::find (recent.begin(), recent.end(), pick) != recent.end())
            pick = std::rand() % 9;

        recent.push_back (pick);

        if (recent.size() > 4)
            recent.erase (recent.begin());

        ASSERT_EQ (draws[k], usable[(size_t) pick]) << "cycle " << k;
    }
}

TEST (RandomRegionsGeneration, OneOrTwoUsableRegionsGiveFixedPatterns)
{
    TaggedSource source (4, 100, 1);

    // Only region 1 is in range, so the ban on recent draws has to give way for ten cycles to be
    // filled.
    const auto single = generateRandomRegionsOutput (source.signal, source.regions, randomSettings (1, 2, 10, 100), 99);
    ASSERT_TRUE (single.has_value());
    EXPECT_EQ (TaggedSource::regionsOf (*single, 0, 100), std::vector<int> (10, 1));

    for (unsigned int seed = 1; seed <= 5; ++seed)
    {
        // With two usable regions, differing from the previous draw leaves one choice. The seed
        // may decide which comes first, so only neighbours are compared.
        const auto pair = generateRandomRegionsOutput (source.signal, source.regions, randomSettings (1, 3, 10, 100), seed);
        ASSERT_TRUE (pair.has_value());
        const auto picks = TaggedSource::regionsOf (*pair, 0, 100);

        for (size_t k = 1; k < picks.size(); ++k)
            EXPECT_NE (picks[k], picks[k - 1]) << "seed " << seed << ": strict alternation";
    }
}

TEST (RandomRegionsGeneration, OneSeedGivesOneOutput)
{
    TaggedSource source (30, 100, 2);
    // The exclusive end leaves 29 regions to draw from, 0 to 28.
    const auto settings = randomSettings (0, 29, 50, 80);

    const auto first = generateRandomRegionsOutput (source.signal, source.regions, settings, 1234);
    const auto again = generateRandomRegionsOutput (source.signal, source.regions, settings, 1234);
    const auto other = generateRandomRegionsOutput (source.signal, source.regions, settings, 4321);
    ASSERT_TRUE (first && again && other);

    EXPECT_EQ (TaggedSource::regionsOf (*first, 0, 80), TaggedSource::regionsOf (*again, 0, 80));
    EXPECT_EQ (TaggedSource::regionsOf (*first, 1, 80), TaggedSource::regionsOf (*again, 1, 80));
    EXPECT_NE (TaggedSource::regionsOf (*first, 0, 80), TaggedSource::regionsOf (*other, 0, 80));
}

TEST (RandomRegionsGeneration, StopsOnABadRangeAndRunsWithCycleLengthZero)
{
    TaggedSource source (5, 100, 2, { 1, 2 });

    // The end must itself be the index of an existing region: with 5 regions an end of 5 is
    // refused, while the 4 used further down is accepted. In the last case the range holds just
    // regions 1 and 2, both invalid.
    for (const auto& [settings, why] : std::initializer_list<std::pair<RandomRegionsSettings, const char*>> {
             { randomSettings (0, 0, 10, 100), "first == end" },
             { randomSettings (3, 2, 10, 100), "first > end" },
             { randomSettings (-1, 3, 10, 100), "first < 0" },
             { randomSettings (0, 5, 10, 100), "end past the last region" },
             { randomSettings (0, 3, 0, 100), "count 0" },
             { randomSettings (1, 3, 10, 100), "no usable region in the range" } })
        EXPECT_FALSE (generateRandomRegionsOutput (source.signal, source.regions, settings, 1).has_value()) << why;

    // Unlike flat generation, a cycle length of 0 still succeeds here: 25 cycles are listed, all
    // starting at 0 with no samples, and the signal keeps its two channels.
    const auto empty = generateRandomRegionsOutput (source.signal, source.regions, randomSettings (0, 4, 25, 0), 1);
    ASSERT_TRUE (empty.has_value());
    EXPECT_EQ (empty->signal.getNumChannels(), 2);
    EXPECT_EQ (empty->signal.getNumSamples(), 0);
    ASSERT_EQ (empty->cycles.size(), 25u);
    EXPECT_EQ (empty->cycles.back().startSample, 0);
    EXPECT_EQ (empty->cycles.back().numSamples, 0);
}
