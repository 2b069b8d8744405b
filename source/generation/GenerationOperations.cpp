// The Generate operations of the main screen: read the output controls, build
// the output aside, then swap it in and show it.

#include "generation/OutputGeneration.h"
#include "screen/MainComponent.h"

#include <ctime>

void MainComponent::generateFlat()
{
    if (auto output = generateFlatOutput (*sourceBuffer, regions, (int) regLengthSlider.getValue()))
        showOutput (std::move (*output));
}

void MainComponent::generateRandomRegions()
{
    RandomRegionsSettings settings;
    settings.firstRegion = (int) regLeftSlider.getValue();
    settings.endRegion = (int) regRightSlider.getValue();
    settings.count = (int) regCountSlider.getValue();
    settings.cycleLength = (int) regLengthSlider.getValue();

    // A new sequence at every run, from the clock.
    if (auto output = generateRandomRegionsOutput (*sourceBuffer, regions, settings, (unsigned int) std::time (nullptr)))
        showOutput (std::move (*output));
}

void MainComponent::showOutput (GeneratedOutput output)
{
    replaceSignal (outputBuffer, shareSignal (std::move (output.signal)));
    outputDisplay.setSignal (outputBuffer);
    outputDisplay.setRegions (std::move (output.cycles));
}
