#include "generation/BankRenderer.h"

#include "dsp/LoopVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
// Within a block the ratio steps this often, towards the block's end.
constexpr int framesPerStep = 32;

/** The energy that `frames` of `source` add to a mix at a gain ramping from
    `fromGain` to `toGain`, as addFromWithRamp ramps it. */
double rampedEnergy (const float* source, int frames, float fromGain, float toGain) noexcept
{
    const auto increment = ((double) toGain - fromGain) / frames;
    auto energy = 0.0;

    for (int i = 0; i < frames; ++i)
    {
        const auto added = (fromGain + increment * i) * source[i];
        energy += added * added;
    }

    return energy;
}

/** The energy of `frames` of every channel of `buffer` from `start`. */
double energyOf (const juce::AudioBuffer<float>& buffer, int start, int frames) noexcept
{
    auto energy = 0.0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel, start);

        for (int i = 0; i < frames; ++i)
            energy += (double) samples[i] * samples[i];
    }

    return energy;
}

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

    /** Back at the loop's first frame, silent. */
    void reset() noexcept
    {
        voice.reset();
        phase = 0.0;
        playing = false;
    }

    /** Input frames per output frame at this RPM. */
    double ratioAt (double rpm) const noexcept { return rpm / (loop.cycleRpm > 0.0 ? loop.cycleRpm : loop.rpm) * rateRatio; }

    /** Adds `frames` of the loop at ratios going from `from` to `to`, the
        gain from `fromGain` to `toGain`, into `mix` from `start`, and gives
        the energy it added. */
    double addTo (juce::AudioBuffer<float>& mix, int start, int frames, double from, double to, float fromGain, float toGain, juce::AudioBuffer<float>& scratch) noexcept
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

        auto energy = 0.0;

        for (int channel = 0; channel < mix.getNumChannels(); ++channel)
        {
            const auto* played = scratch.getReadPointer (channel % numChannels);
            mix.addFromWithRamp (channel, start, played, frames, fromGain, toGain);
            energy += rampedEnergy (played, frames, fromGain, toGain);
        }

        return energy;
    }

    void stop() noexcept { playing = false; }

    /** The loop's own phase moves on, heard or not. */
    void advance (double from, double to, int frames) noexcept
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

/** How much of a layer is heard at a load: the on-load layer (the first)
    as the load rises, the off-load one as it falls. */
double layerGainAt (size_t layer, size_t numLayers, double load, Crossfade law) noexcept
{
    if (numLayers == 1)
        return 1.0;

    const auto [offGain, onGain] = crossfadeGains (law, load);
    return layer == 0 ? onGain : offGain;
}

/** Each loop's gain in a layer at `rpm`. */
void layerGains (const PreviewLayer& layer, double rpm, Crossfade law, double layerGain, std::vector<float>& gains) noexcept
{
    std::fill (gains.begin(), gains.end(), 0.0f);
    const auto [lower, position] = placeInLayer (layer, rpm);
    const auto [lowerGain, upperGain] = crossfadeGains (law, position);
    gains[(size_t) lower] = (float) (layerGain * lowerGain);

    if (lower + 1 < (int) layer.size())
        gains[(size_t) lower + 1] = (float) (layerGain * upperGain);
}
} // namespace

std::pair<int, double> placeInLayer (const PreviewLayer& layer, double rpm)
{
    if (layer.size() < 2 || rpm <= layer.front().rpm)
        return { 0, 0.0 };

    if (rpm >= layer.back().rpm)
        return { (int) layer.size() - 1, 0.0 };

    const auto upper = (int) (std::upper_bound (layer.begin(), layer.end(), rpm, [] (double r, const PreviewLoop& loop) { return r < loop.rpm; }) - layer.begin());
    return { upper - 1, positionBetween (rpm, layer[(size_t) upper - 1].rpm, layer[(size_t) upper].rpm) };
}

LoopSpan spanInLayer (const PreviewLayer& layer, size_t loop)
{
    const auto rpm = layer[loop].rpm;
    return { loop > 0 ? layer[loop - 1].rpm : rpm, rpm, loop + 1 < layer.size() ? layer[loop + 1].rpm : rpm };
}

/** One layer of the bank as it plays: a voice for each of its loops, and
    the gain and the ratio each was left at by the last block, for the next
    one to ramp and glide from. */
class BankRenderer::Layer
{
public:
    Layer (const PreviewLayer& layerToPlay, size_t layerIndex, size_t numLayersPlaying, const PreviewSettings& settings)
        : layer (layerToPlay)
        , index (layerIndex)
        , numLayers (numLayersPlaying)
        , crossfade (settings.crossfade)
        , gains (layerToPlay.size(), 0.0f)
        , lastGains (layerToPlay.size(), 0.0f)
        , lastRatios (layerToPlay.size(), 0.0)
    {
        for (const auto& loop : layer)
            voices.push_back (std::make_unique<PreviewVoice> (loop, settings.sampleRate));
    }

    /** Every voice from its start, and the first block's gains where the
        engine starts, not a fade in. */
    void reset (double rpm, double load) noexcept
    {
        for (size_t v = 0; v < voices.size(); ++v)
        {
            voices[v]->reset();
            lastRatios[v] = voices[v]->ratioAt (rpm);
        }

        gainsAt (rpm, load, lastGains);
    }

    /** Adds the block of `frames` from `start`, which ends at `rpm` and
        `load`, into `mix`, moves every voice on through it, and gives the
        energy the voices added, each on its own: what the mix would hold
        were they unrelated. */
    double play (juce::AudioBuffer<float>& mix, int start, int frames, double rpm, double load, juce::AudioBuffer<float>& scratch) noexcept
    {
        gainsAt (rpm, load, gains);
        auto energy = 0.0;

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = *voices[v];
            const auto ratio = voice.ratioAt (rpm);

            if (gains[v] > 0.0f || lastGains[v] > 0.0f)
                energy += voice.addTo (mix, start, frames, lastRatios[v], ratio, lastGains[v], gains[v], scratch);
            else
                voice.stop();

            voice.advance (lastRatios[v], ratio, frames);
            lastRatios[v] = ratio;
        }

        // Swapped, not copied: the next block overwrites every gain.
        std::swap (lastGains, gains);
        return energy;
    }

private:
    /** Each loop's gain at `rpm` and `load`, into `into`. */
    void gainsAt (double rpm, double load, std::vector<float>& into) const noexcept
    {
        layerGains (layer, rpm, crossfade, layerGainAt (index, numLayers, load, crossfade), into);
    }

    const PreviewLayer layer;
    const size_t index, numLayers;
    const Crossfade crossfade;
    std::vector<std::unique_ptr<PreviewVoice>> voices;
    std::vector<float> gains, lastGains;
    std::vector<double> lastRatios;
};

BankRenderer::BankRenderer() = default;
BankRenderer::~BankRenderer() = default;

void BankRenderer::prepare (const std::vector<PreviewLayer>& layersToPlay, const PreviewSettings& settings, int maxBlockFrames, double startRpm, double startLoad)
{
    layers.clear();
    scratch.setSize (0, 0);

    if (layersToPlay.empty() || layersToPlay.front().empty())
        return;

    for (size_t l = 0; l < layersToPlay.size(); ++l)
        layers.push_back (std::make_unique<Layer> (layersToPlay[l], l, layersToPlay.size(), settings));

    scratch.setSize (layersToPlay.front().front().samples->getNumChannels(), maxBlockFrames);
    crossfade = settings.crossfade;
    outputRate = settings.sampleRate;
    reset (startRpm, startLoad);
}

void BankRenderer::reset (double startRpm, double startLoad) noexcept
{
    for (auto& layer : layers)
        layer->reset (startRpm, startLoad);

    lastRpm = startRpm;
    lastLoad = startLoad;
    promisedEnergy = mixedEnergy = 0.0;
    lastCorrection = 1.0f;
}

void BankRenderer::renderBlock (juce::AudioBuffer<float>& out, int start, int frames, double rpm, double load) noexcept
{
    jassert (frames <= scratch.getNumSamples());
    out.clear (start, frames);

    auto promised = 0.0;

    for (auto& layer : layers)
        promised += layer->play (out, start, frames, rpm, load, scratch);

    if (crossfade == Crossfade::equalPower)
        holdPromisedPower (out, start, frames, promised);

    lastRpm = rpm;
    lastLoad = load;
}

void BankRenderer::holdPromisedPower (juce::AudioBuffer<float>& out, int start, int frames, double promised) noexcept
{
    const auto kept = std::exp (-frames / (powerSmoothingSeconds * outputRate));
    promisedEnergy = kept * promisedEnergy + (1.0 - kept) * promised;
    mixedEnergy = kept * mixedEnergy + (1.0 - kept) * energyOf (out, start, frames);

    const auto largest = juce::Decibels::decibelsToGain (largestCorrectionDecibels);
    const auto correction = mixedEnergy > 0.0 ? (float) juce::jlimit (1.0 / largest, largest, std::sqrt (promisedEnergy / mixedEnergy)) : 1.0f;

    for (int channel = 0; channel < out.getNumChannels(); ++channel)
        out.applyGainRamp (channel, start, frames, lastCorrection, correction);

    lastCorrection = correction;
}
