#pragma once

#include "cli/SharedOptions.h"
#include "cli/Subcommand.h"
#include "session/LoopRendering.h"

#include <optional>
#include <vector>

/** How the loop strings the cycles together, as the app's Generate. */
enum class LoopMode
{
    flat, // every valid region, in order
    randomRegions
};

/** What `render`, and `batch` without --bank, make of each input. */
struct RenderOptions
{
    DetectOptions detect;
    LoopMode mode = LoopMode::flat;
    std::vector<double> regLengths; // none: the median
    std::vector<double> rpms;
    std::string regLeft, regRight; // indices, checked once the number of regions is known
    double regCount = controls::regCount.initial;
    std::optional<unsigned int> seed;
    ExportOptions exportOptions;

    ExportSettings exportSettings; // resolved once every option is read
    CLI::Option* rpmOption = nullptr;

    /** Adds the Detect, render and export options, with their relations. */
    void addTo (Subcommand& command);

    /** The options only Random Regions reads: fails when one is given to Flat. */
    juce::Result checkMode (const Subcommand& command) const;

    /** What the options ask of each input; Random Regions without a seed
        is seeded from the clock. */
    LoopRenderJob job() const;
};
