#include "GodotProject.h"

#include <thread>

namespace
{
/** The project file Godot 3 writes itself, with only the mixer's rate set. */
juce::String projectSettings (int mixRate)
{
    return "config_version=4\n\n"
           "[application]\n\n"
           "config/name=\"Growlsmith test\"\n\n"
           "[audio]\n\n"
           "mix_rate="
           + juce::String (mixRate) + "\n";
}

/** The folders Godot keeps its settings and caches in, pointed into the
    project so that nothing of one run reaches another. */
juce::StringArray environmentFor (const juce::File& home)
{
    return { "HOME=" + home.getFullPathName(),
             "XDG_CONFIG_HOME=" + home.getChildFile ("config").getFullPathName(),
             "XDG_DATA_HOME=" + home.getChildFile ("data").getFullPathName(),
             "XDG_CACHE_HOME=" + home.getChildFile ("cache").getFullPathName() };
}
} // namespace

bool GodotProject::godotIsThere()
{
    return juce::File::isAbsolutePath (GROWLSMITH_GODOT) && juce::File (GROWLSMITH_GODOT).existsAsFile();
}

GodotProject::GodotProject (int mixRate)
    : root (juce::File::createTempFile ("godot-project"))
    , project (root.getChildFile ("project"))
    , home (root.getChildFile ("home"))
{
    project.createDirectory();
    home.createDirectory();
    project.getChildFile ("project.godot").replaceWithText (projectSettings (mixRate));
}

GodotProject::~GodotProject()
{
    root.deleteRecursively();
}

juce::File GodotProject::addFile (const juce::File& source, const juce::String& nameInProject)
{
    const auto copy = project.getChildFile (nameInProject);
    copy.getParentDirectory().createDirectory();
    return source.copyFileTo (copy) ? copy : juce::File();
}

juce::File GodotProject::addTextFile (const juce::String& nameInProject, const juce::String& text)
{
    const auto file = project.getChildFile (nameInProject);
    file.getParentDirectory().createDirectory();
    return file.replaceWithText (text) ? file : juce::File();
}

GodotRun GodotProject::importAssets (int timeoutMilliseconds)
{
    return runGodot ({ "-e", "--quit" }, timeoutMilliseconds);
}

GodotRun GodotProject::runScript (const juce::String& scriptInProject, int timeoutMilliseconds)
{
    return runGodot ({ "-s", scriptInProject }, timeoutMilliseconds);
}

GodotRun GodotProject::runGodot (const juce::StringArray& godotArguments, int timeoutMilliseconds)
{
    // ChildProcess starts a program with the tool's own environment, so env
    // sets Godot's folders; it execs Godot, which keeps its process id.
    juce::StringArray arguments { "env" };
    arguments.addArray (environmentFor (home));
    arguments.addArray ({ GROWLSMITH_GODOT, "--path", project.getFullPathName() });
    arguments.addArray (godotArguments);

    GodotRun result;

    if (! godotIsThere())
    {
        result.output = "godot3-server was not found when CMake ran";
        return result;
    }

    juce::ChildProcess godot;

    if (! godot.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.output = "cannot start " + arguments.joinIntoString (" ");
        return result;
    }

    // The output is read aside, since a Godot that hangs may never close it
    // and the wait must still end.
    std::thread reader ([&godot, &result] { result.output = godot.readAllProcessOutput(); });

    if (! godot.waitForProcessToFinish (timeoutMilliseconds))
    {
        result.timedOut = true;
        godot.kill();
    }

    reader.join();
    result.exitCode = result.timedOut ? -1 : (int) godot.getExitCode();
    return result;
}

GodotRecording GodotProject::readWav (const juce::String& nameInProject) const
{
    GodotRecording recording;
    juce::WavAudioFormat wav;
    const auto file = project.getChildFile (nameInProject);
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return recording;

    const auto numFrames = (int) reader->lengthInSamples;
    recording.samples.setSize ((int) reader->numChannels, numFrames);
    recording.sampleRate = reader->sampleRate;
    recording.read = reader->read (&recording.samples, 0, numFrames, 0, true, true);
    return recording;
}

juce::String GodotProject::recordingScript (const juce::String& setUp, double seconds, const juce::String& recordingInProject)
{
    // Players started in start() and the recorder begin in the same mix.
    const juce::String script = R"(extends SceneTree

var recorder = AudioEffectRecord.new()
var elapsed = 0.0

func start():
SET_UP
    pass

func _init():
    AudioServer.add_bus_effect(0, recorder)
    start()
    recorder.set_recording_active(true)

func _idle(delta):
    elapsed += delta
    if elapsed >= SECONDS:
        recorder.set_recording_active(false)
        recorder.get_recording().save_to_wav("res://RECORDING")
        quit()
)";

    return script.replace ("SET_UP", setUp).replace ("SECONDS", juce::String (seconds)).replace ("RECORDING", recordingInProject);
}
