#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The one path through a grid of states, frame after frame, that best
    explains a whole recording: the Viterbi search pYIN makes over its pitch
    candidates. Each frame gives every state a cost; moving from one state
    to another between frames costs `stepCost` per state crossed, and is
    impossible beyond each state's reach. The path found is the one whose
    costs add up least, so a stretch where a wrong state looks a little
    better is not worth the price of leaving the right one and coming back.

    Memory: one byte per state and frame, for the way back. */
class SpeedPathSearch
{
public:
    /** lowestFrom[s]..highestFrom[s]: the states a path may come to s from,
        both rising with s, each within 127 states of s. */
    SpeedPathSearch (std::vector<int> lowestFrom, std::vector<int> highestFrom, double stepCost);

    /** Room for this many frames, so that adding them copies nothing. */
    void reserveFrames (int numFramesToReserve);

    /** The next frame's cost for each state. */
    void addFrame (const float* costs);

    /** The state of each frame along the cheapest path; empty before the
        first frame. */
    std::vector<int> cheapestPath() const;

    int numFrames() const { return frames; }

private:
    /** Into `next` and `steps`: each state's cheapest way in from a state at
        or below it, then from one above it where that is cheaper. */
    void comeFromBelow (std::int8_t* steps);
    void comeFromAbove (std::int8_t* steps);

    const std::vector<int> lowestFrom, highestFrom;
    const double stepCost;
    std::vector<double> total, next, fromBelow, fromAbove;
    std::vector<std::int8_t> cameFrom; // the step back from each state, frame after frame
    std::vector<int> window; // the queue of the sliding minimum
    int frames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeedPathSearch)
};
