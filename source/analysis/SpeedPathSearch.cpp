/*
 * Finds the cheapest path through a grid of states by dynamic programming. Each addFrame extends
 * the running totals by one frame and appends a row of backward steps to `cameFrom`; cheapestPath
 * then starts at the lowest total and follows those steps back to the first frame. Frames must be
 * added in order, but the path can be asked for after any of them, since reading it changes
 * nothing.
 */
#include "analysis/SpeedPathSearch.h"

#include <algorithm>

SpeedPathSearch::SpeedPathSearch (std::vector<int> lowestFromToUse, std::vector<int> highestFromToUse, double stepCostToUse)
    : lowestFrom (std::move (lowestFromToUse))
    , highestFrom (std::move (highestFromToUse))
    , stepCost (stepCostToUse)
    , total (lowestFrom.size())
    , next (lowestFrom.size())
    , fromBelow (lowestFrom.size())
    , fromAbove (lowestFrom.size())
    , window (lowestFrom.size())
{
}

void SpeedPathSearch::reserveFrames (int numFramesToReserve)
{
    cameFrom.reserve ((size_t) numFramesToReserve * total.size());
}

void SpeedPathSearch::addFrame (const float* costs)
{
    const auto numStates = (int) total.size();
    // The new row starts as zeros, and the first frame leaves it so, because nothing comes before
    // it.
    cameFrom.resize (cameFrom.size() + (size_t) numStates, 0);
    // Taken after the resize, which may move the storage.
    auto* steps = cameFrom.data() + (size_t) frames * (size_t) numStates;

    if (frames++ == 0)
    {
        std::copy (costs, costs + numStates, total.begin());
        return;
    }

    // The cheapest way into each state, from below and from above: a sliding
    // minimum over the states within reach, the cost of the steps between
    // folded into each state's total, so each frame costs time in proportion
    // to the number of states, however far a path may move.
    for (int j = 0; j < numStates; ++j)
    {
        // Going from j up to s costs total[j] + stepCost * (s - j); the part that depends on j is
        // stored here and stepCost * s is added later. With stepCost 2 and total[1] = 5, state 1
        // stores 3 and reaches state 4 at 3 + 8 = 11.
        fromBelow[(size_t) j] = total[(size_t) j] - stepCost * j;
        fromAbove[(size_t) j] = total[(size_t) j] + stepCost * j;
    }

    // This has to run first: it fills `next` and `steps` for every state, and comeFromAbove only
    // replaces entries it can beat.
    comeFromBelow (steps);
    comeFromAbove (steps);

    // Only differences between totals matter: keep them small.
    const auto cheapest = *std::min_element (next.begin(), next.end());

    for (int s = 0; s < numStates; ++s)
        total[(size_t) s] = next[(size_t) s] - cheapest + costs[(size_t) s];
}

void SpeedPathSearch::comeFromBelow (std::int8_t* steps)
{
    auto* queue = window.data();
    int head = 0, tail = 0;

    for (int s = 0; s < (int) total.size(); ++s)
    {
        // A queued state that is no cheaper than s can never win again, as s stays within reach at
        // least as long. The queue therefore rises in cost from head to tail, and on a tie the
        // nearer state wins.
        while (tail > head && fromBelow[(size_t) queue[tail - 1]] >= fromBelow[(size_t) s])
            --tail;

        queue[tail++] = s;

        // `lowestFrom` rises with s, so a state dropped here is never needed again.
        while (queue[head] < lowestFrom[(size_t) s])
            ++head;

        next[(size_t) s] = fromBelow[(size_t) queue[head]] + stepCost * s;
        steps[s] = (std::int8_t) (queue[head] - s);
    }
}

void SpeedPathSearch::comeFromAbove (std::int8_t* steps)
{
    auto* queue = window.data();
    int head = 0, tail = 0;
    auto pushed = 0;

    for (int s = 0; s < (int) total.size(); ++s)
    {
        // Looks ahead to the highest state within reach of s. `highestFrom` rises too, so each
        // state is queued at most once and `window` cannot overflow.
        for (; pushed <= highestFrom[(size_t) s]; ++pushed)
        {
            while (tail > head && fromAbove[(size_t) queue[tail - 1]] >= fromAbove[(size_t) pushed])
                --tail;

            queue[tail++] = pushed;
        }

        while (queue[head] < s)
            ++head;

        const auto viaAbove = fromAbove[(size_t) queue[head]] - stepCost * s;

        // Strictly less, so a tie keeps the way in from below or from the same state.
        if (viaAbove < next[(size_t) s])
        {
            next[(size_t) s] = viaAbove;
            steps[s] = (std::int8_t) (queue[head] - s);
        }
    }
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
        // A stored -2 at state 5 means the path was at state 3 one frame earlier. The first
        // frame's zeros leave the state as it is.
        state += cameFrom[(size_t) frame * numStates + (size_t) state];
    }

    return path;
}
