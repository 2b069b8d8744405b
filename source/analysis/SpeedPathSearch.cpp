#include "analysis/SpeedPathSearch.h"

#include <algorithm>
#include <limits>

SpeedPathSearch::SpeedPathSearch (std::vector<int> lowestFromToUse, std::vector<int> highestFromToUse, double stepCostToUse)
    : lowestFrom (std::move (lowestFromToUse))
    , highestFrom (std::move (highestFromToUse))
    , stepCost (stepCostToUse)
    , total (lowestFrom.size())
    , next (lowestFrom.size())
{
    window.reserve (lowestFrom.size());
}

void SpeedPathSearch::reserveFrames (int numFramesToReserve)
{
    cameFrom.reserve ((size_t) numFramesToReserve * total.size());
}

void SpeedPathSearch::addFrame (const std::vector<float>& costs)
{
    const auto numStates = (int) total.size();
    cameFrom.resize (cameFrom.size() + (size_t) numStates, 0);
    auto* steps = cameFrom.data() + (size_t) frames * (size_t) numStates;

    if (frames++ == 0)
    {
        std::copy (costs.begin(), costs.end(), total.begin());
        return;
    }

    // The cheapest way into each state, from below and from above: a sliding
    // minimum over the states within reach, the cost of the steps between
    // folded into each state's total, so each frame costs time in proportion
    // to the number of states, however far a path may move.
    const auto fromBelow = [this] (int j) { return total[(size_t) j] - stepCost * j; };
    const auto fromAbove = [this] (int j) { return total[(size_t) j] + stepCost * j; };

    for (int s = 0; s < numStates; ++s)
        next[(size_t) s] = std::numeric_limits<double>::max();

    window.clear();
    size_t head = 0;

    for (int s = 0; s < numStates; ++s)
    {
        while (window.size() > head && fromBelow (window.back()) >= fromBelow (s))
            window.pop_back();

        window.push_back (s);

        while (window[head] < lowestFrom[(size_t) s])
            ++head;

        const auto j = window[head];
        next[(size_t) s] = fromBelow (j) + stepCost * s;
        steps[s] = (std::int8_t) (j - s);
    }

    window.clear();
    head = 0;
    auto pushed = 0;

    for (int s = 0; s < numStates; ++s)
    {
        for (; pushed <= highestFrom[(size_t) s]; ++pushed)
        {
            while (window.size() > head && fromAbove (window.back()) >= fromAbove (pushed))
                window.pop_back();

            window.push_back (pushed);
        }

        while (window[head] < s)
            ++head;

        const auto j = window[head];
        const auto viaAbove = fromAbove (j) - stepCost * s;

        if (viaAbove < next[(size_t) s])
        {
            next[(size_t) s] = viaAbove;
            steps[s] = (std::int8_t) (j - s);
        }
    }

    // Only differences between totals matter: keep them small.
    const auto cheapest = *std::min_element (next.begin(), next.end());

    for (int s = 0; s < numStates; ++s)
        total[(size_t) s] = next[(size_t) s] - cheapest + costs[(size_t) s];
}

std::vector<int> SpeedPathSearch::cheapestPath() const
{
    std::vector<int> path ((size_t) frames);

    if (frames == 0)
        return path;

    const auto numStates = total.size();
    auto state = (int) (std::min_element (total.begin(), total.end()) - total.begin());

    for (auto frame = frames - 1; frame >= 0; --frame)
    {
        path[(size_t) frame] = state;
        state += cameFrom[(size_t) frame * numStates + (size_t) state];
    }

    return path;
}
