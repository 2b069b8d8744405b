#pragma once

#include "analysis/SeamJudge.h"
#include "export/LoopSamples.h"
#include "export/LoopShaping.h"
#include "export/LoopWriter.h"

#include <optional>
#include <vector>

/** How much of a loop's seams an export measures. */
enum class SeamMeasures
{
    none, // nothing reported: the app's Save, a preview
    steps, // the summary's steps: the worst join, the wrap, the inside
    stepsAndClicks // and each seam's linear-prediction click
};

/** What happens to a loop on its way into a file. As they are made, the
    app's Save: the loop as it is, in a 32-bit float WAV; `render` asks for
    more. */
struct ExportSettings
{
    LoopFileSettings file; // format, bit depth, Ogg quality, loop points, player
    Dither dither = Dither::tpdf;
    std::optional<int> sampleRate;
    std::optional<int> numChannels;
    std::optional<double> normalizeDecibels;

    // What is measured of the loop's seams as it is written. Each costs time
    // (the clicks a second hearing of the loop), so only what is reported is
    // measured.
    SeamMeasures seamMeasures = SeamMeasures::steps;

    /** Whether the file differs in any way from the one the app's Save
        writes. */
    bool changesTheFile() const;
};

/** The app's Save: the loop as it is, its seams unmeasured, for the screen
    shows no seam score. */
inline constexpr ExportSettings appSaveSettings = [] {
    ExportSettings settings;
    settings.seamMeasures = SeamMeasures::none;
    return settings;
}();

/** The loop as it was written. */
struct ExportedLoop
{
    int numChannels = 0;
    int numFrames = 0; // the loop's
    int guardFrames = 0; // after the loop in the file, for a player that wraps late
    int sampleRate = 0;
    std::optional<double> pitchChangeCents; // from rounding the length to a new rate, when there was one
    SeamScore seams; // measured on the samples the file holds
};

/** The seams of a loop after its length went from `length` to `newLength`,
    each frame and the repair's reach rounded to the nearest frame. */
SeamLayout rescaleSeams (const SeamLayout& layout, int length, int newLength);

/** Takes a generated loop (its seams where `seams` says, at `sampleRate`)
    through the channel count, the sample rate and the level asked for, in
    that order, rounds it to the file's bit depth with or without dither,
    writes it into `file` (a temporary file the caller moves into place) and
    judges its seams, all a block at a time: the loop is read as it is
    written and never held whole, whatever the format. A level reads the
    loop twice, once for its peak; the judge hears the file once more, as it
    reads back. On failure the result says why. */
juce::Result exportLoop (LoopSamples& loop,
                         const SeamLayout& seams,
                         int sampleRate,
                         const ExportSettings& settings,
                         const juce::File& file,
                         ExportedLoop& exported);

/** The same for a loop that is whole in memory, each of its cycle starts a
    seam the recording never had. */
juce::Result exportLoop (const juce::AudioBuffer<float>& loop,
                         const std::vector<int>& cycleStarts,
                         int sampleRate,
                         const ExportSettings& settings,
                         const juce::File& file,
                         ExportedLoop& exported);
