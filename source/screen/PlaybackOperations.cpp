// Looping playback of the source or the output: the Play/Stop and
// Source/Output buttons on the message thread, and the audio callback on the
// device's thread.

#include "screen/MainComponent.h"

namespace
{
constexpr int stopped = 0;
constexpr int playing = 2;
}

void MainComponent::togglePlayback()
{
    if (playState == stopped)
    {
        const auto& selected = playbackSource == 0 ? sourceBuffer : outputBuffer;

        if (selected->getNumSamples() > 0)
        {
            playState = playing;
            playButton.setButtonText ("Stop");
        }
    }
    else if (playState == playing)
    {
        playState = stopped;
        playButton.setButtonText ("Play");

        // A callback still running would store its own position after ours:
        // the audio thread rewinds when it next plays, and is the only writer.
        rewindRequested = true;
    }
}

void MainComponent::togglePlaybackSource()
{
    if (playbackSource == 0)
    {
        playbackSourceButton.setButtonText ("Output");
        playbackSource = 1;
    }
    else if (playbackSource == 1)
    {
        playbackSourceButton.setButtonText ("Source");
        playbackSource = 0;
    }
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // Stopped: the player hands over blocks it has already cleared.
    if (playState != playing)
        return;

    // The message thread swaps signals only under the device's callback lock,
    // which is held around this call: the selected signal stays alive and whole
    // here. It is read through the pointer, never owned, so this thread never
    // frees one.
    const auto& signal = *(playbackSource != 0 ? outputBuffer : sourceBuffer).get();
    const auto length = signal.getNumSamples();
    const auto sourceChannels = signal.getNumChannels();
    auto& block = *bufferToFill.buffer;

    // Switched to an empty signal, or it was replaced by one: silence until
    // there is something to play again.
    if (length == 0 || sourceChannels == 0)
    {
        bufferToFill.clearActiveBufferRegion();
        playPosition = 0;
        return;
    }

    // After a Stop, and when a signal was replaced by a shorter one, playing
    // starts again from the first sample.
    auto position = rewindRequested.exchange (false) ? 0 : playPosition.load();

    if (position < 0 || position >= length)
        position = 0;

    auto remaining = bufferToFill.numSamples;
    auto destination = bufferToFill.startSample;

    // Seamless loop: when the end falls inside the block, the first sample
    // follows the last one in the same block.
    while (remaining > 0)
    {
        const auto chunk = std::min (length - position, remaining);

        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            block.copyFrom (channel, destination, signal, channel % sourceChannels, position, chunk);

        position += chunk;
        remaining -= chunk;
        destination += chunk;

        if (position >= length)
            position = 0;
    }

    playPosition = position;
}
