#include "analysis/EngineSpeedTracker.h"
#include "EngineSweep.h"

#include <gtest/gtest.h>

#include <array>

using namespace fixtures;

namespace
{
/** The share of the recording, less its first and last half second, where
    the track is within `tolerance` of the truth. */
double shareWithin (const EngineSweep& sweep, const std::vector<EngineSpeedPoint>& track, double tolerance)
{
    const auto margin = (juce::int64) (sweep.sampleRate / 2);
    const auto end = (juce::int64) sweep.rpm.size() - margin;
    juce::int64 within = 0, counted = 0;

    for (auto sample = margin; sample < end; sample += sweep.sampleRate / 100)
    {
        const auto truth = (double) sweep.rpm[(size_t) sample];
        within += std::abs (rpmAt (track, sample) / truth - 1.0) <= tolerance ? 1 : 0;
        ++counted;
    }

    return counted > 0 ? (double) within / (double) counted : 0.0;
}
}

TEST (EngineSpeedTracker, FollowsRampsWithinTwoPerCentWhateverTheTimbre)
{
    struct Case
    {
        const char* name;
        double lowRpm, highRpm;
        std::array<double, 3> seconds;
        int cylinders, strokes;
    };

    for (const auto& c : { Case { "four-cylinder, 1000 to 7000", 1000.0, 7000.0, { 12.0, 3.0, 10.0 }, 4, 4 },
                           Case { "V8 to 7000, where it fires at 467 Hz", 900.0, 7000.0, { 8.0, 2.0, 8.0 }, 8, 4 },
                           Case { "single two-stroke, fast ramps", 1500.0, 9000.0, { 3.0, 1.0, 3.0 }, 1, 2 },
                           Case { "V6 held low", 700.0, 2500.0, { 6.0, 4.0, 6.0 }, 6, 4 } })
    {
        const auto sweep = makeEngineSweep (48000, c.lowRpm, c.highRpm, c.seconds, c.cylinders, c.strokes);
        EngineSpeedRange range;
        range.cylinders = c.cylinders;
        range.strokes = c.strokes;
        const auto track = trackEngineSpeed (sweep.signal, sweep.sampleRate, range);

        ASSERT_FALSE (track.empty()) << c.name;
        EXPECT_GE (shareWithin (sweep, track, 0.02), 0.95) << c.name;
    }
}

TEST (EngineSpeedTracker, FindsNothingWhereThereIsNoRangeOrNoSignal)
{
    const auto sweep = makeEngineSweep (48000, 1000.0, 3000.0, { 1.0, 0.0, 1.0 });
    EngineSpeedRange noRange;
    noRange.minRpm = 3000.0;
    noRange.maxRpm = 1000.0;
    EXPECT_TRUE (trackEngineSpeed (sweep.signal, 48000, noRange).empty());
    EXPECT_TRUE (trackEngineSpeed (juce::AudioBuffer<float>(), 48000, {}).empty());
    EXPECT_TRUE (trackEngineSpeed (juce::AudioBuffer<float> (1, 100), 48000, {}).empty()) << "shorter than one window";
}
