#include "BankInGodot.h"
#include "CommandLineRun.h"
#include "EngineSweep.h"
#include "SignalFixtures.h"
#include "generation/PreviewScore.h"

#include <gtest/gtest.h>

namespace
{
constexpr int sampleRate = 48000;

// What a game's engine sound must keep of the preview's, 50 ms by 50 ms.
constexpr double pitchGoalPercent = 0.5;
constexpr double levelGoalDb = 1.0;

// The tracker's judgement that it hears an engine flickers where a window is
// barely clear enough; now and then one window in this many may flicker in
// Godot's playing alone.
constexpr int windowsLostAtMost = 20;

// The ramps are recorded this far below full scale, so that two loops in
// step stay below it: Godot's 16-bit mix, and the preview's file, clip.
constexpr float headroomDecibels = -9.0f;

// Each path is short, for the suite: Godot plays it in real time.
constexpr double pathSeconds = 8.0;

/** A synthetic four-cylinder's on-load and off-load ramps, with headroom, cut into a bank of
    one load and a matched one, both written for Godot. Both start at 1500 rpm or above, where a
    50 ms window holds two and a half firings: below that the tracker's own 50 ms readings of a
    ramp wander by half a per cent. */
class GodotBanks
{
public:
    GodotBanks()
    {
        const auto ramp = folder.file ("ramp.wav"), coast = folder.file ("coast.wav");
        auto pulling = fixtures::makeEngineSweep (sampleRate, 800.0, 4200.0, { 12.0, 1.0, 0.0 }).signal;
        pulling.applyGain (juce::Decibels::decibelsToGain (headroomDecibels));
        fixtures::writeWav (ramp, pulling, sampleRate);
        auto coasting = fixtures::makeEngineSweep (sampleRate, 1400.0, 4000.0, { 0.0, 0.5, 6.0 }).signal;
        coasting.applyGain (juce::Decibels::decibelsToGain (headroomDecibels - 8.0f));
        fixtures::writeWav (coast, coasting, sampleRate);

        cut ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm-range", "1500:4000:500", "--for", "godot", "--output-dir", folder.file ("one").getFullPathName(), "--name", "one" });
        cut ({ "bank", ramp.getFullPathName(), "--off", coast.getFullPathName(), "--cylinders", "4", "--rpm-range", "2000:3500:500", "--for", "godot", "--output-dir", folder.file ("pair").getFullPathName(), "--name", "pair" });
    }

    juce::File jsonOf (const juce::String& name) const { return folder.file (name).getChildFile (name + ".bank.json"); }

    fixtures::TemporaryFolder folder;

private:
    static void cut (const juce::StringArray& arguments)
    {
        const auto made = run (arguments);
        ASSERT_EQ (made.exitCode, 0) << made.err;
    }
};

const GodotBanks& banks()
{
    static const GodotBanks made;
    return made;
}

struct PathCase
{
    const char* name;
    const char* bank;
    double lowestRpm, highestRpm;
    std::vector<ThrottleTarget> (*targets) (double, double, double);
};

// CTest names a case by this, rather than by its bytes.
void PrintTo (const PathCase& path, std::ostream* out)
{
    *out << path.name;
}

const PathCase pathCases[] = {
    { "SweepUpAndDown", "one", 1500.0, 4000.0, sweepTargets },
    { "LoadLiftedAndPutBack", "pair", 2000.0, 3500.0, liftOffTargets },
};

std::string nameOfPath (const testing::TestParamInfo<PathCase>& path)
{
    return path.param.name;
}

class GodotPlaysThePreview : public testing::TestWithParam<PathCase>
{
};
} // namespace

TEST_P (GodotPlaysThePreview, AlongThePathItApplied)
{
    ASSERT_TRUE (GodotProject::godotIsThere());
    const auto& path = GetParam();
    const auto played = playInGodotAndPreview (banks().jsonOf (path.bank), path.targets (path.lowestRpm, path.highestRpm, pathSeconds));
    ASSERT_TRUE (played.failure.isEmpty()) << played.failure;

    // Godot ran the addon without a script error, and updated it often.
    EXPECT_FALSE (played.godot.played.output.contains ("SCRIPT ERROR")) << played.godot.played.output;
    EXPECT_GT (juce::StringArray::fromLines (played.godot.appliedPath).size(), (int) (pathSeconds * 30.0)) << played.godot.appliedPath;

    const auto& comparison = played.comparison;
    ASSERT_TRUE (compared (comparison));
    SCOPED_TRACE (describe (comparison).toStdString());
    EXPECT_GT (comparison.windows, (int) ((pathSeconds - 1.0) / shortTermWindowSeconds));
    EXPECT_LE (comparison.worstPitchPercent, pitchGoalPercent);
    EXPECT_LE (comparison.pitchWindowsLost, comparison.windows / windowsLostAtMost);
    EXPECT_LE (comparison.worstLevelDb, levelGoalDb);
    EXPECT_EQ (comparison.clicksOnlyPlayed, 0);
    std::cout << path.name << ": " << describe (comparison) << "\n";
}

INSTANTIATE_TEST_SUITE_P (Paths, GodotPlaysThePreview, testing::ValuesIn (pathCases), nameOfPath);

namespace
{
const juce::File exampleProject { GROWLSMITH_GODOT_EXAMPLE };

/** Runs the example's main scene for a second, the up arrow held from its
    fifth frame, and prints the highest RPM the engine reached. */
const juce::String exampleCheck = R"(extends SceneTree

var main
var frames = 0
var highest = 0.0

func _init():
    main = load("res://main.tscn").instance()
    get_root().add_child(main)

func _idle(delta):
    frames += 1
    if frames == 5:
        Input.action_press("ui_up")
    highest = max(highest, main.get_node("Engine").get_engine_rpm())
    if frames == 60:
        print("highest rpm ", highest)
        quit()
)";

/** The example as a designer would have it: the project, the addon copied
    in, and a bank exported for Godot as bank/engine.bank.json. */
void setUpExample (GodotProject& project, const juce::File& bankJson)
{
    for (const auto& name : { "project.godot", "main.tscn", "main.gd" })
        ASSERT_TRUE (project.addFile (exampleProject.getChildFile (name), name).existsAsFile()) << name;

    for (const auto& entry : juce::RangedDirectoryIterator (addonFolder(), false, "*", juce::File::findFiles))
        project.addFile (entry.getFile(), "addons/growlsmith_engine/" + entry.getFile().getFileName());

    project.addFile (bankJson, "bank/engine.bank.json");

    for (const auto& entry : juce::RangedDirectoryIterator (bankJson.getParentDirectory(), false, "*.wav", juce::File::findFiles))
        project.addFile (entry.getFile(), "bank/" + entry.getFile().getFileName());
}
} // namespace

TEST (GodotEngineExample, OpensAndRevsWithTheUpArrowWithoutAScriptError)
{
    ASSERT_TRUE (GodotProject::godotIsThere());
    GodotProject project;
    setUpExample (project, banks().jsonOf ("one"));

    const auto imported = project.importAssets();
    ASSERT_EQ (imported.exitCode, 0) << imported.output;
    EXPECT_FALSE (imported.output.contains ("SCRIPT ERROR")) << imported.output;

    project.addTextFile ("check.gd", exampleCheck);
    const auto played = project.runScript ("check.gd");
    ASSERT_EQ (played.exitCode, 0) << played.output;
    EXPECT_FALSE (played.output.contains ("SCRIPT ERROR")) << played.output;
    EXPECT_FALSE (played.output.contains ("WARNING: call: GrowlsmithEngine")) << played.output;

    // From the bottom of the bank (1500 rpm), the key held for most of a second.
    const auto highest = played.output.fromFirstOccurrenceOf ("highest rpm ", false, false).getDoubleValue();
    EXPECT_GT (highest, 2000.0) << played.output;
    EXPECT_LE (highest, 4000.0) << played.output;
}
