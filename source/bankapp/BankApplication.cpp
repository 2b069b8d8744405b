#include "bankapp/BankApplication.h"

#include "bankwindow/BankMainComponent.h"

#include <GrowlsmithBankIcons.h>

namespace
{
juce::Image loadIcon()
{
    return juce::ImageCache::getFromMemory (GrowlsmithBankIcons::bankicon256_png, GrowlsmithBankIcons::bankicon256_pngSize);
}

/** The recording named on the command line at `index`, relative to the
    folder the program was started in, or juce::File() when there is none. */
juce::File recordingArgument (const juce::StringArray& arguments, int index)
{
    if (index >= arguments.size())
        return {};

    return juce::File::getCurrentWorkingDirectory().getChildFile (arguments[index].unquoted());
}
} // namespace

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
    // growlsmith-bank [ON_RAMP [OFF_RAMP]]
    const auto arguments = getCommandLineParameterArray();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), recordingArgument (arguments, 0), recordingArgument (arguments, 1));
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
BankApplication::MainWindow::MainWindow (const juce::String& name, const juce::File& input, const juce::File& offInput)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      false)
{
    // Set up before going on the desktop, as the main app does: a title bar
    // changed later replaces the native window, which flickers.
    setUsingNativeTitleBar (true);
    auto* content = new BankMainComponent();
    setContentOwned (content, true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    addToDesktop();

    if (auto* peer = getPeer())
        peer->setIcon (loadIcon());

    setVisible (true);

    // The title names the recordings once their bank is shown.
    content->onDocumentShown = [this, name] (const juce::String& documentName) { setName (name + " - " + documentName); };

    if (input != juce::File())
        content->openRecordings (input, offInput);
}

void BankApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
