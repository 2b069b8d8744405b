#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/** How far a background job is, and whether it should stop: the job's
    thread writes the progress and reads the request to stop, the message
    thread the other way round. Nothing here waits for long: the window reads
    it at every repaint. */
class JobProgress
{
public:
    JobProgress() = default;

    /** The fraction done, 0 to 1, or a negative one while the step cannot
        tell; and the step, in a few words ("Tracking the on-load recording"). */
    void setProgress (double fraction, const juce::String& step);

    double getFraction() const noexcept { return fraction.load(); }
    juce::String getStep() const;

    /** Asks the job to stop; its result will not be used. */
    void cancel() noexcept { cancelled.store (true); }

    /** Whether the job should stop where it is and return at once. */
    bool shouldCancel() const noexcept { return cancelled.load(); }

private:
    std::atomic<double> fraction { -1.0 };
    std::atomic<bool> cancelled { false };
    mutable std::mutex stepLock;
    juce::String step;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobProgress)
};
