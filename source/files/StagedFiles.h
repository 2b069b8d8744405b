#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Files written all or nothing: each goes into a temporary file beside its
    target, and the targets are replaced only once every one was written.
    Whatever was staged and not committed is removed with this object, so a
    failure part of the way leaves every target as it was. */
class StagedFiles
{
public:
    StagedFiles() = default;

    /** The temporary file to write the target's new content into. */
    juce::File stage (const juce::File& target);

    /** Moves every staged file onto its target. When any move fails, every
        target is put back as it was and the result is false. */
    bool commitAll();

private:
    std::vector<std::unique_ptr<juce::TemporaryFile>> staged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StagedFiles)
};
