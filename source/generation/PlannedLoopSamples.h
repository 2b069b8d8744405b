#pragma once

#include "analysis/Region.h"
#include "export/LoopSamples.h"
#include "generation/CycleRenderer.h"

#include <memory>
#include <vector>

/** A planned loop rendered as it is read: each read renders the whole
    cycles that hold it, on every core, into a window that later reads in
    the same stretch are served from. The loop is never whole in memory. */
class PlannedLoopSamples : public LoopSamples
{
public:
    /** The source, regions and plan must outlive this. */
    PlannedLoopSamples (const juce::AudioBuffer<float>& source, const RegionList& regions, const CyclePlan& plan, Seams seams = Seams::repaired);

    int getNumChannels() const override { return plan.numChannels; }
    int getNumFrames() const override { return plan.numFrames(); }

    const float* const* read (int start, int numFrames) override;

private:
    void renderWindow (int firstCycle, int numCycles);

    const juce::AudioBuffer<float>& source;
    const RegionList& regions;
    const CyclePlan& plan;
    std::vector<std::unique_ptr<CycleRenderer>> renderers; // one per core, each keeping what it worked out
    juce::AudioBuffer<float> window;
    int windowStart = 0, windowEnd = 0; // frames of the loop the window holds
    std::vector<const float*> pointers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlannedLoopSamples)
};
