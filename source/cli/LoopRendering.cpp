#include "cli/LoopRendering.h"

#include "cli/OptionChecks.h"

#include "analysis/EngineSpeed.h"
#include "files/OutputFile.h"
#include "files/StagedFiles.h"
#include "session/Bank.h"
#include "session/LoopNames.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace
{
const Choices<LoopMode> loopModes { { "flat", LoopMode::flat }, { "random", LoopMode::randomRegions } };

} // namespace

void RenderOptions::addTo (Subcommand& command)
{
    auto& app = command.app;
    const auto* const group = optionGroups::render;
    detect.addTo (app);
    takeChoice (app.add_option ("--mode", mode, "Flat or Random Regions (default: flat)"), loopModes)->group (group);
    auto* regLength = app.add_option ("--reg-length", regLengths, optionChecks::describeSteps (controls::regLength) + " (default: the median, at most 5000); a list makes one loop each")
                          ->type_name ("N[,N...]")
                          ->delimiter (',')
                          ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
                          ->transform (optionChecks::sliderValue (controls::regLength))
                          ->group (group);
    rpmOption = app.add_option ("--rpm", rpms, "one loop for each RPM (needs --cylinders)")
                    ->type_name ("R[,R...]")
                    ->delimiter (',')
                    ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
                    ->transform (optionChecks::numberAboveZero (true))
                    ->group (group);
    command.excludeEachOther (rpmOption, regLength, "--rpm and --reg-length both set the cycle length; give one of them");
    rpmOption->needs (detect.engine.cylindersOption);
    app.add_option ("--reg-left", regLeft, "0..regions-1 (default 0)")->type_name ("N")->transform (optionChecks::regionIndex())->group (group);
    app.add_option ("--reg-right", regRight, "0..regions-1 (default: regions-1)")->type_name ("N")->transform (optionChecks::regionIndex())->group (group);
    app.add_option ("--reg-count", regCount, optionChecks::describeRange (controls::regCount))
        ->type_name ("N")
        ->transform (optionChecks::sliderValue (controls::regCount))
        ->group (group);
    addOptional (app, "--seed", seed, "seed for Random Regions (default: the clock)")
        ->type_name ("N")
        ->transform (optionChecks::wholeNumber (0, std::numeric_limits<unsigned int>::max()))
        ->group (group);
    exportOptions.addTo (app);
}

juce::Result RenderOptions::checkMode (const Subcommand& command) const
{
    if (mode == LoopMode::flat)
        if (const auto option = command.firstGiven ({ "--reg-left", "--reg-right", "--reg-count", "--seed" }); ! option.empty())
            return juce::Result::fail (option + " applies to --mode random only: Flat uses every valid region, in order");

    return juce::Result::ok();
}

LoopRenderJob RenderOptions::job() const
{
    LoopRenderJob job;
    job.detection = detect.settings();

    job.engine = detect.engine.kind();

    for (const auto rpm : rpms)
        job.loops.push_back ({ rpm, std::nullopt, loopNames::rpmSuffix (rpm) });

    for (const auto length : regLengths)
        job.loops.push_back ({ std::nullopt, length, loopNames::lengthSuffix ((int) length) });

    if (job.loops.empty())
        job.loops.push_back ({});

    if (mode == LoopMode::randomRegions)
        job.randomRegions = [left = regLeft, right = regRight, count = (int) regCount] (int numRegions, RandomRegionsSettings& settings) {
            settings.count = count;

            for (const auto& read : { readRegionIndex ("--reg-left", left, regionIndexRange (numRegions, false), settings.firstRegion),
                                      readRegionIndex ("--reg-right", right, regionIndexRange (numRegions, true), settings.endRegion) })
                if (read.failed())
                    return juce::Result::fail (read.getErrorMessage() + " (" + juce::String (numRegions) + " regions)");

            return juce::Result::ok();
        };

    job.seed = seed.value_or ((unsigned int) std::time (nullptr));
    job.exportSettings = exportSettings;
    return job;
}
