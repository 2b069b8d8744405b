#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A seam of a loop: the frame a cycle starts at (0 for the wrap, from the
    last frame back to the first), and whether the two cycles that meet there
    were neighbours in the recording. */
struct LoopSeam
{
    int frame = 0;
    bool natural = false;
};

/** How one seam compares with the loop's own samples away from its seams,
    as a ratio to their 99.9th percentile; the worst channel counts. */
struct SeamJudgement
{
    int frame = 0;
    double step = 0.0; // the step into the seam
    double click = 0.0; // the linear-prediction residual at the seam, one frame either side
};

/** Judges every seam that is not natural, by two measures, each against the
    same measure over the reference frames: those more than two frames from
    any seam and more than `repairReach` frames from any seam that is not
    natural, so that a repair cannot raise its own yardstick.

    - Step: the first difference into the seam.
    - Click: the absolute residual of an order-16 linear predictor (fitted
      by the autocorrelation method to the loop played three times) in the
      middle copy, at the seam or one frame either side. A predictor follows
      a waveform's own curve, so a kink stands out even where the step does
      not.

    A clean seam scores about 1; natural cycle boundaries score 0.9 to 1.3. */
std::vector<SeamJudgement> judgeSeams (const juce::AudioBuffer<float>& loop, const std::vector<LoopSeam>& seams, int repairReach);
