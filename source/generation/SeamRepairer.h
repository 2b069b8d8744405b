#pragma once

#include "analysis/Region.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

/** Makes the seams that the recording never had continuous: where output
    cycle B follows cycle A but B did not follow A in the recording (a skipped
    cycle, a random draw, the wrap back to the start).

    Around such a seam two streams are crossfaded, each continuous through it:
    A run on past its end (the samples that followed it in the recording, at
    A's ratio) and B run in from before its start (the samples that preceded
    it, at B's ratio). Both cycles start on a rising zero crossing, so the two
    streams are in step at the seam, in every channel. The fade is a raised
    cosine over at most the last quarter of A and the first quarter of B; where
    the recording ends too soon to run A on, or starts too soon to run B in,
    that side of the fade is shorter. Nothing outside the fade changes.

    Reads are linear interpolation at single-precision positions, as the
    cycles themselves are resampled; A's positions carry on the repeated
    addition that placed its own samples. */
class SeamRepairer
{
public:
    explicit SeamRepairer (int cycleLength);

    /** How far a fade reaches either side of a seam, at most: a quarter of
        a cycle. */
    static int reachFor (int cycleLength) { return std::max (cycleLength, 0) / 4; }

    /** Whether `to` directly followed `from` in the recording: such a seam is
        the recording's own and is left as it is. */
    static bool isNatural (const Region& from, const Region& to);

    /** How many samples of the fade fall before the seam (the end of A) and
        after it (the start of B). */
    struct Fade
    {
        int before = 0;
        int after = 0;

        int length() const { return before + after; }
    };

    /** The fade of the seam from `from` into `to`; none for a natural seam. */
    Fade fadeFor (const Region& from, const Region& to, int numSourceSamples);

    /** Crossfades the start of `cycle`, resampled from `to`, with `from` run on
        past its end: the part of the fade after the seam. */
    void repairStart (const float* source, int numSourceSamples, const Region& from, const Region& to, float* cycle);

    /** Crossfades the end of `cycle`, resampled from `from`, into `to` run in
        from before its start: the part of the fade before the seam. */
    void repairEnd (const float* source, int numSourceSamples, const Region& from, const Region& to, float* cycle);

private:
    const std::vector<float>& runOnPositions (int regionLength);
    float runInPosition (int regionLength, int samplesBeforeStart) const;
    float weight (const Fade& fade, int sampleOfFade) const;

    int cycleLength;
    int quarter;
    std::map<int, std::vector<float>> runOnByLength;
    size_t cachedPositions = 0;
    std::vector<float> scratch;
};
