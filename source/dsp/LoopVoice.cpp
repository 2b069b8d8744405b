#include "dsp/LoopVoice.h"

#include <algorithm>

namespace dsp
{
void LoopVoice::prepare (int numOutputChannels)
{
    interpolators = std::vector<juce::Interpolators::Lagrange> ((size_t) numOutputChannels);
    reset();
}

void LoopVoice::reset (int frame) noexcept
{
    for (auto& interpolator : interpolators)
        interpolator.reset();

    position = frame;
}

void LoopVoice::process (const juce::AudioBuffer<float>& loop, double ratio, juce::AudioBuffer<float>& out, int outStart, int numFrames) noexcept
{
    const auto length = loop.getNumSamples();
    const auto numChannels = std::min ((int) interpolators.size(), out.getNumChannels());
    jassert (length > 0 && position >= 0 && position < length);

    // Every channel reads as many frames; the interpolator counts them
    // modulo the loop's length, so a call may go round more than once.
    auto consumed = 0;

    for (int channel = 0; channel < numChannels; ++channel)
        consumed = interpolators[(size_t) channel].process (ratio, loop.getReadPointer (channel % loop.getNumChannels(), position), out.getWritePointer (channel, outStart), numFrames, length - position, length);

    position = (position + consumed) % length;
}
} // namespace dsp
