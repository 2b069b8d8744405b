#include "session/BankPreviewing.h"

#include "analysis/EngineSpeed.h"

#include <cmath>

namespace
{
/** The shortest path a preview is scored on: the tracker needs a window's
    worth of sound, and the scores leave out the path's first and last
    quarter second. */
constexpr double shortestPath = 1.0;

const char* nameOf (PreviewLoad load)
{
    return load == PreviewLoad::off ? "off" : (load == PreviewLoad::path ? "path" : "on");
}

/** The RPM a loop's cycles stand for exactly, when it differs from the
    bank's RPM only by rounding the cycle to whole samples (at most half a
    sample in 100 at the fastest engines); 0 otherwise, when the loop is
    played at the bank's RPM and any larger mismatch is heard, and scored. */
double cycleRpmOf (const BankLoop& loop, const Bank& bank)
{
    constexpr double roundingReach = 0.01;

    if (loop.cycles <= 0)
        return 0.0;

    const auto cycleRpm = engineSpeed::rpmForCycleLength ((double) loop.numSamples / loop.cycles, loop.sampleRate, bank.cylinders(), bank.strokes());
    return std::abs (cycleRpm / loop.rpm - 1.0) <= roundingReach ? cycleRpm : 0.0;
}

juce::Result readPath (const juce::File& file, RpmPath& path)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + " does not exist");

    if (const auto parsed = parseRpmPath (file.loadFileAsString(), path); parsed.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + parsed.getErrorMessage());

    return juce::Result::ok();
}
} // namespace

juce::Result chooseLayers (const Bank& bank, PreviewLoad load, std::vector<PreviewLayer>& layers)
{
    const auto layerOf = [&bank] (const juce::String& name) {
        PreviewLayer layer;

        for (const auto* loop : bank.loopsOf (name))
            layer.push_back ({ loop->rpm, cycleRpmOf (*loop, bank), &loop->samples, loop->sampleRate });

        return layer;
    };

    if (! bank.hasLoads())
    {
        if (load != PreviewLoad::on)
            return juce::Result::fail (bank.file.getFullPathName() + " has one load only; --load " + nameOf (load) + " needs an on-load and an off-load bank");

        layers.push_back (layerOf ({}));
        return juce::Result::ok();
    }

    if (load != PreviewLoad::off)
        layers.push_back (layerOf ("on"));

    if (load != PreviewLoad::on)
        layers.push_back (layerOf ("off"));

    return juce::Result::ok();
}

juce::Result choosePath (const PreviewPathRequest& request, const Bank& bank, RpmPath& path)
{
    if (request.pathFile != juce::File())
    {
        if (const auto read = readPath (request.pathFile, path); read.failed())
            return read;
    }
    else if (request.sweep.has_value())
    {
        path = RpmPath::sweep (request.sweep->first, request.sweep->second, request.seconds);
    }
    else
    {
        path = RpmPath::upAndDown (bank.lowestRpm(), bank.highestRpm(), request.seconds);
    }

    if (path.duration() < shortestPath)
        return juce::Result::fail ("the path lasts " + juce::String (path.duration()) + " s; a preview needs at least 1 s to be scored");

    const auto low = bank.lowestRpm(), high = bank.highestRpm();

    if (path.lowestRpm() < low || path.highestRpm() > high)
    {
        if (! request.clamp)
            return juce::Result::fail ("the path goes from " + juce::String (path.lowestRpm()) + " to " + juce::String (path.highestRpm()) + " rpm, beyond the bank's "
                                       + juce::String (low) + " to " + juce::String (high) + " rpm; --clamp holds it at the ends");

        path = path.clampedTo (low, high);
    }

    return juce::Result::ok();
}
