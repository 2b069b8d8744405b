#include "ComponentTestHelpers.h"
#include "SignalFixtures.h"
#include "WholeLoops.h"
#include "screen/MainComponent.h"

#include "analysis/Detection.h"
#include "generation/OutputGeneration.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace testhelpers;
using namespace fixtures;

namespace
{
/** A ramp whose sample i holds i + 1 (and -(i + 1) on a second channel), so
    every sample of a block tells where in the signal it came from. */
juce::AudioBuffer<float> makeRamp (int numSamples, int numChannels)
{
    juce::AudioBuffer<float> ramp (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            ramp.setSample (c, i, (c == 0 ? 1.0f : -1.0f) * (float) (i + 1) / 1024.0f);

    return ramp;
}

int positionOf (float sample)
{
    return (int) std::lround (std::abs (sample) * 1024.0f) - 1;
}

/** The same ramp with the samples before each cut negated, so that Detect
    cuts it there into regions of its own; the magnitudes still tell every
    sample's position. */
juce::AudioBuffer<float> makeRampCutAt (int numSamples, int numChannels, std::initializer_list<int> cuts)
{
    auto ramp = makeRamp (numSamples, numChannels);

    for (const auto cut : cuts)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::negate (ramp.getWritePointer (c, cut - 20), ramp.getReadPointer (c, cut - 20), 20);

    return ramp;
}

/** Every value a signal holds, and every value of the Flat output that
    Detect and Generate make of it with the controls as Detect leaves them. */
std::set<float> valuesOfSignalAndOutput (const juce::AudioBuffer<float>& signal)
{
    std::set<float> values;
    const auto detected = detectAndValidateRegions (signal, 48000, {});
    const auto output = generateFlatOutput (signal, detected.regions, detected.medianLength);

    for (const auto* buffer : { &signal, output.has_value() ? &output->signal : nullptr })
        for (int c = 0; buffer != nullptr && c < buffer->getNumChannels(); ++c)
            values.insert (buffer->getReadPointer (c), buffer->getReadPointer (c) + buffer->getNumSamples());

    return values;
}
}

class PlaybackTest : public testing::Test
{
protected:
    MainComponent screen;
    TemporaryFolder folder;

    void load (const juce::AudioBuffer<float>& signal, const juce::String& name = "source.wav")
    {
        writeWav (folder.file (name), signal, 48000.0);
        ASSERT_TRUE (screen.loadSourceFile (folder.file (name)));
    }

    void click (const char* id) { childWithId<juce::TextButton> (screen, id).onClick(); }
    juce::String text (const char* id) { return childWithId<juce::TextButton> (screen, id).getButtonText(); }

    /** One device block, prefilled with a marker value to show what the
        callback leaves untouched. */
    juce::AudioBuffer<float> pull (int numSamples, int startSample = 0, int blockSize = -1)
    {
        juce::AudioBuffer<float> block (2, blockSize < 0 ? numSamples : blockSize);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 7.0f, block.getNumSamples());
        juce::FloatVectorOperations::fill (block.getWritePointer (1), 7.0f, block.getNumSamples());
        screen.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, startSample, numSamples));
        return block;
    }

    /** What the device hears of a sine recording at 44.1 kHz when it runs at
        48 kHz: blocks of 512, one after the other, played from the start. */
    juce::AudioBuffer<float> hearOnA48kHzDevice (const juce::AudioBuffer<float>& recording, int numBlocks)
    {
        writeWav (folder.file ("44100.wav"), recording, 44100.0);
        EXPECT_TRUE (screen.loadSourceFile (folder.file ("44100.wav")));
        screen.prepareToPlay (512, 48000.0);
        click ("playButton");

        juce::AudioBuffer<float> heard (2, numBlocks * 512);

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto pulled = pull (512);

            for (int c = 0; c < 2; ++c)
                heard.copyFrom (c, block * 512, pulled, c, 0, 512);
        }

        return heard;
    }
};

TEST_F (PlaybackTest, AShortSignalRepeatsSeamlesslyOnBothChannels)
{
    load (makeRamp (100, 1));
    click ("playButton");
    EXPECT_EQ (text ("playButton"), "Stop");

    const auto block = pull (512);

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (positionOf (block.getSample (0, i)), i % 100) << "sample " << i;
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i)) << "mono on both outputs";
    }

    // The next block goes on where this one stopped.
    EXPECT_EQ (positionOf (pull (4).getSample (0, 0)), 12);
}

TEST_F (PlaybackTest, ASignalOfExactlyOneBlockStartsEveryBlockAtItsFirstSample)
{
    load (makeRamp (256, 2));
    click ("playButton");

    for (int round = 0; round < 3; ++round)
    {
        const auto block = pull (256);
        EXPECT_EQ (positionOf (block.getSample (0, 0)), 0);
        EXPECT_EQ (positionOf (block.getSample (0, 255)), 255);
        EXPECT_LT (block.getSample (1, 10), 0.0f) << "right stays right";
    }
}

TEST_F (PlaybackTest, WritesOnlyInsideTheBlocksRangeAndNothingWhenStopped)
{
    load (makeRamp (100, 1));
    EXPECT_EQ (pull (64).getSample (0, 10), 7.0f) << "stopped: the block is left alone";

    click ("playButton");
    const auto block = pull (20, 10, 64);
    EXPECT_EQ (block.getSample (0, 9), 7.0f);
    EXPECT_EQ (positionOf (block.getSample (0, 10)), 0);
    EXPECT_EQ (positionOf (block.getSample (0, 29)), 19);
    EXPECT_EQ (block.getSample (0, 30), 7.0f);
}

TEST_F (PlaybackTest, StopThenPlayStartsAgainFromTheFirstSample)
{
    load (makeRamp (100, 1));
    click ("playButton");
    pull (30);
    click ("playButton");
    EXPECT_EQ (text ("playButton"), "Play");

    click ("playButton");
    EXPECT_EQ (positionOf (pull (8).getSample (0, 0)), 0);
}

TEST_F (PlaybackTest, StopThenPlayDuringABlockStillStartsFromTheFirstSample)
{
    // Stop and Play land while the device's thread is inside a long block:
    // the block ends on ramp sample 321, and the next one must still start
    // from the first sample.
    load (makeRamp (1000, 1));
    click ("playButton");

    constexpr int longBlock = 8 * 1000 * 1000 + 321;
    std::atomic<bool> inside { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, longBlock);
        inside = true;
        screen.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, longBlock));
    });

    while (! inside)
        std::this_thread::yield();

    std::this_thread::sleep_for (std::chrono::milliseconds (2));
    click ("playButton");
    click ("playButton");
    audio.join();

    EXPECT_EQ (text ("playButton"), "Stop");
    EXPECT_EQ (positionOf (pull (4).getSample (0, 0)), 0);
}

TEST_F (PlaybackTest, ADeviceAtAnotherRateHearsTheRecordingsPitch)
{
    // 441 Hz at 44.1 kHz: a cycle every 100 samples. On a 48 kHz device the
    // same pitch takes 100 * 48000 / 44100 = 108.84 samples a cycle.
    const auto heard = hearOnA48kHzDevice (makeSine (441.0, 44100, 44100, 0.5f, 2), 100);

    // The interpolator starts from a silent history: its first frames blend
    // the silence into the sine.
    constexpr int historyFilled = 8;

    // Rising zero crossings, placed between their samples.
    std::vector<double> crossings;
    auto largestStep = 0.0f;

    for (int i = 1; i < heard.getNumSamples(); ++i)
    {
        const auto a = heard.getSample (0, i - 1), b = heard.getSample (0, i);

        if (i > historyFilled)
            largestStep = std::max (largestStep, std::abs (b - a));

        if (a < 0.0f && b >= 0.0f)
            crossings.push_back (i - 1 + a / (a - b));
    }

    ASSERT_GT (crossings.size(), 100u);
    const auto cycle = (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
    EXPECT_NEAR (cycle, 100.0 * 48000.0 / 44100.0, 0.001 * 100.0 * 48000.0 / 44100.0);

    // Continuous across blocks and the loop's wrap: no step beyond a sine's
    // steepest, 0.5 * 2 pi / 108.84 per sample.
    EXPECT_LT (largestStep, 1.01f * 0.5f * juce::MathConstants<float>::twoPi / 108.84f);
    EXPECT_EQ (heard.getSample (1, 5000), heard.getSample (0, 5000));
}

TEST_F (PlaybackTest, ADeviceAtAnotherRateHearsTheRecordingCleanly)
{
    // A second of 1 kHz, played round once and on: resampled through the
    // Lagrange interpolator, everything but the sine lies 120 dB below it,
    // where a cubic one leaves far more.
    const auto heard = hearOnA48kHzDevice (makeSine (1000.0, 44100, 44100, 0.5f), 110);
    EXPECT_GE (sineToResidualDecibels (heard, 1000.0, 48000, 1000, heard.getNumSamples()), 120.0);
}

TEST_F (PlaybackTest, SwitchingToTheOutputGoesOnAtTheSamePosition)
{
    // Cut at 259 and 759: one valid region, ramp samples 259 to 758 (the
    // sample nearer zero takes the cut), between the two the edges cut.
    load (makeRampCutAt (1000, 1, { 260, 760 }));
    click ("detectButton");
    childWithId<juce::Slider> (screen, "regLengthSlider").setValue (250.0);
    click ("generateButton"); // the region squeezed to 250 samples: every other sample

    click ("playButton");
    pull (100);
    click ("playbackSourceButton");
    EXPECT_EQ (text ("playbackSourceButton"), "Output");

    // Away from the wrap's repair, a quarter cycle either side of it.
    const auto block = pull (4);
    EXPECT_EQ (positionOf (block.getSample (0, 0)), 459) << "output sample 100 is ramp sample 259 + 200";

    click ("playbackSourceButton");
    EXPECT_EQ (text ("playbackSourceButton"), "Source");
    EXPECT_EQ (positionOf (pull (1).getSample (0, 0)), 104);
}

TEST_F (PlaybackTest, NothingToPlayIsIgnoredAndAVanishedSignalFallsSilent)
{
    load (makeRamp (100, 1));
    click ("playbackSourceButton"); // Output, and nothing generated yet
    click ("playButton");
    EXPECT_EQ (text ("playButton"), "Play") << "no output to play";
    EXPECT_EQ (pull (16).getSample (0, 0), 7.0f);

    // Playing the source, then switching to the empty output: silence, and
    // the block is still written only where it should be.
    click ("playbackSourceButton");
    click ("playButton");
    pull (50);
    click ("playbackSourceButton");
    const auto block = pull (10, 5, 32);
    EXPECT_EQ (block.getSample (0, 4), 7.0f);
    EXPECT_EQ (block.getSample (0, 5), 0.0f);
    EXPECT_EQ (block.getSample (1, 14), 0.0f);
    EXPECT_EQ (block.getSample (0, 15), 7.0f);
}

TEST_F (PlaybackTest, ASourceReplacedByAShorterOneStartsAgainFromItsFirstSample)
{
    load (makeRamp (1000, 2), "long.wav");
    click ("playButton");
    pull (630);

    load (makeRamp (100, 1), "short.wav");
    const auto block = pull (150);

    for (int i = 0; i < 150; ++i)
    {
        ASSERT_EQ (positionOf (block.getSample (0, i)), i % 100) << "sample " << i;
        ASSERT_EQ (positionOf (block.getSample (1, i)), i % 100) << "sample " << i;
    }
}

TEST_F (PlaybackTest, TheAudioThreadNeverSeesAHalfReplacedSignal)
{
    // The device's thread pulls blocks while the message thread loads,
    // generates and switches signals as fast as it can. Every sample heard must
    // be a sample of a source or of an output made of it (or silence):
    // anything else was read from a buffer while it changed. Run under
    // ThreadSanitizer for the full check.
    const auto a = makeRampCutAt (700, 2, { 250, 500 });
    const auto b = makeRampCutAt (600, 1, { 250, 500 });
    auto heard = valuesOfSignalAndOutput (a);
    heard.merge (valuesOfSignalAndOutput (b));
    heard.insert (0.0f);
    load (a, "a.wav");
    writeWav (folder.file ("b.wav"), b, 48000.0);
    click ("detectButton");
    click ("playButton");

    std::atomic<bool> done { false };
    std::atomic<int> badSamples { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);

        while (! done)
        {
            const juce::ScopedLock lock (screen.deviceManager.getAudioCallbackLock());
            block.clear();
            screen.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 256));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (heard.count (block.getSample (c, i)) == 0)
                        ++badSamples;

            ++blocks;
        }
    });

    for (int round = 0; round < 60; ++round)
    {
        ASSERT_TRUE (screen.loadSourceFile (folder.file (round % 2 == 0 ? "b.wav" : "a.wav")));
        click ("detectButton");
        click ("generateButton");
        click ("playbackSourceButton");
    }

    done = true;
    audio.join();
    EXPECT_EQ (badSamples, 0);
    EXPECT_GT (blocks, 0);
}
