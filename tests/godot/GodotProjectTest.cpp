#include "GodotProject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int toneFrames = 4410;
constexpr double toneHz = 441.0; // 100 frames a cycle at 44.1 kHz
constexpr float toneLevel = 0.25f;
constexpr double playSeconds = 0.3;

/** A plain 16-bit mono WAV of a sine: no loop, so it plays once and stops. */
juce::File writeTone (int sampleRate)
{
    const auto file = juce::File::createTempFile ("tone.wav");
    juce::AudioBuffer<float> tone (1, toneFrames);

    for (int i = 0; i < toneFrames; ++i)
        tone.setSample (0, i, toneLevel * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / sampleRate));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (tone, 0, toneFrames);
    return file;
}

const juce::String playTone = "    var player = AudioStreamPlayer.new()\n"
                              "    player.stream = load(\"res://tone.wav\")\n"
                              "    get_root().add_child(player)\n"
                              "    player.play()\n";
} // namespace

TEST (GodotProject, FindsGodot)
{
    ASSERT_TRUE (GodotProject::godotIsThere()) << "godot3-server was not found when CMake ran; scripts/setup.sh installs it";
}

TEST (GodotProject, ImportsAFilePlaysItAndReadsBackWhatTheMasterBusRecorded)
{
    ASSERT_TRUE (GodotProject::godotIsThere());
    GodotProject project;
    const auto tone = writeTone (GodotProject::defaultMixRate);
    ASSERT_TRUE (project.addFile (tone, "tone.wav").existsAsFile());
    tone.deleteFile();

    const auto imported = project.importAssets();
    ASSERT_EQ (imported.exitCode, 0) << imported.output;
    EXPECT_TRUE (project.getFolder().getChildFile ("tone.wav.import").existsAsFile()) << imported.output;

    project.addTextFile ("play.gd", GodotProject::recordingScript (playTone, playSeconds, "recorded.wav"));
    const auto played = project.runScript ("play.gd");
    ASSERT_EQ (played.exitCode, 0) << played.output;

    const auto recording = project.readWav ("recorded.wav");
    ASSERT_TRUE (recording.read) << played.output;
    EXPECT_EQ (recording.sampleRate, GodotProject::defaultMixRate);
    EXPECT_GE (recording.samples.getNumSamples(), (int) (playSeconds * 0.9 * GodotProject::defaultMixRate));

    // At its own rate the tone comes through unchanged, to a 16-bit step.
    EXPECT_NEAR (recording.samples.getMagnitude (0, 0, recording.samples.getNumSamples()), toneLevel, 1.0 / 32768.0);
}

TEST (GodotProject, MixesAtTheRateItsProjectSets)
{
    ASSERT_TRUE (GodotProject::godotIsThere());
    constexpr int mixRate = 22050;
    GodotProject project (mixRate);
    const auto tone = writeTone (mixRate);
    project.addFile (tone, "tone.wav");
    tone.deleteFile();
    ASSERT_EQ (project.importAssets().exitCode, 0);

    project.addTextFile ("play.gd", GodotProject::recordingScript (playTone, playSeconds, "recorded.wav"));
    const auto played = project.runScript ("play.gd");
    ASSERT_EQ (played.exitCode, 0) << played.output;
    EXPECT_EQ (project.readWav ("recorded.wav").sampleRate, mixRate) << played.output;
}

TEST (GodotProject, StopsAScriptThatNeverQuitsAtItsTimeout)
{
    ASSERT_TRUE (GodotProject::godotIsThere());
    GodotProject project;
    project.addTextFile ("forever.gd", "extends SceneTree\n");
    const auto run = project.runScript ("forever.gd", 2000);
    EXPECT_TRUE (run.timedOut) << run.output;
    EXPECT_NE (run.exitCode, 0);
}

TEST (GodotProject, GivesBackWhatAScriptPrintsAndItsExitCode)
{
    ASSERT_TRUE (GodotProject::godotIsThere());
    GodotProject project;
    project.addTextFile ("say.gd", "extends SceneTree\nfunc _init():\n    print(\"hello from godot\")\n    quit(3)\n");
    const auto run = project.runScript ("say.gd");
    EXPECT_FALSE (run.timedOut);
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_TRUE (run.output.contains ("hello from godot")) << run.output;
}
