// Looping playback of the source or the output: the Play/Stop and
// Source/Output buttons on the message thread, and the audio callback on the
// device's thread.

#include "screen/MainComponent.h"

void MainComponent::togglePlayback()
{
    if (playState == PlayState::stopped)
    {
        const auto& selected = playbackSource == PlaybackSource::source ? session.source : session.output;

        if (selected->getNumSamples() > 0)
        {
            playState = PlayState::playing;
            playButton.setButtonText ("Stop");
        }
    }
    else if (playState == PlayState::playing)
    {
        playState = PlayState::stopped;
        playButton.setButtonText ("Play");

        // A callback still running would store its own position after ours:
        // the audio thread rewinds when it next plays, and is the only writer.
        rewindRequested = true;
    }
}

void MainComponent::togglePlaybackSource()
{
    if (playbackSource == PlaybackSource::source)
    {
        playbackSourceButton.setButtonText ("Output");
        playbackSource = PlaybackSource::output;
    }
    else if (playbackSource == PlaybackSource::output)
    {
        playbackSourceButton.setButtonText ("Source");
        playbackSource = PlaybackSource::source;
    }
}

void MainComponent::runDeviceAtTheSignalsRate()
{
    playbackSignalRate = session.sampleRate;
    auto* device = deviceManager.getCurrentAudioDevice();

    // A device that can run at the recording's rate is asked to, so the
    // samples reach it as they are; any other gets them resampled.
    if (device == nullptr || device->getCurrentSampleRate() == session.sampleRate || ! device->getAvailableSampleRates().contains ((double) session.sampleRate))
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = session.sampleRate;
    deviceManager.setAudioDeviceSetup (setup, true);
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // Stopped: the player hands over blocks it has already cleared.
    if (playState != PlayState::playing)
        return;

    // The message thread swaps signals only under the device's callback lock,
    // which is held around this call: the selected signal stays alive and whole
    // here. It is read through the pointer, never owned, so this thread never
    // frees one.
    const auto& signal = *(playbackSource == PlaybackSource::output ? session.output : session.source).get();
    const auto length = signal.getNumSamples();
    const auto sourceChannels = signal.getNumChannels();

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

    // A device at the signal's own rate gets the samples as they are; any
    // other is fed the signal resampled to its rate, at the recording's pitch.
    const auto rate = deviceRate.load();
    const auto ratio = rate > 0.0 ? playbackSignalRate.load() / rate : 1.0;

    if (ratio == 1.0)
        copyLooping (signal, bufferToFill, position);
    else
        resampleLooping (signal, bufferToFill, ratio, position);

    playPosition = position;
}

void MainComponent::copyLooping (const juce::AudioBuffer<float>& signal, const juce::AudioSourceChannelInfo& bufferToFill, int& position)
{
    const auto length = signal.getNumSamples();
    const auto sourceChannels = signal.getNumChannels();
    auto& block = *bufferToFill.buffer;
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
}

void MainComponent::resampleLooping (const juce::AudioBuffer<float>& signal, const juce::AudioSourceChannelInfo& bufferToFill, double ratio, int& position)
{
    // The interpolators' history and the fraction between samples carry over
    // from block to block; a jump (a rewind, a signal too short for the
    // position) starts afresh on the whole sample.
    if (position != resampler.getPosition())
        resampler.reset (position);

    resampler.process (signal, ratio, *bufferToFill.buffer, bufferToFill.startSample, bufferToFill.numSamples);
    position = resampler.getPosition();
}
