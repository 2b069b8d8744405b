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

/** Writes the loop at the sample rate straight into `file`, a temporary file
    the caller set aside and moves into place once everything it writes
    succeeded, and checks that it reads back with the format, channels, frames
    and rate written. When `decoded` is given, it receives the samples as the
    format's reader decodes them from the file. */
bool writeLoopInto (const juce::File& file,
                    const juce::AudioBuffer<float>& loop,
                    int sampleRate,
                    const LoopFileSettings& settings,
                    juce::AudioBuffer<float>* decoded = nullptr);
