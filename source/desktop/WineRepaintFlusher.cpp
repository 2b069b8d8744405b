#include "desktop/WineRepaintFlusher.h"

#if JUCE_WINDOWS
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>
#endif

namespace
{
// The rate at which a display would report its vertical blanks.
constexpr int flushesPerSecond = 60;
} // namespace

WineRepaintFlusher::WineRepaintFlusher()
{
    if (isRunningUnderWine())
        startTimerHz (flushesPerSecond);
}

WineRepaintFlusher::~WineRepaintFlusher()
{
    stopTimer();
}

bool WineRepaintFlusher::isRunningUnderWine()
{
#if JUCE_WINDOWS
    // Wine's own ntdll exports its version; the one of Windows has no such
    // entry point, which is how WineHQ tells programs to tell them apart.
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

void WineRepaintFlusher::timerCallback()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}
