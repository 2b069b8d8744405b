// Takes a long recording through the real screen, headless: the app's own
// loader, then Detect, Generate and Save as the buttons run them. Prints the
// time of each step and the peak memory, and fails when a step does or when
// the peak passes three times the decoded recording: the source, the output
// and the displays share one copy of each signal, and validation keeps no
// spectra beside the regions.
//
// usage: LongRecordingCheck INPUT.wav OUTPUT.wav

#include "files/OutputFile.h"
#include "screen/MainComponent.h"
#include "support/WorkerPool.h"

#include <sys/resource.h>

#include <chrono>
#include <iostream>

namespace
{
constexpr double largestPeakPerDecodedByte = 3.0;

double peakMemoryMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

template <typename Step>
void timed (const char* name, Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << name << ": " << elapsed.count() << " s, peak memory so far " << (int) peakMemoryMegabytes() << " MB" << std::endl;
}

void click (juce::Component& screen, const char* id)
{
    dynamic_cast<juce::Button&> (*screen.findChildWithID (id)).onClick();
}

juce::String labelText (juce::Component& screen, const char* id)
{
    return dynamic_cast<juce::Label&> (*screen.findChildWithID (id)).getText();
}

/** The recording as 32-bit float samples, every channel. */
double decodedMegabytes (const juce::File& file)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr ? (double) reader->lengthInSamples * reader->numChannels * sizeof (float) / (1024.0 * 1024.0) : 0.0;
}
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " INPUT.wav OUTPUT.wav\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    output.deleteFile();

    MainComponent screen;
    auto loaded = false;

    timed ("load", [&] { loaded = screen.loadSourceFile (input); });
    timed ("detect", [&] { click (screen, "detectButton"); });
    timed ("generate", [&] { click (screen, "generateButton"); });
    timed ("save", [&] {
        screen.saveOutput (output);
        waitForSaves();
    });

    std::cout << labelText (screen, "regionsCountLabel") << "\n"
              << labelText (screen, "validRegionsCountLabel") << "\n"
              << labelText (screen, "lengthMedianLabel") << "\n";

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.createInputStream().release(), true));
    const auto frames = reader != nullptr ? reader->lengthInSamples : 0;
    std::cout << "saved " << frames << " frames to " << output.getFullPathName() << "\n";

    if (! loaded || frames == 0 || labelText (screen, "regionsCountLabel").isEmpty())
    {
        std::cerr << "FAIL: the long recording did not go through\n";
        return 1;
    }

    const auto decoded = decodedMegabytes (input);
    const auto peak = peakMemoryMegabytes();
    std::cout << "peak memory " << (int) peak << " MB, " << juce::String (peak / decoded, 2) << " times the decoded "
              << (int) decoded << " MB\n";

    if (peak > largestPeakPerDecodedByte * decoded)
    {
        std::cerr << "FAIL: peak memory above " << largestPeakPerDecodedByte << " times the decoded recording\n";
        return 1;
    }

    return 0;
}
