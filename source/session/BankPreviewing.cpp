#include "session/BankPreviewing.h"

#include "analysis/EngineSpeed.h"
#include "files/SourceFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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
    if (loop.cycles <= 0)
        return 0.0;

    const auto cycleRpm = engineSpeed::rpmForCycleLength ((double) loop.numSamples / loop.cycles, loop.sampleRate, bank.cylinders(), bank.strokes());
    return std::abs (cycleRpm / loop.rpm - 1.0) <= cycleRpmRoundingReach ? cycleRpm : 0.0;
}

// The tracker searches this far beyond the bank's range, so that a loop cut
// at the wrong RPM shows as an error rather than as no track.
constexpr double trackingReach = 1.5;

/** A measure of the preview beside the recording's own. */
juce::var againstOwn (double preview, double own)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("preview", preview);
    object->setProperty ("recording", own);
    return object;
}

juce::var againstRecordingToJson (const ZoneAgainstReference& heard)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("levelDb", againstOwn (heard.levelDecibels, heard.ownLevelDecibels));
    object->setProperty ("dipDb", againstOwn (heard.dipDecibels, heard.ownDipDecibels));
    object->setProperty ("dropoutDb", againstOwn (heard.dropoutDecibels, heard.ownDropoutDecibels));
    object->setProperty ("stepDb", againstOwn (heard.stepDecibels, heard.ownStepDecibels));
    object->setProperty ("clickRatio", againstOwn (heard.clickRatio, heard.ownClickRatio));
    object->setProperty ("clicks", heard.clicks);
    object->setProperty ("timbreDb", againstOwn (heard.timbreDecibels, heard.ownTimbreDecibels));
    object->setProperty ("centroidCents", againstOwn (heard.centroidCents, heard.ownCentroidCents));
    return root;
}

juce::var zoneToJson (const PreviewZoneScore& zone)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("lowerRpm", zone.lowerRpm);
    object->setProperty ("upperRpm", zone.upperRpm);
    object->setProperty ("lowerPitchCents", zone.lowerPitchCents);
    object->setProperty ("upperPitchCents", zone.upperPitchCents);
    object->setProperty ("medianTrackingPercent", zone.medianTrackingPercent);
    object->setProperty ("worstTrackingPercent", zone.worstTrackingPercent);
    object->setProperty ("largestStepDb", zone.largestStepDecibels);
    object->setProperty ("deepestDipDb", zone.deepestDipDecibels);
    object->setProperty ("clicks", zone.clicks);

    if (zone.againstRecording.has_value())
        object->setProperty ("againstRecording", againstRecordingToJson (*zone.againstRecording));

    juce::Array<juce::var> over;

    for (const auto& name : zone.over)
        over.add (name);

    object->setProperty ("over", over);
    object->setProperty ("flagged", zone.flagged);
    return root;
}

juce::var goalsToJson (const PreviewGoals& goals)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("trackingPercent", goals.trackingPercent);
    object->setProperty ("stepDb", goals.stepDecibels);
    object->setProperty ("dipDb", goals.dipDecibels);
    object->setProperty ("levelDb", goals.levelDecibels);
    object->setProperty ("timbreCents", goals.timbreCents);
    object->setProperty ("clicks", goals.clicks);
    auto* margins = new juce::DynamicObject();
    margins->setProperty ("levelDb", goals.againstRecording.levelDecibels);
    margins->setProperty ("dipDb", goals.againstRecording.dipDecibels);
    margins->setProperty ("dropoutDb", goals.againstRecording.dropoutDecibels);
    margins->setProperty ("stepDb", goals.againstRecording.stepDecibels);
    margins->setProperty ("clickFactor", goals.againstRecording.clickFactor);
    margins->setProperty ("timbreDb", goals.againstRecording.timbreDecibels);
    margins->setProperty ("centroidCents", goals.againstRecording.centroidCents);
    object->setProperty ("beyondTheRecording", margins);
    return root;
}

juce::var trackingToJson (const PreviewScore& score)
{
    auto* tracking = new juce::DynamicObject();
    tracking->setProperty ("medianPercent", score.medianTrackingPercent);
    tracking->setProperty ("worst100msPercent", score.worstTrackingPercent);
    tracking->setProperty ("worst100msAt", score.worstTrackingSeconds);
    return tracking;
}

juce::var loudnessToJson (const PreviewScore& score)
{
    auto* loudness = new juce::DynamicObject();
    loudness->setProperty ("largestStepDb", score.largestStepDecibels);
    loudness->setProperty ("largestStepAt", score.largestStepSeconds);
    loudness->setProperty ("deepestDipDb", score.deepestDipDecibels);
    return loudness;
}

juce::var levelsToJson (const PreviewScore& score)
{
    juce::Array<juce::var> levels;

    for (const auto& level : score.levels)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("rpm", level.rpm);
        entry->setProperty ("loudness", level.loudness);
        entry->setProperty ("offTheLineDb", level.offTheLine);
        levels.add (entry);
    }

    return levels;
}

juce::var timbresToJson (const PreviewScore& score)
{
    juce::Array<juce::var> timbres;

    for (const auto& timbre : score.timbres)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("rpm", timbre.rpm);
        entry->setProperty ("centroidOverFiring", timbre.centroidOverFiring);
        entry->setProperty ("offTheLineCents", timbre.offTheLine);
        timbres.add (entry);
    }

    return timbres;
}

juce::var clicksToJson (const PreviewScore& score)
{
    auto* clicks = new juce::DynamicObject();
    clicks->setProperty ("count", score.clicks);
    juce::Array<juce::var> thresholds;

    for (const auto threshold : score.clickThresholds)
        thresholds.add (threshold);

    clicks->setProperty ("thresholds", thresholds);
    return clicks;
}

juce::var zonesToJson (const PreviewScore& score)
{
    juce::Array<juce::var> zones;

    for (const auto& zone : score.zones)
        zones.add (zoneToJson (zone));

    return zones;
}

juce::var overGoalsToJson (const PreviewScore& score, const PreviewGoals& goals)
{
    juce::Array<juce::var> over;

    for (const auto& name : score.scoresOverGoals (goals))
        over.add (name);

    return over;
}

juce::String describeFlaggedZones (const PreviewScore& score)
{
    juce::StringArray flagged;

    for (const auto& zone : score.zones)
        if (zone.flagged)
            flagged.add (juce::String (zone.lowerRpm) + "-" + juce::String (zone.upperRpm));

    return flagged.isEmpty() ? juce::String() : "; flagged zones (rpm): " + flagged.joinIntoString (", ");
}

/** What the preview was judged against, as the summary line ends. */
juce::String describeJudge (const ScoredPreview& preview)
{
    if (preview.score.judge == PreviewJudge::recording)
        return "; judged against the recording " + juce::File (preview.reference->name).getFileName();

    return "; judged by each loop's neighbours, without the recording: " + preview.withoutReference;
}

/** How far beyond the recording's own the preview's worst zone goes, in
    dB, for one measure; 0 where every zone stays within it. */
template <typename Measure>
double worstBeyondOwn (const PreviewScore& score, Measure measure)
{
    auto worst = 0.0;

    for (const auto& zone : score.zones)
        if (zone.againstRecording.has_value())
        {
            const auto [preview, own] = measure (*zone.againstRecording);
            worst = std::max (worst, preview - own);
        }

    return worst;
}

/** The loudness, level, timbre and clicks as the summary gives them: each
    beyond the recording's own, or each against the loops' neighbours. */
juce::String describeScores (const PreviewScore& score)
{
    if (score.judge == PreviewJudge::recording)
    {
        using Heard = ZoneAgainstReference;
        const auto db = [&score] (auto measure) { return juce::String (worstBeyondOwn (score, measure), 2) + " dB"; };
        return "beyond the recording's own: loudness step " + db ([] (const Heard& h) { return std::pair { h.stepDecibels, h.ownStepDecibels }; }) + ", dip "
               + db ([] (const Heard& h) { return std::pair { h.dipDecibels, h.ownDipDecibels }; }) + ", level "
               + db ([] (const Heard& h) { return std::pair { h.levelDecibels, h.ownLevelDecibels }; }) + ", timbre "
               + db ([] (const Heard& h) { return std::pair { h.timbreDecibels, h.ownTimbreDecibels }; }) + ", clicks " + juce::String (score.clicks);
    }

    return "loudness step " + juce::String (score.largestStepDecibels, 2) + " dB, dip " + juce::String (score.deepestDipDecibels, 2) + " dB, level "
           + juce::String (score.worstLevelDecibels, 2) + " dB, timbre " + juce::String (score.worstTimbreCents, 1) + " cents, clicks " + juce::String (score.clicks);
}

juce::String summaryLineOf (const juce::File& output, const RpmPath& path, const PreviewScore& score, const PreviewGoals& goals)
{
    const auto over = score.scoresOverGoals (goals);
    return "Wrote " + juce::String (path.duration(), 2) + " s from " + juce::String (path.lowestRpm()) + " to " + juce::String (path.highestRpm()) + " rpm to "
           + output.getFullPathName() + "; tracking " + juce::String (score.medianTrackingPercent, 2) + " % (worst 100 ms "
           + juce::String (score.worstTrackingPercent, 2) + " % at " + juce::String (score.worstTrackingSeconds, 2) + " s), " + describeScores (score) + ": "
           + (over.isEmpty() ? juce::String ("every score within its goal") : "over its goal: " + over.joinIntoString (", ")) + describeFlaggedZones (score);
}

/** index,startSample,length,rpm,valid, as `bank` writes every cycle table. */
juce::Result readCycleTable (const juce::File& file, std::vector<ReferenceCycle>& cycles)
{
    juce::StringArray lines;

    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + " is not found");

    lines.addLines (file.loadFileAsString());

    if (lines.isEmpty() || lines[0].trim() != "index,startSample,length,rpm,valid")
        return juce::Result::fail (file.getFullPathName() + " is not a cycle table");

    for (int i = 1; i < lines.size(); ++i)
    {
        if (lines[i].trim().isEmpty())
            continue;

        const auto fields = juce::StringArray::fromTokens (lines[i], ",", {});

        if (fields.size() != 5)
            return juce::Result::fail (file.getFullPathName() + ": line " + juce::String (i + 1) + " is not index,startSample,length,rpm,valid");

        cycles.push_back ({ fields[1].getLargeIntValue(), fields[2].getIntValue(), std::strtod (fields[3].toRawUTF8(), nullptr), fields[4].getIntValue() == 1 });
    }

    return juce::Result::ok();
}

/** Whether a recording read back is still the one the bank names: its rate
    and its length. */
bool isTheRecording (const SourceLayout& layout, const BankRecordingEntry& entry)
{
    const auto seconds = (double) layout.numFrames / layout.sampleRate;
    return layout.sampleRate == entry.sampleRate && std::abs (seconds - entry.seconds) < 1e-3;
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

juce::String scoreToJson (const ScoredPreview& preview, const PreviewNames& names)
{
    const auto& score = preview.score;
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("output", names.output.getFullPathName());
    object->setProperty ("seconds", preview.path.duration());
    object->setProperty ("sampleRate", preview.settings.sampleRate);
    object->setProperty ("crossfade", names.crossfade);
    object->setProperty ("load", names.load);
    object->setProperty ("lowestRpm", preview.path.lowestRpm());
    object->setProperty ("highestRpm", preview.path.highestRpm());
    object->setProperty ("tracking", trackingToJson (score));
    object->setProperty ("loudness", loudnessToJson (score));
    object->setProperty ("levels", levelsToJson (score));
    object->setProperty ("worstLevelDb", score.worstLevelDecibels);
    object->setProperty ("timbre", timbresToJson (score));
    object->setProperty ("worstTimbreCents", score.worstTimbreCents);
    object->setProperty ("clicks", clicksToJson (score));
    object->setProperty ("zones", zonesToJson (score));
    object->setProperty ("goals", goalsToJson (preview.goals));
    object->setProperty ("overGoals", overGoalsToJson (score, preview.goals));
    object->setProperty ("judgedAgainst", score.judge == PreviewJudge::recording ? "recording" : "neighbours");

    if (score.judge == PreviewJudge::recording)
        object->setProperty ("recording", preview.reference->name);
    else
        object->setProperty ("withoutRecording", preview.withoutReference);

    if (! names.plot.isVoid())
        object->setProperty ("plot", names.plot);

    return juce::JSON::toString (root, false);
}

void renderAndScore (const std::vector<PreviewLayer>& layers, ScoredPreview& preview)
{
    const auto& bank = preview.bank;
    preview.rendered = renderPreview (layers, preview.path, preview.settings);
    const EngineSpeedRange range { bank.cylinders(), bank.strokes(), bank.lowestRpm() / trackingReach, bank.highestRpm() * trackingReach };
    const auto* reference = preview.reference.has_value() ? &*preview.reference : nullptr;
    preview.score = scorePreview (preview.rendered, preview.path, layers.front(), preview.settings.sampleRate, range, preview.goals, reference);

    // A bank of one loop has no zone between two loops to judge.
    if (reference != nullptr && preview.score.judge != PreviewJudge::recording)
    {
        preview.reference.reset();
        preview.withoutReference = "a bank of one loop has no zones to judge against it";
    }
}

juce::String summaryLine (const ScoredPreview& preview, const juce::File& output)
{
    return summaryLineOf (output, preview.path, preview.score, preview.goals) + describeJudge (preview);
}

juce::Result findReference (const Bank& bank, PreviewLoad load, PreviewReference& reference)
{
    if (load == PreviewLoad::path)
        return juce::Result::fail ("a path through both loads blends two recordings");

    const auto* entry = bank.recordingOf (load == PreviewLoad::off ? "off" : (bank.hasLoads() ? "on" : ""));

    if (entry == nullptr)
        return juce::Result::fail (bank.file.getFileName() + " names no recording");

    const juce::File file (entry->input);

    if (! file.existsAsFile())
        return juce::Result::fail (entry->input + " is not found");

    const auto table = bank.file.getSiblingFile (entry->cycleTable);
    std::vector<ReferenceCycle> cycles;

    if (const auto read = readCycleTable (table, cycles); read.failed())
        return read;

    reference.cycles = std::move (cycles);
    reference.name = entry->input;
    std::unique_ptr<HeardProfiler> profiler;

    // Profiled as it is read: the recording is never held whole, however
    // long it is.
    const auto checkLayout = [&] (const SourceLayout& layout) {
        if (! isTheRecording (layout, *entry))
            return juce::Result::fail (entry->input + " is no longer the recording the bank was cut from");

        reference.sampleRate = layout.sampleRate;
        profiler = std::make_unique<HeardProfiler> (layout.numChannels, layout.sampleRate, rpmOfReference (reference), rpmOfReference (reference));
        return juce::Result::ok();
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (const auto read = readSourceFileInBlocks (formats, file, checkLayout, [&profiler] (const juce::AudioBuffer<float>& block, int numFrames) { profiler->add (block, 0, numFrames); }); read.failed())
        return read;

    reference.profile = std::make_shared<const HeardProfile> (profiler->finish());
    return juce::Result::ok();
}

void judgeAgainstTheRecording (ScoredPreview& preview, PreviewLoad load)
{
    PreviewReference reference;

    if (const auto found = findReference (preview.bank, load, reference); found.failed())
    {
        preview.reference.reset();
        preview.withoutReference = found.getErrorMessage();
        return;
    }

    preview.reference = std::move (reference);
    preview.withoutReference.clear();
}

PreviewReference referenceOf (const BankRecording& recording)
{
    PreviewReference reference;
    reference.recording = recording.session.source;
    reference.sampleRate = recording.session.sampleRate;
    reference.name = recording.input.getFullPathName();

    // Each RPM as the cycle table keeps it, to a tenth, so that a bank is
    // judged alike from the file and from the window that made it.
    for (const auto& cycle : recording.planned.cycles)
    {
        char rpm[32];
        std::snprintf (rpm, sizeof (rpm), "%.1f", rpmOfCycle (cycle, recording.planned.track));
        reference.cycles.push_back ({ cycle.startSample, cycle.numSamples, std::strtod (rpm, nullptr), cycle.isValid });
    }

    return reference;
}
