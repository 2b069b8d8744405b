#pragma once

#include "cli/CommandLineTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>

/** What one run of growlsmith-cli printed and returned. */
struct CommandLineRun
{
    int exitCode;
    std::string out, err;
};

inline CommandLineRun run (juce::StringArray arguments)
{
    std::ostringstream out, err;
    const auto exitCode = runCommandLineTool (arguments, out, err);
    return { exitCode, out.str(), err.str() };
}

/** Whatever reaches the process's own standard error while `action` runs:
    a library that prints there goes around the tool's one-line message. */
inline std::string straysOnStandardError (const std::function<void()>& action)
{
    const auto capture = juce::File::createTempFile ("stderr");
    std::fflush (stderr);
    const auto saved = dup (STDERR_FILENO);
    const auto target = ::open (capture.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2 (target, STDERR_FILENO);
    close (target);

    action();

    std::fflush (stderr);
    dup2 (saved, STDERR_FILENO);
    close (saved);
    const auto text = capture.loadFileAsString().toStdString();
    capture.deleteFile();
    return text;
}

/** Every file and folder under `folder`, with its size and when it last
    changed: what a refused command must leave as it found it. */
inline std::map<juce::String, std::pair<juce::int64, juce::int64>> contentsOf (const juce::File& folder)
{
    std::map<juce::String, std::pair<juce::int64, juce::int64>> contents;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        contents[entry.getFile().getFullPathName()] = { entry.getFileSize(), entry.getModificationTime().toMilliseconds() };

    return contents;
}

/** Runs the tool and expects it to refuse: `exitCode`, one line on stderr
    that says `messagePart`, nothing on stdout nor around the tool's own
    stream, and nothing written or changed under `folder`. What it printed
    is there for any further check. */
inline CommandLineRun expectRefused (const juce::StringArray& arguments, int exitCode, const juce::String& messagePart, const juce::File& folder)
{
    SCOPED_TRACE (arguments.joinIntoString (" "));
    const auto before = contentsOf (folder);
    CommandLineRun result;

    EXPECT_EQ (straysOnStandardError ([&] { result = run (arguments); }), "");
    EXPECT_EQ (result.exitCode, exitCode);
    EXPECT_EQ (result.out, "");
    EXPECT_TRUE (juce::String (result.err).contains (messagePart)) << result.err;
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (result.err).trimEnd()).size(), 1) << result.err;
    EXPECT_EQ (contentsOf (folder), before) << "nothing written";
    return result;
}
