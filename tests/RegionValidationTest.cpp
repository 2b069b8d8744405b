#include "analysis/RegionValidation.h"
#include "SignalFixtures.h"
#include "analysis/RegionDetector.h"

using namespace fixtures;

namespace
{
/** Cycles of a sine laid end to end, one region each; cycle k is scaled by
    amplitudes[k] and lasts lengths[k] samples. */
struct CycleFixture
{
    juce::AudioBuffer<float> signal;
    RegionList regions;

    CycleFixture (std::initializer_list<int> lengths, std::initializer_list<float> amplitudes)
    {
        jassert (lengths.size() == amplitudes.size());
        std::vector<int> boundaries;
        auto total = 0;

        for (auto length : lengths)
        {
            boundaries.push_back (total);
            total += length;
        }

        signal.setSize (1, total);
        auto amplitude = amplitudes.begin();
        auto start = 0;

        for (auto length : lengths)
        {
            for (int i = 0; i < length; ++i)
                signal.setSample (0, start + i, *amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * i / length));

            start += length;
            ++amplitude;
        }

        regions = makeRegions (boundaries, total);
    }

    std::vector<bool> validity() const
    {
        std::vector<bool> flags;

        for (const auto& region : regions)
            flags.push_back (region.isValid);

        return flags;
    }
};
}

TEST (RegionValidation, TheLengthWindowIsStrictOnBothSides)
{
    struct Case
    {
        int median, maxOffset;
        std::vector<bool> expected; // for lengths 958, 959, 960, 961, 962
    };

    for (const auto& c : std::initializer_list<Case> {
             { 960, 1, { false, false, true, false, false } },
             { 960, 2, { false, true, true, true, false } },
             { 960, 0, { false, false, false, false, false } },
             { 1960, 1000, { false, false, false, true, true } } })
    {
        CycleFixture cycles ({ 958, 959, 960, 961, 962 }, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
        const auto validCount = markValidRegions (cycles.regions, cycles.signal, c.median, c.maxOffset, 100.0);
        EXPECT_EQ (cycles.validity(), c.expected) << "median " << c.median << ", max offset " << c.maxOffset;
        EXPECT_EQ (validCount, (int) std::count (c.expected.begin(), c.expected.end(), true));
    }
}

TEST (RegionValidation, IdenticalCyclesMatchTheAverageExactly)
{
    CycleFixture cycles ({ 960, 960, 960 }, { 0.8f, 0.8f, 0.8f });
    EXPECT_EQ (markValidRegions (cycles.regions, cycles.signal, 960, 1000, 0.0), 3);

    for (const auto& region : cycles.regions)
    {
        EXPECT_EQ (region.spectralDeviation, 0.0f);

        // Magnitudes of both halves of the circle; the second half of the
        // workspace stays empty.
        EXPECT_GT (region.spectrum[1], 100.0f) << "one cycle per region lands in bin 1";
        EXPECT_FLOAT_EQ (region.spectrum[1023], region.spectrum[1]);
        EXPECT_FLOAT_EQ (region.spectrum[1000], region.spectrum[24]);
        EXPECT_TRUE (std::all_of (region.spectrum.begin() + 1024, region.spectrum.end(), [] (float v) { return v == 0.0f; }));
    }
}

TEST (RegionValidation, TheSpectrumLimitDropsCyclesFarFromTheAverage)
{
    // Three alike cycles and one of a slightly lower level: every cycle differs
    // from the average somewhere, the quieter one the most.
    struct Case
    {
        double spectrumPercent;
        std::vector<bool> expected;
    };

    for (const auto& c : std::initializer_list<Case> { { 0.0, { false, false, false, false } },
                                                       { 100.0, { true, true, true, true } } })
    {
        CycleFixture cycles ({ 1000, 1000, 1000, 1000 }, { 0.01f, 0.01f, 0.01f, 0.008f });
        markValidRegions (cycles.regions, cycles.signal, 1000, 1000, c.spectrumPercent);
        EXPECT_EQ (cycles.validity(), c.expected) << "spectrum " << c.spectrumPercent;
        EXPECT_GT (cycles.regions[3].spectralDeviation, cycles.regions[0].spectralDeviation);
        EXPECT_GT (cycles.regions[0].spectralDeviation, 0.0f);
        EXPECT_LT (cycles.regions[3].spectralDeviation, 1.0f);
    }

    // A full-scale square cycle, rich in harmonics, fails even the widest
    // limit, and the alike ones are still measured against the average that
    // included it.
    CycleFixture cycles ({ 1000, 1000, 1000, 1000 }, { 0.01f, 0.01f, 0.01f, 1.0f });

    for (int i = 3000; i < 4000; ++i)
        cycles.signal.setSample (0, i, cycles.signal.getSample (0, i) >= 0.0f ? 1.0f : -1.0f);

    markValidRegions (cycles.regions, cycles.signal, 1000, 1000, 100.0);
    EXPECT_FALSE (cycles.regions[3].isValid);
    EXPECT_GT (cycles.regions[0].spectralDeviation, 0.0f);
}

TEST (RegionValidation, ASingleCycleOfFittingLengthIsItsOwnAverage)
{
    CycleFixture cycles ({ 500, 960, 1500 }, { 1.0f, 0.3f, 1.0f });
    EXPECT_EQ (markValidRegions (cycles.regions, cycles.signal, 960, 10, 0.0), 1);
    EXPECT_EQ (cycles.validity(), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (cycles.regions[1].spectralDeviation, 0.0f);
    EXPECT_EQ (cycles.regions[0].spectrum[1], 0.0f) << "a region failing the length test keeps an empty spectrum";
}

TEST (RegionValidation, ARegionEndingTheSignalReadsOnlyItsSamples)
{
    // Regions shorter and longer than 1024 points, the last one ending
    // exactly at the end of the signal.
    CycleFixture cycles ({ 300, 3000, 7 }, { 1.0f, 1.0f, 1.0f });
    markValidRegions (cycles.regions, cycles.signal, 300, 5000, 100.0);

    for (const auto& region : cycles.regions)
        EXPECT_TRUE (std::all_of (region.spectrum.begin(), region.spectrum.begin() + 1024, [] (float v) { return std::isfinite (v); }));

    EXPECT_EQ (markValidRegions (cycles.regions, juce::AudioBuffer<float>(), 300, 5000, 100.0), 3) << "an empty source is not read";

    RegionList none;
    EXPECT_EQ (markValidRegions (none, cycles.signal, 300, 5000, 100.0), 0);
}
