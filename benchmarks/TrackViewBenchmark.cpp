// Growlsmith Bank's track view repainting a ten-minute ramp at a common
// window size: the whole recording, a minute of it and ten seconds, with a
// stretch picked (its candidate lines drawn too), and the same picture drawn
// dot by dot as bank --plot draws it, for comparison. A repaint should take
// at most 16 ms. Beside them, what summarising the waveform costs once per
// recording.
//
// The ramp is the synthetic dyno run of the other paint benchmarks (a
// firing rate wandering between about 100 and 200 Hz, 3000 to 6000 rpm of a
// four-stroke four-cylinder), planned at nine RPMs as bank plans it.

#include "EngineSignal.h"
#include "bankwindow/TrackViewComponent.h"
#include "session/RampBank.h"
#include "support/WorkerPool.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int sampleRate = 48000;
constexpr double rampSeconds = 600.0;
constexpr int viewWidth = 1280, viewHeight = 500;

struct PlannedRamp
{
    SharedSignal signal = std::make_shared<const juce::AudioBuffer<float>> (makeEngineSignal (sampleRate, rampSeconds, 1));
    std::shared_ptr<const PlannedBank> plan = std::make_shared<const PlannedBank> (planBank (*signal, sampleRate, request()));
    std::shared_ptr<const WaveformSummary> waveform = std::make_shared<const WaveformSummary> (signal);

    static BankRequest request()
    {
        BankRequest request;
        request.range = { 4, 4, 1000.0, 8000.0 };

        for (auto rpm = 3500.0; rpm <= 5500.0; rpm += 250.0)
            request.targetRpms.push_back (rpm);

        return request;
    }
};

const PlannedRamp& ramp()
{
    static const PlannedRamp planned;
    return planned;
}

enum class Extra
{
    none,
    stretch
};

/** The window's length in seconds (0 for the whole ramp) and what is drawn
    besides. */
void paintTrackView (benchmark::State& state)
{
    TrackViewComponent view;
    view.setSize (viewWidth, viewHeight);
    view.setRecordings ({ { {}, ramp().plan, sampleRate, ramp().signal->getNumSamples(), ramp().waveform } });

    if (const auto seconds = (double) state.range (0); seconds > 0.0)
        view.setWindow ({ rampSeconds / 2 - seconds / 2, rampSeconds / 2 + seconds / 2 });

    if ((Extra) state.range (1) == Extra::stretch)
    {
        const auto geometry = view.getGeometry();
        const auto middle = geometry.getArea().getCentre();
        const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto at = [&] (juce::Point<float> point) { return juce::MouseEvent (source, point, shift, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, {}, middle, {}, 1, false); };
        view.mouseDown (at (middle));
        view.mouseDrag (at (middle.translated (200.0f, 0.0f)));
        view.mouseUp (at (middle.translated (200.0f, 0.0f)));
    }

    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    state.counters["cycles"] = (double) ramp().plan->cycles.size();
    state.counters["points"] = (double) ramp().plan->track.size();
}

/** The whole ramp as the plot draws it, every dot and point, at the view's size. */
void paintWholePlot (benchmark::State& state)
{
    TrackScene scene;
    scene.recordings = { { {}, ramp().plan.get(), sampleRate, ramp().signal->getNumSamples() } };
    juce::Image image (juce::Image::RGB, viewWidth, viewHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        paintTrack (g, image.getBounds(), scene);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void summariseWaveform (benchmark::State& state)
{
    for (auto _ : state)
    {
        const WaveformSummary summary (ramp().signal);
        benchmark::DoNotOptimize (summary.peak());
    }
}
} // namespace

BENCHMARK (paintTrackView)->ArgNames ({ "seconds", "stretch" })->ArgsProduct ({ { 0, 60, 10 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (paintWholePlot)->Unit (benchmark::kMillisecond);
BENCHMARK (summariseWaveform)->Unit (benchmark::kMillisecond);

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
