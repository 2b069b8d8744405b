#include "app/GrowlsmithApplication.h"

#include "files/OutputFile.h"
#include "screen/MainComponent.h"

#include <GrowlsmithIcons.h>

namespace
{
// The native dialog runs as a separate program that JUCE polls every 100 ms;
// an answer given just before a quit reaches the screen within this time.
constexpr int dialogAnswerDelayMs = 300;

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

    // "Open with Growlsmith" from a file manager, or `Growlsmith FILE`: the
    // window opens with the file loaded, as Open would load it.
    if (const auto arguments = getCommandLineParameterArray(); ! arguments.isEmpty())
        mainWindow->openFile (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]));
}

void GrowlsmithApplication::shutdown()
{
    mainWindow = nullptr;

    // A save still being written finishes before the process exits; each
    // save writes its own copy, so the window can already be gone.
    waitForSaves();
}

void GrowlsmithApplication::anotherInstanceStarted (const juce::String&) {}

void GrowlsmithApplication::systemRequestedQuit()
{
    // A name confirmed in the save dialog a moment before the window was
    // closed would otherwise be lost with the dialog: wait until its answer
    // has been handled (a started save is then finished by shutdown). A
    // dialog still waiting for the user closes with the app.
    if (! quitDeferred && mainWindow != nullptr && mainWindow->isFileDialogOpen())
    {
        quitDeferred = true;
        juce::Timer::callAfterDelay (dialogAnswerDelayMs, [] { quit(); });
        return;
    }

    quit();
}

//==============================================================================
GrowlsmithApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      false)
{
    // Set up before going on the desktop: changing the title bar of a window
    // already there replaces its native window, which shows as a flicker.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    addToDesktop();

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

void GrowlsmithApplication::MainWindow::openFile (const juce::File& file)
{
    if (auto* screen = dynamic_cast<MainComponent*> (getContentComponent()))
        screen->loadSourceFile (file);
}

bool GrowlsmithApplication::MainWindow::isFileDialogOpen() const
{
    const auto* screen = dynamic_cast<const MainComponent*> (getContentComponent());
    return screen != nullptr && screen->isFileDialogOpen();
}
