#include "support/WorkerPool.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Components need the message manager and the default look and feel; no
    // display is needed to build, lay out, click and snapshot them.
    juce::ScopedJuceInitialiser_GUI juce;
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    return RUN_ALL_TESTS();
}
