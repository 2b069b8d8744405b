#include "bankwindow/BankMainComponent.h"

namespace
{
constexpr int initialWidth = 1280;
constexpr int initialHeight = 800;
}

BankMainComponent::BankMainComponent()
{
    setSize (initialWidth, initialHeight);
}

void BankMainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void BankMainComponent::resized() {}
