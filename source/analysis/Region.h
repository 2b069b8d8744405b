#pragma once

#include <vector>

/** One region of a signal: normally one engine cycle, cut at rising zero
    crossings. It covers the samples from startSample up to, but not including,
    startSample + numSamples.

    A slim value record: an hour of engine recording holds over half a million
    of them, so validation keeps its spectra in scratch memory of its own.
*/
struct Region
{
    int startSample = -1;
    bool isValid = false;
    int numSamples = 0;
    float spectralDeviation = 0.0f;
};

using RegionList = std::vector<Region>;
