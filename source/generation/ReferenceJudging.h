#pragma once

#include "analysis/Signal.h"
#include "generation/HeardProfiler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** One cycle of a recording a bank was cut from, with the engine's speed
    there, as the bank's cycle table gives it. */
struct ReferenceCycle
{
    juce::int64 startSample = 0;
    int numSamples = 0;
    double rpm = 0.0;
    bool valid = false; // the engine was heard there, and the cycle was fit for a loop
};

/** The recording a bank was cut from, as what the bank plays is judged
    against it: its samples and the engine's speed through it. */
struct PreviewReference
{
    SharedSignal recording;
    int sampleRate = 0;
    std::vector<ReferenceCycle> cycles; // in time order
    juce::String name; // its file's full path, as reports name it

    // The recording as heard, when it was profiled as it was read, without
    // ever being held whole; `recording` is then empty.
    std::shared_ptr<const HeardProfile> profile;

    /** Whether there is a recording to judge against. */
    bool hasSound() const noexcept { return profile != nullptr || (recording != nullptr && recording->getNumSamples() > 0); }
};

/** The RPM at each moment of a reference recording: its cycle's, where the
    cycle was valid. */
RpmAtSeconds rpmOfReference (const PreviewReference& reference);

/** How what a bank plays over one zone (an RPM span between two
    neighbouring loops) compares with what the recording it was cut from
    sounds like over the same span: each measure of the preview, and the
    recording's own for it, its yardstick. */
struct ZoneAgainstReference
{
    double levelDecibels = 0.0, ownLevelDecibels = 0.0; // off the recording's level curve, as smoothed over 300 ms
    double dipDecibels = 0.0, ownDipDecibels = 0.0; // below the 1 s median
    double dropoutDecibels = 0.0, ownDropoutDecibels = 0.0; // 5 ms below the 200 ms median
    double stepDecibels = 0.0, ownStepDecibels = 0.0; // between neighbouring windows
    double clickRatio = 0.0, ownClickRatio = 0.0; // residual peak over its 200 ms median
    int clicks = 0; // 200 ms stretches whose ratio is over the recording's own by the goal's factor
    double timbreDecibels = 0.0, ownTimbreDecibels = 0.0; // band spectrum off the recording's at that RPM
    double centroidCents = 0.0, ownCentroidCents = 0.0; // spectral centroid off the recording's at that RPM
};

/** The margins over the recording's own by which a preview's measure is
    heard as something the recording itself does not have. Measured on the
    honest banks of varispeed ramps of 16 recorded engines and 4 synthetic
    ones (benchmarks/preview-gate.sh), and on the same banks with their
    middle on-load loop spoiled:
    - level: honest loops lie at most 0.8 dB further off the recording's
      level curve than the recording wanders itself; a loop 4 dB too loud
      1.5 to 3.3 dB further;
    - dips and steps: what the recording does not have by more than a
      listener notices in a level that should hold. Honest previews dip at
      most 1.1 dB, and step at most 1.4 dB (where two loosely alike
      neighbours cancel for a few cycles), beyond the recording;
    - dropouts: honest previews' 5 ms levels fall at most 2.8 dB further
      below their surroundings than the recording's; 10 ms of silence in a
      loop 3 to 29 dB, where the preview plays it without a neighbour over it;
    - clicks: honest previews' residual peaks reach at most 1.89 times the
      recording's own largest over the zone and its neighbours; one sample at
      twice a loop's peak 3.1 to 203 times, a step of the loop's peak at its
      wrap 2.2 to 139 times on 19 engines of 20 (2.0 on one whose own
      firings are as sharp);
    - timbre: where the preview plays a loop alone, its band spectrum lies
      at most 3.7 dB further from the recording's at the same RPM than the
      recording's own moves across 6 % of RPM there, and its spectral
      centroid at most 290 cents further (on loops of 4 to 20 cycles of a
      ramp that passes their RPM in a fraction of a second; 92 cents
      otherwise). A loop from another engine mostly lies outside both. A
      stretch of these ramps at 1.3 times the RPM pitched back is the same
      recording slowed down again, only its drive harder: 100 to 250 cents,
      within what honest loops wander. */
struct ReferenceGoals
{
    double levelDecibels = 1.0;
    double dipDecibels = 1.5;
    double dropoutDecibels = 5.0;
    double stepDecibels = 1.5;
    double clickFactor = 2.2;
    double timbreDecibels = 4.0;
    double centroidCents = 300.0;
};

/** Compares the preview's profile with the reference's zone by zone: the
    zones lie between the neighbouring RPMs of `loopRpms` (rising). */
std::vector<ZoneAgainstReference> judgeAgainstReference (const HeardProfile& preview,
                                                         const HeardProfile& reference,
                                                         const std::vector<double>& loopRpms,
                                                         const ReferenceGoals& goals);
