#include "files/StagedFiles.h"

namespace
{
/** Where a target's old file waits while the new ones are moved in: hidden,
    beside it, and under a name nothing else uses. */
juce::File asidePlaceFor (const juce::File& target)
{
    return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + ".previous", {}, false);
}
}

juce::File StagedFiles::stage (const juce::File& target)
{
    staged.push_back (std::make_unique<juce::TemporaryFile> (target));
    return staged.back()->getFile();
}

bool StagedFiles::commitAll()
{
    // Every old target steps aside first, so that a move failing part of the
    // way can put back every target as it was: a set is replaced whole or not
    // at all.
    std::vector<std::pair<juce::File, juce::File>> setAside; // target, where its old file is

    const auto putBack = [&setAside] {
        for (const auto& [target, aside] : setAside)
            aside.moveFileTo (target);
    };

    // A folder that holds anything, where a file should go, is refused before
    // anything moves. A rename over it fails on Linux, but Wine's ReplaceFile
    // takes it in its stride, and all it holds. An empty one is replaced.
    for (const auto& file : staged)
        if (const auto target = file->getTargetFile(); target.isDirectory() && target.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
            return false;

    for (const auto& file : staged)
    {
        const auto target = file->getTargetFile();

        if (! target.existsAsFile())
            continue;

        const auto aside = asidePlaceFor (target);

        if (! target.moveFileTo (aside))
        {
            putBack();
            return false;
        }

        setAside.emplace_back (target, aside);
    }

    for (size_t i = 0; i < staged.size(); ++i)
    {
        if (! staged[i]->overwriteTargetFileWithTemporary())
        {
            for (size_t moved = 0; moved < i; ++moved)
                staged[moved]->getTargetFile().deleteFile();

            putBack();
            return false;
        }
    }

    for (const auto& [target, aside] : setAside)
        aside.deleteFile();

    return true;
}
