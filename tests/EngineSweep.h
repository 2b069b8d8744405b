#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fixtures
{
/** A synthetic engine run whose speed is known at every sample. */
struct EngineSweep
{
    juce::AudioBuffer<float> signal;
    std::vector<float> rpm; // the true RPM at each sample
    int sampleRate = 48000;
    int cylinders = 4;
    int strokes = 4;
};

/** An engine ramping up from lowRpm to highRpm, holding there, then coasting
    back down, each part `seconds[i]` long. Its timbre changes with speed as a
    real engine's does: louder and richer at high RPM, with harmonic phases
    that move, so the number of zero crossings per firing changes too. A
    component at half the firing rate (one cylinder stronger than the
    others) tempts a tracker into octave errors. */
inline EngineSweep makeEngineSweep (int sampleRate, double lowRpm, double highRpm, std::array<double, 3> seconds, int cylinders = 4, int strokes = 4, int numChannels = 1)
{
    constexpr int numHarmonics = 12;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto totalSeconds = seconds[0] + seconds[1] + seconds[2];
    const auto numSamples = (int) (totalSeconds * sampleRate);

    EngineSweep sweep;
    sweep.sampleRate = sampleRate;
    sweep.cylinders = cylinders;
    sweep.strokes = strokes;
    sweep.signal.setSize (numChannels, numSamples);
    sweep.rpm.resize ((size_t) numSamples);

    const auto rpmAt = [&] (double t) {
        if (t < seconds[0])
            return lowRpm + (highRpm - lowRpm) * t / seconds[0];

        if (t < seconds[0] + seconds[1])
            return highRpm;

        return highRpm - (highRpm - lowRpm) * (t - seconds[0] - seconds[1]) / seconds[2];
    };

    // With more than one cylinder, one fires a little harder than the rest:
    // a component at half the firing rate.
    const auto strongerCylinder = cylinders > 1 ? 0.25 : 0.0;
    juce::Random random (20261216);
    auto firingPhase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto rpm = rpmAt ((double) i / sampleRate);
        const auto firingHz = rpm * cylinders / (30.0 * strokes);
        firingPhase += twoPi * firingHz / sampleRate;
        sweep.rpm[(size_t) i] = (float) rpm;

        // 0 at idle, 1 at the red line.
        const auto load = juce::jlimit (0.0, 1.0, (rpm - 800.0) / 6200.0);
        const auto rolloff = 1.8 - 1.0 * load; // more harmonics at high RPM
        auto value = strongerCylinder * std::sin (0.5 * firingPhase);

        for (int k = 1; k <= numHarmonics; ++k)
            value += std::sin (k * firingPhase + k * (0.4 + 2.2 * load)) / std::pow ((double) k, rolloff);

        value *= 0.25 + 0.2 * load;

        for (int channel = 0; channel < numChannels; ++channel)
            sweep.signal.setSample (channel, i, (float) value + 0.005f * (random.nextFloat() - 0.5f));
    }

    return sweep;
}
}

namespace fixtures
{
/** Where an engine fires within a pattern that repeats every `length`
    firing periods, and how hard: the first cylinder harder than the rest,
    the uneven pulses of a V10, two halves alike. Positions are in firing
    periods from the pattern's start. */
struct FiringPattern
{
    double length = 1.0;
    std::vector<double> positions { 0.0 };
    std::vector<double> strengths { 1.0 };
};

/** An engine made of its firings, each a ringing pulse that decays within
    about a firing and rings higher as the engine revs, laid out by
    `pattern` at the speed `rpmAt (seconds)` gives, and through a drive
    (tanh) whose gain rises with speed from 1 to `drive` when it is above 1:
    brighter as it revs, as a loaded engine is. Mono. */
template <typename RpmAt>
EngineSweep makeFiringSweep (int sampleRate, double seconds, const RpmAt& rpmAt, const FiringPattern& pattern, double drive = 1.0, int cylinders = 4, int strokes = 4)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto numSamples = (int) (seconds * sampleRate);
    EngineSweep sweep;
    sweep.sampleRate = sampleRate;
    sweep.cylinders = cylinders;
    sweep.strokes = strokes;
    sweep.signal.setSize (1, numSamples);
    sweep.rpm.resize ((size_t) numSamples);

    struct Pulse
    {
        double start, strength, ringHz, decaySeconds;
    };

    std::vector<Pulse> ringing;
    juce::Random random (20261216);
    auto periods = 0.0; // firing periods since the start
    size_t next = 0; // the next pulse of the pattern
    auto patternStart = 0.0;
    double lowest = 1e9, highest = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto rpm = rpmAt ((double) i / sampleRate);
        lowest = std::min (lowest, rpm);
        highest = std::max (highest, rpm);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto rpm = rpmAt (t);
        const auto firingHz = rpm * cylinders / (30.0 * strokes);
        const auto speed = highest > lowest ? (rpm - lowest) / (highest - lowest) : 0.0;
        sweep.rpm[(size_t) i] = (float) rpm;

        while (periods >= patternStart + pattern.positions[next])
        {
            ringing.push_back ({ t, pattern.strengths[next], 5.3 * firingHz * (1.0 + 0.5 * speed), 0.35 / firingHz });

            if (++next == pattern.positions.size())
            {
                next = 0;
                patternStart += pattern.length;
            }
        }

        auto value = 0.0;

        for (const auto& pulse : ringing)
        {
            const auto age = t - pulse.start;
            value += pulse.strength * std::exp (-age / pulse.decaySeconds) * std::sin (twoPi * pulse.ringHz * age);
        }

        ringing.erase (std::remove_if (ringing.begin(), ringing.end(), [t] (const Pulse& pulse) { return t - pulse.start > 8.0 * pulse.decaySeconds; }), ringing.end());

        const auto gain = 1.0 + (std::max (drive, 1.0) - 1.0) * speed;
        value = 0.3 * std::tanh (gain * value) / std::tanh (gain);
        sweep.signal.setSample (0, i, (float) value + 0.002f * (random.nextFloat() - 0.5f));
        periods += firingHz / sampleRate;
    }

    return sweep;
}
}
