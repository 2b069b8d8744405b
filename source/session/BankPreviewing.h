#pragma once

#include "generation/BankPreview.h"
#include "generation/PreviewScore.h"
#include "session/Bank.h"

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
};

/** Plays the layers (of `preview.bank`) along the preview's path at its
    settings, and scores what a player would hear. */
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
