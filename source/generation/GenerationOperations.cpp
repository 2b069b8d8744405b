// The Generate operations of the main screen: read the output controls, build
// the output aside, then swap it in and show it.

#include "screen/MainComponent.h"
#include "session/Session.h"

#include <ctime>

void MainComponent::generateFlat()
{
    if (const auto plan = session::planFlat (session, (int) regLengthSlider.getValue()))
        showOutput (*plan);
}

void MainComponent::generateRandomRegions()
{
    RandomRegionsSettings settings;
    settings.firstRegion = (int) regLeftSlider.getValue();
    settings.endRegion = (int) regRightSlider.getValue();
    settings.count = (int) regCountSlider.getValue();
    settings.cycleLength = (int) regLengthSlider.getValue();

    // A new sequence at every run, from the clock.
    if (const auto plan = session::planRandomRegions (session, settings, (unsigned int) std::time (nullptr)))
        showOutput (*plan);
}

void MainComponent::showOutput (const CyclePlan& plan)
{
    session::generate (session, plan, swapUnderAudioLock());
    outputDisplay.setSignal (session.output);
    outputDisplay.setRegions (session.outputCycles);
}
