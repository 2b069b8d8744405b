#include "files/StagedFiles.h"

juce::File StagedFiles::stage (const juce::File& target)
{
    staged.push_back (std::make_unique<juce::TemporaryFile> (target));
    return staged.back()->getFile();
}

bool StagedFiles::commitAll()
{
    auto allMoved = true;

    for (const auto& file : staged)
        allMoved = file->overwriteTargetFileWithTemporary() && allMoved;

    return allMoved;
}
