#include "analysis/RegionValidation.h"
#include "SignalFixtures.h"
#include "analysis/RegionDetector.h"

#include <juce_dsp/juce_dsp.h>

using namespace fixtures;

namespace
{
/** Cycles of a sine laid end to end, one region each; cycle k is scaled by
    amplitudes[k] and lasts lengths[k] samples. The first and the last region
    are where the recording starts and stops: unless the cycles are asked for
    as edges themselves, a cut-off cycle of the first cycle's length goes
    before and after them. */
struct CycleFixture
{
    enum class Edges
    {
        added,
        theFirstAndLastCycles
    };

    juce::AudioBuffer<float> signal;
    RegionList regions;

    CycleFixture (std::vector<int> lengths, std::vector<float> amplitudes, Edges edges = Edges::added)
    {
        jassert (lengths.size() == amplitudes.size());

        if (edges == Edges::added)
        {
            lengths.insert (lengths.begin(), lengths.front());
            lengths.push_back (lengths.front());
            amplitudes.insert (amplitudes.begin(), amplitudes.front());
            amplitudes.push_back (amplitudes.front());
        }

        std::vector<int> boundaries;
        auto total = 0;

        for (auto length : lengths)
        {
            boundaries.push_back (total);
            total += length;
        }

        signal.setSize (1, total);
        auto start = 0;

        for (size_t k = 0; k < lengths.size(); ++k)
        {
            for (int i = 0; i < lengths[k]; ++i)
                signal.setSample (0, start + i, amplitudes[k] * (float) std::sin (juce::MathConstants<double>::twoPi * i / lengths[k]));

            start += lengths[k];
        }

        regions = makeRegions (boundaries, total);
    }

    /** The validity of every region between the two edges. */
    std::vector<bool> validity() const
    {
        std::vector<bool> flags;

        for (size_t r = 1; r + 1 < regions.size(); ++r)
            flags.push_back (regions[r].isValid);

        return flags;
    }

    /** A region between the edges, counted from 0. */
    const Region& cycle (size_t k) const { return regions[k + 1]; }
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
        EXPECT_EQ (region.spectralDeviation, 0.0f);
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
        EXPECT_GT (cycles.cycle (3).spectralDeviation, cycles.cycle (0).spectralDeviation);
        EXPECT_GT (cycles.cycle (0).spectralDeviation, 0.0f);
        EXPECT_LT (cycles.cycle (3).spectralDeviation, 1.0f);
    }

    // A full-scale square cycle, rich in harmonics, fails even the widest
    // limit, and the alike ones are still measured against the average that
    // included it.
    CycleFixture cycles ({ 1000, 1000, 1000, 1000 }, { 0.01f, 0.01f, 0.01f, 1.0f });

    for (int i = 0; i < 1000; ++i)
    {
        const auto index = cycles.cycle (3).startSample + i;
        cycles.signal.setSample (0, index, cycles.signal.getSample (0, index) >= 0.0f ? 1.0f : -1.0f);
    }

    markValidRegions (cycles.regions, cycles.signal, 1000, 1000, 100.0);
    EXPECT_FALSE (cycles.cycle (3).isValid);
    EXPECT_GT (cycles.cycle (0).spectralDeviation, 0.0f);
}

TEST (RegionValidation, TheRegionsTheRecordingsEdgesCutAreNeverValid)
{
    // Cycles of one shape and length: only the edges differ from the rest, by
    // where they lie, not by what they hold.
    struct Case
    {
        int numRegions;
        std::vector<bool> expected;
    };

    for (const auto& c : std::initializer_list<Case> { { 1, { false } },
                                                       { 2, { false, false } },
                                                       { 3, { false, true, false } },
                                                       { 5, { false, true, true, true, false } } })
    {
        CycleFixture cycles (std::vector<int> ((size_t) c.numRegions, 960), std::vector<float> ((size_t) c.numRegions, 0.8f), CycleFixture::Edges::theFirstAndLastCycles);
        const auto validCount = markValidRegions (cycles.regions, cycles.signal, 960, 1000, 100.0);
        std::vector<bool> validity;

        for (const auto& region : cycles.regions)
            validity.push_back (region.isValid);

        EXPECT_EQ (validity, c.expected) << c.numRegions << " regions";
        EXPECT_EQ (validCount, (int) std::count (c.expected.begin(), c.expected.end(), true));
        EXPECT_EQ (cycles.regions.front().spectralDeviation, 0.0f) << "an edge is not measured";
        EXPECT_EQ (cycles.regions.back().spectralDeviation, 0.0f);
    }

    // A square wave where the recording stops would pull the average far
    // from the cycles; left out, it does not, and every cycle matches.
    CycleFixture cycles ({ 960, 960, 960, 960 }, { 0.8f, 0.8f, 0.8f, 0.8f });
    const auto& last = cycles.regions.back();

    for (int i = last.startSample; i < last.startSample + last.numSamples; ++i)
        cycles.signal.setSample (0, i, cycles.signal.getSample (0, i) >= 0.0f ? 1.0f : -1.0f);

    EXPECT_EQ (markValidRegions (cycles.regions, cycles.signal, 960, 1000, 0.0), 4);

    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (cycles.cycle (k).spectralDeviation, 0.0f);
}

TEST (RegionValidation, ASingleCycleOfFittingLengthIsItsOwnAverage)
{
    CycleFixture cycles ({ 500, 960, 1500 }, { 1.0f, 0.3f, 1.0f });
    EXPECT_EQ (markValidRegions (cycles.regions, cycles.signal, 960, 10, 0.0), 1);
    EXPECT_EQ (cycles.validity(), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (cycles.cycle (1).spectralDeviation, 0.0f);
    EXPECT_EQ (cycles.cycle (0).spectralDeviation, 0.0f) << "a region failing the length test is not measured";
}

TEST (RegionValidation, ARegionEndingTheSignalReadsOnlyItsSamples)
{
    // Regions shorter and longer than 1024 points, the last one ending
    // exactly at the end of the signal.
    CycleFixture cycles ({ 300, 3000, 7 }, { 1.0f, 1.0f, 1.0f }, CycleFixture::Edges::theFirstAndLastCycles);
    markValidRegions (cycles.regions, cycles.signal, 300, 5000, 100.0);

    for (const auto& region : cycles.regions)
        EXPECT_TRUE (std::isfinite (region.spectralDeviation));

    EXPECT_EQ (markValidRegions (cycles.regions, juce::AudioBuffer<float>(), 300, 5000, 100.0), 1) << "an empty source is not read";

    RegionList none;
    EXPECT_EQ (markValidRegions (none, cycles.signal, 300, 5000, 100.0), 0);
}

namespace
{
/** Validation written as plainly as possible: every region's magnitude
    spectrum over the whole circle in a workspace of its own, the average of
    all of them, then each region's distance from it. The real thing measures
    half the bins, on several threads, twice; it must agree to the last bit. */
void validatePlainly (RegionList& regions, const juce::AudioBuffer<float>& source, int median, int maxOffset, double spectrumPercent)
{
    juce::dsp::FFT fft (10);
    juce::dsp::WindowingFunction<float> window (1024, juce::dsp::WindowingFunction<float>::hann);
    std::vector<std::array<float, 2048>> spectra (regions.size());
    std::array<float, 2048> average {};
    const auto* samples = source.getReadPointer (0);
    const auto last = source.getNumSamples() - 1;
    auto validCount = 0;

    for (size_t r = 0; r < regions.size(); ++r)
    {
        auto& region = regions[r];
        const auto isEdge = r == 0 || r + 1 == regions.size();
        region.isValid = ! isEdge && median - maxOffset < region.numSamples && region.numSamples < median + maxOffset;

        if (! region.isValid)
            continue;

        ++validCount;
        auto& spectrum = spectra[r];
        const auto step = (float) region.numSamples * 0.0009765625f;
        auto position = 0.0f;

        for (int i = 0; i < 1024; ++i)
        {
            const auto index = juce::jlimit (0, last, region.startSample + (int) position);
            const auto next = index < last ? index + 1 : index;
            const auto frac = position - std::floor (position);
            spectrum[(size_t) i] = (1.0f - frac) * samples[index] + frac * samples[next];
            position += step;
        }

        window.multiplyWithWindowingTable (spectrum.data(), 1024);
        fft.performFrequencyOnlyForwardTransform (spectrum.data());

        for (size_t k = 0; k < 2048; ++k)
            if (spectrum[k] > 0.001f)
                average[k] += spectrum[k];
    }

    for (auto& bin : average)
        bin /= (float) validCount;

    for (size_t r = 0; r < regions.size(); ++r)
    {
        if (! regions[r].isValid)
            continue;

        auto sum = 0.0f;

        for (size_t k = 0; k < 1024; ++k)
            if (const auto d = std::abs (average[k] - spectra[r][k]); d > 0.001f)
                sum += d;

        regions[r].spectralDeviation = sum * 0.0009765625f;
        regions[r].isValid = (double) regions[r].spectralDeviation <= spectrumPercent * 0.01;
    }
}
}

TEST (RegionValidation, AgreesToTheLastBitWithThePlainMethodOnAnyNumberOfThreads)
{
    // Twenty seconds of a wandering engine note: a few thousand cycles of
    // many lengths, more than one batch of spectra, and a last region that
    // ends the signal.
    constexpr int sampleRate = 48000;
    juce::AudioBuffer<float> signal (1, 20 * sampleRate);
    juce::Random random (7);
    auto phase = 0.0;

    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        phase += juce::MathConstants<double>::twoPi * (150.0 + 40.0 * std::sin (i * 2.0e-5)) / sampleRate;
        const auto value = std::sin (phase) + 0.5 * std::sin (2.0 * phase + 0.4) + 0.25 * std::sin (3.0 * phase + 1.1);
        signal.setSample (0, i, 0.5f * (float) value + 0.01f * (random.nextFloat() - 0.5f));
    }

    auto detector = RegionDetector();
    std::vector<int> boundaries;
    findRegionBoundaries (detector, signal, boundaries);
    const auto detected = makeRegions (boundaries, signal.getNumSamples());
    const auto median = computeMedianLength (detected);
    ASSERT_GT (detected.size(), 2500u);

    for (const auto& [maxOffset, spectrumPercent] : { std::pair { 1000, 100.0 }, std::pair { 30, 2.0 } })
    {
        auto expected = detected;
        validatePlainly (expected, signal, median, maxOffset, spectrumPercent);

        for (const auto threads : { 1, 2, 3 })
        {
            auto regions = detected;
            const auto validCount = markValidRegions (regions, signal, median, maxOffset, spectrumPercent, threads);
            EXPECT_EQ (validCount, std::count_if (expected.begin(), expected.end(), [] (const Region& r) { return r.isValid; }));

            for (size_t r = 0; r < regions.size(); ++r)
            {
                ASSERT_EQ (regions[r].isValid, expected[r].isValid) << "region " << r << ", " << threads << " threads";
                ASSERT_EQ (regions[r].spectralDeviation, expected[r].spectralDeviation) << "region " << r << ", " << threads << " threads";
            }
        }
    }
}
