#include "CommandLineRun.h"
#include "GodotProject.h"
#include "SignalFixtures.h"
#include "analysis/SeamJudge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Godot's own mix rate, so the loop plays without resampling and the
// recording holds its samples as the file does.
constexpr int sampleRate = GodotProject::defaultMixRate;

// A synthetic engine of about 245 frames a cycle, a few cycles long: a loop
// of a few hundredths of a second wraps a few hundred times in the seconds
// Godot plays it.
constexpr double firingHz = 180.0;
constexpr double recordingSeconds = 0.025;
constexpr int numChannels = 2;
constexpr double playSeconds = 3.0;

// The first periods are left out of the measures, for the player's start.
constexpr int periodsSkipped = 2;

// How far apart clean seams' scores lie among themselves: the judge's
// natural cycle boundaries score 0.9 to 1.3 (SeamJudge.h). A wrap within
// this of the cycle boundaries is as clean as they are; one beyond it is not.
constexpr double cleanSeamSpread = 1.3 / 0.9;

constexpr float sixteenBitStep = 1.0f / 32768.0f;

// How far off the loop's own length the recording's period is looked for.
constexpr int periodSearch = 3;

/** How a loop file is written, and how Godot should play it. */
struct LoopWriting
{
    const char* name;
    juce::StringArray options;
    int periodShortBy; // how many frames short of the loop each time round Godot plays it
    bool seamless; // whether its wraps are as clean as its own cycle boundaries
};

// CTest names a case by this, rather than by its bytes.
void PrintTo (const LoopWriting& writing, std::ostream* out)
{
    *out << writing.name;
}

const LoopWriting loopWritings[] = {
    { "ForGodot", { "--for", "godot" }, 0, true },
    // The smpl loop ends on the last frame, as the chunk defines it; Godot's
    // late wrap skips the first frame each time round.
    { "OrdinaryLoopPoints", { "--bits", "16", "--loop-points" }, 1, false },
};

/** The loop a render wrote, and what its JSON says of it. */
struct WrittenLoop
{
    juce::File file;
    juce::AudioBuffer<float> samples; // the loop's own frames
    int numCycles = 0;
};

WrittenLoop renderLoop (const fixtures::TemporaryFolder& folder, const LoopWriting& writing)
{
    const auto recording = folder.file ("engine.wav");
    fixtures::writeWav (recording, fixtures::makeEngine (sampleRate, (int) (recordingSeconds * sampleRate), numChannels, firingHz), sampleRate);

    WrittenLoop loop;
    loop.file = folder.file ("loop.wav");
    juce::StringArray arguments { "render", recording.getFullPathName(), loop.file.getFullPathName(), "--json" };
    arguments.addArray (writing.options);
    const auto rendered = run (arguments);
    EXPECT_EQ (rendered.exitCode, 0) << rendered.err;

    const auto json = juce::JSON::parse (juce::String (rendered.out));
    const int numFrames = json["numSamples"];
    loop.numCycles = json["cycles"];

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (loop.file.createInputStream().release(), true));

    if (reader != nullptr && numFrames > 0)
    {
        loop.samples.setSize ((int) reader->numChannels, numFrames);
        reader->read (&loop.samples, 0, numFrames, 0, true, true);
    }

    return loop;
}

/** Where each cycle after the first starts in the loop: the synthetic engine
    rises through zero once a cycle, where Detect cut it. */
std::vector<int> cycleBoundaries (const juce::AudioBuffer<float>& loop)
{
    std::vector<int> starts;
    const auto* samples = loop.getReadPointer (0);

    for (int i = 1; i < loop.getNumSamples(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            starts.push_back (i);

    return starts;
}

double squaredDifference (const juce::AudioBuffer<float>& a, int startA, const juce::AudioBuffer<float>& b, int startB, int numFrames)
{
    auto sum = 0.0;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < numFrames; ++i)
            sum += std::pow ((double) a.getSample (channel, startA + i) - b.getSample (channel, startB + i), 2.0);

    return sum;
}

/** The frame of the recording where the loop's first pass begins. */
int findLoopStart (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& loop)
{
    const auto numFrames = loop.getNumSamples();
    auto best = 0;
    auto bestDifference = std::numeric_limits<double>::max();

    for (int start = 0; start + numFrames <= std::min (recording.getNumSamples(), 2 * numFrames); ++start)
        if (const auto difference = squaredDifference (recording, start, loop, 0, numFrames); difference < bestDifference)
            bestDifference = difference, best = start;

    return best;
}

/** The lag near the loop's length at which the recording repeats best. */
int periodOf (const juce::AudioBuffer<float>& recording, int from, int loopLength)
{
    const auto numFrames = recording.getNumSamples() - from - loopLength - periodSearch;
    auto best = loopLength;
    auto bestDifference = std::numeric_limits<double>::max();

    for (int lag = loopLength - periodSearch; lag <= loopLength + periodSearch; ++lag)
        if (const auto difference = squaredDifference (recording, from, recording, from + lag, numFrames); difference < bestDifference)
            bestDifference = difference, best = lag;

    return best;
}

/** The worst step and click at the recording's wraps and at the cycle
    boundaries it plays between them, each against the recording's own
    frames away from any seam, as the export's judge scores a loop. */
struct PlayedSeams
{
    int period = 0;
    int wraps = 0;
    float largestDifference = 0.0f; // from the loop played over and over, N frames a time round
    double wrapStep = 0.0, wrapClick = 0.0;
    double boundaryStep = 0.0, boundaryClick = 0.0;
};

PlayedSeams judgePlayedSeams (const juce::AudioBuffer<float>& recording, const WrittenLoop& loop)
{
    PlayedSeams played;
    const auto loopLength = loop.samples.getNumSamples();
    const auto firstWrap = findLoopStart (recording, loop.samples) + loopLength;
    played.period = periodOf (recording, firstWrap, loopLength);

    // Whole periods from a wrap on, so that the stretch's own wrap, from its
    // last frame to its first, is one of Godot's too.
    const auto start = firstWrap + periodsSkipped * played.period;
    played.wraps = (recording.getNumSamples() - start) / played.period;
    juce::AudioBuffer<float> stretch (recording.getNumChannels(), played.wraps * played.period);

    for (int channel = 0; channel < stretch.getNumChannels(); ++channel)
        stretch.copyFrom (channel, 0, recording, channel, start, stretch.getNumSamples());

    // Each time round the player starts at the loop's first frame, or its
    // second when it skips one; the cycle boundaries follow it.
    const auto skipped = loopLength - played.period;
    SeamLayout layout;

    for (int wrap = 0; wrap < played.wraps; ++wrap)
    {
        layout.seams.push_back ({ wrap * played.period, false });

        for (const auto boundary : cycleBoundaries (loop.samples))
            layout.seams.push_back ({ wrap * played.period + boundary - skipped, false });
    }

    for (int channel = 0; channel < stretch.getNumChannels(); ++channel)
        for (int i = 0; i < stretch.getNumSamples(); ++i)
            played.largestDifference = std::max (played.largestDifference, std::abs (stretch.getSample (channel, i) - loop.samples.getSample (channel, i % loopLength)));

    const auto score = judgeSeams (stretch, std::move (layout));

    for (const auto& seam : score.judged)
    {
        const auto atWrap = seam.frame % played.period == 0;
        auto& step = atWrap ? played.wrapStep : played.boundaryStep;
        auto& click = atWrap ? played.wrapClick : played.boundaryClick;
        step = std::max (step, seam.step);
        click = std::max (click, seam.click);
    }

    return played;
}

const juce::String playLoop = "    var player = AudioStreamPlayer.new()\n"
                              "    player.stream = load(\"res://loop.wav\")\n"
                              "    get_root().add_child(player)\n"
                              "    player.play()\n";

class GodotLoopTest : public testing::TestWithParam<LoopWriting>
{
};
} // namespace

TEST_P (GodotLoopTest, WrapsInGodotAsCleanlyAsTheLoopJoinsItsCyclesOnlyWhenWrittenForIt)
{
    ASSERT_TRUE (GodotProject::godotIsThere()) << "godot3-server was not found when CMake ran; scripts/setup.sh installs it";
    const auto& writing = GetParam();
    const fixtures::TemporaryFolder folder;
    const auto loop = renderLoop (folder, writing);
    ASSERT_GT (loop.samples.getNumSamples(), 0);
    ASSERT_EQ ((int) cycleBoundaries (loop.samples).size(), loop.numCycles - 1) << "the cycles are where the engine rises through zero";

    GodotProject project;
    project.addFile (loop.file, "loop.wav");
    const auto imported = project.importAssets();
    ASSERT_EQ (imported.exitCode, 0) << imported.output;
    project.addTextFile ("play.gd", GodotProject::recordingScript (playLoop, playSeconds, "recorded.wav"));
    const auto played = project.runScript ("play.gd");
    ASSERT_EQ (played.exitCode, 0) << played.output;

    const auto recording = project.readWav ("recorded.wav");
    ASSERT_TRUE (recording.read) << played.output;
    ASSERT_EQ (recording.sampleRate, sampleRate);

    const auto seams = judgePlayedSeams (recording.samples, loop);
    std::cout << writing.name << ": " << loop.samples.getNumSamples() << " frames, " << loop.numCycles << " cycles; period " << seams.period
              << " over " << seams.wraps << " wraps; step at the wraps " << seams.wrapStep << ", at the cycle boundaries " << seams.boundaryStep
              << "; click at the wraps " << seams.wrapClick << ", at the cycle boundaries " << seams.boundaryClick
              << "; largest difference from the loop " << seams.largestDifference * 32768.0f << " steps\n";

    EXPECT_EQ (seams.period, loop.samples.getNumSamples() - writing.periodShortBy);
    EXPECT_GT (seams.wraps, 100);

    if (writing.seamless)
    {
        // At its own rate Godot plays the loop's samples as they are.
        EXPECT_LE (seams.largestDifference, sixteenBitStep);
        EXPECT_LE (seams.wrapStep, cleanSeamSpread * seams.boundaryStep);
        EXPECT_LE (seams.wrapClick, cleanSeamSpread * seams.boundaryClick);
    }
    else
    {
        EXPECT_GT (seams.wrapStep, cleanSeamSpread * seams.boundaryStep);
        EXPECT_GT (seams.wrapClick, cleanSeamSpread * seams.boundaryClick);
    }
}

std::string nameOfWriting (const testing::TestParamInfo<LoopWriting>& writing)
{
    return writing.param.name;
}

INSTANTIATE_TEST_SUITE_P (LoopFiles, GodotLoopTest, testing::ValuesIn (loopWritings), nameOfWriting);
