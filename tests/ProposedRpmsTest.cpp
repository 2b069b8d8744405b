#include "session/ProposedRpms.h"
#include "cli/BankJobReading.h"

#include <gtest/gtest.h>

namespace
{
struct Proposal
{
    std::vector<RpmCoverage> coverages; // one load, or the on-load and the off-load one
    const char* expected; // as the RPMs field shows it; empty when none is proposed
};

/** The speeds every load covers. */
RpmCoverage sharedBy (const std::vector<RpmCoverage>& coverages)
{
    auto shared = coverages.front();

    for (const auto& coverage : coverages)
        shared = { std::max (shared.lowest, coverage.lowest), std::min (shared.highest, coverage.highest) };

    return shared;
}
} // namespace

TEST (BankRpmProposal, ARoundStepOfSixToTenLoopsWhoseBandsLieInsideWhatEveryLoadCovers)
{
    const Proposal cases[] = {
        { { { 973.447, 3298.46 } }, "1200:3200:400" }, // a real engine's ramp up to 3300 rpm
        { { { 1000.0, 7000.0 } }, "1500:6750:750" },
        { { { 2000.0, 6000.0 } }, "2500:5500:500" },
        { { { 500.0, 9000.0 } }, "1000:8000:1000" }, // all the tracker reaches by default
        { { { 1200.0, 1800.0 } }, "1275:1725:75" },
        { { { 1000.0, 5000.0 }, { 1500.0, 6000.0 } }, "2000:4500:500" }, // off-load starting higher
        { { { 1500.0, 6000.0 }, { 1000.0, 4000.0 } }, "1600:3600:400" }, // off-load stopping lower
        { { { 973.447, 3298.46 }, { 973.636, 3298.39 } }, "1200:3200:400" },
    };

    for (const auto& [coverages, expected] : cases)
    {
        SCOPED_TRACE (expected);
        const auto proposed = proposeRpms (coverages);
        ASSERT_TRUE (proposed.has_value());
        EXPECT_EQ (proposed->text(), juce::String (expected));

        const auto shared = sharedBy (coverages);
        EXPECT_GE (proposed->numLoops(), fewestProposedLoops);
        EXPECT_LE (proposed->numLoops(), mostProposedLoops);
        EXPECT_EQ (std::fmod (proposed->from, proposed->step), 0.0);
        EXPECT_GE (proposed->from * (1.0 - loopRpmTolerance), shared.lowest) << "the lowest RPM's band is held";
        EXPECT_LE (proposed->to * (1.0 + loopRpmTolerance), shared.highest) << "the highest RPM's band is held";
    }
}

TEST (BankRpmProposal, ARangeTooNarrowForSixLoopsGetsTheLoopsItHoldsAndNoSharedSpeedGetsNone)
{
    const Proposal cases[] = {
        { { { 2900.0, 3300.0 } }, "3000:3200:50" }, // five at the finest step
        { { { 2950.0, 3200.0 } }, "3050:3100:50" },
        { { { 2990.0, 3010.0 } }, "3000" }, // held steady, narrower than one loop's band
        { { { 3010.0, 3040.0 } }, "3050" },
        { { { 1000.0, 2000.0 }, { 3000.0, 4000.0 } }, "" }, // the loads never ran at one speed
        { {}, "" },
    };

    for (const auto& [coverages, expected] : cases)
    {
        SCOPED_TRACE (expected);
        const auto proposed = proposeRpms (coverages);
        EXPECT_EQ (proposed.has_value() ? proposed->text() : juce::String(), juce::String (expected));

        if (proposed.has_value())
        {
            EXPECT_LT (proposed->numLoops(), fewestProposedLoops);
        }
    }
}

TEST (BankRpmProposal, ItsTextGivesTheToolItsVeryRpms)
{
    for (const auto& steps : { RpmSteps { 1200.0, 3200.0, 400.0 }, RpmSteps { 1500.0, 6750.0, 750.0 }, RpmSteps { 3000.0, 3000.0, 50.0 } })
    {
        SCOPED_TRACE (steps.text());
        const auto option = (steps.numLoops() > 1 ? "--rpm-range=" : "--rpm=") + steps.text();
        BankJob job;
        ASSERT_TRUE (readBankJob ({ "--cylinders=4", option.toStdString() }, job).wasOk());
        EXPECT_EQ (job.request.targetRpms, steps.rpms());
        EXPECT_EQ ((int) steps.rpms().size(), steps.numLoops());
    }
}
