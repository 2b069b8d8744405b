#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

/** Order statistics, each defined exactly, since the numbers built on them
    are compared bit for bit from one build to the next. Each takes its
    values by value and reorders its copy. */
namespace dsp
{
/** The nearest-rank percentile: the smallest value that at least `share`
    (0 < share <= 1) of the values do not exceed. 0 for no values. */
template <typename Value>
Value percentile (std::vector<Value> values, double share)
{
    if (values.empty())
        return Value();

    const auto rank = std::min (values.size() - 1, (size_t) std::ceil (share * (double) values.size()) - 1);
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) rank, values.end());
    return values[rank];
}

/** The middle value, the upper of the middle two for an even count: always
    one of the values. 0 for no values. */
template <typename Value>
Value upperMedian (std::vector<Value> values)
{
    if (values.empty())
        return Value();

    const auto middle = values.begin() + (std::ptrdiff_t) values.size() / 2;
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

/** The middle value, for an even count the mean of the middle two rounded
    toward zero (summed wide, so it never overflows). 0 for no values. */
inline int midpointMedian (std::vector<int> values)
{
    if (values.empty())
        return 0;

    const auto middle = values.begin() + (std::ptrdiff_t) values.size() / 2;
    std::nth_element (values.begin(), middle, values.end());

    if (values.size() % 2 == 1)
        return *middle;

    const auto below = *std::max_element (values.begin(), middle);
    return (int) (((std::int64_t) below + *middle) / 2);
}
} // namespace dsp
