#include "ComponentTestHelpers.h"
#include "DamagedFiles.h"
#include "SignalFixtures.h"
#include "cli/CommandLineTool.h"
#include "files/OutputFile.h"
#include "screen/MainComponent.h"

#include <sstream>

using namespace testhelpers;
using namespace fixtures;

namespace
{
juce::StringArray linesOf (const std::string& text)
{
    return juce::StringArray::fromLines (juce::String (text).trimEnd());
}
}

class DetectScreenTest : public testing::Test
{
protected:
    MainComponent screen;
    TemporaryFolder folder;

    juce::String label (const char* id) { return childWithId<juce::Label> (screen, id).getText(); }
    juce::Slider& slider (const char* id) { return childWithId<juce::Slider> (screen, id); }
    void detect() { childWithId<juce::TextButton> (screen, "detectButton").onClick(); }

    juce::StringArray screenLines()
    {
        return { label ("regionsCountLabel"), label ("validRegionsCountLabel"), label ("lengthMedianLabel"), label ("maxMedianDiffLabel"), label ("maxZeroCrossingLabel") };
    }

    /** Loads good.wav and detects; returns the lines the screen then shows. */
    juce::StringArray loadAndDetectAGoodFile()
    {
        const auto good = folder.file ("good.wav");
        writeWav (good, makeSine (50.0, 48000, 48000), 48000.0);
        EXPECT_TRUE (screen.loadSourceFile (good));
        detect();
        return screenLines();
    }

    juce::StringArray toolLines (const juce::File& file, juce::StringArray options = {})
    {
        options.insert (0, file.getFullPathName());
        options.insert (0, "detect");
        std::ostringstream out, err;
        EXPECT_EQ (runCommandLineTool (options, out, err), 0) << err.str();
        return linesOf (out.str());
    }
};

TEST_F (DetectScreenTest, LoadingAndDetectShowTheSameLinesAsTheCommandLineTool)
{
    const auto file = folder.file ("engine 50Hz.wav");
    writeWav (file, makeSine (50.0, 44100, 44100, 0.9f, 2), 44100.0);

    ASSERT_TRUE (screen.loadSourceFile (file));
    EXPECT_EQ (label ("fileNameLabel"), "engine 50Hz.wav");

    detect();
    EXPECT_EQ (label ("regionsCountLabel"), "Regions count: 50");
    EXPECT_EQ (label ("lengthMedianLabel"), "Lenght median: 882");
    EXPECT_EQ (slider ("regLengthSlider").getValue(), 882.0);
    EXPECT_EQ (slider ("regLeftSlider").getMaximum(), 49.0);
    EXPECT_EQ (slider ("regLeftSlider").getValue(), 0.0);
    EXPECT_EQ (slider ("regRightSlider").getMaximum(), 49.0);
    EXPECT_EQ (slider ("regRightSlider").getValue(), 49.0);
    EXPECT_EQ (screenLines(), toolLines (file));

    // Other settings, the filter mode among them, agree just the same.
    childWithId<juce::ComboBox> (screen, "detectionModeBox").setSelectedId (2);
    slider ("thresholdSlider").setValue (-12.0);
    slider ("maxOffsetSlider").setValue (1.0);
    slider ("spectrumSlider").setValue (0.0);
    detect();
    EXPECT_EQ (screenLines(), toolLines (file, { "--detection", "filter", "--threshold", "-12", "--max-offset", "1", "--spectrum", "0" }));
}

TEST_F (DetectScreenTest, FewRegionsStillLeaveTheRegionSlidersARange)
{
    const auto file = folder.file ("quiet.wav");
    writeWav (file, makeSine (50.0, 48000, 5000, 0.0001f), 48000.0); // never past -60 dB
    ASSERT_TRUE (screen.loadSourceFile (file));
    detect();

    EXPECT_EQ (label ("regionsCountLabel"), "Regions count: 1");
    EXPECT_EQ (label ("lengthMedianLabel"), "Lenght median: 5000");
    EXPECT_EQ (slider ("regLengthSlider").getValue(), 5000.0);

    for (auto* id : { "regLeftSlider", "regRightSlider" })
    {
        EXPECT_EQ (slider (id).getMinimum(), 0.0) << id;
        EXPECT_EQ (slider (id).getMaximum(), 1.0) << id;
        EXPECT_EQ (slider (id).getValue(), 0.0) << id;
    }
}

TEST_F (DetectScreenTest, ALongMedianShowsInFullWhileTheSliderStopsAt5000)
{
    const auto file = folder.file ("slow.wav");
    writeWav (file, makeSine (5.0, 48000, 48000), 48000.0);
    ASSERT_TRUE (screen.loadSourceFile (file));
    detect();

    EXPECT_EQ (label ("lengthMedianLabel"), "Lenght median: 9600");
    EXPECT_EQ (slider ("regLengthSlider").getValue(), 5000.0);
}

TEST_F (DetectScreenTest, AWavThatOnlyLibsndfileDecodesOpensAsInTheTool)
{
    const auto file = folder.file ("field recorder.wav");
    ASSERT_TRUE (writeWithLibsndfile (file, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, makeEngine (44100, 44100, 2), 44100));

    ASSERT_TRUE (screen.loadSourceFile (file));
    EXPECT_EQ (label ("fileNameLabel"), "field recorder.wav");

    detect();
    EXPECT_NE (label ("regionsCountLabel"), "Regions count: 0");
    EXPECT_EQ (screenLines(), toolLines (file));
}

TEST_F (DetectScreenTest, AFileThatCannotBeUsedChangesNothing)
{
    const auto before = loadAndDetectAGoodFile();

    const auto noRate = folder.file ("no rate.wav");
    writeWavHeader (noRate, 0, 100);
    juce::Array<juce::File> unusable { folder.file ("missing.wav"), noRate };

    for (const auto& damaged : damagedFiles())
    {
        unusable.add (folder.file (damaged.name));
        damaged.write (unusable.getLast());
    }

    for (const auto& file : unusable)
    {
        EXPECT_FALSE (screen.loadSourceFile (file)) << file.getFileName();
        EXPECT_EQ (label ("fileNameLabel"), "good.wav");
    }

    detect();
    EXPECT_EQ (screenLines(), before) << "the source is still the good file";
}

TEST_F (DetectScreenTest, AnEmptyFileUpdatesTheNameButLeavesNothingToDetect)
{
    const auto before = loadAndDetectAGoodFile();

    const auto empty = folder.file ("empty.wav");
    writeWav (empty, juce::AudioBuffer<float> (2, 0), 22050.0);
    EXPECT_TRUE (screen.loadSourceFile (empty));
    EXPECT_EQ (label ("fileNameLabel"), "empty.wav");

    detect();
    EXPECT_EQ (screenLines(), before) << "Detect does nothing without samples";
}

TEST_F (DetectScreenTest, GenerateShowsTheOutputWithOneMarkerPerCycle)
{
    const auto file = folder.file ("engine.wav");
    writeWav (file, makeSine (50.0, 48000, 48000, 0.9f, 2), 48000.0);
    ASSERT_TRUE (screen.loadSourceFile (file));
    detect();

    auto& output = childWithId<juce::Component> (screen, "outputDisplay");
    auto& lastIndex = childWithId<juce::Label> (output, "lastRegionLabel");
    auto& generate = childWithId<juce::TextButton> (screen, "generateButton");
    auto& mode = childWithId<juce::ComboBox> (screen, "generationModeBox");

    generate.onClick(); // Flat: the 48 cycles between the recording's edges
    EXPECT_EQ (lastIndex.getText(), "47");

    // Random Regions with "Reg Lenght" at 0: an output of no samples with one
    // empty cycle per count, which the display must take in its stride.
    mode.setSelectedId (2);
    slider ("regCountSlider").setValue (25.0);
    slider ("regLengthSlider").setValue (0.0);
    generate.onClick();
    EXPECT_EQ (lastIndex.getText(), "24");
    EXPECT_TRUE (snapshot (output).isValid());

    // A range the generator refuses changes nothing.
    slider ("regRightSlider").setValue (0.0);
    generate.onClick();
    EXPECT_EQ (lastIndex.getText(), "24");
}

TEST_F (DetectScreenTest, ASaveKeepsWritingWhatWasGeneratedWhenItStarted)
{
    loadAndDetectAGoodFile();
    auto& generate = childWithId<juce::TextButton> (screen, "generateButton");
    generate.onClick(); // 48 cycles of 960

    const auto file = folder.file ("during.wav");
    screen.saveOutput (file);
    slider ("regLengthSlider").setValue (100.0);
    generate.onClick(); // replaced while the save may still run
    waitForSaves();

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 48 * 960);
}
