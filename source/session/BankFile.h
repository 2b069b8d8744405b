#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** One loop of a bank, as STEM.bank.json lists it, with its samples. */
struct BankFileLoop
{
    double rpm = 0.0;
    juce::String load; // "on", "off", or empty
    juce::File file;
    int cycles = 0;
    int numSamples = 0;
    int sampleRate = 0;
    juce::AudioBuffer<float> samples;
};

/** A bank `bank` wrote, read back whole. */
struct BankFile
{
    juce::File file;
    int cylinders = 4, strokes = 4; // the engine the bank was tracked as
    std::vector<BankFileLoop> loops; // as listed: by RPM, a pair's on-load loop first

    /** The loops of one load ("on", "off", or empty for a bank of one), in
        rising RPM. */
    std::vector<const BankFileLoop*> loopsOf (const juce::String& load) const;

    bool hasLoads() const;
    double lowestRpm() const;
    double highestRpm() const;
};

/** Reads STEM.bank.json and decodes every loop it lists, from beside it.
    Fails, saying why in one line, when the file is missing or is not a bank,
    or when a loop file is missing, does not decode, or no longer has the
    rate and length the bank gives it; `bank` is then left alone. */
juce::Result readBankFile (const juce::File& file, BankFile& bank);
