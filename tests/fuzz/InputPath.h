#pragma once

// The whole input path the fuzzer exercises, shared with the regression test
// that replays the inputs it once broke: the first byte picks the file's
// extension (which chooses the decoder), the rest is the file, taken through
// load, detection in both modes, validation, generation in both modes and
// WAV writing.

#include "analysis/Detection.h"
#include "files/OutputFile.h"
#include "files/SourceFile.h"
#include "generation/OutputGeneration.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace inputpath
{
inline juce::File scratchFile (const char* extension)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("growlsmith-fuzz-" + juce::String ((int) getpid()) + extension);
}

inline void generateAndWrite (const SourceFile& source, const DetectionResult& result)
{
    const auto cycleLength = (int) controls::regLength.snap (result.medianLength);
    const auto output = scratchFile (".out.wav");

    if (const auto flat = planFlatOutput (source.signal, result.regions, cycleLength))
        writeWavFile (output, renderOutput (source.signal, result.regions, *flat).signal, source.sampleRate);

    const RandomRegionsSettings settings { 0, (int) result.regions.size() - 1, 20, cycleLength };

    if (const auto random = planRandomRegionsOutput (source.signal, result.regions, settings, 1))
        writeWavFile (output, renderOutput (source.signal, result.regions, *random).signal, source.sampleRate);

    output.deleteFile();
}

/** Returns whether the bytes loaded as a recording with samples. */
inline bool run (const std::uint8_t* data, std::size_t size)
{
    // JUCE's containers first, then some that only libsndfile reads.
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".caf", ".w64", ".au" };
    static juce::AudioFormatManager formats;

    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();

    if (size == 0)
        return false;

    const auto input = scratchFile (extensions[data[0] % std::size (extensions)]);
    input.replaceWithData (data + 1, size - 1);

    SourceFile source;
    const auto loaded = readSourceFile (formats, input, source).wasOk() && source.signal.getNumSamples() > 0;

    if (loaded)
    {
        for (const auto mode : { DetectionMode::zeroCrossings, DetectionMode::filtered })
        {
            DetectionSettings settings;
            settings.mode = mode;
            generateAndWrite (source, detectAndValidateRegions (source.signal, source.sampleRate, settings));
        }
    }

    input.deleteFile();
    return loaded;
}
}
