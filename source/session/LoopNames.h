#pragma once

#include "export/LoopWriter.h"

#include <juce_core/juce_core.h>

/** How every file a command writes is named, in one place: a set of loops
    by RPM or cycle length, a bank's loops by RPM and load, its tables and
    its JSON. */
namespace loopNames
{
/** "3000rpm": a loop at an RPM, in a set or a bank. */
juce::String rpmSuffix (double rpm);

/** "L480": a loop at a cycle length, in a set. */
juce::String lengthSuffix (int cycleLength);

/** The extension a loop of this format gets when its name has none. */
juce::String extensionOf (LoopFormat format);

/** STEM_<R>rpm.EXT, or STEM_<R>rpm_on.EXT and _off.EXT for the loads of a
    matched pair. */
juce::File bankLoop (const juce::File& folder, const juce::String& stem, double rpm, const juce::String& load, const juce::String& extension);

/** STEM.cycles.csv, or STEM_on.cycles.csv and _off. */
juce::File cycleTable (const juce::File& folder, const juce::String& stem, const juce::String& load);

/** STEM.crossfades.csv: one for the bank, both loads in it. */
juce::File crossfadeSheet (const juce::File& folder, const juce::String& stem);

/** What a bank's own file name ends in, after its stem. */
inline const char* const bankFileSuffix = ".bank.json";

/** The stem of a bank's file: STEM of STEM.bank.json, or the name without
    its extension of a file named otherwise. */
juce::String stemOfBankFile (const juce::File& file);

/** STEM.bank.json. */
juce::File bankFile (const juce::File& folder, const juce::String& stem);
} // namespace loopNames
