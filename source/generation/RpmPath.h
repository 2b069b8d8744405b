#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One point of the path an engine's speed follows through a preview. */
struct RpmPathPoint
{
    double seconds = 0.0;
    double rpm = 0.0;
    double load = 1.0; // 0 off-load (coasting), 1 on-load
};

/** The engine's speed (and load) over time, as a game drives it: straight
    lines between points, held after the last. */
class RpmPath
{
public:
    RpmPath() = default;
    explicit RpmPath (std::vector<RpmPathPoint> pointsInTimeOrder);

    /** FROM to TO over `seconds`, at full load. */
    static RpmPath sweep (double fromRpm, double toRpm, double seconds);

    /** LOW up to HIGH and back down, over `seconds` in all, at full load. */
    static RpmPath upAndDown (double lowRpm, double highRpm, double seconds);

    double duration() const;
    double rpmAt (double seconds) const;
    double loadAt (double seconds) const;
    double lowestRpm() const;
    double highestRpm() const;

    /** Every RPM moved into [low, high]. */
    RpmPath clampedTo (double lowRpm, double highRpm) const;

private:
    std::vector<RpmPathPoint> points;

    template <typename Value>
    double interpolate (double seconds, Value value) const;
};

/** Reads `time,rpm[,load]` lines (a header line is allowed; load 0 is
    off-load, 1 on-load): times from 0 up, strictly increasing, RPMs above 0,
    loads from 0 to 1. The error names the line. */
juce::Result parseRpmPath (const juce::String& csv, RpmPath& path);
