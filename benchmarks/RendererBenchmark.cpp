// The throttle's sound: a bank of 13 stereo loops (1000 to 7000 rpm every
// 500) at 48 kHz, rendered in blocks of 256 frames with the RPM always
// moving, by the renderer alone and by the player's whole audio callback.
// "core%" is the share of one core it takes to keep up with real time (CPU
// time over the audio's duration); the goal is at most 5 %. Also for a
// matched pair (26 loops, the load moving too).
//
//   cmake --build build --target GrowlsmithRendererBenchmark
//   build/GrowlsmithRendererBenchmark

#include "EngineSignal.h"
#include "bankwindow/BankPlayer.h"
#include "session/BankPreviewing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace
{
constexpr int sampleRate = 48000;
constexpr double lowestRpm = 1000.0, highestRpm = 7000.0, rpmStep = 500.0;
constexpr int cylinders = 4, strokes = 4;

// About as long as the loops `bank` cuts by default.
constexpr double loopSeconds = 1.0;

// Each iteration renders this much sound: whole blocks, about a second.
constexpr int blocksPerIteration = sampleRate / bankBlockFrames + 1;
constexpr double audioSecondsPerIteration = (double) blocksPerIteration * bankBlockFrames / sampleRate;

// The path the renderer follows: up the range and back down in 4 s, the load
// lifting off and back on every 3 s, so the crossfades never rest.
constexpr double pathSeconds = 4.0;
constexpr double loadSeconds = 3.0;

// The player's throttle is sent to the far end of the range this often, so
// the engine is always revving up or falling back.
constexpr double throttleSeconds = 0.5;

/** A bank of synthetic stereo loops, whole cycles of an engine each, of one
    load ("") or of both ("on" and "off"). */
std::unique_ptr<Bank> makeBank (bool bothLoads)
{
    const auto engine = makeEngineSignal (sampleRate, 2.0 * loopSeconds, 2);
    auto bank = std::make_unique<Bank>();
    bank->request.range.cylinders = cylinders;
    bank->request.range.strokes = strokes;

    for (const auto& load : bothLoads ? juce::StringArray { "on", "off" } : juce::StringArray { "" })
    {
        for (auto rpm = lowestRpm; rpm <= highestRpm; rpm += rpmStep)
        {
            const auto cycle = sampleRate * 60.0 * (strokes / 2) / rpm;
            const auto cycles = juce::roundToInt (loopSeconds * sampleRate / cycle);
            BankLoop loop;
            loop.rpm = rpm;
            loop.load = load;
            loop.cycles = cycles;
            loop.numSamples = juce::roundToInt (cycles * cycle);
            loop.sampleRate = sampleRate;
            loop.samples.setSize (2, loop.numSamples);

            for (int channel = 0; channel < 2; ++channel)
                loop.samples.copyFrom (channel, 0, engine, channel, (int) bank->loops.size() * 1000, loop.numSamples);

            bank->loops.push_back (std::move (loop));
        }
    }

    return bank;
}

/** This thread's CPU time: the work alone, whatever else the machine runs. */
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + now.tv_nsec * 1.0e-9;
}

/** The share of one core the iterations took, CPU time over the audio's
    duration, in %; and how many times faster than real time that is. */
void setAudioCounters (benchmark::State& state, double cpuSeconds)
{
    const auto audioSeconds = (double) state.iterations() * audioSecondsPerIteration;
    state.counters["core%"] = 100.0 * cpuSeconds / audioSeconds;
    state.counters["xRealTime"] = audioSeconds / cpuSeconds;
}

/** The renderer alone, along the path; range(0) is 1 for both loads. */
void renderBank (benchmark::State& state)
{
    const auto bank = makeBank (state.range (0) == 1);
    std::vector<PreviewLayer> layers;
    chooseLayers (*bank, bank->hasLoads() ? PreviewLoad::path : PreviewLoad::on, layers);

    const auto path = RpmPath::upAndDown (lowestRpm, highestRpm, pathSeconds);
    BankRenderer renderer;
    renderer.prepare (layers, { sampleRate, Crossfade::equalPower }, bankBlockFrames, lowestRpm, 1.0);
    juce::AudioBuffer<float> block (2, bankBlockFrames);
    juce::int64 frame = 0;
    const auto cpuAtStart = threadCpuSeconds();

    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerIteration; ++i)
        {
            frame += bankBlockFrames;
            const auto seconds = (double) frame / sampleRate;
            const auto load = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::twoPi * seconds / loadSeconds);
            renderer.renderBlock (block, 0, bankBlockFrames, path.rpmAt (std::fmod (seconds, pathSeconds)), load);
        }

        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
    }

    setAudioCounters (state, threadCpuSeconds() - cpuAtStart);
}

/** The player's audio callback, 256 frames a call, the throttle moving. */
void playBank (benchmark::State& state)
{
    BankPlayer player;
    player.prepareToPlay (bankBlockFrames, sampleRate);

    if (! player.setBank (makeBank (state.range (0) == 1), RpmPath::upAndDown (lowestRpm, highestRpm, pathSeconds)).wasOk())
    {
        state.SkipWithError ("the bank was refused");
        return;
    }

    player.setPlaying (true);
    juce::AudioBuffer<float> device (2, bankBlockFrames);
    const juce::AudioSourceChannelInfo info (&device, 0, bankBlockFrames);
    const auto blocksPerMove = juce::roundToInt (throttleSeconds * sampleRate / bankBlockFrames);
    std::vector<PlayedBlock> reports;
    reports.reserve (BankPlayer::reportCapacity);
    juce::int64 block = 0;
    const auto cpuAtStart = threadCpuSeconds();

    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerIteration; ++i, ++block)
        {
            if (block % blocksPerMove == 0)
            {
                const auto up = (block / blocksPerMove) % 2 == 0;
                player.setTargetRpm (up ? highestRpm : lowestRpm);
                player.setTargetLoad (up ? 1.0 : 0.0);
            }

            player.getNextAudioBlock (info);
        }

        benchmark::DoNotOptimize (device.getReadPointer (0)[0]);
        reports.clear();
        player.readPlayedBlocks (reports);
    }

    setAudioCounters (state, threadCpuSeconds() - cpuAtStart);
}
} // namespace

BENCHMARK (renderBank)->ArgName ("bothLoads")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (playBank)->ArgName ("bothLoads")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
