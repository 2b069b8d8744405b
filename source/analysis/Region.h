#pragma once

#include <array>
#include <vector>

/** One region of a signal: normally one engine cycle, cut at rising zero
    crossings. It covers the samples from startSample up to, but not including,
    startSample + numSamples.

    Each record carries its own spectrum workspace so that validating a long
    recording allocates nothing per region.
*/
struct Region
{
    static constexpr int spectrumSize = 2048;

    int startSample = -1;
    bool isValid = false;
    int numSamples = 0;
    std::array<float, spectrumSize> spectrum {};
    float spectralDeviation = 0.0f;
};

using RegionList = std::vector<Region>;
