/*
 * Runs BackgroundJobRunner against jobs whose timing the tests control. A HeldJob signals that it
 * has started, then holds its thread until it is released or cancelled, and its flags record how
 * far it got. The tests wait for the start, act on the runner, then pump the message loop so that
 * deliveries can arrive.
 */
#include "bankwindow/BackgroundJobRunner.h"
#include "BankWindowTestHelpers.h"

#include <atomic>

using namespace bankwindowtest;

namespace
{
/** A job that reports how far it is, then waits until it is cancelled (or
    let go) and says which. */
struct HeldJob
{
    // Both events reset themselves after one wait, and a signal sent before the wait is kept. A
    // job can therefore be released before it is started.
    juce::WaitableEvent started, release;
    std::atomic<bool> sawCancel { false };
    std::atomic<bool> returned { false };
    bool delivered = false;

    BackgroundJobRunner::Job job()
    {
        // The job and its delivery both capture this, so a HeldJob must outlive the runner's use
        // of them.
        return [this] (JobProgress& progress) -> BackgroundJobRunner::Delivery {
            EXPECT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            progress.setProgress (0.25, "Holding");
            started.signal();

            // Waits at most 1 ms at a time, so a cancel is noticed promptly without a signal of
            // its own.
            while (! progress.shouldCancel() && ! release.wait (1))
            {
            }

            sawCancel = progress.shouldCancel();
            returned = true;
            return [this] {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                delivered = true;
            };
        };
    }
};

// An upper limit for a slow machine: a wait ends as soon as the job signals.
constexpr int startWaitMs = 60000;
} // namespace

TEST (BackgroundJobRunnerTest, DeliversAResultOnTheMessageThreadWhileItReportsProgress)
{
    BackgroundJobRunner runner;
    int idleCalls = 0;
    runner.onIdle = [&idleCalls] { ++idleCalls; };
    HeldJob held;

    runner.start ("Waiting", held.job());
    EXPECT_TRUE (runner.isBusy());
    ASSERT_TRUE (held.started.wait (startWaitMs));

    // The window reads the progress while the job runs.
    EXPECT_EQ (runner.getFraction(), 0.25);
    EXPECT_EQ (runner.getStep(), "Holding");
    // The job is still held, so there is no result to deliver yet.
    EXPECT_FALSE (held.delivered);

    held.release.signal();
    ASSERT_TRUE (runMessagesUntil ([&held] { return held.delivered; }));
    EXPECT_FALSE (held.sawCancel);
    EXPECT_FALSE (runner.isBusy());
    EXPECT_EQ (idleCalls, 1);
}

TEST (BackgroundJobRunnerTest, CancelStopsTheJobAndDropsItsResult)
{
    BackgroundJobRunner runner;
    int idleCalls = 0;
    runner.onIdle = [&idleCalls] { ++idleCalls; };
    HeldJob cancelled, after;

    runner.start ("Waiting", cancelled.job());
    ASSERT_TRUE (cancelled.started.wait (startWaitMs));
    runner.cancel();
    EXPECT_FALSE (runner.isBusy()) << "the window is free at once";
    // cancel itself reports idle, before the job has necessarily returned.
    EXPECT_EQ (idleCalls, 1);

    // A job run after it delivers; results arrive in order, so by then the
    // cancelled one's would have too.
    after.release.signal();
    runner.start ("Waiting", after.job());
    ASSERT_TRUE (runMessagesUntil ([&after] { return after.delivered; }));

    EXPECT_TRUE (cancelled.returned);
    EXPECT_TRUE (cancelled.sawCancel) << "the job was told to stop";
    EXPECT_FALSE (cancelled.delivered);
    EXPECT_EQ (idleCalls, 2);
}

TEST (BackgroundJobRunnerTest, ANewerRequestCancelsTheRunningOneAndReplacesAWaitingOne)
{
    BackgroundJobRunner runner;
    HeldJob running, replaced, newest;

    runner.start ("First", running.job());
    ASSERT_TRUE (running.started.wait (startWaitMs));
    runner.start ("Second", replaced.job());
    // Released ahead of its start, so the third job runs straight through once it gets its turn.
    newest.release.signal();
    runner.start ("Third", newest.job());
    EXPECT_EQ (runner.getStep(), "Third");

    ASSERT_TRUE (runMessagesUntil ([&newest] { return newest.delivered; }));
    EXPECT_TRUE (running.sawCancel);
    EXPECT_FALSE (running.delivered);
    EXPECT_FALSE (replaced.returned) << "a request overtaken before it started never runs";
    EXPECT_FALSE (runner.isBusy());
}

TEST (BackgroundJobRunnerTest, GoingAwayCancelsTheJobRunning)
{
    // Declared outside the block because its flags are read after the runner is gone.
    HeldJob held;

    {
        BackgroundJobRunner runner;
        runner.start ("Waiting", held.job());
        ASSERT_TRUE (held.started.wait (startWaitMs));
    }

    // Checked without waiting: the runner's destructor must have let the job return first.
    EXPECT_TRUE (held.returned);
    EXPECT_TRUE (held.sawCancel);
    // Gives a delivery left in the message queue the chance to run and be caught.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (held.delivered);
}
