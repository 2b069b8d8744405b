#include "support/WorkerPool.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The command-line tool runs in the tests' own process, as in the main
    // suite, with its worker pool.
    juce::ScopedJuceInitialiser_GUI juce;
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    return RUN_ALL_TESTS();
}
