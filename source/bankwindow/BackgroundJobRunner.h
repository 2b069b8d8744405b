#pragma once

#include "bankwindow/JobProgress.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/** Runs the window's long work (tracking, cutting, writing) one job at a
    time on a thread of its own, so the window keeps repainting and answering
    meanwhile. A job gets a JobProgress to report on and to watch for Cancel,
    and returns what is to be done with its result on the message thread.

    Only the newest request matters: starting a job cancels the one running
    and drops one still waiting, and the result of a cancelled job is thrown
    away. Everything but the job itself runs on the message thread. */
class BackgroundJobRunner final : private juce::Thread
{
public:
    /** What a finished job hands back, called on the message thread. */
    using Delivery = std::function<void()>;

    /** The work, off the message thread; it must not touch the window. */
    using Job = std::function<Delivery (JobProgress& progress)>;

    BackgroundJobRunner();

    /** Cancels the job running, if any, and waits for it to return. */
    ~BackgroundJobRunner() override;

    /** Runs `job` as soon as the one running, cancelled now, has returned.
        `firstStep` is shown until the job reports its own. */
    void start (const juce::String& firstStep, Job job);

    /** Cancels whatever is running or waiting: its result never arrives. */
    void cancel();

    /** Whether a job is waiting, running, or its result not yet delivered. */
    bool isBusy() const noexcept { return busy; }

    /** The progress of the newest job, while busy. */
    double getFraction() const;
    juce::String getStep() const;

    /** Called on the message thread whenever the runner stops being busy:
        a result was delivered, or the newest job was cancelled. */
    std::function<void()> onIdle;

private:
    struct Request
    {
        std::shared_ptr<JobProgress> progress;
        Job job;
        int serial = 0;
    };

    std::mutex lock; // guards `waiting`, between the message thread and the job's
    std::optional<Request> waiting;
    juce::WaitableEvent wake;

    // The message thread's own.
    std::shared_ptr<JobProgress> newest;
    int newestSerial = 0;
    bool busy = false;

    void run() override;
    void finished (int serial, const std::shared_ptr<JobProgress>& progress, const Delivery& delivery);
    void becomeIdle();

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundJobRunner)
    juce::WeakReference<BackgroundJobRunner> self { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundJobRunner)
};
