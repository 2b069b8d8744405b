#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** A recording decoded whole into memory. */
struct SourceFile
{
    juce::AudioBuffer<float> signal;
    int sampleRate = 0;
    juce::String fileName;
    int numFileChannels = 0; // the file's, whether or not all were kept
};

/** Detection reads only the first channel: a load for it alone keeps only
    that one, which halves the memory of a stereo recording. */
enum class ChannelsToKeep
{
    all,
    firstOnly
};

/** Decodes every channel and sample frame of the file with the first
    registered format that accepts it, into a buffer of its own, so the
    caller can swap it in at once. Files longer than the largest 32-bit sample
    count, too large to hold in memory, or without a usable sample rate are
    refused. On failure the result says why and `loaded` is left alone. */
juce::Result readSourceFile (juce::AudioFormatManager& formats,
                             const juce::File& file,
                             SourceFile& loaded,
                             ChannelsToKeep keep = ChannelsToKeep::all);

/** What a recording holds, as its reader announces it before any frame. */
struct SourceLayout
{
    int sampleRate = 0;
    int numChannels = 0;
    juce::int64 numFrames = 0;
};

/** Says whether to go on and decode a recording of this layout. */
using SourceLayoutCheck = std::function<juce::Result (const SourceLayout&)>;

/** Receives the next `numFrames` frames of every channel, from the block's
    first frame. */
using SourceBlockReceiver = std::function<void (const juce::AudioBuffer<float>& block, int numFrames)>;

/** Decodes the file as readSourceFile does, with the same checks and to the
    same samples, but hands its frames over a block at a time, once
    `onLayout` accepts what it holds: a recording of many minutes is measured
    in the memory of a block. A file only libsndfile or libmpg123 decode is
    decoded whole first, as its length may be known only at its end. */
juce::Result readSourceFileInBlocks (juce::AudioFormatManager& formats,
                                     const juce::File& file,
                                     const SourceLayoutCheck& onLayout,
                                     const SourceBlockReceiver& onBlock);

/** The file name extensions (without the dot, lower case) of every container
    that readSourceFile opens: JUCE's basic formats and libsndfile's, less
    headerless data, which is never taken. For picking recordings out of a
    folder. */
juce::StringArray recordingFileExtensions();

/** The recordings files and folders stand for: a file as it is, a folder as
    the files under it, recursively, in sorted order, whose extension names
    a container that opens. */
juce::Array<juce::File> recordingsIn (const juce::Array<juce::File>& filesAndFolders);
