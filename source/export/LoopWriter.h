#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>

enum class LoopFormat
{
    wav,
    flac,
    ogg
};

/** Each format's name, as the command line and JSON give it and as its
    files end: the one table between formats and names. */
struct LoopFormatName
{
    LoopFormat format;
    const char* name;
};

inline constexpr LoopFormatName loopFormatNames[] = { { LoopFormat::wav, "wav" }, { LoopFormat::flac, "flac" }, { LoopFormat::ogg, "ogg" } };

juce::String nameOf (LoopFormat format);

/** The format a name (in any case) stands for, if any. */
std::optional<LoopFormat> loopFormatNamed (const juce::String& name);

/** The player a loop file is written for, where players read a loop
    differently. */
enum class LoopPlayer
{
    any, // samplers and engines that read a smpl loop's end as its last frame
    godot // Godot 3 and later, which wraps a loop one frame late
};

/** Each player's name, as --for and the bank's JSON give it. */
struct LoopPlayerName
{
    LoopPlayer player;
    const char* name;
};

inline constexpr LoopPlayerName loopPlayerNames[] = { { LoopPlayer::godot, "godot" } };

juce::String nameOf (LoopPlayer player);

/** The player a name (in any case) stands for, if any. */
std::optional<LoopPlayer> loopPlayerNamed (const juce::String& name);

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

    /** Godot's player wraps one frame late: each time round it skips the
        loop's first frame and plays the frame at the loop's end. For it the
        smpl loop ends one past the loop's last frame, and a guard frame, a
        copy of the first, follows the loop in the file. */
    LoopPlayer player = LoopPlayer::any;
};

/** The frames a file holds after its loop, which no player should loop
    over: the guard frame for Godot, none otherwise. */
int guardFramesOf (const LoopFileSettings& settings);

/** The shape of a loop file, known before its first sample is written. */
struct LoopFileShape
{
    int numChannels = 0;
    int numFrames = 0; // the loop's own, without any guard frame
    int sampleRate = 0;
};

/** Writes one loop into a file a block of frames at a time, so that no
    format needs the whole loop in memory; a guard frame the settings ask
    for is the writer's own to add. */
class LoopWriter
{
public:
    virtual ~LoopWriter() = default;

    /** The next numFrames frames of the loop, from the block's frame 0.
        Integer formats take samples already rounded to their steps. */
    virtual bool write (const juce::AudioBuffer<float>& block, int numFrames) = 0;

    /** Completes the file once every frame was written; false when the
        file could not be completed. */
    virtual bool finish() = 0;
};

/** A writer of the format the settings name into `file`, a temporary file
    the caller set aside and moves into place once everything it writes
    succeeded. Nothing when the file cannot be opened or the format cannot
    hold this shape. */
std::unique_ptr<LoopWriter> createLoopWriter (const juce::File& file, const LoopFileShape& shape, const LoopFileSettings& settings);

/** Whether the finished file reads back with the format, channels, frames
    and rate it was written with (and, for WAV, the bit depth). */
bool readsBackAs (const juce::File& file, const LoopFileShape& shape, const LoopFileSettings& settings);

/** Hands the samples of the loop a player decodes from the file to
    `consume`, a block at a time, in order: no more than `numLoopFrames`, so
    that a guard frame after the loop is left out. False when the file
    cannot be read. */
bool decodeLoopFile (const juce::File& file,
                     LoopFormat format,
                     juce::int64 numLoopFrames,
                     const std::function<void (const juce::AudioBuffer<float>& block, int numFrames)>& consume);
