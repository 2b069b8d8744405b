// libFuzzer target for the whole input path: whatever bytes arrive are
// written to a file and taken through the app's own load, detection (both
// modes), validation, generation (both modes) and WAV writing.
//
// The first byte picks the file's extension, which is what chooses the
// decoder; the rest is the file.

#include "analysis/Detection.h"
#include "files/OutputFile.h"
#include "files/SourceFile.h"
#include "generation/OutputGeneration.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace
{
const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg" };

juce::File scratchFile (const char* extension)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("growlsmith-fuzz-" + juce::String ((int) getpid()) + extension);
}

void generateAndWrite (const SourceFile& source, const DetectionResult& result)
{
    const auto cycleLength = (int) controls::regLength.snap (result.medianLength);

    if (const auto flat = generateFlatOutput (source.signal, result.regions, cycleLength))
        writeWavFile (scratchFile (".out.wav"), flat->signal, source.sampleRate);

    const auto numRegions = (int) result.regions.size();
    RandomRegionsSettings settings { 0, numRegions - 1, 20, cycleLength };

    if (const auto random = generateRandomRegionsOutput (source.signal, result.regions, settings, 1))
        writeWavFile (scratchFile (".out.wav"), random->signal, source.sampleRate);
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::AudioFormatManager formats;

    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();

    if (size == 0)
        return 0;

    const auto input = scratchFile (extensions[data[0] % 4]);
    input.replaceWithData (data + 1, size - 1);

    SourceFile source;

    if (readSourceFile (formats, input, source).wasOk() && source.signal.getNumSamples() > 0)
    {
        for (const auto mode : { RegionDetector::defaultMode, RegionDetector::filterMode })
        {
            DetectionSettings settings;
            settings.mode = mode;
            generateAndWrite (source, detectAndValidateRegions (source.signal, source.sampleRate, settings));
        }
    }

    input.deleteFile();
    return 0;
}
