#pragma once

#include "generation/BankPreview.h"
#include "generation/PreviewScore.h"
#include "session/Bank.h"
#include "session/BankMaking.h"

#include <optional>

/** Which loads of a bank a preview plays. */
enum class PreviewLoad
{
    on,
    off,
    path // both, crossfaded by the path's load column
};

/** The path a preview follows: a CSV file, a straight sweep, or else the
    bank's range up and back down. */
struct PreviewPathRequest
{
    juce::File pathFile; // juce::File() for none
    std::optional<std::pair<double, double>> sweep;
    double seconds = 10.0; // of a sweep, or of the default path
    bool clamp = false; // hold a path beyond the bank's range at its ends
};

/** The loops of the loads asked for, as the renderer takes them: the
    on-load layer first. */
juce::Result chooseLayers (const Bank& bank, PreviewLoad load, std::vector<PreviewLayer>& layers);

/** A loop plays at the RPM its cycles stand for (its samples over its
    cycles, at the engine's cylinders and strokes) when that differs from
    its RPM in the bank only by rounding the cycle to whole samples: by at
    most this share (half a sample in 100 at the fastest engines). Otherwise
    it plays at the bank's RPM, and any larger mismatch is heard, and
    scored. (docs/bank-playback.md) */
inline constexpr double cycleRpmRoundingReach = 0.01;

/** The path asked for, within the bank's range (held at its ends when the
    request clamps it). */
juce::Result choosePath (const PreviewPathRequest& request, const Bank& bank, RpmPath& path);

/** A bank played along its path and scored, before anything is written. */
struct ScoredPreview
{
    Bank bank;
    RpmPath path;
    PreviewSettings settings;
    RenderedPreview rendered;
    PreviewScore score;
    PreviewGoals goals;

    // The recording the played loops were cut from, when it was found; why
    // not when it was not, and the loops were judged by their neighbours.
    std::optional<PreviewReference> reference;
    juce::String withoutReference;
};

/** The recording of the load a preview plays, as the bank's file names it,
    and its cycle table from beside the bank: what the preview is judged
    against. Fails, saying why, when either is gone or no longer the one the
    bank was cut from, or when the preview blends both loads. */
juce::Result findReference (const Bank& bank, PreviewLoad load, PreviewReference& reference);

/** A recording being made into a bank, as a preview of the bank is judged
    against it: its samples, and its cycles with the RPM tracked at each. */
PreviewReference referenceOf (const BankRecording& recording);

/** Gives the preview the recording of `load` to be judged against, or says
    in `preview.withoutReference` why it has none. */
void judgeAgainstTheRecording (ScoredPreview& preview, PreviewLoad load);

/** Plays the layers (of `preview.bank`) along the preview's path at its
    settings, and scores what a player would hear: against
    `preview.reference` when there is one. */
void renderAndScore (const std::vector<PreviewLayer>& layers, ScoredPreview& preview);

/** What the preview's report names beside the scores. */
struct PreviewNames
{
    juce::File output;
    juce::String crossfade, load;
    juce::var plot; // the picture's file and size, or void
};

/** The scores as `preview --json` prints them. */
juce::String scoreToJson (const ScoredPreview& preview, const PreviewNames& names);

/** The scores in one line, as `preview` prints them. */
juce::String summaryLine (const ScoredPreview& preview, const juce::File& output);
