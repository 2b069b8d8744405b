#include "generation/BankRenderer.h"
#include "generation/ThrottleSmoothing.h"
#include "session/BankPreviewing.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Every `const NAME = number` of a GDScript file. */
std::map<juce::String, double> gdscriptConstants (const juce::File& script)
{
    std::map<juce::String, double> constants;

    for (const auto& line : juce::StringArray::fromLines (script.loadFileAsString()))
    {
        const auto trimmed = line.trim();

        if (! trimmed.startsWith ("const ") || ! trimmed.contains ("="))
            continue;

        const auto name = trimmed.fromFirstOccurrenceOf ("const ", false, false).upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).upToFirstOccurrenceOf ("#", false, false).trim();

        if (value.containsOnly ("0123456789.e-+"))
            constants[name] = value.getDoubleValue();
    }

    return constants;
}

const juce::File addonScript { GROWLSMITH_ADDON "/growlsmith_engine.gd" };

struct SharedConstant
{
    const char* addonName;
    double cppValue;
};

// Each rule of docs/bank-playback.md that has one number on both sides (the
// hold measures over its own span on each, see there).
const SharedConstant sharedConstants[] = {
    { "REVVING_RPM_PER_SECOND", ThrottleSmoother::revvingRpmPerSecond },
    { "FALLING_RPM_PER_SECOND", ThrottleSmoother::fallingRpmPerSecond },
    { "RPM_SMOOTHING_SECONDS", ThrottleSmoother::rpmSmoothingSeconds },
    { "LOAD_SMOOTHING_SECONDS", ThrottleSmoother::loadSmoothingSeconds },
    { "SETTLED_RPM", ThrottleSmoother::settledRpm },
    { "SETTLED_LOAD", ThrottleSmoother::settledLoad },
    { "CYCLE_RPM_ROUNDING_REACH", cycleRpmRoundingReach },
    { "LARGEST_CORRECTION_DB", BankRenderer::largestCorrectionDecibels },
};
} // namespace

TEST (BankPlaybackRules, TheGodotAddonKeepsEveryConstantThePreviewPlaysBy)
{
    ASSERT_TRUE (addonScript.existsAsFile()) << addonScript.getFullPathName();
    const auto constants = gdscriptConstants (addonScript);

    for (const auto& shared : sharedConstants)
    {
        SCOPED_TRACE (shared.addonName);
        const auto found = constants.find (shared.addonName);
        ASSERT_NE (found, constants.end()) << "the addon has no constant " << shared.addonName;
        EXPECT_DOUBLE_EQ (found->second, shared.cppValue);
    }
}

TEST (BankPlaybackRules, ReadsTheConstantsOfAScriptAsWritten)
{
    // The reader itself: a number, one with a comment, an exponent, and
    // lines that are no numeric constant.
    const auto script = juce::File::createTempFile ("rules.gd");
    script.replaceWithText ("extends Node\nconst A = 6000.0\nconst B = 0.025 # seconds\nconst C = 1.0e-4\nconst D = \"text\"\nvar E = 2.0\n");
    const auto constants = gdscriptConstants (script);
    script.deleteFile();

    EXPECT_EQ (constants.size(), 3u);
    EXPECT_DOUBLE_EQ (constants.at ("A"), 6000.0);
    EXPECT_DOUBLE_EQ (constants.at ("B"), 0.025);
    EXPECT_DOUBLE_EQ (constants.at ("C"), 1.0e-4);
}
