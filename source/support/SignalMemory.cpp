#include "support/SignalMemory.h"

#if JUCE_LINUX
    #include <sys/mman.h>
#endif

namespace
{
// Below this a signal is filled quickly enough with ordinary pages.
constexpr size_t smallestAdvisedBytes = 16 << 20;

void adviseLargePages (juce::AudioBuffer<float>& signal)
{
#if JUCE_LINUX && defined(MADV_HUGEPAGE)
    if (signal.getNumChannels() == 0)
        return;

    const auto bytes = (size_t) signal.getNumChannels() * (size_t) signal.getNumSamples() * sizeof (float);

    if (bytes < smallestAdvisedBytes)
        return;

    // The channels lie back to back in one block; only whole pages inside it
    // may be advised.
    const auto pageSize = (juce::pointer_sized_uint) getpagesize();
    const auto begin = (juce::pointer_sized_uint) signal.getWritePointer (0);
    const auto alignedBegin = (begin + pageSize - 1) & ~(pageSize - 1);
    const auto alignedEnd = (begin + bytes) & ~(pageSize - 1);

    // Only advice: where large pages are off, ordinary ones serve as before.
    if (alignedEnd > alignedBegin)
        madvise ((void*) alignedBegin, alignedEnd - alignedBegin, MADV_HUGEPAGE);
#else
    juce::ignoreUnused (signal);
#endif
}
}

void allocateSignal (juce::AudioBuffer<float>& signal, int numChannels, int numSamples)
{
    signal.setSize (numChannels, numSamples, false, false, false);
    adviseLargePages (signal);
}
