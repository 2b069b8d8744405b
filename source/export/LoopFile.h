#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

enum class LoopFormat
{
    wav,
    flac,
    ogg
};

/** How a finished loop is stored. */
struct LoopFileSettings
{
    LoopFormat format = LoopFormat::wav;

    /** WAV: 16 or 24 (integer PCM) or 32 (float); FLAC: 16 or 24. Integer
        samples must already be rounded to the format's steps. */
    int bitsPerSample = 32;

    /** Ogg Vorbis quality, 0 to 10. */
    int oggQuality = 6;

    /** Marks the whole file as one endless forward loop: a smpl chunk in a
        WAV, LOOPSTART and LOOPLENGTH comments in FLAC and Ogg. */
    bool loopPoints = false;

    /** The loop's cycle rate in Hz, which the smpl chunk gives as the MIDI
        unity note and pitch fraction. */
    double cycleHz = 0.0;
};

/** Writes the loop at the sample rate through a temporary file beside the
    target, which replaces the target only once it is complete and reads back
    with the right format, channels, frames and rate: a failed write leaves an
    existing file as it was and nothing new behind. When `decoded` is given,
    it receives the samples as the format's reader decodes them from the file.
    Returns whether the target now holds the loop. */
bool writeLoopFile (const juce::File& target,
                    const juce::AudioBuffer<float>& loop,
                    int sampleRate,
                    const LoopFileSettings& settings,
                    juce::AudioBuffer<float>* decoded = nullptr);
