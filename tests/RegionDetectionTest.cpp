#include "SignalFixtures.h"
#include "analysis/Detection.h"
#include "analysis/RegionDetector.h"

#include <initializer_list>

using namespace fixtures;

namespace
{
std::vector<int> boundariesOf (const juce::AudioBuffer<float>& signal, RegionDetector detector)
{
    std::vector<int> boundaries { 42 }; // stale content must be cleared
    findRegionBoundaries (detector, signal, boundaries);
    return boundaries;
}

RegionDetector detectorFor (int sampleRate, DetectionMode mode = DetectionMode::zeroCrossings, double maxFrequency = 200.0)
{
    DetectionSettings settings;
    settings.mode = mode;
    settings.maxFrequency = maxFrequency;
    return makeRegionDetector (settings, sampleRate);
}

void expectWellFormed (const std::vector<int>& boundaries, int numSamples)
{
    ASSERT_FALSE (boundaries.empty());
    EXPECT_EQ (boundaries.front(), 0);

    for (size_t i = 1; i < boundaries.size(); ++i)
    {
        EXPECT_GT (boundaries[i], boundaries[i - 1]) << "boundary " << i;
        EXPECT_LT (boundaries[i], numSamples) << "boundary " << i;
    }
}

RegionList regionsWithLengths (std::initializer_list<int> lengths)
{
    std::vector<int> boundaries;
    auto start = 0;

    for (auto length : lengths)
    {
        boundaries.push_back (start);
        start += length;
    }

    return makeRegions (boundaries, start);
}
}

TEST (RegionDetection, CutsASineIntoOneRegionPerCycle)
{
    // 50 Hz at 48 kHz: 960 samples a cycle, rising crossings at multiples of 960.
    const auto sine = makeSine (50.0, 48000, 48000);

    // In the filter mode a 200 Hz low-pass barely delays a 50 Hz cycle, so
    // every cut snaps back onto the recording's own crossing.
    DetectionSettings filtered;
    filtered.mode = DetectionMode::filtered;
    filtered.filterFrequency = 200.0;

    for (const auto& detector : { makeRegionDetector ({}, 48000), makeRegionDetector (filtered, 48000) })
    {
        SCOPED_TRACE (detector.mode == DetectionMode::zeroCrossings ? "default mode" : "filter mode");
        const auto boundaries = boundariesOf (sine, detector);

        ASSERT_EQ (boundaries.size(), 50u);
        expectWellFormed (boundaries, 48000);

        for (size_t i = 1; i < boundaries.size(); ++i)
            EXPECT_NEAR (boundaries[i], 960 * (int) i, 1) << "boundary " << i;

        const auto regions = makeRegions (boundaries, 48000);
        EXPECT_EQ (regions.front().startSample, 0);
        EXPECT_EQ (regions.back().startSample + regions.back().numSamples, 48000);

        for (const auto& region : regions)
        {
            EXPECT_NEAR (region.numSamples, 960, 1);
            EXPECT_TRUE (region.isValid);
        }
    }

    // Validated, every cycle is kept but the two the recording's edges cut:
    // region 0 from sample 0, and the last one to the end.
    const auto detected = detectAndValidateRegions (sine, 48000, {});
    ASSERT_EQ (detected.regions.size(), 50u);
    EXPECT_FALSE (detected.regions.front().isValid);
    EXPECT_FALSE (detected.regions.back().isValid);

    for (size_t r = 1; r + 1 < detected.regions.size(); ++r)
        EXPECT_TRUE (detected.regions[r].isValid) << "region " << r;

    EXPECT_EQ (detected.validCount, 48);
    EXPECT_EQ (describeDetection (detected).validRegionsCount, "Valid regions count: 48");
}

TEST (RegionDetection, AcceptsACrossingOnlyAfterTheSpacingAndASwingBothWays)
{
    // At 10 Hz with a 5 Hz limit a crossing needs more than 2 samples since
    // the last one; the threshold is -60 dB (0.001).
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        std::vector<int> expected;
    };

    const std::initializer_list<Case> cases {
        { "the cut goes on an exact 0.0 sample", makeSignal ({ 0.0f, 0.5f, -0.5f, -0.5f, 0.0f, 0.5f }), { 0, 4 } },
        { "equal magnitudes: the negative sample", makeSignal ({ 0.0f, 0.5f, -0.5f, -0.5f, -0.25f, 0.25f }), { 0, 4 } },
        { "the sample nearer zero", makeSignal ({ 0.0f, 0.5f, -0.5f, -0.5f, -0.1f, 0.4f }), { 0, 4 } },
        { "too soon after the start, taken at the next crossing", makeSignal ({ 0.0f, 0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f }), { 0, 5 } },
        { "no swing below the threshold", makeSignal ({ 0.0f, 0.5f, -0.0005f, -0.0005f, -0.0005f, 0.5f }), { 0 } },
        { "the swing is kept across a skipped crossing", makeSignal ({ 0.0f, 0.5f, -0.5f, 0.5f, 0.5f, -0.0005f, 0.5f }), { 0, 5 } },
        { "one sample", makeSignal ({ 0.3f }), { 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (boundariesOf (c.signal, detectorFor (10, DetectionMode::zeroCrossings, 5.0)), c.expected) << c.name;
}

TEST (RegionDetection, FilterModeWithoutANearbyCrossingCutsHalfAWindowEarly)
{
    // A 20 Hz low-pass lags a 200 Hz cycle by nearly half a period, so the
    // filtered crossings fall near the recording's falling crossings, about
    // 120 samples from any rising one: no rising crossing lies in the window,
    // and each cut lands 50 samples before its candidate. The first half
    // second, where the filter still rings, is left out.
    const auto sine = makeSine (200.0, 48000, 96000);
    DetectionSettings settings;
    settings.mode = DetectionMode::filtered;
    settings.filterFrequency = 20.0;

    auto unrefined = makeRegionDetector (settings, 48000);
    unrefined.refineWindow = 0;
    const auto candidates = boundariesOf (sine, unrefined);
    const auto refined = boundariesOf (sine, makeRegionDetector (settings, 48000));
    ASSERT_EQ (refined.size(), candidates.size());

    auto checked = 0;

    for (size_t i = 1; i < candidates.size(); ++i)
    {
        if (candidates[i] < 24000)
            continue;

        const auto distanceToRisingCrossing = std::abs (std::remainder (candidates[i], 240.0));
        ASSERT_GT (distanceToRisingCrossing, 51.0) << "the fixture needs candidates away from rising crossings";
        EXPECT_EQ (refined[i], candidates[i] - 50) << "boundary " << i;
        ++checked;
    }

    EXPECT_GT (checked, 50);
}

TEST (RegionDetection, BoundariesStayOrderedAndInsideAtLowSampleRates)
{
    // At 200 Hz a 100-sample snapping window spans many cycles: neighbouring
    // candidates snap onto the same crossing or before the start, and windows
    // reach past both ends of the signal.
    juce::Random random (1234);

    for (const auto sampleRate : { 100, 200, 400 })
    {
        juce::AudioBuffer<float> noise (1, 3000);

        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);

        for (const auto mode : { DetectionMode::zeroCrossings, DetectionMode::filtered })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, mode " + (mode == DetectionMode::filtered ? "filter" : "default"));
            const auto boundaries = boundariesOf (noise, detectorFor (sampleRate, mode));
            expectWellFormed (boundaries, noise.getNumSamples());
            EXPECT_GT (boundaries.size(), 5u);

            for (const auto& region : makeRegions (boundaries, noise.getNumSamples()))
                EXPECT_GT (region.numSamples, 0);
        }
    }
}

TEST (RegionDetection, MedianSpreadAndLevelFigures)
{
    EXPECT_EQ (computeMedianLength ({}), 0);
    EXPECT_EQ (computeMedianLength (regionsWithLengths ({ 10, 20 })), 15);
    EXPECT_EQ (computeMedianLength (regionsWithLengths ({ 10, 11 })), 10);
    EXPECT_EQ (computeMedianLength (regionsWithLengths ({ 30, 10, 20 })), 20);
    EXPECT_EQ (computeMaxMedianDifference (regionsWithLengths ({ 10, 20 }), 15), 5);

    // The level is the highest sample a region starts on, region 0 included.
    auto signal = makeSignal ({ 0.5f, -0.2f, 0.1f, -0.3f });
    EXPECT_EQ (describeDetection ({ regionsWithLengths ({ 1, 3 }), 0, 0, computeMaxZeroCrossingDecibels (regionsWithLengths ({ 1, 3 }), signal), 0 }).maxZeroCrossing,
               "Max. zero crossing: -6.0");

    signal.setSample (0, 0, 0.0f);
    EXPECT_EQ (computeMaxZeroCrossingDecibels (regionsWithLengths ({ 1, 3 }), signal), -100.0f) << "cuts at or below zero";
}

TEST (RegionDetection, ASignalWithoutCrossingsIsOneRegion)
{
    const auto quiet = makeSine (50.0, 48000, 4800, 0.0005f); // never past -60 dB
    const auto result = detectAndValidateRegions (quiet, 48000, {});

    ASSERT_EQ (result.regions.size(), 1u);
    EXPECT_EQ (result.regions[0].numSamples, 4800);
    EXPECT_EQ (result.medianLength, 4800);
    EXPECT_EQ (result.maxMedianDiff, 0);

    const auto report = describeDetection (result);
    EXPECT_EQ (report.regionsCount, "Regions count: 1");
    EXPECT_EQ (report.lengthMedian, "Lenght median: 4800");
    EXPECT_EQ (report.maxMedianDiff, "Max median diff: 0");
    EXPECT_EQ (report.maxZeroCrossing, "Max. zero crossing: -100.0");
    EXPECT_EQ (report.validRegionsCount, "Valid regions count: 0") << "the one region is cut by both edges";
}
