#include "export/LoopResampling.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The copies on either side must cover the resampling filter's reach, which
// at the steepest rate ratios runs to some thousands of input samples.
constexpr int marginSamples = 1 << 15;

// The loop goes to the resampler, and comes back, in blocks of this many
// frames.
constexpr int framesPerBlock = 1 << 14;

/** Collects the resampler's output and keeps the frames from `first` to
    `end` (exclusive), counted from the first frame it ever produced. */
class KeptWindow
{
public:
    KeptWindow (juce::AudioBuffer<float>& destination, juce::int64 firstFrame)
        : kept (destination)
        , first (firstFrame)
        , end (firstFrame + destination.getNumSamples())
    {
    }

    void take (const juce::AudioBuffer<float>& block, int numFrames)
    {
        const auto from = std::max (produced, first);
        const auto to = std::min (produced + numFrames, end);

        for (int channel = 0; channel < kept.getNumChannels() && from < to; ++channel)
            kept.copyFrom (channel, (int) (from - first), block, channel, (int) (from - produced), (int) (to - from));

        produced += numFrames;
    }

    bool isFull() const { return produced >= end; }

private:
    juce::AudioBuffer<float>& kept;
    juce::int64 first, end, produced = 0;
};
}

int resampledLength (int length, int fromRate, int toRate)
{
    return std::max (1, (int) std::lround ((double) length * toRate / fromRate));
}

double pitchChangeInCents (int length, int fromRate, int toRate)
{
    const auto exact = (double) length * toRate / fromRate;
    return 1200.0 * std::log2 (exact / resampledLength (length, fromRate, toRate));
}

std::optional<juce::AudioBuffer<float>> resampleLoop (const juce::AudioBuffer<float>& loop, int newLength)
{
    const auto length = loop.getNumSamples();
    const auto numChannels = loop.getNumChannels();
    juce::AudioBuffer<float> resampled (numChannels, newLength);
    resampled.clear();

    if (length == 0 || numChannels == 0)
        return resampled;

    // The rates are the two lengths, so the resampler maps one period of the
    // loop onto exactly newLength samples, and whole copies onto whole copies.
    const auto copiesAround = (marginSamples + length - 1) / length;
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    const auto resampler = soxr_create ((double) length, (double) newLength, (unsigned) numChannels, &error, &io, &quality, nullptr);

    if (resampler == nullptr || error != nullptr)
        return std::nullopt;

    KeptWindow window (resampled, (juce::int64) copiesAround * newLength);
    juce::AudioBuffer<float> block (numChannels, framesPerBlock);
    auto** out = const_cast<float**> (block.getArrayOfWritePointers());
    std::vector<const float*> in ((size_t) numChannels);

    for (int copy = 0; copy < 2 * copiesAround + 1 && ! window.isFull(); ++copy)
    {
        for (int start = 0; start < length && ! window.isFull();)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                in[(size_t) channel] = loop.getReadPointer (channel, start);

            size_t consumed = 0, produced = 0;

            if (soxr_process (resampler, in.data(), (size_t) std::min (framesPerBlock, length - start), &consumed, out, (size_t) framesPerBlock, &produced) != nullptr
                || consumed + produced == 0)
            {
                soxr_delete (resampler);
                return std::nullopt;
            }

            window.take (block, (int) produced);
            start += (int) consumed;
        }
    }

    // The input is over: what the filter still holds comes out.
    for (size_t produced = 1, unused = 0; produced > 0 && ! window.isFull();)
    {
        soxr_process (resampler, nullptr, 0, &unused, out, (size_t) framesPerBlock, &produced);
        window.take (block, (int) produced);
    }

    soxr_delete (resampler);
    return resampled;
}
