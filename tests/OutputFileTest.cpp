#include "files/OutputFile.h"
#include "SignalFixtures.h"
#include "files/StagedFiles.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace fixtures;

namespace
{
struct ReadBack
{
    int channels = 0;
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    unsigned int bits = 0;
    bool floatingPoint = false;
    juce::AudioBuffer<float> samples;
};

ReadBack readBack (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ReadBack result;

    if (reader == nullptr)
        return result;

    result.channels = (int) reader->numChannels;
    result.frames = reader->lengthInSamples;
    result.sampleRate = reader->sampleRate;
    result.bits = reader->bitsPerSample;
    result.floatingPoint = reader->usesFloatingPointData;
    result.samples.setSize (result.channels, (int) result.frames);
    reader->read (&result.samples, 0, (int) result.frames, 0, true, true);
    return result;
}

/** Makes a folder refuse new files, even for root where permissions do not
    apply; undone on destruction. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folderToLock)
        : folder (folderToLock)
    {
        folder.setReadOnly (true, false);

        if (isWritable())
            immutable = std::system (("chattr +i '" + folder.getFullPathName() + "' 2>/dev/null").toRawUTF8()) == 0;
    }

    ~ReadOnlyFolder()
    {
        if (immutable)
            std::system (("chattr -i '" + folder.getFullPathName() + "'").toRawUTF8());

        folder.setReadOnly (false, false);
    }

    bool isWritable() const
    {
        const auto probe = folder.getChildFile ("probe");
        const auto created = probe.create().wasOk();
        probe.deleteFile();
        return created;
    }

private:
    juce::File folder;
    bool immutable = false;
};
}

TEST (OutputFile, WritesThirtyTwoBitFloatAtTheSourcesRateAndChannels)
{
    TemporaryFolder folder;
    const auto file = folder.file ("loop.wav");
    const auto signal = makeSine (441.0, 44100, 4410, 0.8f, 2);

    ASSERT_TRUE (writeWavFile (file, signal, 44100));

    const auto result = readBack (file);
    EXPECT_EQ (result.channels, 2);
    EXPECT_EQ (result.frames, 4410);
    EXPECT_EQ (result.sampleRate, 44100.0);
    EXPECT_EQ (result.bits, 32u);
    EXPECT_TRUE (result.floatingPoint);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4410; ++i)
            ASSERT_EQ (result.samples.getSample (c, i), signal.getSample (c, i));

    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
}

TEST (OutputFile, OverwritingReplacesTheWholeOldFile)
{
    TemporaryFolder folder;
    const auto file = folder.file ("loop.wav");

    ASSERT_TRUE (writeWavFile (file, makeSine (100.0, 48000, 48000, 0.5f, 2), 48000));
    const auto longSize = file.getSize();
    ASSERT_TRUE (writeWavFile (file, makeSine (100.0, 22050, 500, 0.5f, 1), 22050));

    const auto result = readBack (file);
    EXPECT_EQ (result.channels, 1);
    EXPECT_EQ (result.frames, 500);
    EXPECT_EQ (result.sampleRate, 22050.0);
    EXPECT_LT (file.getSize(), longSize / 10) << "nothing of the old content remains";
}

TEST (OutputFile, NothingGeneratedYetGivesAValidEmptyFile)
{
    TemporaryFolder folder;
    const auto file = folder.file ("empty.wav");

    ASSERT_TRUE (writeWavFile (file, juce::AudioBuffer<float>(), 48000));

    const auto result = readBack (file);
    EXPECT_EQ (result.channels, 1);
    EXPECT_EQ (result.frames, 0);
    EXPECT_EQ (result.sampleRate, 48000.0);
}

TEST (OutputFile, AFailedSaveLeavesTheOldFileAsItWasAndNoPartialFile)
{
    TemporaryFolder folder;
    const auto file = folder.file ("keep.wav");
    ASSERT_TRUE (writeWavFile (file, makeSine (100.0, 48000, 1000, 0.5f, 1), 48000));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    {
        const ReadOnlyFolder locked (folder.folder);

        if (locked.isWritable())
            GTEST_SKIP() << "cannot make a folder read-only here";

        EXPECT_FALSE (writeWavFile (file, makeSine (200.0, 44100, 5000, 0.5f, 2), 44100));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    EXPECT_FALSE (writeWavFile (folder.file ("missing folder/loop.wav"), makeSine (100.0, 48000, 100), 48000));
}

TEST (StagedFiles, ASetIsReplacedWholeOrNotAtAll)
{
    // Three loops of one set: the first and the last replace files, the
    // middle one's name is taken by a folder, so its move fails after the
    // first has gone in.
    TemporaryFolder folder;
    folder.file ("a.wav").replaceWithText ("old a");
    folder.file ("b.wav").createDirectory();
    folder.file ("b.wav/keep").replaceWithText ("in the way");
    folder.file ("c.wav").replaceWithText ("old c");

    {
        StagedFiles staged;

        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            ASSERT_TRUE (staged.stage (folder.file (name)).replaceWithText (juce::String ("new ") + name));

        EXPECT_FALSE (staged.commitAll());
    }

    EXPECT_EQ (folder.file ("a.wav").loadFileAsString(), "old a");
    EXPECT_EQ (folder.file ("c.wav").loadFileAsString(), "old c");
    EXPECT_TRUE (folder.file ("b.wav").isDirectory());
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 2);
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing left aside or staged";

    // With the way clear, the whole set goes in, a new name too.
    folder.file ("b.wav").deleteRecursively();
    {
        StagedFiles staged;

        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            ASSERT_TRUE (staged.stage (folder.file (name)).replaceWithText (juce::String ("new ") + name));

        EXPECT_TRUE (staged.commitAll());
    }

    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        EXPECT_EQ (folder.file (name).loadFileAsString(), juce::String ("new ") + name);

    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST (OutputFile, ARateTheWavHeaderCannotHoldIsRefused)
{
    // 300 MHz stereo float is 2.4 GB a second: more than the header's byte
    // rate can say.
    TemporaryFolder folder;
    EXPECT_FALSE (writeWavFile (folder.file ("fast.wav"), makeSine (100.0, 48000, 100, 0.5f, 2), 300000000));
    EXPECT_FALSE (folder.file ("fast.wav").exists());
    EXPECT_TRUE (writeWavFile (folder.file ("fast.wav"), makeSine (100.0, 48000, 100, 0.5f, 1), 300000000)) << "mono fits";
}

TEST (OutputFile, WavIsAddedOnlyToANameWithoutExtension)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    EXPECT_EQ (withDefaultWavExtension (folder.getChildFile ("loop")), folder.getChildFile ("loop.wav"));
    EXPECT_EQ (withDefaultWavExtension (folder.getChildFile ("loop.wav")), folder.getChildFile ("loop.wav"));
    EXPECT_EQ (withDefaultWavExtension (folder.getChildFile ("loop.aiff")), folder.getChildFile ("loop.aiff"));
    EXPECT_EQ (withDefaultWavExtension (folder.getChildFile ("v1.2 loop")), folder.getChildFile ("v1.2 loop")) << "any extension is kept";
}

TEST (OutputFile, WaitingForSavesReturnsOnlyWhenEveryOneHasFinished)
{
    TemporaryFolder folder;
    std::atomic<int> finished { 0 };

    for (int i = 0; i < 4; ++i)
        launchSave ([&, i] {
            writeWavFile (folder.file ("save" + juce::String (i) + ".wav"), makeSine (100.0, 48000, 200000, 0.5f, 2), 48000);
            ++finished;
        });

    waitForSaves();
    EXPECT_EQ (finished, 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (readBack (folder.file ("save" + juce::String (i) + ".wav")).frames, 200000);
}

TEST (OutputFolder, ToolsStartedSideBySideAllMakeTheSameFolder)
{
    // GNU parallel's jobs write banks/first and banks/second of one missing
    // banks/ at the same moment: whoever loses the race to make a parent must
    // still get its folder.
    constexpr int numTools = 8;
    constexpr int numRounds = 40;
    TemporaryFolder folder;

    for (int round = 0; round < numRounds; ++round)
    {
        std::atomic<int> ready { 0 };
        std::atomic<int> made { 0 };
        std::vector<std::thread> tools;

        for (int tool = 0; tool < numTools; ++tool)
        {
            tools.emplace_back ([&, tool] {
                ++ready;
                while (ready < numTools)
                    std::this_thread::yield();

                const auto target = folder.file ("round" + juce::String (round) + "/banks/deeper/tool" + juce::String (tool));
                made += createOutputFolder (target) && target.isDirectory() ? 1 : 0;
            });
        }

        for (auto& tool : tools)
            tool.join();

        ASSERT_EQ (made, numTools) << "round " << round;
    }
}
