#include "PlayableBanks.h"

#include "bankwindow/BankPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

using namespace fixtures;

namespace
{
// Device blocks of every kind of size, none of them the player's own.
constexpr int deviceBlockSizes[] = { 480, 37, 1024, 256, 100, 333 };

/** A device calling a player back as its thread would, and all it heard
    and was told. */
struct Device
{
    explicit Device (BankPlayer& playerToCall, int rate = 48000)
        : player (playerToCall)
        , sampleRate (rate)
    {
    }

    /** Runs for `seconds` more. */
    void listen (double seconds)
    {
        const auto frames = juce::roundToInt (seconds * sampleRate);
        const auto start = signal.getNumSamples();
        signal.setSize (2, start + frames, true);

        for (int done = 0; done < frames;)
        {
            const auto size = std::min (frames - done, deviceBlockSizes[(size_t) calls++ % std::size (deviceBlockSizes)]);

            // The device's buffer holds whatever it last played.
            juce::AudioBuffer<float> buffer (2, size);
            buffer.setNotClear();

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, size);

            player.getNextAudioBlock ({ &buffer, 0, size });

            for (int channel = 0; channel < 2; ++channel)
                signal.copyFrom (channel, start + done, buffer, channel, 0, size);

            done += size;
        }

        player.readPlayedBlocks (blocks);
    }

    /** The largest step from one sample to the next, over [from, to). */
    float largestStep (int from, int to) const
    {
        auto largest = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = std::max (1, from); i < to; ++i)
                largest = std::max (largest, std::abs (signal.getSample (channel, i) - signal.getSample (channel, i - 1)));

        return largest;
    }

    BankPlayer& player;
    const int sampleRate;
    juce::AudioBuffer<float> signal { 2, 0 };
    std::vector<PlayedBlock> blocks;
    int calls = 0;
};

/** Each block after the first goes on from where the last one ended, in
    blocks of the player's own length. */
void expectContinuous (const std::vector<PlayedBlock>& blocks)
{
    for (size_t i = 1; i < blocks.size(); ++i)
    {
        SCOPED_TRACE ("block " + std::to_string (i));
        EXPECT_FALSE (blocks[i].restarted || blocks[i].overlapped);
        EXPECT_EQ (blocks[i].frames, bankBlockFrames);
        EXPECT_EQ (blocks[i].start.rpm, blocks[i - 1].end.rpm);
        EXPECT_EQ (blocks[i].start.load, blocks[i - 1].end.load);
    }
}

/** The frames the blocks before `block` took. */
int framesBefore (const std::vector<PlayedBlock>& blocks, std::vector<PlayedBlock>::const_iterator block)
{
    return std::accumulate (blocks.begin(), block, 0, [] (int sum, const PlayedBlock& played) { return sum + played.frames; });
}

class BankPlayerTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { banks = std::make_unique<PlayableBanks>(); }
    static void TearDownTestSuite() { banks.reset(); }

    /** What a renderer of `name` gives, block by block, for what the player
        reported, at the reported gains; blocks that mixed in another sound
        fading out are left silent here. */
    static juce::AudioBuffer<float> renderReported (const juce::String& name, const std::vector<PlayedBlock>& blocks, int sampleRate)
    {
        const auto bank = banks->read (name);
        const auto layers = PlayableBanks::layersOf (*bank);
        BankRenderer renderer;
        renderer.prepare (layers, { sampleRate, Crossfade::equalPower }, bankBlockFrames, 0.0, 1.0);
        juce::AudioBuffer<float> signal (2, 0), block (2, bankBlockFrames);

        for (const auto& played : blocks)
        {
            if (played.restarted)
                renderer.reset (played.start.rpm, played.start.load);

            renderer.renderBlock (block, 0, played.frames, played.end.rpm, played.end.load);
            block.applyGainRamp (0, played.frames, played.fromGain, played.toGain);

            if (played.overlapped)
                block.clear();

            const auto start = signal.getNumSamples();
            signal.setSize (2, start + played.frames, true);

            for (int channel = 0; channel < 2; ++channel)
                signal.copyFrom (channel, start, block, channel, 0, played.frames);
        }

        return signal;
    }

    static inline std::unique_ptr<PlayableBanks> banks;
    BankPlayer player;
};
} // namespace

TEST_F (BankPlayerTest, ItPlaysWhatTheRendererGivesForTheBlocksItReports)
{
    Device device (player);
    player.prepareToPlay (480, 48000.0);
    ASSERT_TRUE (player.setBank (banks->read ("pair"), RpmPath::upAndDown (2000.0, 5000.0, 4.0)).wasOk());
    player.setTargetRpm (2000.0);

    // Nothing is heard before Play, and what the device held is cleared.
    device.listen (0.05);
    const auto playStart = device.signal.getNumSamples();
    EXPECT_EQ (device.signal.getMagnitude (0, playStart), 0.0f);
    EXPECT_TRUE (device.blocks.empty());

    // A driver's script: pull up, lift off, back on lower down, stop.
    const std::vector<std::pair<std::function<void()>, double>> script {
        { [&] { player.setPlaying (true); }, 0.3 },
        { [&] { player.setTargetRpm (5000.0); }, 0.8 },
        { [&] { player.setTargetLoad (0.0); }, 0.3 },
        { [&] {
             player.setTargetRpm (2500.0);
             player.setTargetLoad (1.0);
         },
          1.5 },
        { [&] { player.setPlaying (false); }, 0.2 },
    };

    for (const auto& [action, seconds] : script)
    {
        action();
        device.listen (seconds);
    }

    const auto& blocks = device.blocks;
    ASSERT_GT (blocks.size(), 10u);
    EXPECT_TRUE (blocks.front().restarted);
    EXPECT_EQ (blocks.front().start.rpm, 2000.0);
    EXPECT_EQ (blocks.front().fromGain, 0.0f) << "faded in";
    EXPECT_EQ (blocks.back().toGain, 0.0f) << "faded out";
    EXPECT_EQ (player.getNumUnreportedBlocks(), 0);

    // Continuous, each block of the player's own length, and the engine got
    // where it was sent.
    expectContinuous (blocks);
    const auto byRpm = [] (const PlayedBlock& a, const PlayedBlock& b) { return a.end.rpm < b.end.rpm; };
    const auto byLoad = [] (const PlayedBlock& a, const PlayedBlock& b) { return a.end.load < b.end.load; };
    EXPECT_EQ (std::max_element (blocks.begin(), blocks.end(), byRpm)->end.rpm, 5000.0);
    EXPECT_EQ (std::min_element (blocks.begin(), blocks.end(), byLoad)->end.load, 0.0);
    EXPECT_EQ (blocks.back().end.rpm, 2500.0);

    // Sample for sample what the renderer gives, up to the fade out's end;
    // then silence.
    const auto expected = renderReported ("pair", blocks, 48000);
    const auto reported = expected.getNumSamples();
    ASSERT_LE (playStart + reported, device.signal.getNumSamples());
    juce::AudioBuffer<float> played (2, reported);

    for (int channel = 0; channel < 2; ++channel)
    {
        played.copyFrom (channel, 0, device.signal, channel, playStart, reported);
        EXPECT_TRUE (sameBits (played, channel, expected, channel, reported)) << "channel " << channel;
    }

    EXPECT_EQ (device.signal.getMagnitude (playStart + reported, device.signal.getNumSamples() - playStart - reported), 0.0f);
}

TEST_F (BankPlayerTest, SweepPlaysThePreviewsPathAsThePreviewRendersIt)
{
    // A device at another rate than the bank's loops.
    constexpr int rate = 44100;
    Device device (player, rate);
    const auto path = RpmPath::upAndDown (1000.0, 7000.0, 3.0);
    player.prepareToPlay (512, rate);
    ASSERT_TRUE (player.setBank (banks->read ("s13"), path).wasOk());
    player.startSweep();
    EXPECT_TRUE (player.isSweeping());
    EXPECT_TRUE (player.isPlaying());

    device.listen (3.5);
    EXPECT_FALSE (player.isSweeping());
    EXPECT_LT (player.getSweepSeconds(), 0.0);

    const auto bank = banks->read ("s13");
    const auto preview = renderPreview (PlayableBanks::layersOf (*bank), path, { rate, Crossfade::equalPower });
    const auto length = preview.signal.getNumSamples();
    ASSERT_EQ (length, (int) std::ceil (3.0 * rate));

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (sameBits (device.signal, channel, preview.signal, channel, length)) << "channel " << channel;

    // Its position, block by block, to the path's end; then the throttle
    // holds the engine there.
    auto lastSeconds = 0.0;
    auto sweepBlocks = 0;

    for (const auto& block : device.blocks)
    {
        if (block.sweepSeconds < 0.0)
            break;

        EXPECT_GT (block.sweepSeconds, lastSeconds);
        lastSeconds = block.sweepSeconds;
        ++sweepBlocks;
    }

    EXPECT_EQ (sweepBlocks, (int) preview.moments.size());
    EXPECT_EQ (lastSeconds, (double) length / rate);
    EXPECT_EQ (player.getTargetRpm(), 1000.0);
    EXPECT_EQ (device.blocks.back().end.rpm, 1000.0);
    EXPECT_GT (device.signal.getMagnitude (length, device.signal.getNumSamples() - length), 0.05f) << "still playing";
}

TEST_F (BankPlayerTest, WhatASweepOrANewBankCutsShortFadesOutWithoutAClick)
{
    struct Change
    {
        const char* name;
        std::function<void()> make;
    };

    for (const auto& change : std::initializer_list<Change> {
             { "a sweep started", [this] { player.startSweep(); } },
             { "a new bank", [this] { EXPECT_TRUE (player.setBank (banks->read ("pair"), RpmPath::sweep (4000.0, 2000.0, 2.0)).wasOk()); } } })
    {
        SCOPED_TRACE (change.name);
        Device device (player);
        player.prepareToPlay (480, 48000.0);
        ASSERT_TRUE (player.setBank (banks->read ("s13"), RpmPath::sweep (2000.0, 6000.0, 2.0)).wasOk());
        player.setTargetRpm (4000.0);
        player.setPlaying (true);

        device.listen (0.5);
        change.make();
        device.listen (0.2);
        player.collectRetiredBanks();

        // One block mixes both, the new sound restarted in it.
        const auto& blocks = device.blocks;
        const auto overlapped = [] (const PlayedBlock& block) { return block.overlapped; };
        const auto changed = std::find_if (blocks.begin(), blocks.end(), overlapped);
        ASSERT_NE (changed, blocks.end());
        EXPECT_TRUE (changed->restarted);
        EXPECT_EQ (std::count_if (blocks.begin(), blocks.end(), overlapped), 1);

        // No step where the sound changed larger than the engine's own.
        const auto at = framesBefore (blocks, changed);
        EXPECT_LE (device.largestStep (at, at + 2 * bankBlockFrames), 1.5f * device.largestStep (at - 9600, at));

        player.setPlaying (false);
        device.listen (0.1);
    }
}

TEST_F (BankPlayerTest, ABankWithoutLoopsIsRefusedAndTheOldOnePlaysOn)
{
    Device device (player);
    player.prepareToPlay (480, 48000.0);
    ASSERT_TRUE (player.setBank (banks->read ("s13"), RpmPath::sweep (2000.0, 6000.0, 2.0)).wasOk());
    player.setTargetRpm (3000.0);
    player.setPlaying (true);

    auto empty = banks->read ("s13");
    empty->loops.clear();
    EXPECT_TRUE (player.setBank (std::move (empty), RpmPath::sweep (2000.0, 6000.0, 2.0)).failed());

    device.listen (0.2);
    EXPECT_GT (device.signal.getMagnitude (0, device.signal.getNumSamples()), 0.05f);
    EXPECT_TRUE (std::none_of (device.blocks.begin(), device.blocks.end(), [] (const PlayedBlock& block) { return block.overlapped; }));
}

TEST_F (BankPlayerTest, ASweepStoppedHalfWayLeavesTheEngineToTheThrottleWhereItWas)
{
    Device device (player);
    player.prepareToPlay (480, 48000.0);
    ASSERT_TRUE (player.setBank (banks->read ("s13"), RpmPath::sweep (1000.0, 7000.0, 2.0)).wasOk());
    player.setTargetRpm (2000.0);
    player.startSweep();
    device.listen (1.0);
    ASSERT_TRUE (player.isSweeping());
    EXPECT_NEAR (player.getEngineState().rpm, 4000.0, 100.0);

    player.stopSweep();
    EXPECT_FALSE (player.isSweeping());
    const auto swept = device.blocks.size();
    device.listen (0.5);

    // From where the sweep had got to, without a restart, back down to the
    // throttle's target at the engine's own pace.
    ASSERT_GT (device.blocks.size(), swept + 1);
    const auto& first = device.blocks[swept];
    EXPECT_LT (first.sweepSeconds, 0.0);
    EXPECT_FALSE (first.restarted || first.overlapped);
    EXPECT_EQ (first.start.rpm, device.blocks[swept - 1].end.rpm);
    EXPECT_LT (first.end.rpm, first.start.rpm);
    EXPECT_LT (device.blocks.back().end.rpm, 4000.0 - 0.4 * ThrottleSmoother::fallingRpmPerSecond * 0.5);
    EXPECT_EQ (player.getTargetRpm(), 2000.0);
}
