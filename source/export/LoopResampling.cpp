#include "export/LoopResampling.h"

#include "dsp/Pitch.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The copies on either side must cover the resampling filter's reach, which
// at the steepest rate ratios runs to some thousands of input samples.
constexpr int marginSamples = 1 << 15;

// The loop goes to the resampler, and comes back, in blocks of this many
// frames.
constexpr int framesPerBlock = 1 << 14;

/** Takes the resampler's output and hands on the frames from `first` to
    `end` (exclusive), counted from the first frame it ever produced. */
class KeptWindow
{
public:
    KeptWindow (const LoopBlockSink& sinkToFeed, juce::int64 firstFrame, int numFrames)
        : sink (sinkToFeed)
        , first (firstFrame)
        , end (firstFrame + numFrames)
    {
    }

    bool take (juce::AudioBuffer<float>& block, int numFrames)
    {
        const auto from = std::max (produced, first);
        const auto to = std::min (produced + numFrames, end);
        auto ok = true;

        if (from < to)
        {
            juce::AudioBuffer<float> kept (block.getArrayOfWritePointers(), block.getNumChannels(), (int) (from - produced), (int) (to - from));
            ok = sink (kept, (int) (to - from));
        }

        produced += numFrames;
        return ok;
    }

    bool isFull() const { return produced >= end; }

private:
    const LoopBlockSink& sink;
    juce::int64 first, end, produced = 0;
};

struct SoxrDeleter
{
    void operator() (soxr_t resampler) const { soxr_delete (resampler); }
};
}

int resampledLength (int length, int fromRate, int toRate)
{
    return std::max (1, (int) std::lround ((double) length * toRate / fromRate));
}

double pitchChangeInCents (int length, int fromRate, int toRate)
{
    const auto exact = (double) length * toRate / fromRate;
    return dsp::cents (exact / resampledLength (length, fromRate, toRate));
}

bool resampleLoop (LoopSamples& loop, int newLength, const LoopBlockSink& sink)
{
    const auto length = loop.getNumFrames();
    const auto numChannels = loop.getNumChannels();
    juce::AudioBuffer<float> block (numChannels, framesPerBlock);

    if (length == 0 || numChannels == 0)
    {
        // Nothing to resample: silence of the length asked for.
        block.clear();

        for (int start = 0; start < newLength; start += framesPerBlock)
            if (! sink (block, std::min (framesPerBlock, newLength - start)))
                return false;

        return true;
    }

    // The rates are the two lengths, so the resampler maps one period of the
    // loop onto exactly newLength samples, and whole copies onto whole copies.
    const auto copiesAround = (marginSamples + length - 1) / length;
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, SoxrDeleter> resampler (soxr_create ((double) length, (double) newLength, (unsigned) numChannels, &error, &io, &quality, nullptr));

    if (resampler == nullptr || error != nullptr)
        return false;

    KeptWindow window (sink, (juce::int64) copiesAround * newLength, newLength);
    auto** out = const_cast<float**> (block.getArrayOfWritePointers());

    for (int copy = 0; copy < 2 * copiesAround + 1 && ! window.isFull(); ++copy)
    {
        for (int start = 0; start < length && ! window.isFull();)
        {
            const auto count = std::min (framesPerBlock, length - start);
            const auto* const* in = loop.read (start, count);
            size_t consumed = 0, produced = 0;

            if (soxr_process (resampler.get(), in, (size_t) count, &consumed, out, (size_t) framesPerBlock, &produced) != nullptr
                || consumed + produced == 0 || ! window.take (block, (int) produced))
                return false;

            start += (int) consumed;
        }
    }

    // The input is over: what the filter still holds comes out.
    for (size_t produced = 1, unused = 0; produced > 0 && ! window.isFull();)
    {
        soxr_process (resampler.get(), nullptr, 0, &unused, out, (size_t) framesPerBlock, &produced);

        if (! window.take (block, (int) produced))
            return false;
    }

    return window.isFull();
}
