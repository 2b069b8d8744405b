#pragma once

#include "analysis/Detection.h"
#include "analysis/EngineSpeed.h"
#include "cli/OptionChecks.h"
#include "export/LoopExport.h"
#include "generation/RampCutting.h"
#include "session/LoopRendering.h"
#include "session/RampBank.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

/** The option groups --help shows. */
namespace optionGroups
{
inline const char* const detect = "Detect options";
inline const char* const render = "Render options";
inline const char* const batch = "Batch options";
inline const char* const bank = "Bank options";
inline const char* const preview = "Preview options";
} // namespace optionGroups

/** The values the options that take one of a few offer, each table the one
    the option itself reads, so that a window offering the same choices
    offers exactly these. */
namespace optionChoices
{
const Choices<DetectionMode>& detectionModes();
const Choices<Dither>& dithers();
const Choices<LoopFormat>& loopFormats();
const Choices<LoopPlayer>& loopPlayers();

/** --strokes, --bits and --channels, which take a number from a short list. */
const std::vector<std::string>& strokeNames();
const std::vector<int>& bitDepths();
const std::vector<int>& channelCounts();
} // namespace optionChoices

/** Adds an option that sets `target` only when it is typed, so that "not
    given" stays distinguishable from any value. */
template <typename Value>
CLI::Option* addOptional (CLI::App& app, const std::string& name, std::optional<Value>& target, const std::string& description)
{
    return app.add_option_function<Value> (
        name,
        [&target] (const Value& value) { target = value; },
        description);
}

/** The engine a cycle length is an RPM of. */
struct EngineOptions
{
    std::optional<int> cylinders;
    int strokes = engineSpeed::defaultStrokes;

    void addTo (CLI::App& app);

    /** The engine, once --cylinders names one. */
    std::optional<EngineKind> kind() const;

    CLI::Option* cylindersOption = nullptr;
    CLI::Option* strokesOption = nullptr;
};

/** Detect's mode and sliders, each checked and snapped as the slider would. */
struct DetectOptions
{
    DetectionMode mode = DetectionMode::zeroCrossings;
    double thresholdDecibels = controls::threshold.initial;
    double maxFrequency = controls::maxFreq.initial;
    std::optional<double> filterFrequency, maxOffset, spectrumPercent;
    EngineOptions engine;

    void addTo (CLI::App& app);

    DetectionSettings settings() const;

    /** The same options as they apply along a ramp, where the ramp's own
        defaults take the place of those not given. */
    RampCutSettings rampCutSettings() const;

    /** Only the options that apply along a ramp, described as they do there. */
    void addRampCutOptionsTo (CLI::App& app);
};

/** What the export options ask of a file, each only where it was given. */
struct ExportOptions
{
    std::optional<LoopFormat> format;
    std::optional<int> bits, quality, sampleRate, numChannels;
    std::optional<double> normalizeDecibels;
    std::optional<Dither> dither;
    std::optional<LoopPlayer> player;
    bool loopPoints = false;

    void addTo (CLI::App& app);

    /** The export settings, the format from --format or else from `output`'s
        extension; fails where one option does not apply to the format. */
    juce::Result resolve (const juce::String& output, ExportSettings& settings) const;
};

/** What a bank is cut with, whichever command cuts it. */
struct RampOptions
{
    std::vector<double> rpms;
    std::string rpmRange;
    double minRpm = 500.0, maxRpm = 9000.0;
    double seconds = 1.0;
    double allowPitchCents = 0.0;
    std::string outputDir;

    void addRpmsTo (CLI::App& app);
    void addRangeTo (CLI::App& app);
    void addOutputDirTo (CLI::App& app, const char* group);

    /** The request, for `who` ("bank" or "batch --bank"), with the RPMs of
        --rpm or --rpm-range; fails where a part is missing. */
    juce::Result readRequest (const juce::String& who, const DetectOptions& detect, BankRequest& request) const;

    CLI::Option* rpmOption = nullptr;
    CLI::Option* rpmRangeOption = nullptr;
};
