// How clean the seams of the loops are, before and after their repair: every
// recording given (and a few synthetic engines) is cut at arbitrary points,
// taken as it is (mono) and with a second microphone a little further away
// (delayed and darker), detected with the defaults, and rendered in Flat and
// in Random Regions, once with the cycles joined as they were cut and once
// with the seams repaired. Every seam that is not natural, the wrap included,
// is judged by its step and by a linear-prediction click detector, each as a
// ratio to the loop's own 99.9th percentile away from the seams; the goal is
// at most 2 on both.
//
// Then the loops a bank cuts from a ramp: each recording is played through a
// varispeed ramp (0.7 to 1.4 times its speed and back over 12 s, its timbre
// moving with the speed, as a real engine's does), tracked as a four-cylinder,
// and cut into loops at five RPMs across the range it covers, each started in
// step with the one below, as bank does; their seams are judged the same way.
//
// usage: GrowlsmithSeamBenchmark [--synthetic N] [RECORDING...]

#include "BenchmarkRecordings.h"
#include "analysis/ControlRange.h"
#include "analysis/Detection.h"
#include "analysis/SeamJudge.h"
#include "files/SourceFile.h"
#include "generation/OutputGeneration.h"
#include "generation/RampCutting.h"
#include "support/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

namespace
{
constexpr double limit = 2.0;
constexpr double longestCutSeconds = 0.25;
constexpr int randomCount = 200;
constexpr unsigned int randomSeed = 7;

// The ramp a bank's loops are cut from, and the loops asked of it.
constexpr double rampSeconds = 12.0;
constexpr double slowestSpeed = 0.7, fastestSpeed = 1.4;
constexpr int loopsPerBank = 5;

struct Recording
{
    juce::String name;
    std::vector<float> samples; // one channel
    int sampleRate = 0;
};

/** The worst seam of a loop by each measure, and how many were judged. */
struct Worst
{
    double step = 0.0;
    double click = 0.0;
    int seams = 0;

    bool withinLimits() const { return step <= limit && click <= limit; }
};

/** An engine with a wandering firing rate, harmonics of its own, a little
    noise and now and then a misfire, so that some cycles are invalid and
    Flat skips them. Deterministic for one seed. */
Recording makeSyntheticEngine (int seed)
{
    constexpr int sampleRate = 48000;
    constexpr double seconds = 4.0;
    juce::Random random (seed);
    Recording recording { "synthetic-" + juce::String (seed), {}, sampleRate };

    const auto baseRate = 60.0 + 120.0 * random.nextDouble();
    std::vector<double> amplitudes, phases;

    for (int harmonic = 1; harmonic <= 12; ++harmonic)
    {
        amplitudes.push_back ((0.3 + random.nextDouble()) / std::pow (harmonic, 0.8 + 0.6 * random.nextDouble()));
        phases.push_back (juce::MathConstants<double>::twoPi * random.nextDouble());
    }

    auto phase = 0.0;
    auto misfire = 1.0;

    for (int i = 0; i < (int) (seconds * sampleRate); ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto rate = baseRate * (1.0 + 0.08 * std::sin (0.7 * t + seed) + 0.02 * std::sin (5.3 * t));
        const auto previousCycle = std::floor (phase);
        phase += rate / sampleRate;

        if (std::floor (phase) != previousCycle)
            misfire = random.nextInt (40) == 0 ? 0.4 : 1.0;

        auto value = 0.0;

        for (size_t h = 0; h < amplitudes.size(); ++h)
            value += amplitudes[h] * std::sin (juce::MathConstants<double>::twoPi * (double) (h + 1) * phase + phases[h]);

        recording.samples.push_back ((float) (0.25 * misfire * value + 0.01 * (random.nextDouble() - 0.5)));
    }

    return recording;
}

std::optional<Recording> readRecording (const juce::File& file)
{
    auto channel = benchmarkRecordings::readFirstChannel (file);

    if (! channel.has_value())
        return std::nullopt;

    return Recording { channel->name, std::move (channel->samples), channel->sampleRate };
}

/** The recording with its start and end cut off at arbitrary points, as
    every recording starts and ends, on one or two channels. */
juce::AudioBuffer<float> cutRecording (const Recording& recording, int numChannels)
{
    juce::Random random (recording.name.hashCode());
    const auto longestCut = (int) (longestCutSeconds * recording.sampleRate);
    const auto start = random.nextInt (longestCut);
    const auto end = (int) recording.samples.size() - random.nextInt (longestCut);
    const auto length = std::max (0, end - start);

    juce::AudioBuffer<float> cut (numChannels, length);
    cut.copyFrom (0, 0, recording.samples.data() + start, length);

    if (numChannels == 2)
        cut.copyFrom (1, 0, benchmarkRecordings::secondMicrophone (recording.samples, recording.sampleRate).data() + start, length);

    return cut;
}

Worst judge (const juce::AudioBuffer<float>& source, const RegionList& regions, const CyclePlan& plan, Seams seams)
{
    const auto loop = renderOutput (source, regions, plan, seams);
    Worst worst;

    for (const auto& seam : judgeSeams (loop.signal, seamsOf (regions, plan)).judged)
    {
        worst.step = std::max (worst.step, seam.step);
        worst.click = std::max (worst.click, seam.click);
        ++worst.seams;
    }

    return worst;
}

/** The recording, looped, played from slowestSpeed up to fastestSpeed and
    back down over rampSeconds. */
juce::AudioBuffer<float> varispeedRamp (const Recording& recording)
{
    const auto numSamples = (int) (rampSeconds * recording.sampleRate);
    const auto length = recording.samples.size();
    juce::AudioBuffer<float> ramp (1, numSamples);
    auto position = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / numSamples;
        const auto rising = t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t;
        const auto index = (size_t) position;
        const auto fraction = (float) (position - (double) index);
        const auto a = recording.samples[index % length], b = recording.samples[(index + 1) % length];
        ramp.setSample (0, i, a + fraction * (b - a));
        position += slowestSpeed + (fastestSpeed - slowestSpeed) * rising;
    }

    return ramp;
}

/** The worst seams of the loops a bank cuts from the recording's ramp, in
    the order of their RPMs. */
std::vector<Worst> judgeBankLoops (const Recording& recording)
{
    const auto ramp = varispeedRamp (recording);
    const EngineSpeedRange range {};
    const auto track = trackEngineSpeed (ramp, recording.sampleRate, range);
    const auto cycles = cutCyclesAlongTrack (ramp, track, recording.sampleRate);
    std::vector<Worst> judged;

    if (track.empty())
        return judged;

    const auto [slowest, fastest] = std::minmax_element (track.begin(), track.end(), [] (const EngineSpeedPoint& a, const EngineSpeedPoint& b) { return a.rpm < b.rpm; });
    const RampLoopPlanner planner (cycles, track, recording.sampleRate, 1, range);
    std::optional<RampLoop> below;

    for (int k = 1; k <= loopsPerBank; ++k)
    {
        const auto rpm = std::round (slowest->rpm + (fastest->rpm - slowest->rpm) * k / (loopsPerBank + 1));

        if (auto loop = planner.plan (rpm, 1.0))
        {
            if (below.has_value())
                loop = alignedTo (*loop, cycles, ramp, *below, cycles, ramp, range.cylinders);

            judged.push_back (judge (ramp, cycles, loop->plan, Seams::repaired));
            below = loop;
        }
    }

    return judged;
}

std::string figure (double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (2) << value;
    return text.str();
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
}

int main (int argc, char* argv[])
{
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    auto numSynthetic = 4;
    std::vector<Recording> recordings;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--synthetic" && i + 1 < argc)
        {
            numSynthetic = std::atoi (argv[++i]);
            continue;
        }

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);

        if (auto recording = readRecording (file))
            recordings.push_back (std::move (*recording));
        else
            std::cerr << "skipped, cannot read: " << file.getFullPathName() << "\n";
    }

    for (int seed = 1; seed <= numSynthetic; ++seed)
        recordings.push_back (makeSyntheticEngine (seed));

    std::cout << "| recording | channels | mode | seams judged | before: step | before: click | after: step | after: click | after within 2 |\n"
              << "|---|---|---|---|---|---|---|---|---|\n";

    std::vector<double> stepsBefore, clicksBefore, stepsAfter, clicksAfter;
    auto loops = 0, cleanBefore = 0, cleanAfter = 0;

    for (const auto& recording : recordings)
    {
        for (const auto numChannels : { 1, 2 })
        {
            const auto source = cutRecording (recording, numChannels);
            const auto detected = detectAndValidateRegions (source, recording.sampleRate, {});
            const auto cycleLength = (int) controls::regLength.snap (detected.medianLength);

            RandomRegionsSettings random { 0, (int) detected.regions.size() - 1, randomCount, cycleLength };
            const std::pair<const char*, std::optional<CyclePlan>> plans[] = {
                { "Flat", planFlatOutput (source, detected.regions, cycleLength) },
                { "Random Regions", planRandomRegionsOutput (source, detected.regions, random, randomSeed) }
            };

            for (const auto& [mode, plan] : plans)
            {
                if (! plan.has_value())
                {
                    std::cout << "| " << recording.name << " | " << numChannels << " | " << mode << " | nothing to generate | | | | | |\n";
                    continue;
                }

                const auto before = judge (source, detected.regions, *plan, Seams::plain);
                const auto after = judge (source, detected.regions, *plan, Seams::repaired);

                std::cout << "| " << recording.name << " | " << numChannels << " | " << mode << " | " << after.seams << " | "
                          << figure (before.step) << " | " << figure (before.click) << " | " << figure (after.step) << " | "
                          << figure (after.click) << " | " << (after.withinLimits() ? "yes" : "**no**") << " |\n";

                stepsBefore.push_back (before.step);
                clicksBefore.push_back (before.click);
                stepsAfter.push_back (after.step);
                clicksAfter.push_back (after.click);
                ++loops;
                cleanBefore += before.withinLimits() ? 1 : 0;
                cleanAfter += after.withinLimits() ? 1 : 0;
            }
        }
    }

    const auto worstOf = [] (const std::vector<double>& values) { return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end()); };

    std::cout << "\n| over " << loops << " loops | before | after |\n|---|---|---|\n"
              << "| every seam within 2 on both | " << cleanBefore << " | " << cleanAfter << " |\n"
              << "| median worst step | " << figure (median (stepsBefore)) << " | " << figure (median (stepsAfter)) << " |\n"
              << "| median worst click | " << figure (median (clicksBefore)) << " | " << figure (median (clicksAfter)) << " |\n"
              << "| worst step | " << figure (worstOf (stepsBefore)) << " | " << figure (worstOf (stepsAfter)) << " |\n"
              << "| worst click | " << figure (worstOf (clicksBefore)) << " | " << figure (worstOf (clicksAfter)) << " |\n";

    std::cout << "\n| bank from a ramp of | loops | seams judged | worst step | worst click | within 2 |\n|---|---|---|---|---|---|\n";
    std::vector<double> bankSteps, bankClicks;
    auto bankLoops = 0, cleanBankLoops = 0;

    for (const auto& recording : recordings)
    {
        const auto judged = judgeBankLoops (recording);
        Worst worst;

        for (const auto& loop : judged)
        {
            worst.step = std::max (worst.step, loop.step);
            worst.click = std::max (worst.click, loop.click);
            worst.seams += loop.seams;
            bankSteps.push_back (loop.step);
            bankClicks.push_back (loop.click);
            cleanBankLoops += loop.withinLimits() ? 1 : 0;
        }

        bankLoops += (int) judged.size();
        std::cout << "| " << recording.name << " | " << judged.size() << " | " << worst.seams << " | " << figure (worst.step) << " | " << figure (worst.click)
                  << " | " << (worst.withinLimits() ? "yes" : "**no**") << " |\n";
    }

    std::cout << "\n| over " << bankLoops << " bank loops | |\n|---|---|\n"
              << "| every seam within 2 on both | " << cleanBankLoops << " |\n"
              << "| median worst step | " << figure (median (bankSteps)) << " |\n"
              << "| median worst click | " << figure (median (bankClicks)) << " |\n"
              << "| worst step | " << figure (worstOf (bankSteps)) << " |\n"
              << "| worst click | " << figure (worstOf (bankClicks)) << " |\n";

    return cleanAfter == loops && cleanBankLoops == bankLoops ? 0 : 1;
}
