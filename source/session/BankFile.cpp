/*
 * Reads a bank back from its JSON and its loop files, and answers questions about the loops it
 * holds. readBankFile checks the format number, the loop list and the engine settings, then takes
 * each entry through readLoopEntry, which checks the fields and works out the path, and
 * readLoopSamples, which decodes the file and holds it to those fields. Everything gathers in a
 * local BankFile that replaces the caller's only at the end.
 */
#include "session/BankFile.h"

#include "files/SourceFile.h"

#include <algorithm>

namespace
{
// The bank format this reads; later versions only add fields.
constexpr int bankFormat = 1;

juce::Result notABank (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail (file.getFullPathName() + " is not a bank: " + why);
}

/** A loop's entry, checked for what a preview needs. */
juce::Result readLoopEntry (const juce::var& entry, const juce::File& folder, BankFileLoop& loop)
{
    if (! entry.isObject())
        return juce::Result::fail ("a loop is not an object");

    // A missing field would read as 0 or empty text further down, so it is told apart here and
    // named in the message.
    for (const auto* field : { "rpm", "file", "numSamples", "sampleRate" })
        if (! entry.hasProperty (field))
            return juce::Result::fail ("a loop has no \"" + juce::String (field) + "\"");

    loop.rpm = entry["rpm"];
    // load and cycles are not required: when missing they read as empty text, the load of a bank
    // of one, and as 0.
    loop.load = entry["load"].toString();
    loop.cycles = entry["cycles"];
    loop.numSamples = entry["numSamples"];
    loop.sampleRate = entry["sampleRate"];

    const auto name = entry["file"].toString();

    if (loop.rpm <= 0.0 || loop.numSamples <= 0 || loop.sampleRate <= 0 || name.isEmpty() || name.containsAnyOf ("/\\"))
        return juce::Result::fail ("the loop at " + juce::String (loop.rpm) + " rpm has no usable rpm, file, numSamples or sampleRate");

    // Loops sit beside the bank file; a name never leads elsewhere.
    loop.file = folder.getChildFile (name);
    return juce::Result::ok();
}

bool slowerThan (const BankFileLoop& a, const BankFileLoop& b)
{
    return a.rpm < b.rpm;
}

juce::Result readLoopSamples (juce::AudioFormatManager& formats, BankFileLoop& loop)
{
    if (! loop.file.existsAsFile())
        return juce::Result::fail (loop.file.getFullPathName() + ", the loop at " + juce::String (loop.rpm) + " rpm, is missing");

    SourceFile decoded;

    if (const auto read = readSourceFile (formats, loop.file, decoded); read.failed())
        return read;

    // The listed numbers are compared with the decoded file, so a loop trimmed from 44100 samples
    // to 44000 since the bank was written is refused and not played at the wrong length.
    if (decoded.sampleRate != loop.sampleRate || decoded.signal.getNumSamples() != loop.numSamples)
        return juce::Result::fail (loop.file.getFullPathName() + " no longer matches the bank: " + juce::String (decoded.signal.getNumSamples()) + " samples at "
                                   + juce::String (decoded.sampleRate) + " Hz, where the bank says " + juce::String (loop.numSamples) + " at "
                                   + juce::String (loop.sampleRate) + " Hz");

    loop.samples = std::move (decoded.signal);
    return juce::Result::ok();
}
}

std::vector<const BankFileLoop*> BankFile::loopsOf (const juce::String& load) const
{
    std::vector<const BankFileLoop*> found;

    for (const auto& loop : loops)
        if (loop.load == load)
            found.push_back (&loop);

    // The pointers lead into this bank's own loops, so they hold only until that vector changes or
    // the bank goes away. The sort is stable, so loops of equal RPM keep their listed order.
    std::stable_sort (found.begin(), found.end(), [] (const BankFileLoop* a, const BankFileLoop* b) { return slowerThan (*a, *b); });
    return found;
}

bool BankFile::hasLoads() const
{
    return std::any_of (loops.begin(), loops.end(), [] (const BankFileLoop& loop) { return loop.load.isNotEmpty(); });
}

double BankFile::lowestRpm() const
{
    // On an empty list min_element gives end(), which must not be read, so a bank without loops
    // answers 0.
    return loops.empty() ? 0.0 : std::min_element (loops.begin(), loops.end(), slowerThan)->rpm;
}

double BankFile::highestRpm() const
{
    return loops.empty() ? 0.0 : std::max_element (loops.begin(), loops.end(), slowerThan)->rpm;
}

juce::Result readBankFile (const juce::File& file, BankFile& bank)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + " does not exist");

    juce::var json;

    if (const auto parsed = juce::JSON::parse (file.loadFileAsString(), json); parsed.failed())
        return notABank (file, "its JSON does not parse (" + parsed.getErrorMessage() + ")");

    // A missing number reads as 0, so it fails the same test as a wrong one.
    if (! json.isObject() || (int) json["bankFormat"] != bankFormat)
        return notABank (file, "it has no \"bankFormat\": " + juce::String (bankFormat));

    const auto* entries = json["loops"].getArray();

    // getArray gives null when "loops" is missing or is not an array. Refusing an empty list as
    // well is what makes front() valid after the loop below.
    if (entries == nullptr || entries->isEmpty())
        return notABank (file, "it lists no loops");

    const auto settings = json["settings"];

    if (! settings.hasProperty ("cylinders") || ! settings.hasProperty ("strokes") || (int) settings["cylinders"] < 1 || (int) settings["strokes"] < 1)
        return notABank (file, "its settings give no engine (cylinders, strokes)");

    BankFile read;
    read.file = file;
    read.cylinders = settings["cylinders"];
    read.strokes = settings["strokes"];
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& entry : *entries)
    {
        BankFileLoop loop;

        // A bad entry is put down to the bank file, while a fault in the samples is passed on as
        // it stands.
        if (const auto checked = readLoopEntry (entry, file.getParentDirectory(), loop); checked.failed())
            return notABank (file, checked.getErrorMessage());

        if (const auto samples = readLoopSamples (formats, loop); samples.failed())
            return samples;

        read.loops.push_back (std::move (loop));
    }

    const auto& first = read.loops.front();

    // Holding every loop to the first one's rate and channel count lets a caller take both from
    // any loop.
    for (const auto& loop : read.loops)
        if (loop.sampleRate != first.sampleRate || loop.samples.getNumChannels() != first.samples.getNumChannels())
            return notABank (file, "its loops differ in rate or channels");

    bank = std::move (read);
    return juce::Result::ok();
}
