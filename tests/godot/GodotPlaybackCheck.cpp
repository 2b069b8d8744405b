// Plays a bank in Godot through the addon and with growlsmith-cli preview
// along the same path, and prints how closely the two agree: for
// benchmarks/godot.sh, on banks too large for the suite.

#include "BankInGodot.h"

#include "session/Bank.h"
#include "support/WorkerPool.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
/** Prints one path's comparison as "NAME pitch_worst pitch_median level_worst
    level_median clicks preview_clicks clicks_not_the_previews
    windows_without_a_pitch offset_ms";
    false when it could not be made. */
bool report (const juce::String& name, const juce::File& bankJson, const std::vector<ThrottleTarget>& targets, bool hold, const juce::File& keepIn)
{
    const auto played = playInGodotAndPreview (bankJson, targets, hold, keepIn == juce::File() ? keepIn : keepIn.getChildFile (name));

    if (played.failure.isNotEmpty() || ! compared (played.comparison))
    {
        std::cerr << name.toStdString() << ": " << (played.failure.isNotEmpty() ? played.failure : "nothing to compare") << "\n";
        return false;
    }

    const auto& c = played.comparison;
    std::cout << name.toStdString() << " " << c.worstPitchPercent << " " << c.medianPitchPercent << " " << c.worstLevelDb << " " << c.medianLevelDb << " " << c.playedClicks << " "
              << c.referenceClicks << " " << c.clicksOnlyPlayed << " " << c.pitchWindowsLost << " " << c.offsetSeconds * 1000.0 << "\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if ((argc != 3 && argc != 4) || juce::String (argv[2]).getDoubleValue() <= 1.0)
    {
        std::cerr << "usage: " << argv[0] << " BANK.bank.json SECONDS [KEEP_DIR]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };

    const auto bankJson = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto seconds = juce::String (argv[2]).getDoubleValue();
    const auto keepIn = argc == 4 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]) : juce::File();
    Bank bank;

    if (const auto read = readBank (bankJson, bank); read.failed())
    {
        std::cerr << read.getErrorMessage() << "\n";
        return 1;
    }

    const auto rpms = bank.targetRpms();
    auto done = true;

    for (const auto hold : { true, false })
    {
        const juce::String held = hold ? "-held" : "-unheld";
        done = report ("sweep" + held, bankJson, sweepTargets (rpms.front(), rpms.back(), seconds), hold, keepIn) && done;

        if (bank.hasLoads())
            done = report ("lift-off" + held, bankJson, liftOffTargets (rpms.front(), rpms.back(), seconds), hold, keepIn) && done;
    }

    return done ? 0 : 1;
}
