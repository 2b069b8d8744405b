#include "bankwindow/JobProgress.h"

void JobProgress::setProgress (double newFraction, const juce::String& newStep)
{
    {
        const std::lock_guard<std::mutex> lock (stepLock);
        step = newStep;
    }

    fraction.store (newFraction);
}

juce::String JobProgress::getStep() const
{
    const std::lock_guard<std::mutex> lock (stepLock);
    return step;
}
