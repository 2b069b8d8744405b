// Growlsmith Bank's work on a ten-minute ramp, step by step as the window
// runs it in the background: how soon the first progress is shown (what the
// window says it is doing, and then the first step of the bar that the
// tracking itself moves), the whole opening and tracking, and the cut again
// that a changed RPM asks for, without tracking. The first progress should
// show within 100 ms.
//
// The ramp is the synthetic dyno run of the other paint benchmarks (a
// firing rate wandering between about 100 and 200 Hz, 3000 to 6000 rpm of a
// four-stroke four-cylinder), written as a stereo 16-bit WAV at 48 kHz.

#include "EngineSignal.h"
#include "session/BankDraft.h"
#include "support/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int sampleRate = 48000;
constexpr double rampSeconds = 600.0;

using Clock = std::chrono::steady_clock;

const juce::File& rampFile()
{
    static const auto file = [] {
        const auto written = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("growlsmith-draft-benchmark", ".wav");
        const auto signal = makeEngineSignal (sampleRate, rampSeconds, 2);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (written.createOutputStream().release(), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        return written;
    }();
    return file;
}

BankDraft draftOfRamp()
{
    BankDraft draft;
    draft.input = rampFile();
    draft.job.request.range = { 4, 4, 1000.0, 8000.0 };

    for (auto rpm = 3500.0; rpm <= 5500.0; rpm += 250.0)
        draft.job.request.targetRpms.push_back (rpm);

    return draft;
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Opens and tracks the ramp, timing the first report, the first step of
    the bar and the whole. */
void openAndTrack (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto draft = draftOfRamp();
        const auto start = Clock::now();
        double firstReport = -1.0, firstStep = -1.0;
        const auto progress = [&] (double fraction, const juce::String&) {
            if (firstReport < 0.0)
                firstReport = millisecondsSince (start);

            if (fraction > 0.0 && firstStep < 0.0)
                firstStep = millisecondsSince (start);

            return true;
        };

        openDraft (draft, progress);
        trackDraft (draft, progress);
        state.SetIterationTime (millisecondsSince (start) / 1000.0);
        state.counters["first report ms"] = firstReport;
        state.counters["first step ms"] = firstStep;
    }
}

/** A new RPM: the ramp cut again along the track it has. */
void cutAgain (benchmark::State& state)
{
    auto draft = draftOfRamp();
    openDraft (draft);
    trackDraft (draft, nullptr);

    for (auto _ : state)
    {
        draft.job.request.targetRpms.push_back (5750.0);
        cutDraft (draft);
        draft.job.request.targetRpms.pop_back();
        benchmark::DoNotOptimize (draft.recordings.front()->planned.loops.size());
    }
}
} // namespace

BENCHMARK (openAndTrack)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (cutAgain)->Iterations (3)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rampFile().deleteFile();
    return 0;
}
