// Plays the generated output on the default audio device and checks what
// the device received.
//
//   DevicePlaybackCheck play INPUT.wav REFERENCE.wav SIGNAL_FOLDER [jack]
//       Opens the screen (and with it the default device, or with "jack"
//       JACK's own device), loads INPUT,
//       detects, generates Flat, saves the output as REFERENCE, selects Output
//       and waits for SIGNAL_FOLDER/go; then plays for three seconds, stops,
//       and writes SIGNAL_FOLDER/done.
//   DevicePlaybackCheck compare REFERENCE.wav RECORDING.wav
//       Checks that the recording holds the reference looping seamlessly,
//       sample for sample, and silence after it.
//   DevicePlaybackCheck pitch REFERENCE.wav RECORDING.wav
//       For a recording made at another rate than the reference's: checks
//       that its cycles last the reference's cycle times the ratio of the
//       two rates, within 0.1 %, so it sounds at the reference's pitch.

#include "files/OutputFile.h"
#include "screen/MainComponent.h"
#include "support/WorkerPool.h"

#include <chrono>
#include <iostream>
#include <optional>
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

int play (const juce::File& input, const juce::File& reference, const juce::File& signals, bool throughJack)
{
    MainComponent screen;
    auto& devices = screen.deviceManager;
    auto jackListed = false;

    for (auto* type : devices.getAvailableDeviceTypes())
        jackListed = jackListed || type->getTypeName() == "JACK";

    // JACK's own device runs at the server's rate only: whatever the file's
    // rate, the app has to resample.
    if (throughJack)
        devices.setCurrentAudioDeviceType ("JACK", true);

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

    std::cout << "playing " << input.getFileName() << " on " << devices.getCurrentAudioDevice()->getTypeName() << ", "
              << devices.getCurrentAudioDevice()->getCurrentSampleRate() << " Hz" << std::endl;

    click (screen, "detectButton");
    click (screen, "generateButton");
    screen.saveOutput (reference);
    waitForSaves();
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

/** The mean distance between the rising zero crossings of the first
    channel, placed between their samples, over frames first .. end - 1. */
std::optional<double> meanCycle (const juce::AudioBuffer<float>& signal, int first, int end)
{
    std::vector<double> crossings;

    for (int i = std::max (first, 1); i < end; ++i)
    {
        const auto a = signal.getSample (0, i - 1), b = signal.getSample (0, i);

        if (a < 0.0f && b >= 0.0f)
            crossings.push_back (i - 1 + a / (a - b));
    }

    if (crossings.size() < 3)
        return std::nullopt;

    return (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
}

int comparePitch (const juce::File& referenceFile, const juce::File& recordingFile)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> referenceReader (wav.createReaderFor (referenceFile.createInputStream().release(), true));
    const std::unique_ptr<juce::AudioFormatReader> recordingReader (wav.createReaderFor (recordingFile.createInputStream().release(), true));

    if (referenceReader == nullptr || recordingReader == nullptr)
    {
        std::cerr << "FAIL: cannot read the reference or the recording\n";
        return 1;
    }

    const auto reference = readWav (referenceFile);
    const auto recording = readWav (recordingFile);

    // Where the recording is not silent, less a little at either end, where
    // playback starts and stops.
    auto first = 0, end = recording.getNumSamples();

    while (first < end && recording.getSample (0, first) == 0.0f)
        ++first;

    while (end > first && recording.getSample (0, end - 1) == 0.0f)
        --end;

    const auto margin = (int) recordingReader->sampleRate / 10;
    const auto referenceCycle = meanCycle (reference, 0, reference.getNumSamples());
    const auto recordedCycle = meanCycle (recording, first + margin, end - margin);

    if (! referenceCycle.has_value() || ! recordedCycle.has_value())
    {
        std::cerr << "FAIL: too few cycles to measure\n";
        return 1;
    }

    const auto expected = *referenceCycle * recordingReader->sampleRate / referenceReader->sampleRate;
    const auto error = std::abs (*recordedCycle / expected - 1.0);
    std::cout << "reference: a cycle of " << *referenceCycle << " frames at " << referenceReader->sampleRate << " Hz; recording: " << *recordedCycle
              << " frames at " << recordingReader->sampleRate << " Hz, expected " << expected << " (off by " << error * 100.0 << " %)" << std::endl;

    if (error > 0.001)
    {
        std::cerr << "FAIL: the recording plays at another pitch than the reference\n";
        return 1;
    }

    return 0;
}
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    const juce::String mode (argc > 1 ? argv[1] : "");
    auto file = [&] (int i) { return juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]); };

    if (mode == "play" && (argc == 5 || (argc == 6 && juce::String (argv[5]) == "jack")))
        return play (file (2), file (3), file (4), argc == 6);

    if (mode == "compare" && argc == 4)
        return compare (file (2), file (3));

    if (mode == "pitch" && argc == 4)
        return comparePitch (file (2), file (3));

    std::cerr << "usage: " << argv[0] << " play INPUT REFERENCE SIGNAL_FOLDER [jack] | compare REFERENCE RECORDING | pitch REFERENCE RECORDING\n";
    return 2;
}
