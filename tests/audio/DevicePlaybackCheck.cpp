// Plays the generated output on the default audio device and checks what
// the device received.
//
//   DevicePlaybackCheck play INPUT.wav REFERENCE.wav SIGNAL_FOLDER
//       Opens the screen (and with it the default device), loads INPUT,
//       detects, generates Flat, saves the output as REFERENCE, selects Output
//       and waits for SIGNAL_FOLDER/go; then plays for three seconds, stops,
//       and writes SIGNAL_FOLDER/done.
//   DevicePlaybackCheck compare REFERENCE.wav RECORDING.wav
//       Checks that the recording holds the reference looping seamlessly,
//       sample for sample, and silence after it.

#include "files/OutputFile.h"
#include "screen/MainComponent.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
void click (juce::Component& screen, const char* id)
{
    dynamic_cast<juce::Button&> (*screen.findChildWithID (id)).onClick();
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> signal;

    if (reader != nullptr)
    {
        signal.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&signal, 0, signal.getNumSamples(), 0, true, true);
    }

    return signal;
}

int play (const juce::File& input, const juce::File& reference, const juce::File& signals)
{
    MainComponent screen;
    auto& devices = screen.deviceManager;
    auto jackListed = false;

    for (auto* type : devices.getAvailableDeviceTypes())
        jackListed = jackListed || type->getTypeName() == "JACK";

    // Run the device at the JACK server's rate, so ALSA passes the samples
    // through instead of resampling them on the way.
    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    devices.setAudioDeviceSetup (setup, true);

    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr)
    {
        std::cerr << "FAIL: no audio device opened\n";
        return 1;
    }

    std::cout << "device: " << device->getTypeName() << " / " << device->getName() << ", " << device->getCurrentSampleRate()
              << " Hz, " << device->getCurrentBufferSizeSamples() << " samples a block; JACK listed: " << (jackListed ? "yes" : "no") << std::endl;

    if (! jackListed)
    {
        std::cerr << "FAIL: the JACK device type is not available\n";
        return 1;
    }

    if (! screen.loadSourceFile (input))
    {
        std::cerr << "FAIL: cannot load " << input.getFullPathName() << "\n";
        return 1;
    }

    click (screen, "detectButton");
    click (screen, "generateButton");
    screen.saveOutput (reference);
    SaveWorkers::waitForAll();
    click (screen, "playbackSourceButton");

    signals.getChildFile ("ready").create();

    for (int i = 0; i < 300 && ! signals.getChildFile ("go").exists(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

    click (screen, "playButton");
    std::this_thread::sleep_for (std::chrono::seconds (3));
    click (screen, "playButton");
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    signals.getChildFile ("done").create();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    return 0;
}

int compare (const juce::File& referenceFile, const juce::File& recordingFile)
{
    const auto reference = readWav (referenceFile);
    const auto recording = readWav (recordingFile);
    const auto length = reference.getNumSamples();
    const auto recorded = recording.getNumSamples();

    if (length == 0 || recorded == 0 || recording.getNumChannels() < 2)
    {
        std::cerr << "FAIL: nothing to compare (" << length << " reference, " << recorded << " recorded frames)\n";
        return 1;
    }

    // Playback starts at the output's first sample, so the recording starts
    // where it first leaves silence.
    auto start = 0;

    while (start < recorded && recording.getSample (0, start) == 0.0f && recording.getSample (1, start) == 0.0f)
        ++start;

    auto firstNonZero = 0;

    while (firstNonZero < length && reference.getSample (0, firstNonZero) == 0.0f && reference.getSample (reference.getNumChannels() - 1, firstNonZero) == 0.0f)
        ++firstNonZero;

    start -= firstNonZero;

    if (start < 0 || start >= recorded)
    {
        std::cerr << "FAIL: the output never reached the device\n";
        return 1;
    }

    // Every sample up to where playback stopped must be the reference,
    // looping: the largest error tells whether it is exact.
    auto end = start;
    auto largestError = 0.0f;

    for (; end < recorded; ++end)
    {
        const auto position = (end - start) % length;
        auto error = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            error = std::max (error, std::abs (recording.getSample (channel, end) - reference.getSample (channel % reference.getNumChannels(), position)));

        if (error > 1.0e-4f)
            break;

        largestError = std::max (largestError, error);
    }

    const auto played = end - start;
    const auto periods = played / length;
    std::cout << "recorded " << recorded << " frames; the output (" << length << " frames) plays from frame " << start << " for "
              << played << " frames, " << periods << " full periods, largest difference " << largestError << std::endl;

    if (periods < 2)
    {
        std::cerr << "FAIL: fewer than two full periods match the output\n";
        return 1;
    }

    // After Stop: silence to the end of the recording.
    for (auto i = end; i < recorded; ++i)
    {
        if (recording.getSample (0, i) != 0.0f || recording.getSample (1, i) != 0.0f)
        {
            std::cerr << "FAIL: frame " << i << " is neither the output nor silence (" << recording.getSample (0, i) << ")\n";
            return 1;
        }
    }

    std::cout << "after Stop: " << recorded - end << " frames of silence" << std::endl;
    return 0;
}
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode (argc > 1 ? argv[1] : "");
    auto file = [&] (int i) { return juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]); };

    if (mode == "play" && argc == 5)
        return play (file (2), file (3), file (4));

    if (mode == "compare" && argc == 4)
        return compare (file (2), file (3));

    std::cerr << "usage: " << argv[0] << " play INPUT REFERENCE SIGNAL_FOLDER | compare REFERENCE RECORDING\n";
    return 2;
}
