#include "fuzz/InputPath.h"

#include <gtest/gtest.h>

namespace
{
/** Takes one kept input through the input path; true when it loaded. */
bool runKeptInput (const juce::File& input)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (input.loadFileAsData (bytes)) << input.getFileName();
    return inputpath::run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
}
}

// Every input the fuzzer once broke something with goes through the input
// path again, here under the plain build and under the sanitizer builds.
TEST (FuzzRegressions, EveryKeptInputGoesThroughTheInputPathSafely)
{
    const juce::File folder (GROWLSMITH_FUZZ_REGRESSIONS);
    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty());

    for (const auto& input : inputs)
        runKeptInput (input);

    // The damaged headers among them are refused; the FLAC seed loads.
    EXPECT_TRUE (runKeptInput (folder.getChildFile ("flac-seed-negative-shift")));

    for (const auto* refused : { "wav-billions-of-channels", "wav-cue-chunk-claims-876-mb", "aiff-comment-count-past-chunk", "ogg-damaged-vorbis-header-leaks-in-libsndfile" })
        EXPECT_FALSE (runKeptInput (folder.getChildFile (refused))) << refused;
}
