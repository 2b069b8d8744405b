/*
 * Passes jobs from the message thread to one worker thread and their results back. A request
 * travels through the single slot `waiting`, under the lock; its result returns as a posted
 * message, where `finished` drops it if it is no longer wanted. All other state belongs to the
 * message thread and needs no lock.
 */
#include "bankwindow/BackgroundJobRunner.h"

BackgroundJobRunner::BackgroundJobRunner()
    : juce::Thread ("Growlsmith Bank jobs")
{
    startThread();
}

BackgroundJobRunner::~BackgroundJobRunner()
{
    // The owner is going: nobody is left to tell.
    onIdle = nullptr;
    cancel();
    signalThreadShouldExit();
    // The thread may be asleep without a timeout and has to wake to see the exit flag.
    wake.signal();

    // A job checks for Cancel between its steps; the step it is in finishes.
    waitForThreadToExit (-1);
}

void BackgroundJobRunner::start (const juce::String& firstStep, Job job)
{
    if (newest != nullptr)
        newest->cancel();

    newest = std::make_shared<JobProgress>();
    newest->setProgress (-1.0, firstStep);
    busy = true;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Overwrites a request that has not been picked up yet, so that job never runs.
        waiting = Request { newest, std::move (job), ++newestSerial };
    }

    wake.signal();
}

void BackgroundJobRunner::cancel()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        waiting.reset();
    }

    if (newest != nullptr)
        newest->cancel();

    // Only a busy runner reports idle, so a second cancel stays silent.
    if (busy)
        becomeIdle();
}

double BackgroundJobRunner::getFraction() const
{
    return newest != nullptr ? newest->getFraction() : 0.0;
}

juce::String BackgroundJobRunner::getStep() const
{
    return newest != nullptr ? newest->getStep() : juce::String();
}

void BackgroundJobRunner::run()
{
    while (! threadShouldExit())
    {
        std::optional<Request> request;

        {
            const std::lock_guard<std::mutex> guard (lock);
            // Empties the slot and releases the lock before the job runs, so start and cancel
            // never wait for a job. A signal sent between this swap and the wait below is
            // remembered by the event, so no request is missed.
            request.swap (waiting);
        }

        if (! request.has_value())
        {
            wake.wait (-1);
            continue;
        }

        auto delivery = request->job (*request->progress);

        // Captures a weak reference, because the runner may be gone by the time the message is
        // handled.
        juce::MessageManager::callAsync ([runner = self, serial = request->serial, progress = request->progress, delivery = std::move (delivery)] {
            if (auto* alive = runner.get())
                alive->finished (serial, progress, delivery);
        });
    }
}

void BackgroundJobRunner::finished (int serial, const std::shared_ptr<JobProgress>& progress, const Delivery& delivery)
{
    // A job that was overtaken or cancelled while it ran returns too: only
    // the newest one still wanted is delivered.
    if (serial != newestSerial || progress->shouldCancel())
        return;

    // Cleared before the delivery, which may itself start another job and set it again; in that
    // case the check below keeps onIdle from being called too early.
    busy = false;

    if (delivery != nullptr)
        delivery();

    if (! busy && onIdle != nullptr)
        onIdle();
}

void BackgroundJobRunner::becomeIdle()
{
    busy = false;

    if (onIdle != nullptr)
        onIdle();
}
