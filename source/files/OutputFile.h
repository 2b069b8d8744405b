#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

#include <functional>

/** The app's Save: the signal, exported with the app's settings (a 32-bit
    float WAV at the sample rate, with no metadata). The data goes to a temporary file beside the target, which
    replaces the target only once it is complete and reads back right, so a
    failed save leaves an existing file exactly as it was and no partial file
    behind. A signal without channels is written as a valid empty mono file.
    Returns whether the target now holds the signal. */
bool writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& signal, int sampleRate);

/** The name a save uses: ".wav" is added only when the name has no extension. */
juce::File withDefaultWavExtension (const juce::File& file);

/** Makes the folder and any missing above it. Several tools started side by
    side (GNU parallel's jobs) may make the same parent at the same moment,
    and one's attempt then fails though the folder is there: that is no
    failure. Returns whether the folder exists now. */
bool createOutputFolder (const juce::File& folder);

/** Runs a save on the program's WorkerPool, or on this thread where it has
    none; waitForSaves returns once every save started has finished, so that
    quitting never cuts a file short. */
void launchSave (std::function<void()> save);
void waitForSaves();
