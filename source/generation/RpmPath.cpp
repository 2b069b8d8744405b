/*
 * Keeps an engine's speed and load as points in time order and reads either back at any moment.
 * Both readings go through one interpolation, which relies on that order and does not check it.
 * The text parser enforces the order, while the constructor takes its points as given. With no
 * points, every reading is 0.
 */
#include "generation/RpmPath.h"

#include <algorithm>
#include <cmath>
#include <optional>

RpmPath::RpmPath (std::vector<RpmPathPoint> pointsInTimeOrder)
    : points (std::move (pointsInTimeOrder))
{
}

RpmPath RpmPath::sweep (double fromRpm, double toRpm, double seconds)
{
    return RpmPath ({ { 0.0, fromRpm, 1.0 }, { seconds, toRpm, 1.0 } });
}

RpmPath RpmPath::upAndDown (double lowRpm, double highRpm, double seconds)
{
    return RpmPath ({ { 0.0, lowRpm, 1.0 }, { seconds / 2, highRpm, 1.0 }, { seconds, lowRpm, 1.0 } });
}

double RpmPath::duration() const
{
    return points.empty() ? 0.0 : points.back().seconds;
}

template <typename Value>
double RpmPath::interpolate (double seconds, Value value) const
{
    if (points.empty())
        return 0.0;

    // Finds the first point strictly later than the time asked for, so a time exactly on a point
    // makes that point `before`, with weight 0.
    const auto after = std::upper_bound (points.begin(), points.end(), seconds, [] (double s, const RpmPathPoint& point) { return s < point.seconds; });

    // Times ahead of the first point take its value, which also ensures that `std::prev` below has
    // a point to step back to.
    if (after == points.begin())
        return value (points.front());

    if (after == points.end())
        return value (points.back());

    const auto& before = *std::prev (after);
    // The divisor is above 0, because `before` is at or ahead of `seconds` and `after` is later.
    // Between 1000 RPM at 0 s and 3000 RPM at 10 s, 2.5 s gives weight 0.25 and 1500 RPM.
    const auto weight = (seconds - before.seconds) / (after->seconds - before.seconds);
    return value (before) + weight * (value (*after) - value (before));
}

double RpmPath::rpmAt (double seconds) const
{
    return interpolate (seconds, [] (const RpmPathPoint& point) { return point.rpm; });
}

double RpmPath::loadAt (double seconds) const
{
    return interpolate (seconds, [] (const RpmPathPoint& point) { return point.load; });
}

namespace
{
bool slowerThan (const RpmPathPoint& a, const RpmPathPoint& b)
{
    return a.rpm < b.rpm;
}
} // namespace

double RpmPath::lowestRpm() const
{
    // Looking at the points is enough, since a straight line never goes beyond its two ends.
    return points.empty() ? 0.0 : std::min_element (points.begin(), points.end(), slowerThan)->rpm;
}

double RpmPath::highestRpm() const
{
    return points.empty() ? 0.0 : std::max_element (points.begin(), points.end(), slowerThan)->rpm;
}

RpmPath RpmPath::clampedTo (double lowRpm, double highRpm) const
{
    auto clamped = points;

    // Only the points move, so slopes can change: 1000 to 5000 RPM over 10 s, limited to 3000,
    // reads 2000 halfway instead of 3000.
    for (auto& point : clamped)
        point.rpm = juce::jlimit (lowRpm, highRpm, point.rpm);

    return RpmPath (std::move (clamped));
}

namespace
{
std::optional<double> numberIn (const juce::String& text)
{
    const auto trimmed = text.trim();

    // The number reader stops at trailing text, so "12abc" would pass as 12 without this character
    // check.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}
}

juce::Result parseRpmPath (const juce::String& csv, RpmPath& path)
{
    std::vector<RpmPathPoint> points;
    const auto lines = juce::StringArray::fromLines (csv);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();

        if (line.isEmpty())
            continue;

        const auto fields = juce::StringArray::fromTokens (line, ",", "");
        // Counts from 1 and includes blank lines, so the number matches the text as an editor
        // shows it.
        const auto where = "line " + juce::String (i + 1) + " (\"" + line + "\")";
        std::vector<std::optional<double>> numbers;

        for (const auto& field : fields)
            numbers.push_back (numberIn (field));

        const auto allNumbers = std::all_of (numbers.begin(), numbers.end(), [] (const auto& number) { return number.has_value(); });

        // The first line may name the columns.
        if (points.empty() && i == 0 && ! allNumbers)
            continue;

        if ((fields.size() != 2 && fields.size() != 3) || ! allNumbers)
            return juce::Result::fail (where + " is not time,rpm or time,rpm,load");

        const RpmPathPoint point { *numbers[0], *numbers[1], fields.size() == 3 ? *numbers[2] : 1.0 };

        if (point.seconds < 0.0 || (! points.empty() && point.seconds <= points.back().seconds))
            return juce::Result::fail (where + ": times must start at 0 or later and increase");

        if (point.rpm <= 0.0)
            return juce::Result::fail (where + ": the RPM must be above 0");

        if (point.load < 0.0 || point.load > 1.0)
            return juce::Result::fail (where + ": the load must be from 0 (off) to 1 (on)");

        points.push_back (point);
    }

    if (points.size() < 2)
        return juce::Result::fail ("a path needs at least two points");

    // Assigned only once every line has passed, so a failure leaves the caller's path as it was.
    path = RpmPath (std::move (points));
    return juce::Result::ok();
}
