#include "PlayableBanks.h"

#include "generation/BankRenderer.h"
#include "generation/ThrottleSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fixtures;

namespace
{
class BankRendererTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { banks = std::make_unique<PlayableBanks>(); }
    static void TearDownTestSuite() { banks.reset(); }

    /** What the renderer writes block by block along `path`, each block into
        a buffer of its own that the blocks share, as a player's are, then
        copied out. */
    static juce::AudioBuffer<float> renderInBlocks (BankRenderer& renderer, const RpmPath& path, int sampleRate)
    {
        const auto numFrames = (int) std::ceil (path.duration() * sampleRate);
        juce::AudioBuffer<float> signal (renderer.getNumChannels(), numFrames), block (renderer.getNumChannels(), bankBlockFrames);

        for (int start = 0; start < numFrames; start += bankBlockFrames)
        {
            const auto frames = std::min (bankBlockFrames, numFrames - start);
            const auto seconds = (double) (start + frames) / sampleRate;
            renderer.renderBlock (block, 0, frames, path.rpmAt (seconds), path.loadAt (seconds));

            for (int channel = 0; channel < signal.getNumChannels(); ++channel)
                signal.copyFrom (channel, start, block, channel, 0, frames);
        }

        return signal;
    }

    static inline std::unique_ptr<PlayableBanks> banks;
};
} // namespace

TEST_F (BankRendererTest, BlockByBlockItIsThePreviewBitForBit)
{
    struct Case
    {
        const char* name;
        const char* bank;
        RpmPath path;
        PreviewSettings settings;
    };

    const auto blips = RpmPath ({ { 0.0, 1200.0 }, { 0.5, 1200.0 }, { 0.7, 6500.0 }, { 1.1, 1300.0 }, { 2.0, 7000.0 }, { 2.3, 1000.0 } });
    const auto lifting = RpmPath ({ { 0.0, 2000.0, 1.0 }, { 1.0, 4500.0, 1.0 }, { 1.4, 4500.0, 0.0 }, { 2.5, 2200.0, 0.0 }, { 2.6, 3000.0, 0.7 } });

    for (const auto& test : std::initializer_list<Case> {
             { "up and down a stereo bank", "s13", RpmPath::upAndDown (1000.0, 7000.0, 4.0), { 48000, Crossfade::equalPower } },
             { "blips, crossfaded linearly, at 44.1 kHz", "s13", blips, { 44100, Crossfade::linear } },
             { "both loads, lifting off and back on", "pair", lifting, { 48000, Crossfade::equalPower } } })
    {
        SCOPED_TRACE (test.name);
        const auto bank = banks->read (test.bank);
        ASSERT_NE (bank, nullptr);
        const auto layers = PlayableBanks::layersOf (*bank);

        const auto preview = renderPreview (layers, test.path, test.settings);
        BankRenderer renderer;
        renderer.prepare (layers, test.settings, bankBlockFrames, test.path.rpmAt (0.0), test.path.loadAt (0.0));
        const auto blocks = renderInBlocks (renderer, test.path, test.settings.sampleRate);

        ASSERT_EQ (blocks.getNumSamples(), preview.signal.getNumSamples());
        ASSERT_EQ (blocks.getNumChannels(), 2);
        EXPECT_GT (preview.signal.getMagnitude (0, preview.signal.getNumSamples()), 0.1f);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (sameBits (blocks, channel, preview.signal, channel, blocks.getNumSamples())) << "channel " << channel;

        // Started again, it plays the same again: nothing of the first run
        // is left in the voices.
        renderer.reset (test.path.rpmAt (0.0), test.path.loadAt (0.0));
        const auto again = renderInBlocks (renderer, test.path, test.settings.sampleRate);
        EXPECT_TRUE (sameBits (again, 0, preview.signal, 0, again.getNumSamples()));
    }
}

TEST_F (BankRendererTest, ABlockIsWrittenWhateverTheBufferHeld)
{
    const auto bank = banks->read ("s13");
    ASSERT_NE (bank, nullptr);
    const auto layers = PlayableBanks::layersOf (*bank);
    BankRenderer clean, dirty;
    clean.prepare (layers, {}, bankBlockFrames, 3000.0, 1.0);
    dirty.prepare (layers, {}, bankBlockFrames, 3000.0, 1.0);

    juce::AudioBuffer<float> cleared (2, bankBlockFrames), filled (2, bankBlockFrames);

    for (int block = 0; block < 8; ++block)
    {
        cleared.clear();
        filled.setNotClear();

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (filled.getWritePointer (channel), 0.75f, bankBlockFrames);

        const auto rpm = 3000.0 + 100.0 * block;
        clean.renderBlock (cleared, 0, bankBlockFrames, rpm, 1.0);
        dirty.renderBlock (filled, 0, bankBlockFrames, rpm, 1.0);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < bankBlockFrames; ++i)
                ASSERT_EQ (filled.getSample (channel, i), cleared.getSample (channel, i)) << "block " << block << ", frame " << i;
    }
}

TEST_F (BankRendererTest, AMonoBankIsHeardOnEveryOutputChannel)
{
    const auto loop = makeSine (500.0, 48000, 4800, 0.5f);
    const std::vector<PreviewLayer> layers { { { 3000.0, 0.0, &loop, 48000 } } };
    BankRenderer renderer;
    renderer.prepare (layers, {}, bankBlockFrames, 3000.0, 1.0);
    ASSERT_EQ (renderer.getNumChannels(), 1);

    juce::AudioBuffer<float> out (3, bankBlockFrames);
    renderer.renderBlock (out, 0, bankBlockFrames, 3300.0, 1.0);
    EXPECT_GT (out.getMagnitude (0, 0, bankBlockFrames), 0.1f);

    for (int channel = 1; channel < 3; ++channel)
        EXPECT_TRUE (sameBits (out, channel, out, 0, bankBlockFrames)) << "channel " << channel;
}

TEST (BankRenderer, TwoLoopsCrossfadedWithEqualPowerKeepTheirLevelHoweverAlikeTheyAre)
{
    // Two loops of whole cycles, at 3000 and 3600 rpm (a four-cylinder firing
    // at 100 and 120 Hz), every cycle the same harmonics: played at one RPM,
    // the upper one's first two harmonics against the lower one's fundamental
    // make them as alike as the case says (a correlation of 1, -0.3 and 0).
    // Equal power alone puts a zone's middle 3 dB over its ends for loops in
    // step, and 1.5 dB under for the partly cancelling pair.
    struct Case
    {
        const char* name;
        float fundamental, second; // the upper loop's, the lower's being 1 and 0
    };

    constexpr int sampleRate = 48000, cycles = 20;
    const auto loopOf = [] (double firingHz, float fundamental, float second) {
        const auto cycleLength = juce::roundToInt (sampleRate / firingHz);
        juce::AudioBuffer<float> loop (1, cycles * cycleLength);

        for (int i = 0; i < loop.getNumSamples(); ++i)
        {
            const auto angle = juce::MathConstants<double>::twoPi * i / cycleLength;
            loop.setSample (0, i, 0.5f * (fundamental * (float) std::sin (angle) + second * (float) std::sin (2.0 * angle)));
        }

        return loop;
    };

    for (const auto& test : std::initializer_list<Case> { { "in step", 1.0f, 0.0f }, { "partly cancelling", -0.3f, 0.954f }, { "unrelated", 0.0f, 1.0f } })
    {
        SCOPED_TRACE (test.name);
        const auto lower = loopOf (100.0, 1.0f, 0.0f), upper = loopOf (120.0, test.fundamental, test.second);
        const PreviewLayer layer { { 3000.0, 3000.0, &lower, sampleRate }, { 3600.0, 3600.0, &upper, sampleRate } };
        const auto preview = renderPreview ({ layer }, RpmPath::sweep (3000.0, 3600.0, 2.0), { sampleRate, Crossfade::equalPower });

        // The level of every 100 ms (ten cycles or more) from the lower
        // loop's RPM through the zone to the upper one's.
        constexpr int window = sampleRate / 10;
        auto quietest = 0.0, loudest = -100.0;

        for (int start = 0; start + window <= preview.signal.getNumSamples(); start += window / 4)
        {
            const auto level = juce::Decibels::gainToDecibels ((double) preview.signal.getRMSLevel (0, start, window));
            quietest = std::min (quietest, level);
            loudest = std::max (loudest, level);
        }

        EXPECT_GT (quietest, -20.0) << "not silent";
        EXPECT_LE (loudest - quietest, 0.5);
    }
}

TEST (ThrottleSmoother, AJumpIsApproachedSmoothlyAtTheEnginesRateAndReached)
{
    struct Jump
    {
        const char* name;
        EngineState from, to;
    };

    // One block at 48 kHz.
    constexpr double step = 256.0 / 48000.0;

    for (const auto& jump : std::initializer_list<Jump> {
             { "revving up", { 1000.0, 1.0 }, { 6500.0, 1.0 } },
             { "falling back", { 6500.0, 1.0 }, { 1000.0, 1.0 } },
             { "a small step up", { 3000.0, 1.0 }, { 3050.0, 1.0 } },
             { "lifting off", { 3000.0, 1.0 }, { 3000.0, 0.0 } },
             { "back on while revving", { 2000.0, 0.0 }, { 5000.0, 1.0 } } })
    {
        SCOPED_TRACE (jump.name);
        const auto rpmRate = jump.to.rpm > jump.from.rpm ? ThrottleSmoother::revvingRpmPerSecond : ThrottleSmoother::fallingRpmPerSecond;
        const auto rpmDirection = jump.to.rpm > jump.from.rpm ? 1.0 : -1.0;
        const auto loadDirection = jump.to.load > jump.from.load ? 1.0 : -1.0;
        // The one-pole's largest move is its first, a share of the whole jump.
        const auto largestLoadStep = std::abs (jump.to.load - jump.from.load) * (1.0 - std::exp (-step / ThrottleSmoother::loadSmoothingSeconds));

        ThrottleSmoother smoother;
        smoother.reset (jump.from.rpm, jump.from.load);
        auto last = smoother.getState();
        auto seconds = 0.0;

        while ((last.rpm != jump.to.rpm || last.load != jump.to.load) && seconds < 10.0)
        {
            const auto next = smoother.advance (jump.to.rpm, jump.to.load, step);
            seconds += step;

            ASSERT_GE ((next.rpm - last.rpm) * rpmDirection, 0.0) << "at " << seconds << " s";
            ASSERT_LE (std::abs (next.rpm - last.rpm), rpmRate * step * (1.0 + 1.0e-9)) << "at " << seconds << " s";
            ASSERT_GE ((next.load - last.load) * loadDirection, 0.0) << "at " << seconds << " s";
            ASSERT_LE (std::abs (next.load - last.load), largestLoadStep + 1.0e-12) << "at " << seconds << " s";
            last = next;
        }

        // Reached exactly: no sooner than the rate allows, and soon after.
        const auto rampSeconds = std::abs (jump.to.rpm - jump.from.rpm) / rpmRate;
        EXPECT_EQ (last.rpm, jump.to.rpm);
        EXPECT_EQ (last.load, jump.to.load);
        EXPECT_GE (seconds, rampSeconds);
        EXPECT_LE (seconds, rampSeconds + 0.5);

        // And stays.
        EXPECT_EQ (smoother.advance (jump.to.rpm, jump.to.load, step).rpm, jump.to.rpm);
    }
}
