#include "session/Reports.h"

#include "session/Bank.h"

#include <cmath>

namespace
{
juce::var describeRegion (const Region& region)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("startSample", region.startSample);
    object->setProperty ("numSamples", region.numSamples);
    object->setProperty ("isValid", region.isValid);
    object->setProperty ("spectralDeviation", (double) region.spectralDeviation);
    return object;
}
} // namespace

juce::String detectionToJson (const Session& session, const std::optional<double>& estimatedRpm)
{
    const auto& result = session.detection;
    juce::Array<juce::var> regions;
    regions.ensureStorageAllocated ((int) result.regions.size());

    for (const auto& region : result.regions)
        regions.add (describeRegion (region));

    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("sampleRate", session.sampleRate);
    object->setProperty ("channels", session.numFileChannels);
    object->setProperty ("numSamples", session.source->getNumSamples());
    object->setProperty ("regionsCount", (int) result.regions.size());
    object->setProperty ("medianLength", result.medianLength);
    object->setProperty ("maxMedianDiff", result.maxMedianDiff);
    object->setProperty ("maxZeroCrossingDb", (double) result.maxZeroCrossingDecibels);
    object->setProperty ("validCount", result.validCount);

    if (estimatedRpm.has_value())
        object->setProperty ("estimatedRpm", *estimatedRpm);

    object->setProperty ("regions", regions);
    return juce::JSON::toString (root, true);
}

/** The RPM line, with no decimals; "unknown" without a median to go by. */
juce::String estimatedRpmLine (const std::optional<double>& estimatedRpm)
{
    return "Estimated RPM: " + (estimatedRpm.has_value() ? juce::String (std::llround (*estimatedRpm)) : juce::String ("unknown")) + "\n";
}

juce::String detectionLines (const DetectionResult& result)
{
    // In the order the screen shows them, top to bottom.
    const auto report = describeDetection (result);
    return report.regionsCount + "\n" + report.validRegionsCount + "\n" + report.lengthMedian + "\n" + report.maxMedianDiff + "\n" + report.maxZeroCrossing + "\n";
}
juce::String describeLoop (const RenderedLoop& loop)
{
    const auto& exported = loop.exported;
    auto text = "Wrote " + juce::String (exported.numChannels) + " channels, " + juce::String (exported.numFrames) + " samples, " + juce::String (loop.numCycles)
                + " cycles of " + juce::String (loop.cycleLength) + " samples";

    if (exported.pitchChangeCents.has_value())
    {
        // Shown to a thousandth of a cent, and never as "-0.000".
        const auto cents = std::round (*exported.pitchChangeCents * 1000.0) / 1000.0 + 0.0;
        text << " resampled to " << exported.sampleRate << " Hz (pitch " << (cents >= 0.0 ? "+" : "") << juce::String (cents, 3) << " cents)";
    }

    return text + " to " + loop.file.getFullPathName() + "; seams: worst join " + juce::String (exported.seams.worstJoin, 2) + ", wrap "
           + juce::String (exported.seams.wrap, 2) + ", inside " + juce::String (exported.seams.inside, 2);
}

juce::var loopToJson (const RenderedLoop& loop, const ExportSettings& settings)
{
    const auto& exported = loop.exported;
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("channels", exported.numChannels);
    object->setProperty ("numSamples", exported.numFrames);

    if (exported.guardFrames > 0)
        object->setProperty ("guardFrames", exported.guardFrames);

    object->setProperty ("cycles", loop.numCycles);
    object->setProperty ("cycleLength", loop.cycleLength);
    object->setProperty ("sampleRate", exported.sampleRate);
    object->setProperty ("output", loop.file.getFullPathName());
    object->setProperty ("format", nameOf (settings.file.format));

    if (settings.file.format != LoopFormat::ogg)
        object->setProperty ("bitsPerSample", settings.file.bitsPerSample);

    if (settings.file.player != LoopPlayer::any)
        object->setProperty ("for", nameOf (settings.file.player));

    if (loop.rpm.has_value())
        object->setProperty ("rpm", *loop.rpm);

    if (exported.pitchChangeCents.has_value())
        object->setProperty ("pitchChangeCents", *exported.pitchChangeCents);

    object->setProperty ("seams", seamsToVar (exported.seams));
    return root;
}

juce::var plotToJson (const juce::File& file, int width, int height)
{
    auto* plot = new juce::DynamicObject();
    const juce::var root (plot);
    plot->setProperty ("file", file.getFullPathName());
    plot->setProperty ("width", width);
    plot->setProperty ("height", height);
    return root;
}
