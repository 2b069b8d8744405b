#include "BankInGodot.h"

#include "cli/CommandLineTool.h"
#include "session/Bank.h"

#include <sstream>

namespace
{
const juce::String bankInProject = "bank";
const juce::String addonInProject = "addons/growlsmith_engine";

// Godot starts, imports and quits within a few seconds; the rest is the path
// played in real time.
constexpr int startingMilliseconds = 30000;

/** The targets as a GDScript array of [seconds, rpm, load]. */
juce::String targetsInGdscript (const std::vector<ThrottleTarget>& targets)
{
    juce::StringArray points;

    for (const auto& target : targets)
        points.add ("[" + juce::String (target.seconds, 6) + ", " + juce::String (target.rpm, 4) + ", " + juce::String (target.load, 6) + "]");

    return "[" + points.joinIntoString (", ") + "]";
}

/** A SceneTree script that plays the bank, moves the node's targets along
    the path at every idle frame (before the node's own _process), writes
    down what the node applied at each of its updates, and records the
    Master bus from the mix the loops start in. */
juce::String drivingScript (const juce::String& bankJsonInProject, const std::vector<ThrottleTarget>& targets, bool holdEqualPower)
{
    const juce::String script = R"(extends SceneTree

var targets = TARGETS
var recorder = AudioEffectRecord.new()
var clock = AudioStreamPlayer.new()
var engine
var elapsed = 0.0
var applied = PoolStringArray(["time,rpm,load"])

func target_at(seconds, column):
    for i in range(targets.size() - 1):
        if seconds < targets[i + 1][0]:
            var along = (seconds - targets[i][0]) / (targets[i + 1][0] - targets[i][0])
            return lerp(targets[i][column], targets[i + 1][column], along)
    return targets[targets.size() - 1][column]

# A silent sample as long as the path, played from the mix the loops start
# in: its position is the time the mixer has got to, which the Dummy driver
# keeps only roughly in step with the clock idle frames are timed by.
func start_clock():
    var silence = AudioStreamSample.new()
    silence.format = AudioStreamSample.FORMAT_16_BITS
    silence.mix_rate = int(AudioServer.get_mix_rate())
    var frames = PoolByteArray([0, 0])
    while frames.size() < (targets[targets.size() - 1][0] + 1.0) * silence.mix_rate * 2:
        frames.append_array(frames)
    silence.data = frames
    clock.stream = silence
    get_root().add_child(clock)
    clock.play()

# What the addon sets is what the next mix plays, from where the mixer has
# got to, for one mix buffer: the last setting before a mix is the one heard.
# Through that buffer the players hold their pitch, and ramp their volumes
# from the last buffer's: the RPM is held, the load ramps from the one before.
var held = []
var load_before = -1.0

func hold_until(mix):
    if held.empty():
        return
    applied.append("%.6f,%.4f,%.6f" % [held[0], held[1], load_before])
    applied.append("%.6f,%.4f,%.6f" % [mix - 0.000001, held[1], held[2]])
    load_before = held[2]

func on_moved(seconds, engine_rpm, engine_load):
    var mix = clock.get_playback_position()
    if held.empty() or mix != held[0]:
        hold_until(mix)
    held = [mix, engine_rpm, engine_load]
    if load_before < 0.0:
        load_before = engine_load

func _init():
    AudioServer.add_bus_effect(0, recorder)
    engine = load("res://ADDON/growlsmith_engine.gd").new()
    engine.bank = "res://BANK"
    engine.hold_equal_power = HOLD
    engine.rpm = target_at(0.0, 1)
    engine.load = target_at(0.0, 2)
    AudioServer.lock()
    start_clock()
    engine.connect("moved", self, "on_moved")
    engine.playing = true
    get_root().add_child(engine)
    recorder.set_recording_active(true)
    AudioServer.unlock()

func _idle(delta):
    elapsed += delta
    engine.rpm = target_at(elapsed, 1)
    engine.load = target_at(elapsed, 2)
    if elapsed >= targets[targets.size() - 1][0]:
        recorder.set_recording_active(false)
        hold_until(clock.get_playback_position() + 0.02)
        recorder.get_recording().save_to_wav("res://played.wav")
        var file = File.new()
        file.open("res://applied.csv", File.WRITE)
        file.store_string(applied.join("\n") + "\n")
        file.close()
        quit()
)";

    return script.replace ("TARGETS", targetsInGdscript (targets)).replace ("ADDON", addonInProject).replace ("BANK", bankJsonInProject).replace ("HOLD", holdEqualPower ? "true" : "false");
}

// The path keeps this far inside the bank's loops, on log RPM: at the ends
// a loop plays alone, and there is no crossfade to compare.
constexpr double insideTheEnds = 1.05;

// The tracker searches this far beyond the bank's range, as the preview's
// own score does.
constexpr double trackingReach = 1.5;

// The start and end of both playings are left out: Godot's first mix buffers
// and the recorder's, and the last update's.
constexpr double edgeSeconds = 0.25;

void addAddon (GodotProject& project)
{
    for (const auto& entry : juce::RangedDirectoryIterator (addonFolder(), false, "*", juce::File::findFiles))
        project.addFile (entry.getFile(), addonInProject + "/" + entry.getFile().getFileName());
}

void addBank (GodotProject& project, const juce::File& bankJson)
{
    project.addFile (bankJson, bankInProject + "/" + bankJson.getFileName());

    for (const auto& entry : juce::RangedDirectoryIterator (bankJson.getParentDirectory(), false, "*.wav", juce::File::findFiles))
        project.addFile (entry.getFile(), bankInProject + "/" + entry.getFile().getFileName());
}
} // namespace

juce::File addonFolder()
{
    return juce::File (GROWLSMITH_ADDON);
}

BankPlayedInGodot playBankInGodot (const juce::File& bankJson, const std::vector<ThrottleTarget>& targets, int mixRate, bool holdEqualPower)
{
    BankPlayedInGodot result;

    if (targets.size() < 2)
        return result;

    GodotProject project (mixRate);
    addAddon (project);
    addBank (project, bankJson);
    result.imported = project.importAssets();

    if (result.imported.exitCode != 0)
        return result;

    project.addTextFile ("drive.gd", drivingScript (bankInProject + "/" + bankJson.getFileName(), targets, holdEqualPower));
    result.played = project.runScript ("drive.gd", startingMilliseconds + (int) (targets.back().seconds * 1000.0));
    result.recording = project.readWav ("played.wav");
    result.appliedPath = project.getFolder().getChildFile ("applied.csv").loadFileAsString();
    return result;
}

namespace
{
/** The preview of `bankJson` along the path in `pathFile`, written to
    `output`: the command line's own, run in this process. */
juce::String preview (const juce::File& bankJson, const juce::File& pathFile, bool bothLoads, const juce::File& output)
{
    std::ostringstream out, err;
    const auto code = runCommandLineTool ({ "preview", bankJson.getFullPathName(), output.getFullPathName(), "--path", pathFile.getFullPathName(), "--load", bothLoads ? "path" : "on", "--bits", "32" }, out, err);
    return code == 0 ? juce::String() : "preview failed (" + juce::String (code) + "): " + juce::String (err.str());
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, int sampleRate)
{
    constexpr int floatBits = 32;
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate, (unsigned int) samples.getNumChannels(), floatBits, {}, 0));

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> samples;

    if (reader != nullptr)
    {
        samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        sampleRate = reader->sampleRate;
    }

    return samples;
}
} // namespace

GodotAgainstPreview playInGodotAndPreview (const juce::File& bankJson, const std::vector<ThrottleTarget>& targets, bool holdEqualPower, const juce::File& keepIn)
{
    GodotAgainstPreview result;
    Bank bank;

    if (const auto read = readBank (bankJson, bank); read.failed())
    {
        result.failure = read.getErrorMessage();
        return result;
    }

    const auto rate = bank.loops.front().sampleRate;
    result.godot = playBankInGodot (bankJson, targets, rate, holdEqualPower);

    if (! result.godot.recording.read)
    {
        result.failure = "Godot recorded nothing: " + result.godot.imported.output + result.godot.played.output;
        return result;
    }

    const auto pathFile = juce::File::createTempFile ("applied.csv");
    const auto previewFile = juce::File::createTempFile ("preview.wav");
    pathFile.replaceWithText (result.godot.appliedPath);
    result.failure = preview (bankJson, pathFile, bank.hasLoads(), previewFile);
    RpmPath path;
    parseRpmPath (result.godot.appliedPath, path);
    pathFile.deleteFile();

    if (result.failure.isNotEmpty())
        return result;

    auto previewRate = 0.0;
    const auto previewed = readWav (previewFile, previewRate);

    if (keepIn != juce::File())
    {
        keepIn.createDirectory();
        previewFile.copyFileTo (keepIn.getChildFile ("preview.wav"));
        keepIn.getChildFile ("applied.csv").replaceWithText (result.godot.appliedPath);
        keepIn.getChildFile ("godot.log").replaceWithText (result.godot.played.output);
        writeWav (keepIn.getChildFile ("godot.wav"), result.godot.recording.samples, rate);
    }

    previewFile.deleteFile();
    const auto rpms = bank.targetRpms();
    const EngineSpeedRange range { bank.cylinders(), bank.strokes(), rpms.front() / trackingReach, rpms.back() * trackingReach };
    result.comparison = comparePlayback (previewed, result.godot.recording.samples, rate, path, range, edgeSeconds);
    return result;
}

std::vector<ThrottleTarget> sweepTargets (double lowestRpm, double highestRpm, double seconds)
{
    const auto low = lowestRpm * insideTheEnds, high = highestRpm / insideTheEnds;
    const auto held = seconds * 0.1, rising = seconds * 0.4;
    return { { 0.0, low, 1.0 }, { held, low, 1.0 }, { held + rising, high, 1.0 }, { seconds - held, low, 1.0 }, { seconds, low, 1.0 } };
}

std::vector<ThrottleTarget> liftOffTargets (double lowestRpm, double highestRpm, double seconds)
{
    const auto low = std::sqrt (lowestRpm * highestRpm) / 1.2, high = std::sqrt (lowestRpm * highestRpm) * 1.2;
    const auto at = [seconds] (double share) { return share * seconds; };
    return { { 0.0, low, 1.0 }, { at (0.2), low * 1.05, 1.0 }, { at (0.2) + 0.001, low * 1.05, 0.0 }, { at (0.45), high, 0.0 }, { at (0.45) + 0.001, high, 1.0 }, { at (0.7), high, 1.0 }, { at (0.7) + 0.001, high, 0.5 }, { seconds, low, 0.5 } };
}
