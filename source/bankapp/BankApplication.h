#pragma once

#include "desktop/WineRepaintFlusher.h"
#include "support/WorkerPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Growlsmith Bank: the window that turns a ramp into a bank. It opens the
    recordings named on its command line, `growlsmith-bank [ON_RAMP [OFF_RAMP]]`. */
class BankApplication final : public juce::JUCEApplication
{
public:
    BankApplication() = default;
    ~BankApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The top-level window; closing it quits. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        /** Opens `input` (and `offInput`, its off-load pair) unless it is
            juce::File(). */
        MainWindow (const juce::String& name, const juce::File& input, const juce::File& offInput);

        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    WorkerPool workers;
    WorkerPool::Installation installedWorkers { workers };
    WineRepaintFlusher repaintFlusher;
    std::unique_ptr<MainWindow> mainWindow;
};
