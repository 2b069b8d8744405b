// Detection, validation and generation on a ten-minute, 48 kHz stereo engine
// recording. Items per second are source samples (per channel) per second.

#include "EngineSignal.h"
#include "analysis/Detection.h"
#include "analysis/RegionValidation.h"
#include "analysis/SeamJudge.h"
#include "generation/OutputGeneration.h"
#include "support/ParallelSlices.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int sampleRate = 48000;
constexpr double recordingSeconds = 600.0;

const juce::AudioBuffer<float>& recording()
{
    static const auto signal = makeEngineSignal (sampleRate, recordingSeconds);
    return signal;
}

DetectionSettings settingsFor (int mode)
{
    DetectionSettings settings;
    settings.mode = mode == 0 ? DetectionMode::zeroCrossings : DetectionMode::filtered;
    return settings;
}

void reportSamples (benchmark::State& state, size_t numRegions)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * recording().getNumSamples());
    state.counters["regions"] = (double) numRegions;
}

// The boundary search alone, without building the region records.
void findBoundaries (benchmark::State& state)
{
    auto detector = makeRegionDetector (settingsFor ((int) state.range (0)), sampleRate);
    std::vector<int> boundaries;

    for (auto _ : state)
    {
        findRegionBoundaries (detector, recording(), boundaries);
        benchmark::DoNotOptimize (boundaries.data());
    }

    reportSamples (state, boundaries.size());
}

void cutIntoRegions (benchmark::State& state)
{
    const auto settings = settingsFor ((int) state.range (0));
    size_t numRegions = 0;

    for (auto _ : state)
    {
        const auto result = cutIntoRegions (recording(), sampleRate, settings);
        numRegions = result.regions.size();
        benchmark::DoNotOptimize (result.medianLength);
    }

    reportSamples (state, numRegions);
}

void validateRegions (benchmark::State& state)
{
    auto result = cutIntoRegions (recording(), sampleRate, settingsFor ((int) state.range (0)));
    const auto threads = state.range (1) == 0 ? numberOfCores() : (int) state.range (1);

    for (auto _ : state)
        benchmark::DoNotOptimize (markValidRegions (result.regions, recording(), result.medianLength, 1000, 100.0, threads));

    reportSamples (state, result.regions.size());
    state.counters["threads"] = threads;
}

void detectAndValidate (benchmark::State& state)
{
    const auto settings = settingsFor ((int) state.range (0));
    size_t numRegions = 0;

    for (auto _ : state)
    {
        const auto result = detectAndValidateRegions (recording(), sampleRate, settings);
        numRegions = result.regions.size();
        benchmark::DoNotOptimize (result.validCount);
    }

    reportSamples (state, numRegions);
}

// Flat, with the seams left as cut or repaired. With the defaults every
// cycle is kept and only the wrap needs a repair; with a tight length and
// spectrum limit many cycles are skipped, and every skip is a seam to repair.
void generateFlat (benchmark::State& state)
{
    auto settings = settingsFor (0);

    if (state.range (1) != 0)
    {
        settings.maxOffset = 30;
    }

    const auto detected = detectAndValidateRegions (recording(), sampleRate, settings);
    const auto plan = planFlatOutput (recording(), detected.regions, detected.medianLength);

    if (! plan.has_value())
    {
        state.SkipWithError ("no valid region");
        return;
    }

    const auto seams = state.range (0) != 0 ? Seams::repaired : Seams::plain;

    for (auto _ : state)
        benchmark::DoNotOptimize (renderOutput (recording(), detected.regions, *plan, seams).signal.getNumSamples());

    reportSamples (state, detected.regions.size());
    state.counters["repaired"] = countRepairedSeams (recording(), detected.regions, *plan);
}

// The seam score of a ten-minute loop, as render judges what it writes:
// blocks of whole cycles, in order, twice round; the wrap is the one seam
// the recording never had.
void measureSeamScore (benchmark::State& state)
{
    constexpr int cycleLength = 296, cyclesPerBlock = 221;
    const auto& loop = recording();
    const auto numCycles = loop.getNumSamples() / cycleLength;
    SeamLayout layout { {}, cycleLength / 4 };

    for (int k = 0; k < numCycles; ++k)
        layout.seams.push_back ({ k * cycleLength, k > 0 });

    juce::AudioBuffer<float> block (loop.getNumChannels(), cyclesPerBlock * cycleLength);

    for (auto _ : state)
    {
        SeamJudge judge (loop.getNumChannels(), numCycles * cycleLength, layout);

        for (int round = 0; round < 2; ++round)
        {
            for (int first = 0; first < numCycles; first += cyclesPerBlock)
            {
                const auto numFrames = std::min (cyclesPerBlock, numCycles - first) * cycleLength;

                for (int channel = 0; channel < loop.getNumChannels(); ++channel)
                    block.copyFrom (channel, 0, loop, channel, first * cycleLength, numFrames);

                judge.add (block, numFrames);
            }
        }

        benchmark::DoNotOptimize (judge.finish().inside);
    }

    reportSamples (state, (size_t) numCycles);
}
}

BENCHMARK (findBoundaries)->ArgName ("filterMode")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (cutIntoRegions)->ArgName ("filterMode")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
// One thread, and every core (0).
BENCHMARK (validateRegions)->ArgNames ({ "filterMode", "threads" })->ArgsProduct ({ { 0, 1 }, { 1, 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (detectAndValidate)->ArgName ("filterMode")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (measureSeamScore)->Unit (benchmark::kMillisecond);
BENCHMARK (generateFlat)->ArgNames ({ "repaired", "skips" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    benchmark::Initialize (&argc, argv);

    // Synthesising the recording takes seconds: do it before any timing.
    recording();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
