// Spoils one loop of a bank the way a listener would hear it, so that
// benchmarks/preview-gate.sh can see whether preview's judge catches it in
// the zones round that loop. The bank's folder is changed in place (the
// script spoils a copy): the loop file is written again as the bank wrote it
// (its format and bit depth, its rate and channels), and the bank's JSON
// gives its new cycles and length where they changed; everything else in
// it, the loop's seam scores too, is left as it was.
//
// Each spoil, and why it is heard:
//   level   the loop 4 dB louder: a loudness step of 4 dB, where about
//           1 dB is heard, each time the RPM passes it;
//   click   one sample in the middle of the loop at twice the loop's peak
//           (6 dB above it) and of the other sign: a tick every time round
//           the loop, far above the engine in the treble where an engine
//           has little;
//   gap     10 ms of silence in the middle of the loop, with no fade: a
//           dropout, and a step at each end of it, every time round (a
//           listener hears gaps of 2 to 3 ms in a broadband sound);
//   wrap    a straight line from minus to plus half the loop's peak added
//           across the loop: inaudible inside it (well under 1 Hz), but
//           the wrap then steps by the loop's peak, a thump every time
//           round;
//   detune  the loop's cycles resampled 3 % longer, as if cut where the
//           engine ran 3 % slower: more than the 1 % off its RPM that the
//           preview follows, so it plays at its nominal rate 51 cents flat
//           against its neighbours, which beat against it;
//   timbre  the one loop of DONOR_BANK_JSON (the same ramp, cut at 1.3 times
//           the RPM), its cycles resampled to this loop's length: the pitch
//           fits, but its formants sit 454 cents low and it is as bright as
//           the engine 1.3 times faster;
//   engine  the one loop of DONOR_BANK_JSON (another engine at the same
//           RPM), its cycles resampled to this loop's length: another
//           engine's voice for one stretch of the range.
// Resampling treats a loop as endlessly periodic (the export's own
// resampler), so its wrap stays as smooth as the rest.
//
// usage: GrowlsmithSpoilLoop BANK_JSON RPM SPOIL [DONOR_BANK_JSON]
//        spoils the on-load loop at RPM (the only loop at RPM in a bank of
//        one load); exit 1 when a bank cannot be read or written, 2 on
//        bad usage.

#include "export/LoopResampling.h"
#include "files/StagedFiles.h"
#include "session/Bank.h"

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
enum class Spoil
{
    level,
    click,
    gap,
    wrap,
    detune,
    timbre,
    engine
};

struct SpoilName
{
    Spoil spoil;
    const char* name;
    bool needsDonor;
};

constexpr SpoilName spoilNames[] = { { Spoil::level, "level", false }, { Spoil::click, "click", false }, { Spoil::gap, "gap", false }, { Spoil::wrap, "wrap", false }, { Spoil::detune, "detune", false }, { Spoil::timbre, "timbre", true }, { Spoil::engine, "engine", true } };

constexpr double louderDecibels = 4.0;
constexpr float clickOverPeak = 2.0f;
constexpr double gapSeconds = 0.010;
constexpr float wrapStepOverPeak = 1.0f;
constexpr double detunedCycleLengthRatio = 1.03;

// How near a loop's RPM the one asked for must be: the bank's RPMs are
// whole numbers, the script's too.
constexpr double rpmTolerance = 0.5;

std::optional<SpoilName> spoilNamed (const juce::String& name)
{
    for (const auto& entry : spoilNames)
        if (name == entry.name)
            return entry;

    return std::nullopt;
}

bool isOnLoad (const BankLoop& loop) { return loop.load == "on" || loop.load.isEmpty(); }

const BankLoop* onLoadLoopAt (const Bank& bank, double rpm)
{
    for (auto& loop : bank.loops)
        if (isOnLoad (loop) && std::abs (loop.rpm - rpm) < rpmTolerance)
            return &loop;

    return nullptr;
}

float peakOf (const juce::AudioBuffer<float>& samples) { return samples.getMagnitude (0, samples.getNumSamples()); }

void makeLouder (juce::AudioBuffer<float>& samples) { samples.applyGain (juce::Decibels::decibelsToGain ((float) louderDecibels)); }

void putClick (juce::AudioBuffer<float>& samples)
{
    const auto peak = peakOf (samples);
    const auto middle = samples.getNumSamples() / 2;

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
    {
        auto* data = samples.getWritePointer (channel);
        data[middle] = (data[middle] > 0.0f ? -1.0f : 1.0f) * clickOverPeak * peak;
    }
}

void putGap (juce::AudioBuffer<float>& samples, int sampleRate)
{
    const auto length = std::min (samples.getNumSamples(), (int) std::round (gapSeconds * sampleRate));
    samples.clear ((samples.getNumSamples() - length) / 2, length);
}

void breakWrap (juce::AudioBuffer<float>& samples)
{
    const auto height = wrapStepOverPeak * peakOf (samples);
    const auto last = std::max (1, samples.getNumSamples() - 1);

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
    {
        auto* data = samples.getWritePointer (channel);

        for (int i = 0; i < samples.getNumSamples(); ++i)
            data[i] += height * ((float) i / (float) last - 0.5f);
    }
}

/** The loop resampled as a periodic signal to `cycles` cycles of
    `cycleLength` samples, its channels as the export gives them later. */
juce::Result resampledToCycles (const juce::AudioBuffer<float>& loop, int cycles, double cycleLength, juce::AudioBuffer<float>& resampled)
{
    const auto newLength = (int) std::round (cycles * cycleLength);
    BufferLoopSamples samples (loop);
    resampled.setSize (loop.getNumChannels(), newLength);
    auto written = 0;

    const auto done = resampleLoop (samples, newLength, [&] (juce::AudioBuffer<float>& block, int numFrames) {
        for (int channel = 0; channel < resampled.getNumChannels(); ++channel)
            resampled.copyFrom (channel, written, block, channel, 0, numFrames);

        written += numFrames;
        return true;
    });

    return done && written == newLength ? juce::Result::ok() : juce::Result::fail ("the loop cannot be resampled to " + juce::String (newLength) + " samples");
}

/** The spoiled loop, with the cycles and cycle length it now has. */
struct SpoiledLoop
{
    juce::AudioBuffer<float> samples;
    int cycles = 0;
    double cycleLength = 0.0;
};

juce::Result spoilLoop (Spoil spoil, const BankLoop& loop, const BankLoop* donor, SpoiledLoop& spoiled)
{
    spoiled = { loop.samples, loop.cycles, loop.cycleLength };

    switch (spoil)
    {
        case Spoil::level:
            makeLouder (spoiled.samples);
            return juce::Result::ok();
        case Spoil::click:
            putClick (spoiled.samples);
            return juce::Result::ok();
        case Spoil::gap:
            putGap (spoiled.samples, loop.sampleRate);
            return juce::Result::ok();
        case Spoil::wrap:
            breakWrap (spoiled.samples);
            return juce::Result::ok();
        case Spoil::detune:
            spoiled.cycleLength = detunedCycleLengthRatio * loop.cycleLength;
            return resampledToCycles (loop.samples, loop.cycles, spoiled.cycleLength, spoiled.samples);
        case Spoil::timbre:
        case Spoil::engine:
            spoiled.cycles = donor->cycles;
            return resampledToCycles (donor->samples, donor->cycles, loop.cycleLength, spoiled.samples);
    }

    return juce::Result::fail ("unknown spoil");
}

/** The bank's JSON as it was read, with the loop of this file giving its
    new shape; everything else, the seam scores too, as it was. */
juce::Result reshapedJson (const juce::File& bankFile, const BankLoop& loop, juce::String& json)
{
    auto root = juce::JSON::parse (bankFile.loadFileAsString());

    if (auto* loops = root["loops"].getArray())
        for (auto& entry : *loops)
            if (auto* object = entry.getDynamicObject(); object != nullptr && entry["file"].toString() == loop.fileName)
            {
                object->setProperty ("cycles", loop.cycles);
                object->setProperty ("cycleLength", loop.cycleLength);
                object->setProperty ("numSamples", loop.numSamples);
                json = juce::JSON::toString (root, false) + "\n";
                return juce::Result::ok();
            }

    return juce::Result::fail (bankFile.getFileName() + " does not list " + loop.fileName);
}

/** The loop file written as the bank wrote its loops, and the bank's JSON
    giving its new shape, both or neither. */
juce::Result writeSpoiled (const Bank& bank, BankLoop loop, const SpoiledLoop& spoiled)
{
    auto settings = bank.exportSettings;
    settings.sampleRate.reset(); // the loop is at the bank's rate, with its channels, at its level
    settings.normalizeDecibels.reset();
    settings.numChannels = loop.samples.getNumChannels();
    settings.seamMeasures = SeamMeasures::none;

    std::vector<int> cycleStarts;
    for (int cycle = 0; cycle < spoiled.cycles; ++cycle)
        cycleStarts.push_back ((int) std::round (cycle * spoiled.cycleLength));

    StagedFiles staged;
    ExportedLoop exported;

    if (const auto written = exportLoop (spoiled.samples, cycleStarts, loop.sampleRate, settings, staged.stage (loop.file), exported); written.failed())
        return written;

    loop.cycles = spoiled.cycles;
    loop.cycleLength = (double) exported.numFrames / spoiled.cycles;
    loop.numSamples = exported.numFrames;
    juce::String json;

    if (const auto reshaped = reshapedJson (bank.file, loop, json); reshaped.failed())
        return reshaped;

    if (! staged.stage (bank.file).replaceWithText (json, false, false, "\n") || ! staged.commitAll())
        return juce::Result::fail ("cannot write " + bank.file.getFullPathName());

    return juce::Result::ok();
}

juce::Result spoilBank (const juce::File& bankFile, double rpm, const SpoilName& spoil, const juce::File& donorFile)
{
    Bank bank, donorBank;

    if (const auto read = readBank (bankFile, bank); read.failed())
        return read;

    const auto* loop = onLoadLoopAt (bank, rpm);

    if (loop == nullptr)
        return juce::Result::fail (bankFile.getFileName() + " has no on-load loop at " + juce::String (rpm) + " rpm");

    if (spoil.needsDonor)
        if (const auto read = readBank (donorFile, donorBank); read.failed())
            return read;

    SpoiledLoop spoiled;

    if (const auto made = spoilLoop (spoil.spoil, *loop, spoil.needsDonor ? &donorBank.loops.front() : nullptr, spoiled); made.failed())
        return made;

    return writeSpoiled (bank, *loop, spoiled);
}

int usage (const char* program)
{
    std::cerr << "usage: " << program << " BANK_JSON RPM level|click|gap|wrap|detune\n"
              << "   or: " << program << " BANK_JSON RPM timbre|engine DONOR_BANK_JSON\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 4)
        return usage (argv[0]);

    const auto spoil = spoilNamed (argv[3]);
    const auto rpm = juce::String (argv[2]).getDoubleValue();

    if (! spoil.has_value() || argc != (spoil->needsDonor ? 5 : 4) || rpm <= 0.0)
        return usage (argv[0]);

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto donor = spoil->needsDonor ? here.getChildFile (argv[4]) : juce::File();

    if (const auto spoiled = spoilBank (here.getChildFile (argv[1]), rpm, *spoil, donor); spoiled.failed())
    {
        std::cerr << "GrowlsmithSpoilLoop: " << spoiled.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
