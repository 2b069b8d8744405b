#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** A loop's samples, read a run of frames at a time, so that a loop that is
    never whole in memory (rendered as it is read) and one that is can go
    through the same export. */
class LoopSamples
{
public:
    virtual ~LoopSamples() = default;

    virtual int getNumChannels() const = 0;
    virtual int getNumFrames() const = 0;

    /** Frames start .. start + numFrames - 1, which lie inside the loop: one
        pointer per channel, valid until the next read. */
    virtual const float* const* read (int start, int numFrames) = 0;
};

/** A loop that is whole in memory. */
class BufferLoopSamples : public LoopSamples
{
public:
    explicit BufferLoopSamples (const juce::AudioBuffer<float>& loopToRead)
        : loop (loopToRead)
        , pointers ((size_t) loopToRead.getNumChannels())
    {
    }

    int getNumChannels() const override { return loop.getNumChannels(); }
    int getNumFrames() const override { return loop.getNumSamples(); }

    const float* const* read (int start, int) override
    {
        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
            pointers[(size_t) channel] = loop.getReadPointer (channel, start);

        return pointers.data();
    }

private:
    const juce::AudioBuffer<float>& loop;
    std::vector<const float*> pointers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferLoopSamples)
};

/** Takes the next numFrames frames of a loop, from the block's frame 0, in
    order; false stops whatever is handing them over. */
using LoopBlockSink = std::function<bool (juce::AudioBuffer<float>& block, int numFrames)>;
