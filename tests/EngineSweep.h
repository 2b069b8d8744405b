#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
