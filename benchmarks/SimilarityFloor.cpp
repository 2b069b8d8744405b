// How cycleSimilarity tells the stretches of a recording cut at the engine's
// period from those cut at the wrong one, or over a glitch, on the ramps that
// benchmarks/tracking.sh makes: the figures leastCycleSimilarity stands on.
//
// Each ramp is cut along its own truth, as if tracked perfectly, and along
// the truth misread: cut at 2/3, 3/2 and twice the true period. At the RPMs
// tracking.sh asks of it, every stretch the loop planner judges (see
// RampLoopPlanner::judgedStretches: every place the track passes the RPM,
// shifted along, as long as the asked second allows and then a half, a
// quarter... of it) is measured, but for those it picks out between cycles
// unlike their neighbours. A stretch cut at the true period that takes
// in the place where the looped recording is joined to its own start (a
// glitch: the waveform jumps there) is counted apart from the clean ones;
// the synthetic engines loop seamlessly, a whole number of firings long,
// so theirs are all clean.
//
// usage: GrowlsmithSimilarityFloor RAMP_DIR [RECORDING...]
//        RAMP_DIR holds MakeRamp's NAME_up.wav and NAME_down.wav with their
//        .rpm.csv; each RECORDING is the file a ramp was made from, named
//        NAME.wav, for where its joins lie.

#include "analysis/EngineSpeed.h"
#include "files/SourceFile.h"
#include "generation/RampCutting.h"
#include "session/RampBank.h"
#include "support/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
// MakeRamp's ramps: a four-stroke four-cylinder, held at 0.6 times the
// recorded speed at the slow end.
constexpr int cylinders = 4, strokes = 4;
constexpr double rpmPerFiringHz = 30.0 * strokes / cylinders;
constexpr double slowestSpeed = 0.6;

// tracking.sh's bank: tracked from 0.8 times the lowest true RPM to 1.25
// times the highest, 7 or 8 RPMs from 1.1 times the lowest to 0.9 times the
// highest, a second of each.
constexpr double lowestTracked = 0.8, highestTracked = 1.25;
constexpr double lowestAsked = 1.1, highestAsked = 0.9;
constexpr int rpmSteps = 7;
constexpr double loopSeconds = 1.0;

// The planner also judges the stretches between neighbours less alike than
// the floor, which reach it by construction: a floor above any correlation
// leaves them out, so that the figures are those of the windows alone.
constexpr double windowsOnly = 2.0;

struct TruthPoint
{
    double seconds, rpm;
};

std::vector<TruthPoint> readTruth (const juce::File& file)
{
    std::vector<TruthPoint> truth;
    auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    lines.remove (0);

    for (const auto& line : lines)
        if (line.isNotEmpty())
            truth.push_back ({ line.upToFirstOccurrenceOf (",", false, false).getDoubleValue(), line.fromFirstOccurrenceOf (",", false, false).getDoubleValue() });

    return truth;
}

/** The truth as a track, cut `periods` true periods apart. */
std::vector<EngineSpeedPoint> trackOf (const std::vector<TruthPoint>& truth, int sampleRate, double periods)
{
    std::vector<EngineSpeedPoint> track;

    for (const auto& point : truth)
    {
        EngineSpeedPoint tracked;
        tracked.sample = (juce::int64) std::llround (point.seconds * sampleRate);
        tracked.rpm = point.rpm / periods;
        tracked.firingHz = tracked.rpm / rpmPerFiringHz;
        track.push_back (tracked);
    }

    return track;
}

/** Where the looped recording, `sourceSeconds` long, starts again: the ramp
    has played the area under its speed. */
std::vector<juce::int64> joinsOf (const std::vector<TruthPoint>& truth, double recordedRpm, double sourceSeconds, int sampleRate)
{
    std::vector<juce::int64> joins;

    if (sourceSeconds <= 0.0)
        return joins;

    auto played = 0.0;

    for (size_t i = 1; i < truth.size(); ++i)
    {
        const auto step = truth[i].seconds - truth[i - 1].seconds;
        const auto before = played;
        played += 0.5 * (truth[i].rpm + truth[i - 1].rpm) / recordedRpm * step;

        for (auto k = std::floor (before / sourceSeconds) + 1.0; k * sourceSeconds <= played; k += 1.0)
        {
            const auto fraction = (k * sourceSeconds - before) / (played - before);
            joins.push_back ((juce::int64) std::llround ((truth[i - 1].seconds + fraction * step) * sampleRate));
        }
    }

    return joins;
}

enum class Kind
{
    clean,
    overAJoin,
    twoThirds,
    threeHalves,
    twice
};

struct Cut
{
    Kind kind;
    double periods;
    const char* name;
};

const Cut cuts[] { { Kind::clean, 1.0, "the true period, clean" },
                   { Kind::overAJoin, 1.0, "the true period, over a join" },
                   { Kind::twoThirds, 2.0 / 3.0, "2/3 of the period" },
                   { Kind::threeHalves, 1.5, "3/2 of the period" },
                   { Kind::twice, 2.0, "twice the period" } };

constexpr int lengthClasses = 4; // the whole second (or as much as the stretch holds), 1/2, 1/4, 1/8 and less

/** Similarities by kind and length class. */
using Measures = std::map<std::pair<Kind, int>, std::vector<double>>;

int lengthClassOf (int numCycles, int wanted)
{
    auto halvings = 0;

    while (halvings + 1 < lengthClasses && (numCycles << (halvings + 1)) <= wanted)
        ++halvings;

    return halvings;
}

Measures measureRamp (const juce::File& wav, const juce::File& csv, double sourceSeconds, double recordedRpm)
{
    Measures measures;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SourceFile source;

    if (readSourceFile (formats, wav, source).failed())
        return measures;

    const auto truth = readTruth (csv);
    const auto [slowest, fastest] = std::minmax_element (truth.begin(), truth.end(), [] (const TruthPoint& a, const TruthPoint& b) { return a.rpm < b.rpm; });
    const auto lowest = std::round (slowest->rpm), highest = std::round (fastest->rpm);
    const auto from = std::round (lowestAsked * lowest), to = std::round (highestAsked * highest);
    const auto step = std::round ((to - from) / rpmSteps);
    const auto joins = joinsOf (truth, recordedRpm, sourceSeconds, source.sampleRate);
    const auto overAJoin = [&joins] (const RampLoop& loop) {
        return std::any_of (joins.begin(), joins.end(), [&] (juce::int64 join) { return join > loop.sourceStart && join < loop.sourceEnd; });
    };

    for (const auto& cut : cuts)
    {
        if (cut.kind == Kind::overAJoin)
            continue; // measured with the clean ones

        const auto track = trackOf (truth, source.sampleRate, cut.periods);
        const EngineSpeedRange range { cylinders, strokes, lowestTracked * lowest / cut.periods, highestTracked * highest / cut.periods };
        const auto cycles = cutCyclesAlongTrack (source.signal, track, source.sampleRate);
        const RampLoopPlanner planner (cycles, track, source.sampleRate, source.signal.getNumChannels(), range);

        for (auto rpm = from; rpm <= to + 0.5; rpm += step)
        {
            const auto target = rpm / cut.periods;
            const auto cycleLength = engineSpeed::cycleLengthForRpm (target, source.sampleRate, cylinders, strokes);
            const auto wanted = ((int) std::ceil (loopSeconds * source.sampleRate / cycleLength) + cylinders - 1) / cylinders * cylinders;

            for (const auto& stretch : planner.judgedStretches (target, loopSeconds, source.signal, windowsOnly))
            {
                const auto kind = cut.kind == Kind::clean && overAJoin (stretch) ? Kind::overAJoin : cut.kind;
                measures[std::pair { kind, lengthClassOf (stretch.plan.numCycles(), wanted) }].push_back (stretch.similarity);
            }

            if (step <= 0.0)
                break;
        }
    }

    return measures;
}

double share (const std::vector<double>& values, double least)
{
    return 100.0 * (double) std::count_if (values.begin(), values.end(), [least] (double value) { return value >= least; }) / (double) values.size();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: GrowlsmithSimilarityFloor RAMP_DIR [RECORDING...]\n");
        return 2;
    }

    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    const juce::File ramps (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    std::map<juce::String, double> sourceSeconds;

    for (int i = 2; i < argc; ++i)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const juce::File recording (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        SourceFile source;

        if (readSourceFile (formats, recording, source, ChannelsToKeep::firstOnly).wasOk())
            sourceSeconds[recording.getFileNameWithoutExtension()] = (double) source.signal.getNumSamples() / source.sampleRate;
    }

    auto ups = ramps.findChildFiles (juce::File::findFiles, false, "*_up.wav");
    std::sort (ups.begin(), ups.end());
    Measures all;

    for (const auto& up : ups)
    {
        const auto name = up.getFileNameWithoutExtension().dropLastCharacters (3);
        const auto seconds = sourceSeconds.count (name) > 0 ? sourceSeconds[name] : 0.0;
        const auto upTruth = ramps.getChildFile (name + "_up.rpm.csv");
        const auto truth = readTruth (upTruth);

        if (truth.empty())
            continue;

        const auto recordedRpm = truth.front().rpm / slowestSpeed;

        for (const auto* direction : { "_up", "_down" })
            for (auto& [key, values] : measureRamp (ramps.getChildFile (name + direction + ".wav"), ramps.getChildFile (name + direction + ".rpm.csv"), seconds, recordedRpm))
                all[key].insert (all[key].end(), values.begin(), values.end());
    }

    const char* const lengths[] { "1", "1/2", "1/4", "1/8 and less" };
    // The floor in force, and a tenth either side of it.
    const double floors[] { leastCycleSimilarity - 0.1, leastCycleSimilarity, leastCycleSimilarity + 0.1 };
    std::printf ("| cut at | length (of the second asked) | stretches | lowest | 5th percentile | median | 95th percentile | highest | at or above %.2f | %.2f | %.2f |\n", floors[0], floors[1], floors[2]);
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|\n");

    for (const auto& cut : cuts)
    {
        for (int length = 0; length < lengthClasses; ++length)
        {
            auto values = all[std::pair { cut.kind, length }];

            if (values.empty())
                continue;

            std::sort (values.begin(), values.end());
            const auto at = [&values] (double fraction) { return values[(size_t) std::min<double> ((double) values.size() - 1, std::floor (fraction * (double) values.size()))]; };
            std::printf ("| %s | %s | %d | %.3f | %.3f | %.3f | %.3f | %.3f | %.1f %% | %.1f %% | %.1f %% |\n",
                         cut.name,
                         lengths[length],
                         (int) values.size(),
                         values.front(),
                         at (0.05),
                         at (0.5),
                         at (0.95),
                         values.back(),
                         share (values, floors[0]),
                         share (values, floors[1]),
                         share (values, floors[2]));
        }
    }

    return 0;
}
