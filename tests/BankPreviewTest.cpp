#include "generation/BankPreview.h"
#include "SignalFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fixtures;

TEST (BankPreview, TheInterpolatorPitchesALoopCleanly)
{
    // One loop of a whole number of sine periods at 3000 rpm, played at
    // 3300 and at 2700 rpm: the output is the sine 10 % higher or lower.
    for (const auto hz : { 1000.0, 4000.0 })
    {
        for (const auto rpm : { 3300.0, 2700.0 })
        {
            SCOPED_TRACE (juce::String (hz) + " Hz at " + juce::String (rpm) + " rpm");
            const auto loop = makeSine (hz, 48000, 4800, 0.5f);
            const PreviewLayer layer { { 3000.0, 0.0, &loop, 48000 } };
            const auto preview = renderPreview ({ layer }, RpmPath::sweep (rpm, rpm, 1.0), {});
            ASSERT_EQ (preview.signal.getNumSamples(), 48000);

            const auto snr = sineToResidualDecibels (preview.signal, hz * rpm / 3000.0, 48000, 1000, 47000);
            // Measured: 136 dB at 1 kHz, 77 dB at 4 kHz.
            EXPECT_GE (snr, hz < 2000.0 ? 120.0 : 70.0);
        }
    }
}
