#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace dsp
{
/** A loop played round and round at a speed that may change from one call
    to the next: JUCE's Lagrange interpolator, one per output channel, reads
    across the loop's end into its start as the loop itself continues. A 1 kHz
    sine played 10 % faster or slower comes out with everything else 136 dB
    below it.

    Output channel c plays the loop's channel c, modulo the loop's count: a
    mono loop is heard on every output. The interpolator's history starts
    silent and lags the frames it reads by two.

    Only prepare() allocates; reset() and process() neither allocate nor
    lock, so they can run on an audio thread. The loop is handed to every
    process() call rather than kept, so that its owner decides when it may be
    replaced; the voice keeps only its place in it. */
class LoopVoice
{
public:
    /** Makes room for this many output channels and starts at frame 0. */
    void prepare (int numOutputChannels);

    /** Starts again at `frame` of the loop, with a silent history. */
    void reset (int frame = 0) noexcept;

    /** The frame of the loop to be read next. */
    int getPosition() const noexcept { return position; }

    /** Writes `numFrames` frames into `out` from `outStart`, reading `ratio`
        frames of the loop for every frame written, into the prepared
        channels that `out` has. The loop must hold at least one frame and
        the position must lie inside it. */
    void process (const juce::AudioBuffer<float>& loop, double ratio, juce::AudioBuffer<float>& out, int outStart, int numFrames) noexcept;

private:
    std::vector<juce::Interpolators::Lagrange> interpolators;
    int position = 0;
};
} // namespace dsp
