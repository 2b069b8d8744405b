#pragma once

#include "CommandLineRun.h"
#include "EngineSweep.h"
#include "SignalFixtures.h"

#include "generation/BankRenderer.h"
#include "session/Bank.h"
#include "session/BankPreviewing.h"

#include <gtest/gtest.h>

#include <memory>

namespace fixtures
{
/** Banks cut by `bank` from synthetic stereo ramps into a temporary folder
    and read back with readBank, as the window renders a bank and reads it
    back to play it:
      - "s13": thirteen loops, 1000 to 7000 rpm every 500, one load;
      - "pair": 2000 to 5000 rpm every 1000, on-load and off-load, the
        coasting recording 8 dB quieter. */
class PlayableBanks
{
public:
    PlayableBanks()
    {
        const auto ramp = folder.file ("ramp.wav"), coast = folder.file ("coast.wav");
        writeWav (ramp, makeEngineSweep (48000, 800.0, 7200.0, { 20.0, 1.0, 0.0 }, 4, 4, 2).signal, 48000);
        auto coasting = makeEngineSweep (48000, 1400.0, 6800.0, { 0.0, 0.5, 6.0 }, 4, 4, 2).signal;
        coasting.applyGain (juce::Decibels::decibelsToGain (-8.0f));
        writeWav (coast, coasting, 48000);

        cut ({ "bank", ramp.getFullPathName(), "--cylinders", "4", "--rpm-range", "1000:7000:500", "--output-dir", folder.file ("s13").getFullPathName(), "--name", "s13" });
        cut ({ "bank", ramp.getFullPathName(), "--off", coast.getFullPathName(), "--cylinders", "4", "--rpm-range", "2000:5000:1000", "--output-dir", folder.file ("pair").getFullPathName(), "--name", "pair" });
    }

    juce::File jsonOf (const juce::String& name) const { return folder.file (name).getChildFile (name + ".bank.json"); }

    /** The bank read back, its loops decoded; empty when it cannot be read. */
    std::unique_ptr<Bank> read (const juce::String& name) const
    {
        auto bank = std::make_unique<Bank>();
        const auto result = readBank (jsonOf (name), *bank);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return result.wasOk() ? std::move (bank) : nullptr;
    }

    /** The layers a player of `bank` plays: both loads when it has two. */
    static std::vector<PreviewLayer> layersOf (const Bank& bank)
    {
        std::vector<PreviewLayer> layers;
        EXPECT_TRUE (chooseLayers (bank, bank.hasLoads() ? PreviewLoad::path : PreviewLoad::on, layers).wasOk());
        return layers;
    }

    TemporaryFolder folder;

private:
    static void cut (const juce::StringArray& arguments)
    {
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
    }
};

/** Whether two buffers hold the same bits, frame for frame over `frames`
    from their starts; says where they first differ when they do not. */
inline testing::AssertionResult sameBits (const juce::AudioBuffer<float>& a, int aChannel, const juce::AudioBuffer<float>& b, int bChannel, int frames)
{
    const auto* x = a.getReadPointer (aChannel);
    const auto* y = b.getReadPointer (bChannel);

    for (int i = 0; i < frames; ++i)
        if (std::memcmp (x + i, y + i, sizeof (float)) != 0)
            return testing::AssertionFailure() << "frame " << i << ": " << x[i] << " against " << y[i];

    return testing::AssertionSuccess();
}
} // namespace fixtures
