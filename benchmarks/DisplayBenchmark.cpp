// Painting: one waveform display with and without a hundred thousand region
// markers, and the whole screen before and after Detect on a ten-minute
// engine recording. Painting must cost about the same either way.

#include "EngineSignal.h"
#include "display/WaveformDisplayComponent.h"
#include "screen/MainComponent.h"
#include "support/WorkerPool.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int sampleRate = 48000;

// The display's size on the screen at its initial size.
constexpr int displayWidth = 930;
constexpr int displayHeight = 330;

RegionList evenRegions (int count, int numSamples)
{
    RegionList regions ((size_t) count);
    const auto length = numSamples / count;

    for (int i = 0; i < count; ++i)
    {
        regions[(size_t) i].startSample = i * length;
        regions[(size_t) i].numSamples = length;
        regions[(size_t) i].isValid = i % 10 != 0;
    }

    return regions;
}

void paintInto (juce::Component& component, benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// Regions 0 is the display before Detect; details 1 shows the boxes.
void paintDisplay (benchmark::State& state)
{
    const auto numRegions = (int) state.range (0);
    const auto numSamples = 60 * sampleRate;

    WaveformDisplayComponent display ("Source");
    display.setSize (displayWidth, displayHeight);
    display.setSignal (makeEngineSignal (sampleRate, numSamples / (double) sampleRate, 1));

    if (numRegions > 0)
        display.setRegions (evenRegions (numRegions, numSamples));

    if (state.range (1) == 0)
        for (auto* child : display.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "D")
                button->setToggleState (false, juce::dontSendNotification);

    paintInto (display, state);
    state.counters["regions"] = numRegions;
}

/** The whole screen with a ten-minute recording loaded, before and after
    Detect, as a repaint of the window draws it. */
void paintScreen (benchmark::State& state)
{
    const juce::TemporaryFile recording (".wav");
    {
        const auto signal = makeEngineSignal (sampleRate, 600.0);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (recording.getFile().createOutputStream().release(), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    MainComponent screen;
    screen.loadSourceFile (recording.getFile());

    if (state.range (0) != 0)
        dynamic_cast<juce::Button&> (*screen.findChildWithID ("detectButton")).onClick();

    paintInto (screen, state);
}
}

BENCHMARK (paintDisplay)->ArgNames ({ "regions", "details" })->ArgsProduct ({ { 0, 100000 }, { 1, 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (paintScreen)->ArgName ("detected")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
