#include "fuzz/InputPath.h"

#include <gtest/gtest.h>

// Every input the fuzzer once broke something with goes through the input
// path again, here under the plain build and under the sanitizer builds.
TEST (FuzzRegressions, EveryKeptInputGoesThroughTheInputPathSafely)
{
    const juce::File folder (GROWLSMITH_FUZZ_REGRESSIONS);
    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty());

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));
        inputpath::run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    }

    // The damaged headers among them are refused; the FLAC seed loads.
    juce::MemoryBlock flac;
    ASSERT_TRUE (folder.getChildFile ("flac-seed-negative-shift").loadFileAsData (flac));
    EXPECT_TRUE (inputpath::run (static_cast<const std::uint8_t*> (flac.getData()), flac.getSize()));

    for (const auto* refused : { "wav-billions-of-channels", "wav-cue-chunk-claims-876-mb", "aiff-comment-count-past-chunk" })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (refused).loadFileAsData (bytes));
        EXPECT_FALSE (inputpath::run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize())) << refused;
    }
}
