#pragma once

#include "desktop/WineRepaintFlusher.h"
#include "support/WorkerPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application object the framework creates at start-up: it opens the one
    main window and closes it on quit. All the work happens in MainComponent.
*/
class GrowlsmithApplication final : public juce::JUCEApplication
{
public:
    GrowlsmithApplication() = default;
    ~GrowlsmithApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The top-level window holding the main screen; closing it quits. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);

        void closeButtonPressed() override;

        /** True while the main screen's open or save dialog awaits its answer. */
        bool isFileDialogOpen() const;

        /** Loads the file as Open does, silently refusing what cannot be used. */
        void openFile (const juce::File& file);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    // The program's threads, made before the window and gone after it: a
    // save still running when the window closes is written to its end.
    WorkerPool workers;
    WorkerPool::Installation installedWorkers { workers };
    WineRepaintFlusher repaintFlusher;
    std::unique_ptr<MainWindow> mainWindow;
    bool quitDeferred = false;
};
