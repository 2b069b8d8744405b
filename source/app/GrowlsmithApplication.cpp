#include "app/GrowlsmithApplication.h"

#include "files/OutputFile.h"
#include "screen/MainComponent.h"

#include <GrowlsmithIcons.h>

namespace
{
juce::Image loadIcon()
{
    return juce::ImageCache::getFromMemory (GrowlsmithIcons::icon256_png, GrowlsmithIcons::icon256_pngSize);
}
}

GrowlsmithApplication::~GrowlsmithApplication()
{
    mainWindow = nullptr;
}

const juce::String GrowlsmithApplication::getApplicationName()
{
    return "Growlsmith";
}

const juce::String GrowlsmithApplication::getApplicationVersion()
{
    return "0.0.4";
}

bool GrowlsmithApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void GrowlsmithApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void GrowlsmithApplication::shutdown()
{
    mainWindow = nullptr;

    // A save still being written finishes before the process exits; each
    // worker writes its own copy, so the window can already be gone.
    SaveWorkers::waitForAll();
}

void GrowlsmithApplication::anotherInstanceStarted (const juce::String&) {}

void GrowlsmithApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
GrowlsmithApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());

    // The window manager shows this in the title bar, the task switcher and
    // the dock; the peer exists now that the window is on the desktop.
    if (auto* peer = getPeer())
        peer->setIcon (loadIcon());

    setVisible (true);
}

void GrowlsmithApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
