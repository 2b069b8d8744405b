#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** What one run of Godot printed (stdout and stderr together) and returned. */
struct GodotRun
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String output;
};

/** A recording read back from a Godot project. */
struct GodotRecording
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    bool read = false;
};

/** A throw-away Godot 3 project in a temporary folder, for tests that hear
    what a game engine makes of the files Growlsmith writes.

    The project's folder also holds the home and XDG folders Godot runs
    with, so that its editor settings and caches stay inside it and tests
    running side by side never share them. Everything is deleted with the
    project. Godot itself is the server build CMake found (headless, with
    the Dummy audio driver, which still mixes in real time). */
class GodotProject
{
public:
    /** Godot's own default output rate, at which a 44.1 kHz file plays
        without resampling. */
    static constexpr int defaultMixRate = 44100;

    /** Whether CMake found Godot: without it every Godot test fails, for it
        is a tool the tests need (scripts/setup.sh installs it). */
    static bool godotIsThere();

    /** A new, empty project whose mixer runs at `mixRate`. */
    explicit GodotProject (int mixRate = defaultMixRate);
    ~GodotProject();

    /** The project's folder, the script's `res://`. */
    juce::File getFolder() const { return project; }

    /** Copies `source` into the project as `nameInProject` (which may have
        folders); returns the copy, or a non-existent file on failure. */
    juce::File addFile (const juce::File& source, const juce::String& nameInProject);

    /** Writes `text` into the project as `nameInProject`. */
    juce::File addTextFile (const juce::String& nameInProject, const juce::String& text);

    /** Godot's headless import of every asset (`-e --quit`): what a designer's
        editor does when the files are dropped in. */
    GodotRun importAssets (int timeoutMilliseconds = defaultTimeoutMilliseconds);

    /** Runs a script of the project that extends SceneTree (`-s`), without a
        window, and kills Godot if it has not quit within the timeout. */
    GodotRun runScript (const juce::String& scriptInProject, int timeoutMilliseconds = defaultTimeoutMilliseconds);

    /** A WAV file in the project, as a script saved it. */
    GodotRecording readWav (const juce::String& nameInProject) const;

    /** GDScript for a SceneTree script that records the Master bus for
        `seconds` and saves it as `recordingInProject` before it quits. The
        caller's `setUp` is the body of a function `start()` called before
        recording begins (indented by four spaces); it may add nodes to
        `get_root()`. */
    static juce::String recordingScript (const juce::String& setUp, double seconds, const juce::String& recordingInProject);

    static constexpr int defaultTimeoutMilliseconds = 60000;

private:
    GodotRun runGodot (const juce::StringArray& godotArguments, int timeoutMilliseconds);

    juce::File root, project, home;

    JUCE_DECLARE_NON_COPYABLE (GodotProject)
};
