#pragma once

#include "export/LoopExport.h"
#include "session/RampBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** One loop of a bank, as STEM.bank.json lists it. */
struct BankLoop
{
    double rpm = 0.0;
    juce::String load; // "on", "off", or empty for a bank of one load
    juce::String fileName; // beside the bank's own file
    LoopFormat format = LoopFormat::wav;
    int cycles = 0;
    double cycleLength = 0.0; // in the file's own samples, which a new rate changes
    int numSamples = 0; // the loop's, which plays round
    int guardFrames = 0; // after the loop in its file, for Godot's late wrap
    int sampleRate = 0;
    double sourceStart = 0.0, sourceEnd = 0.0; // seconds into the recording
    double recordedRpm = 0.0;
    double pitchChangeCents = 0.0; // the median over its cycles
    double cycleSimilarity = 0.0;
    std::optional<double> filledFrom; // the RPM whose cycles were pitched to fill it
    SeamScore seams;

    // When the bank is read back: where the file is, and its samples.
    juce::File file;
    juce::AudioBuffer<float> samples;
};

/** One recording a bank was cut from, and the range it covers. */
struct BankRecordingEntry
{
    juce::String load;
    juce::String input; // the full path
    int sampleRate = 0;
    double seconds = 0.0;
    double lowestRpm = 0.0, highestRpm = 0.0;
    juce::String cycleTable; // the file name of its cycles
};

/** The picture drawn beside a bank. */
struct BankPlotEntry
{
    juce::String file; // the full path
    int width = 0, height = 0;
};

/** A bank: the settings it was cut with, each recording, and every loop.
    What `bank` writes into STEM.bank.json and `preview` reads back. */
struct Bank
{
    BankRequest request; // every setting and correction but the RPMs asked for, which the loops give
    ExportSettings exportSettings; // of every loop file
    std::vector<BankRecordingEntry> recordings;
    std::vector<BankLoop> loops; // by RPM, a pair's on-load loop first
    std::optional<BankPlotEntry> plot;

    juce::File file; // when read back

    /** The loops of one load ("on", "off", or empty for a bank of one), in
        rising RPM. */
    std::vector<const BankLoop*> loopsOf (const juce::String& load) const;

    bool hasLoads() const;
    double lowestRpm() const;
    double highestRpm() const;
    int cylinders() const { return request.range.cylinders; }
    int strokes() const { return request.range.strokes; }

    /** The RPMs asked for, in the order they were asked for. */
    std::vector<double> targetRpms() const;

    /** The recording of one load ("on", "off", or empty for a bank of
        one), or nullptr. */
    const BankRecordingEntry* recordingOf (const juce::String& load) const;
};

/** The bank as STEM.bank.json holds it. */
juce::var bankToVar (const Bank& bank);
juce::String bankToJson (const Bank& bank);

/** A loop's seam scores as every JSON gives them: the worst join, the
    wrap, the inside, how many were repaired, every join's score and the
    clicks of the worst join and the wrap. */
juce::var seamsToVar (const SeamScore& seams);

/** Reads STEM.bank.json and decodes every loop it lists, from beside it.
    Fails, saying why in one line, when the file is missing or is not a bank,
    or when a loop file is missing, does not decode, or no longer has the
    rate and length the bank gives it; `bank` is then left alone. */
juce::Result readBank (const juce::File& file, Bank& bank);

/** Reads what STEM.bank.json says without decoding a loop: enough to make
    the same bank again. Fails as readBank does on a file that is not a bank. */
juce::Result readBankDescription (const juce::File& file, Bank& bank);
