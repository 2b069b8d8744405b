#include "analysis/EngineSpeedTracker.h"
#include "EngineSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace
{
/** 1 s held at `low`, up to `high` over `seconds`, 1 s held there. */
auto rampBetween (double low, double high, double seconds)
{
    return [=] (double t) { return low + (high - low) * juce::jlimit (0.0, 1.0, (t - 1.0) / seconds); };
}

/** The range a user who knows the ramp gives: a fifth below its lowest
    speed to a quarter above its highest. */
EngineSpeedRange rangeAround (const EngineSweep& sweep)
{
    const auto [lowest, highest] = std::minmax_element (sweep.rpm.begin(), sweep.rpm.end());
    return { sweep.cylinders, sweep.strokes, 0.8 * *lowest, 1.25 * *highest };
}
} // namespace

TEST (EngineSpeedTracker, NeverLosesAnEngineThatRepeatsAlmostAsWellAtAnotherSpeed)
{
    const FiringPattern evenFours { 4.0, { 0.0, 1.0, 2.0, 3.0 }, { 1.0, 1.0, 1.0, 1.0 } };
    // Up from 2000 towards 6000 rpm and back in 0.6 s, at 13 000 rpm a
    // second, its corners rounded over 0.1 s as an engine's inertia rounds
    // them.
    const auto blip = [] (double t) {
        auto sum = 0.0;

        for (int i = -10; i <= 10; ++i)
            sum += 2000.0 + 4000.0 * juce::jmax (0.0, 1.0 - std::abs (t + 0.005 * i - 1.8) / 0.3);

        return sum / 21.0;
    };
    struct Case
    {
        const char* name;
        EngineSweep sweep;
    };

    for (const auto& c : { Case { "a four-cylinder whose first cylinder fires harder",
                                  makeFiringSweep (48000, 8.0, rampBetween (1500.0, 5000.0, 6.0), { 4.0, { 0.0, 1.0, 2.0, 3.0 }, { 2.0, 1.0, 1.0, 1.0 } }) },
                           Case { "five uneven pulses, as a V10's, where 3/5 and 4/5 of the period repeat almost as well",
                                  makeFiringSweep (48000, 8.0, rampBetween (2000.0, 6600.0, 6.0), { 1.0, { 0.0, 0.19, 0.41, 0.6, 0.79 }, { 1.0, 0.85, 0.95, 0.8, 0.9 } }) },
                           Case { "a drive that brightens with speed", makeFiringSweep (48000, 8.0, rampBetween (1200.0, 4000.0, 6.0), evenFours, 6.0) },
                           Case { "a blip", makeFiringSweep (48000, 3.6, blip, evenFours) },
                           Case { "a racing engine to 17 000 rpm, where one step of the path is more than a frame's change", makeFiringSweep (48000, 8.0, rampBetween (5000.0, 17000.0, 6.0), evenFours) },
                           Case { "a half period that repeats as well as the period, where only the range decides",
                                  makeFiringSweep (48000, 8.0, rampBetween (1500.0, 5000.0, 6.0), { 1.0, { 0.0, 0.5 }, { 1.0, 0.97 } }) } })
    {
        const auto track = trackEngineSpeed (c.sweep.signal, c.sweep.sampleRate, rangeAround (c.sweep));
        ASSERT_FALSE (track.empty()) << c.name;
        EXPECT_GE (shareWithin (c.sweep, track, 0.02), 0.99) << c.name;
    }
}

TEST (EngineSpeedTracker, HearsAnEngineOnlyWhereThereIsOne)
{
    const auto sweep = makeEngineSweep (48000, 1000.0, 7000.0, { 3.0, 1.0, 3.0 });
    const auto engine = trackEngineSpeed (sweep.signal, sweep.sampleRate, rangeAround (sweep));
    const auto heard = std::count_if (engine.begin(), engine.end(), [] (const EngineSpeedPoint& point) { return point.engine; });
    EXPECT_GE ((double) heard / (double) engine.size(), 0.95); // less the windows that reach past either end
    EXPECT_GE ((double) longestEngineStretch (engine) / 48000.0, 6.5);

    juce::AudioBuffer<float> silence (1, 48000 * 3), noise (1, 48000 * 3);
    silence.clear();
    juce::Random random (7);

    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    for (const auto* signal : { &silence, &noise })
    {
        const auto track = trackEngineSpeed (*signal, 48000, {});
        ASSERT_FALSE (track.empty());
        EXPECT_LT ((double) longestEngineStretch (track) / 48000.0, 0.2) << (signal == &silence ? "silence" : "noise");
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
