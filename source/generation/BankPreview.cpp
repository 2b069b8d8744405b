#include "generation/BankPreview.h"

#include "dsp/LoopVoice.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The RPM, the gains and the resampling ratio are worked out once per block.
constexpr int framesPerBlock = 256;

// Within a block the ratio steps this often, towards the block's end.
constexpr int framesPerStep = 32;

/** One loop of the bank, running on in its own phase whether it is heard or
    not; interpolated only while it is. Every voice starts at its loop's
    first frame with the preview, and the loops hold whole cycles, so all of
    them move through their cycles together: neighbouring loops stay in step,
    as in a game that starts every layer at once. */
class PreviewVoice
{
public:
    PreviewVoice (const PreviewLoop& loopToPlay, int outputRate)
        : loop (loopToPlay)
        , numChannels (loopToPlay.samples->getNumChannels())
        , numFrames (loopToPlay.samples->getNumSamples())
        , rateRatio ((double) loopToPlay.sampleRate / outputRate)
    {
        voice.prepare (numChannels);
    }

    /** Input frames per output frame at this RPM. */
    double ratioAt (double rpm) const { return rpm / (loop.cycleRpm > 0.0 ? loop.cycleRpm : loop.rpm) * rateRatio; }

    /** Adds `frames` of the loop at ratios going from `from` to `to`, the
        gain from `fromGain` to `toGain`, into `mix` from `start`. */
    void addTo (juce::AudioBuffer<float>& mix, int start, int frames, double from, double to, float fromGain, float toGain, juce::AudioBuffer<float>& scratch)
    {
        if (! playing)
        {
            // Heard again: from where the loop's own phase has got to.
            voice.reset ((int) phase % numFrames);
            playing = true;
        }

        for (int done = 0; done < frames; done += framesPerStep)
        {
            const auto count = std::min (framesPerStep, frames - done);
            const auto ratio = from + (to - from) * (done + count) / frames;
            voice.process (*loop.samples, ratio, scratch, done, count);
        }

        for (int channel = 0; channel < mix.getNumChannels(); ++channel)
            mix.addFromWithRamp (channel, start, scratch.getReadPointer (channel % numChannels), frames, fromGain, toGain);
    }

    void stop() { playing = false; }

    /** The loop's own phase moves on, heard or not. */
    void advance (double from, double to, int frames)
    {
        for (int done = 0; done < frames; done += framesPerStep)
        {
            const auto count = std::min (framesPerStep, frames - done);
            phase += (from + (to - from) * (done + count) / frames) * count;
        }

        phase = std::fmod (phase, (double) numFrames);
    }

private:
    const PreviewLoop loop;
    const int numChannels;
    const int numFrames;
    const double rateRatio;
    dsp::LoopVoice voice;
    double phase = 0.0;
    bool playing = false;
};

/** The loop at or below `rpm` (0 below the lowest), and how far towards the
    next one the RPM lies. */
std::pair<int, double> placeIn (const PreviewLayer& layer, double rpm)
{
    if (layer.size() < 2 || rpm <= layer.front().rpm)
        return { 0, 0.0 };

    if (rpm >= layer.back().rpm)
        return { (int) layer.size() - 1, 0.0 };

    const auto upper = (int) (std::upper_bound (layer.begin(), layer.end(), rpm, [] (double r, const PreviewLoop& loop) { return r < loop.rpm; }) - layer.begin());
    return { upper - 1, positionBetween (rpm, layer[(size_t) upper - 1].rpm, layer[(size_t) upper].rpm) };
}

/** How much of a layer is heard at a load: the on-load layer (the first)
    as the load rises, the off-load one as it falls. */
double layerGainAt (size_t layer, size_t numLayers, double load, Crossfade law)
{
    if (numLayers == 1)
        return 1.0;

    const auto [offGain, onGain] = crossfadeGains (law, load);
    return layer == 0 ? onGain : offGain;
}

/** Each loop's gain in a layer at `rpm`. */
void layerGains (const PreviewLayer& layer, double rpm, Crossfade law, double layerGain, std::vector<float>& gains)
{
    std::fill (gains.begin(), gains.end(), 0.0f);
    const auto [lower, position] = placeIn (layer, rpm);
    const auto [lowerGain, upperGain] = crossfadeGains (law, position);
    gains[(size_t) lower] = (float) (layerGain * lowerGain);

    if (lower + 1 < (int) layer.size())
        gains[(size_t) lower + 1] = (float) (layerGain * upperGain);
}

/** One layer of the bank as it plays: a voice for each of its loops, and
    the gain and the ratio each was left at by the last block, for the next
    one to ramp and glide from. */
class PlayingLayer
{
public:
    PlayingLayer (const PreviewLayer& layerToPlay, size_t layerIndex, size_t numLayersPlaying, const RpmPath& path, const PreviewSettings& settings)
        : layer (layerToPlay)
        , index (layerIndex)
        , numLayers (numLayersPlaying)
        , crossfade (settings.crossfade)
        , gains (layerToPlay.size(), 0.0f)
        , lastGains (layerToPlay.size(), 0.0f)
    {
        for (const auto& loop : layer)
            voices.push_back (std::make_unique<PreviewVoice> (loop, settings.sampleRate));

        for (const auto& voice : voices)
            lastRatios.push_back (voice->ratioAt (path.rpmAt (0.0)));

        // The first block's gains are where the path starts, not a fade in.
        gainsAt (path.rpmAt (0.0), path.loadAt (0.0), lastGains);
    }

    /** Adds the block of `frames` from `start`, which ends at `rpm` and
        `load`, into `mix`, and moves every voice on through it. */
    void play (juce::AudioBuffer<float>& mix, int start, int frames, double rpm, double load, juce::AudioBuffer<float>& scratch)
    {
        gainsAt (rpm, load, gains);

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = *voices[v];
            const auto ratio = voice.ratioAt (rpm);

            if (gains[v] > 0.0f || lastGains[v] > 0.0f)
                voice.addTo (mix, start, frames, lastRatios[v], ratio, lastGains[v], gains[v], scratch);
            else
                voice.stop();

            voice.advance (lastRatios[v], ratio, frames);
            lastRatios[v] = ratio;
        }

        lastGains = gains;
    }

private:
    /** Each loop's gain at `rpm` and `load`, into `into`. */
    void gainsAt (double rpm, double load, std::vector<float>& into) const
    {
        layerGains (layer, rpm, crossfade, layerGainAt (index, numLayers, load, crossfade), into);
    }

    const PreviewLayer& layer;
    const size_t index, numLayers;
    const Crossfade crossfade;
    std::vector<std::unique_ptr<PreviewVoice>> voices;
    std::vector<float> gains, lastGains;
    std::vector<double> lastRatios;
};
}

double positionBetween (double rpm, double low, double high)
{
    return juce::jlimit (0.0, 1.0, std::log (rpm / low) / std::log (high / low));
}

std::pair<double, double> crossfadeGains (Crossfade law, double position)
{
    if (law == Crossfade::linear)
        return { 1.0 - position, position };

    const auto angle = position * juce::MathConstants<double>::halfPi;
    return { std::cos (angle), std::sin (angle) };
}

RenderedPreview renderPreview (const std::vector<PreviewLayer>& layers, const RpmPath& path, const PreviewSettings& settings)
{
    RenderedPreview preview;
    preview.framesPerMoment = framesPerBlock;

    if (layers.empty() || layers.front().empty())
        return preview;

    const auto numChannels = layers.front().front().samples->getNumChannels();
    const auto numFrames = (int) std::ceil (path.duration() * settings.sampleRate);
    preview.signal.setSize (numChannels, numFrames);
    preview.signal.clear();

    std::vector<PlayingLayer> playing;
    playing.reserve (layers.size());

    for (size_t l = 0; l < layers.size(); ++l)
        playing.emplace_back (layers[l], l, layers.size(), path, settings);

    juce::AudioBuffer<float> scratch (numChannels, framesPerBlock);

    for (int start = 0; start < numFrames; start += framesPerBlock)
    {
        const auto frames = std::min (framesPerBlock, numFrames - start);
        const auto seconds = (double) (start + frames) / settings.sampleRate;
        const auto rpm = path.rpmAt (seconds);
        const auto load = path.loadAt (seconds);

        for (auto& layer : playing)
            layer.play (preview.signal, start, frames, rpm, load, scratch);

        const auto [lower, position] = placeIn (layers.front(), rpm);
        preview.moments.push_back ({ seconds, rpm, load, lower, position });
    }

    return preview;
}
