#pragma once

#include "analysis/Region.h"

#include <cstddef>
#include <map>
#include <vector>

/** Resamples regions of a signal to one target length by linear
    interpolation, in single precision: the step is the region's length over
    the target length, and the read position is accumulated by repeated
    addition, as the cut points were measured. The neighbour of a read is
    clamped to the end of the whole signal, so a region may lean into the
    start of the next one.

    Every region of one length reads at the same offsets, so those are worked
    out once per length and kept; the kernel itself then has no chain of
    dependent additions. Validation (1024 points, windowed) and generation
    (the cycle length) both resample through this class. */
class RegionResampler
{
public:
    explicit RegionResampler (int targetLength);

    int getTargetLength() const noexcept { return targetLength; }

    /** Works out the read offsets for every length in the list ahead of time,
        so that resample() may then run on several threads at once. */
    void prepareFor (const RegionList& regions, const std::vector<int>& regionIndices);

    /** Writes targetLength samples of the region, read from a signal of
        numSourceSamples samples, to destination; with a window, each is
        multiplied by the window's value at its index. Regions of a length
        not prepared for are worked out first, which only one thread at a
        time may do. */
    void resample (const float* source, int numSourceSamples, const Region& region, float* destination, const float* window = nullptr);

private:
    struct ReadPositions
    {
        std::vector<int> offset;
        std::vector<float> fraction;

        // Whether every run of eight points reads within sixteen samples of
        // its first read, so that eight can be interpolated at once.
        bool readsInWindows = false;
    };

    const ReadPositions& positionsFor (int regionLength, bool keep);
    ReadPositions computePositions (int regionLength) const;

    int targetLength;
    std::map<int, ReadPositions> positionsByLength;
    std::size_t cachedPositions = 0;
    ReadPositions scratch;
};
