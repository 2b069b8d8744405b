#include "session/Bank.h"

#include "files/SourceFile.h"

#include <algorithm>

namespace
{
// The format this writes and reads; later versions only add fields.
constexpr int bankFormat = 1;

const char* const toolName = "growlsmith-cli " GROWLSMITH_VERSION_STRING;

//==============================================================================
juce::var settingsToVar (const BankRequest& request)
{
    const auto& cutting = request.cutting;
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("cylinders", request.range.cylinders);
    object->setProperty ("strokes", request.range.strokes);
    object->setProperty ("minRpm", request.range.minRpm);
    object->setProperty ("maxRpm", request.range.maxRpm);
    object->setProperty ("seconds", request.seconds);
    object->setProperty ("allowPitchCents", request.allowPitchCents);
    object->setProperty ("detection", cutting.filtered ? "filter" : "default");

    if (cutting.filtered && cutting.filterFrequency.has_value())
        object->setProperty ("filterFreq", *cutting.filterFrequency);

    if (cutting.maxOffset.has_value())
        object->setProperty ("maxOffset", *cutting.maxOffset);
    else
        object->setProperty ("maxOffsetPercent", cutting.lengthTolerance * 100.0);

    object->setProperty ("spectrum", cutting.spectrumPercent);
    return root;
}

const char* nameOf (Dither dither)
{
    return dither == Dither::none ? "none" : "tpdf";
}

/** Every export setting a loop file was written with, so that the same
    files can be written again. */
juce::var exportToVar (const ExportSettings& settings)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("format", nameOf (settings.file.format));
    object->setProperty ("bits", settings.file.bitsPerSample);
    object->setProperty ("quality", settings.file.oggQuality);
    object->setProperty ("loopPoints", settings.file.loopPoints);
    object->setProperty ("dither", nameOf (settings.dither));

    if (settings.file.player != LoopPlayer::any)
        object->setProperty ("for", nameOf (settings.file.player));

    if (settings.sampleRate.has_value())
        object->setProperty ("rate", *settings.sampleRate);

    if (settings.numChannels.has_value())
        object->setProperty ("channels", *settings.numChannels);

    if (settings.normalizeDecibels.has_value())
        object->setProperty ("normalize", *settings.normalizeDecibels);

    return root;
}

juce::var anchorToVar (const BankAnchor& anchor)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);

    if (anchor.load.isNotEmpty())
        object->setProperty ("load", anchor.load);

    object->setProperty ("time", anchor.anchor.seconds);
    object->setProperty ("rpm", anchor.anchor.rpm);
    return root;
}

juce::var placementToVar (const LoopPlacement& placement)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("rpm", placement.rpm);

    if (placement.load.isNotEmpty())
        object->setProperty ("load", placement.load);

    object->setProperty ("sourceStart", placement.sourceStart);
    object->setProperty ("cycles", placement.cycles);
    object->setProperty ("placedBy", "user");
    return root;
}

/** The anchors and placements someone set by hand. */
juce::var correctionsToVar (const BankCorrections& corrections)
{
    juce::Array<juce::var> anchors, placements;

    for (const auto& anchor : corrections.anchors)
        anchors.add (anchorToVar (anchor));

    for (const auto& placement : corrections.placements)
        placements.add (placementToVar (placement));

    auto* object = new juce::DynamicObject();
    object->setProperty ("anchors", anchors);
    object->setProperty ("placements", placements);
    return object;
}

juce::var recordingToVar (const BankRecordingEntry& recording)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);

    if (recording.load.isNotEmpty())
        object->setProperty ("load", recording.load);

    object->setProperty ("input", recording.input);
    object->setProperty ("sampleRate", recording.sampleRate);
    object->setProperty ("seconds", recording.seconds);

    auto* covered = new juce::DynamicObject();
    covered->setProperty ("lowestRpm", recording.lowestRpm);
    covered->setProperty ("highestRpm", recording.highestRpm);
    object->setProperty ("covered", covered);
    object->setProperty ("cycleTable", recording.cycleTable);
    return root;
}

juce::var loopToVar (const BankLoop& loop)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("rpm", loop.rpm);

    if (loop.load.isNotEmpty())
        object->setProperty ("load", loop.load);

    object->setProperty ("file", loop.fileName);
    object->setProperty ("format", nameOf (loop.format));
    object->setProperty ("cycles", loop.cycles);
    object->setProperty ("cycleLength", loop.cycleLength);
    object->setProperty ("numSamples", loop.numSamples);

    if (loop.guardFrames > 0)
        object->setProperty ("guardFrames", loop.guardFrames);

    object->setProperty ("sampleRate", loop.sampleRate);
    object->setProperty ("sourceStart", loop.sourceStart);
    object->setProperty ("sourceEnd", loop.sourceEnd);
    object->setProperty ("recordedRpm", loop.recordedRpm);
    object->setProperty ("pitchChangeCents", loop.pitchChangeCents);
    object->setProperty ("cycleSimilarity", loop.cycleSimilarity);

    if (loop.filledFrom.has_value())
        object->setProperty ("filledFrom", *loop.filledFrom);

    object->setProperty ("seams", seamsToVar (loop.seams));
    return root;
}

juce::var plotToVar (const BankPlotEntry& plot)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("file", plot.file);
    object->setProperty ("width", plot.width);
    object->setProperty ("height", plot.height);
    return root;
}

//==============================================================================
juce::Result notABank (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail (file.getFullPathName() + " is not a bank: " + why);
}

/** A loop's entry, checked for what a preview needs. */
juce::Result readLoopEntry (const juce::var& entry, const juce::File& folder, BankLoop& loop)
{
    if (! entry.isObject())
        return juce::Result::fail ("a loop is not an object");

    for (const auto* field : { "rpm", "file", "numSamples", "sampleRate" })
        if (! entry.hasProperty (field))
            return juce::Result::fail ("a loop has no \"" + juce::String (field) + "\"");

    loop.rpm = entry["rpm"];
    loop.load = entry["load"].toString();
    loop.cycles = entry["cycles"];
    loop.numSamples = entry["numSamples"];
    loop.guardFrames = entry["guardFrames"];
    loop.sampleRate = entry["sampleRate"];
    loop.fileName = entry["file"].toString();

    if (loop.guardFrames != 0 && loop.guardFrames != 1)
        return juce::Result::fail ("the loop at " + juce::String (loop.rpm) + " rpm has a guardFrames other than 0 or 1");

    if (loop.rpm <= 0.0 || loop.numSamples <= 0 || loop.sampleRate <= 0 || loop.fileName.isEmpty() || loop.fileName.containsAnyOf ("/\\"))
        return juce::Result::fail ("the loop at " + juce::String (loop.rpm) + " rpm has no usable rpm, file, numSamples or sampleRate");

    // Loops sit beside the bank file; a name never leads elsewhere.
    loop.file = folder.getChildFile (loop.fileName);
    loop.format = loopFormatNamed (entry["format"].toString()).value_or (LoopFormat::wav);
    loop.cycleLength = entry["cycleLength"];
    loop.sourceStart = entry["sourceStart"];
    loop.sourceEnd = entry["sourceEnd"];
    loop.recordedRpm = entry["recordedRpm"];
    loop.pitchChangeCents = entry["pitchChangeCents"];
    loop.cycleSimilarity = entry["cycleSimilarity"];

    if (entry.hasProperty ("filledFrom"))
        loop.filledFrom = (double) entry["filledFrom"];

    return juce::Result::ok();
}

juce::Result readLoopSamples (juce::AudioFormatManager& formats, BankLoop& loop)
{
    if (! loop.file.existsAsFile())
        return juce::Result::fail (loop.file.getFullPathName() + ", the loop at " + juce::String (loop.rpm) + " rpm, is missing");

    SourceFile decoded;

    if (const auto read = readSourceFile (formats, loop.file, decoded); read.failed())
        return read;

    const auto fileFrames = loop.numSamples + loop.guardFrames;

    if (decoded.sampleRate != loop.sampleRate || decoded.signal.getNumSamples() != fileFrames)
        return juce::Result::fail (loop.file.getFullPathName() + " no longer matches the bank: " + juce::String (decoded.signal.getNumSamples()) + " samples at "
                                   + juce::String (decoded.sampleRate) + " Hz, where the bank says " + juce::String (fileFrames) + " at "
                                   + juce::String (loop.sampleRate) + " Hz");

    // The loop is what plays round; a guard frame after it is only there for
    // a player that wraps late.
    loop.samples = std::move (decoded.signal);
    loop.samples.setSize (loop.samples.getNumChannels(), loop.numSamples, true);
    return juce::Result::ok();
}

/** The settings, of which a preview needs only the engine. */
juce::Result readSettings (const juce::var& settings, BankRequest& request)
{
    if (! settings.hasProperty ("cylinders") || ! settings.hasProperty ("strokes") || (int) settings["cylinders"] < 1 || (int) settings["strokes"] < 1)
        return juce::Result::fail ("its settings give no engine (cylinders, strokes)");

    request.range = { settings["cylinders"], settings["strokes"], settings.getProperty ("minRpm", request.range.minRpm), settings.getProperty ("maxRpm", request.range.maxRpm) };
    request.seconds = settings.getProperty ("seconds", request.seconds);
    request.allowPitchCents = settings.getProperty ("allowPitchCents", request.allowPitchCents);
    request.cutting.filtered = settings["detection"].toString() == "filter";
    request.cutting.spectrumPercent = settings.getProperty ("spectrum", request.cutting.spectrumPercent);

    if (settings.hasProperty ("maxOffsetPercent"))
        request.cutting.lengthTolerance = (double) settings["maxOffsetPercent"] / 100.0;

    if (settings.hasProperty ("filterFreq"))
        request.cutting.filterFrequency = (double) settings["filterFreq"];

    if (settings.hasProperty ("maxOffset"))
        request.cutting.maxOffset = (int) settings["maxOffset"];

    return juce::Result::ok();
}

juce::Result readExport (const juce::var& entry, ExportSettings& settings)
{
    if (! entry.isObject())
        return juce::Result::ok(); // written before banks gave their export settings

    const auto format = loopFormatNamed (entry["format"].toString());

    if (! format.has_value())
        return juce::Result::fail ("its export settings name no format it knows");

    settings.file.format = *format;
    settings.file.bitsPerSample = entry.getProperty ("bits", settings.file.bitsPerSample);
    settings.file.oggQuality = entry.getProperty ("quality", settings.file.oggQuality);
    settings.file.loopPoints = entry.getProperty ("loopPoints", settings.file.loopPoints);

    if (entry.hasProperty ("for"))
    {
        const auto player = loopPlayerNamed (entry["for"].toString());

        if (! player.has_value())
            return juce::Result::fail ("its export settings are for no engine it knows");

        settings.file.player = *player;
    }

    settings.dither = entry["dither"].toString() == "none" ? Dither::none : Dither::tpdf;

    if (entry.hasProperty ("rate"))
        settings.sampleRate = (int) entry["rate"];

    if (entry.hasProperty ("channels"))
        settings.numChannels = (int) entry["channels"];

    if (entry.hasProperty ("normalize"))
        settings.normalizeDecibels = (double) entry["normalize"];

    return juce::Result::ok();
}

juce::Result readCorrections (const juce::var& entry, BankCorrections& corrections)
{
    if (entry.isVoid())
        return juce::Result::ok();

    const auto* anchors = entry["anchors"].getArray();
    const auto* placements = entry["placements"].getArray();

    if (anchors == nullptr || placements == nullptr)
        return juce::Result::fail ("its corrections give no \"anchors\" and \"placements\"");

    for (const auto& anchor : *anchors)
    {
        if (! anchor.hasProperty ("time") || (double) anchor["rpm"] <= 0.0)
            return juce::Result::fail ("an anchor has no time or rpm");

        corrections.anchors.push_back ({ anchor["load"].toString(), { anchor["time"], anchor["rpm"] } });
    }

    for (const auto& placement : *placements)
    {
        if (! placement.hasProperty ("sourceStart") || (double) placement["rpm"] <= 0.0 || (int) placement["cycles"] < 1)
            return juce::Result::fail ("a placement has no rpm, sourceStart or cycles");

        corrections.placements.push_back ({ placement["rpm"], placement["load"].toString(), placement["sourceStart"], placement["cycles"] });
    }

    return juce::Result::ok();
}

void readRecordings (const juce::var& entries, std::vector<BankRecordingEntry>& recordings)
{
    if (const auto* array = entries.getArray())
        for (const auto& entry : *array)
            recordings.push_back ({ entry["load"].toString(), entry["input"].toString(), entry["sampleRate"], entry["seconds"], entry["covered"]["lowestRpm"], entry["covered"]["highestRpm"], entry["cycleTable"].toString() });
}

bool slowerThan (const BankLoop& a, const BankLoop& b)
{
    return a.rpm < b.rpm;
}
} // namespace

//==============================================================================
std::vector<const BankLoop*> Bank::loopsOf (const juce::String& load) const
{
    std::vector<const BankLoop*> found;

    for (const auto& loop : loops)
        if (loop.load == load)
            found.push_back (&loop);

    std::stable_sort (found.begin(), found.end(), [] (const BankLoop* a, const BankLoop* b) { return slowerThan (*a, *b); });
    return found;
}

bool Bank::hasLoads() const
{
    return std::any_of (loops.begin(), loops.end(), [] (const BankLoop& loop) { return loop.load.isNotEmpty(); });
}

double Bank::lowestRpm() const
{
    return loops.empty() ? 0.0 : std::min_element (loops.begin(), loops.end(), slowerThan)->rpm;
}

double Bank::highestRpm() const
{
    return loops.empty() ? 0.0 : std::max_element (loops.begin(), loops.end(), slowerThan)->rpm;
}

//==============================================================================
juce::var seamsToVar (const SeamScore& seams)
{
    juce::Array<juce::var> joins;
    joins.ensureStorageAllocated ((int) seams.joins.size());

    for (const auto score : seams.joins)
        joins.add (score);

    auto* object = new juce::DynamicObject();
    object->setProperty ("worstJoin", seams.worstJoin);
    object->setProperty ("wrap", seams.wrap);
    object->setProperty ("inside", seams.inside);
    object->setProperty ("repaired", seams.repaired);
    object->setProperty ("joins", joins);

    // The linear-prediction click of the worst join and of the wrap: what a
    // listener hears of a seam whose step alone looks clean.
    auto* click = new juce::DynamicObject();
    click->setProperty ("worstJoin", seams.click.worstJoin);
    click->setProperty ("wrap", seams.click.wrap);
    object->setProperty ("click", click);
    return object;
}

juce::var bankToVar (const Bank& bank)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("tool", toolName);
    object->setProperty ("bankFormat", bankFormat);
    const auto settings = settingsToVar (bank.request);
    settings.getDynamicObject()->setProperty ("export", exportToVar (bank.exportSettings));
    object->setProperty ("settings", settings);

    if (! bank.request.corrections.empty())
        object->setProperty ("corrections", correctionsToVar (bank.request.corrections));

    juce::Array<juce::var> recordings, loops;

    for (const auto& recording : bank.recordings)
        recordings.add (recordingToVar (recording));

    for (const auto& loop : bank.loops)
        loops.add (loopToVar (loop));

    object->setProperty ("recordings", recordings);
    object->setProperty ("loops", loops);

    if (bank.plot.has_value())
        object->setProperty ("plot", plotToVar (*bank.plot));

    return root;
}

juce::String bankToJson (const Bank& bank)
{
    return juce::JSON::toString (bankToVar (bank), false);
}

std::vector<double> Bank::targetRpms() const
{
    std::vector<double> rpms;

    for (const auto& loop : loops)
        if (std::find (rpms.begin(), rpms.end(), loop.rpm) == rpms.end())
            rpms.push_back (loop.rpm);

    return rpms;
}

const BankRecordingEntry* Bank::recordingOf (const juce::String& load) const
{
    for (const auto& recording : recordings)
        if (recording.load == load)
            return &recording;

    return nullptr;
}

juce::Result readBankDescription (const juce::File& file, Bank& bank)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + " does not exist");

    juce::var json;

    if (const auto parsed = juce::JSON::parse (file.loadFileAsString(), json); parsed.failed())
        return notABank (file, "its JSON does not parse (" + parsed.getErrorMessage() + ")");

    if (! json.isObject() || (int) json["bankFormat"] != bankFormat)
        return notABank (file, "it has no \"bankFormat\": " + juce::String (bankFormat));

    const auto* entries = json["loops"].getArray();

    if (entries == nullptr || entries->isEmpty())
        return notABank (file, "it lists no loops");

    Bank read;
    read.file = file;

    for (const auto& check : { readSettings (json["settings"], read.request),
                               readExport (json["settings"]["export"], read.exportSettings),
                               readCorrections (json["corrections"], read.request.corrections) })
        if (check.failed())
            return notABank (file, check.getErrorMessage());

    readRecordings (json["recordings"], read.recordings);

    for (const auto& entry : *entries)
    {
        BankLoop loop;

        if (const auto checked = readLoopEntry (entry, file.getParentDirectory(), loop); checked.failed())
            return notABank (file, checked.getErrorMessage());

        read.loops.push_back (std::move (loop));
    }

    read.request.targetRpms = read.targetRpms();
    bank = std::move (read);
    return juce::Result::ok();
}

juce::Result readBank (const juce::File& file, Bank& bank)
{
    Bank read;

    if (const auto described = readBankDescription (file, read); described.failed())
        return described;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto& loop : read.loops)
        if (const auto samples = readLoopSamples (formats, loop); samples.failed())
            return samples;

    const auto& first = read.loops.front();

    for (const auto& loop : read.loops)
        if (loop.sampleRate != first.sampleRate || loop.samples.getNumChannels() != first.samples.getNumChannels())
            return notABank (file, "its loops differ in rate or channels");

    bank = std::move (read);
    return juce::Result::ok();
}
