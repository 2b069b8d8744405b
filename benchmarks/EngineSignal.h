#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** A synthetic engine recording: a firing rate wandering between about 100
    and 200 Hz, as on a dyno, eight harmonics falling off with their order, a
    little noise, slightly different on the two channels. Deterministic, so
    runs compare. */
inline juce::AudioBuffer<float> makeEngineSignal (int sampleRate, double seconds, int numChannels = 2)
{
    const auto numSamples = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (20261215);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = signal.getWritePointer (channel);
        auto phase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto rate = 150.0 + 40.0 * std::sin (0.05 * t) + 8.0 * std::sin (0.9 * t + channel);
            phase += juce::MathConstants<double>::twoPi * rate / sampleRate;

            auto value = 0.0;

            for (int harmonic = 1; harmonic <= 8; ++harmonic)
                value += std::sin (harmonic * phase + 0.3 * harmonic * channel) / (harmonic * 1.6);

            samples[i] = (float) (0.35 * value) + 0.01f * (random.nextFloat() - 0.5f);
        }
    }

    return signal;
}
