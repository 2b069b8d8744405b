#include "analysis/EngineSpeedTracker.h"

#include <algorithm>

double rpmAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample)
{
    if (track.empty())
        return 0.0;

    const auto after = std::lower_bound (track.begin(), track.end(), sample, [] (const EngineSpeedPoint& point, juce::int64 s) { return point.sample < s; });

    if (after == track.begin())
        return after->rpm;

    if (after == track.end())
        return track.back().rpm;

    const auto before = std::prev (after);
    const auto weight = (double) (sample - before->sample) / (double) (after->sample - before->sample);
    return before->rpm + weight * (after->rpm - before->rpm);
}
