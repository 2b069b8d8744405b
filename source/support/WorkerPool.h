#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>

/** The threads a program does its work on, started once and owned by the
    program's entry point (the application, the command-line tool, a test
    or benchmark runner), which installs it for everything below to use.

    It spreads a loop over its threads (runInNumberedSlices) and runs jobs
    that must be finished before the program ends, such as saves (launch).
    Where no pool is installed, the same calls run on the calling thread, so
    results never depend on whether or how work was spread. */
class WorkerPool
{
public:
    /** numThreads: 0 for one per core. */
    explicit WorkerPool (int numThreads = 0);

    /** Waits for every launched job, then stops the threads. */
    ~WorkerPool();

    /** Runs `job` on a pool thread; waitForLaunchedJobs and the destructor
        wait for it. */
    void launch (std::function<void()> job);

    /** Returns once every launched job has finished. */
    void waitForLaunchedJobs();

    /** Splits [0, count) into at most numSlices contiguous slices and runs
        task (slice, first, end) on each, the calling thread taking slice 0,
        and returns once every slice is done. */
    void runInNumberedSlices (int count, int numSlices, const std::function<void (int slice, int first, int end)>& task);

    /** The pool installed for this program, or nullptr. */
    static WorkerPool* getInstalled();

    /** Makes a pool the program's own while this lives. */
    class Installation
    {
    public:
        explicit Installation (WorkerPool& pool);
        ~Installation();

    private:
        WorkerPool* previous;

        JUCE_DECLARE_NON_COPYABLE (Installation)
    };

private:
    juce::ThreadPool pool;
    std::mutex mutex;
    std::condition_variable finished;
    int numLaunched = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkerPool)
};
