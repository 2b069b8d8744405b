#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the program's windows repainting under Wine. JUCE on Windows holds
    a window's repaints until the display's next vertical blank, and Wine
    never reports one, so after its first paint a window would never change.
    Under Wine every window's pending repaints (dialogs and menus too) are
    flushed at a display's rate instead; on Windows itself, and on Linux, this
    does nothing at all. The application holds one for its lifetime. */
class WineRepaintFlusher final : private juce::Timer
{
public:
    WineRepaintFlusher();
    ~WineRepaintFlusher() override;

    /** Whether this process runs under Wine rather than on Windows. */
    static bool isRunningUnderWine();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WineRepaintFlusher)
};
