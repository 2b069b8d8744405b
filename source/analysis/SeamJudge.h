#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** A seam of a loop: the frame a cycle starts at (0 for the wrap, from the
    last frame back to the first), and whether the two cycles that meet there
    were neighbours in the recording. */
struct LoopSeam
{
    int frame = 0;
    bool natural = false;
};

/** Where a loop's seams lie, in ascending order of frame, and how far either
    side of a seam the recording never had its repair may reach. */
struct SeamLayout
{
    std::vector<LoopSeam> seams;
    int repairReach = 0;
};

/** A seam at each cycle start, none of them the recording's own, none
    repaired: for a loop whose cycles are not known apart. */
SeamLayout seamsAtCycleStarts (const std::vector<int>& cycleStarts);

/** How one seam that the recording never had compares with the loop's own
    samples away from its seams, as a ratio to their 99.9th percentile; the
    worst channel counts. */
struct SeamJudgement
{
    int frame = 0;
    double step = 0.0; // the step into the seam
    double click = 0.0; // the linear-prediction residual at the seam, one frame either side
};

/** The clicks of the seams the summary names. A seam the recording had is
    not judged and scores 0. */
struct SeamClicks
{
    double worstJoin = 0.0; // the highest of the judged joins'
    double wrap = 0.0;
};

/** How smoothly a loop joins its cycles and wraps around.

    The summary's steps: each a step between two neighbouring frames, the
    largest over the channels, divided by the RMS of all the loop's first
    differences. A clean seam scores about what the inside of the loop does,
    and a click scores far above it.

    The judgements: every seam the recording never had, by two measures,
    each against the same measure over the reference frames (those more than
    two frames from any seam and more than the repair's reach from any seam
    the recording never had, so that a repair cannot raise its own
    yardstick):
    - step: the first difference into the seam;
    - click: the absolute residual of an order-16 linear predictor (fitted
      by the autocorrelation method to the loop played three times) in the
      middle copy, at the seam or one frame either side. A predictor follows
      a waveform's own curve, so a kink stands out even where the step does
      not.
    A clean seam scores about 1; natural cycle boundaries score 0.9 to 1.3. */
struct SeamScore
{
    double worstJoin = 0.0; // the highest of `joins`, 0 for a single cycle
    double wrap = 0.0; // from the last sample back to the first
    double inside = 0.0; // the loop's own 99.9th percentile, away from every seam
    int repaired = 0; // seams the generator made continuous (filled in by the caller)
    std::vector<double> joins; // one per cycle after the first, in order

    std::vector<SeamJudgement> judged; // in the order of the layout
    SeamClicks click;
};

/** Judges the seams of a loop handed over a block at a time, in order, so
    that an output that is never whole in memory can be judged as it is
    written.

    The predictor needs the whole loop before it can predict any frame of
    it, so the judge hears the loop twice round: every frame in order, then
    every frame again. */
class SeamJudge
{
public:
    /** The loop is `numFrames` long. Squared steps are summed in runs of
        `framesPerSum` frames (0: the whole loop), so that the summary's
        scores, to their last digit, never depend on how the loop is handed
        over. Without `judgeClicks` only the summary's steps are measured,
        and the loop need not be heard a second time. */
    SeamJudge (int numChannels, int numFrames, SeamLayout layout, int framesPerSum = 0, bool judgeClicks = true);
    ~SeamJudge();

    /** The next `numFrames` frames of the loop played twice round, from the
        block's frame 0. */
    void add (const juce::AudioBuffer<float>& block, int numFrames);

    /** Whether anything is left to judge once the loop was heard once: a
        seam the recording never had. */
    bool wantsSecondRound() const;

    /** The scores of everything added. */
    SeamScore finish() const;

private:
    class SummarySteps;
    class ReferenceJudgement;

    juce::int64 loopLength;
    juce::int64 framesHeard = 0;
    std::unique_ptr<SummarySteps> summary;
    std::unique_ptr<ReferenceJudgement> judgement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeamJudge)
};

/** The seams of a loop that is whole in memory. */
SeamScore judgeSeams (const juce::AudioBuffer<float>& loop, SeamLayout layout);
