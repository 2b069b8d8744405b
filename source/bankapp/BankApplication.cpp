#include "bankapp/BankApplication.h"

#include "bankwindow/BankMainComponent.h"

#include <GrowlsmithBankIcons.h>

namespace
{
juce::Image loadIcon()
{
    return juce::ImageCache::getFromMemory (GrowlsmithBankIcons::bankicon256_png, GrowlsmithBankIcons::bankicon256_pngSize);
}
}

BankApplication::~BankApplication()
{
    mainWindow = nullptr;
}

const juce::String BankApplication::getApplicationName()
{
    return "Growlsmith Bank";
}

const juce::String BankApplication::getApplicationVersion()
{
    return GROWLSMITH_VERSION_STRING;
}

bool BankApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void BankApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void BankApplication::shutdown()
{
    mainWindow = nullptr;
}

void BankApplication::anotherInstanceStarted (const juce::String&) {}

void BankApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
BankApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      false)
{
    // Set up before going on the desktop, as the main app does: a title bar
    // changed later replaces the native window, which flickers.
    setUsingNativeTitleBar (true);
    setContentOwned (new BankMainComponent(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    addToDesktop();

    if (auto* peer = getPeer())
        peer->setIcon (loadIcon());

    setVisible (true);
}

void BankApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
