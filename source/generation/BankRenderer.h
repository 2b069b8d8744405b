#pragma once

#include "generation/BankPreview.h"

#include <memory>
#include <utility>
#include <vector>

/** The frames of one block: the RPM, the gains and the resampling ratios are
    worked out once per block, the ratio gliding and the gains ramping across
    it. A preview and the throttle both play in blocks of this length. */
constexpr int bankBlockFrames = 256;

/** The loop of a layer at or below `rpm` (0 below the lowest), and how far
    towards the next one the RPM lies, on log RPM. */
std::pair<int, double> placeInLayer (const PreviewLayer& layer, double rpm);

/** Where one loop of a layer sounds, as placeInLayer shares the RPMs out:
    fading in from the RPM of the loop below it to its own, and out from its
    own to the next one's. The lowest loop has no fade in, the highest no
    fade out (from and to are then its own RPM): beyond them it plays alone,
    at its full gain, however far the RPM goes. */
struct LoopSpan
{
    double from = 0.0; // where it starts to be heard
    double rpm = 0.0; // where it plays alone
    double to = 0.0; // where it is last heard
};

LoopSpan spanInLayer (const PreviewLayer& layer, size_t loop);

/** Plays a bank's layers one block at a time, each block ending at the RPM
    and the load it is given: the voices, crossfade law and pitch that
    renderPreview plays along a path, for the throttle to drive live.

    With equal power, each block is brought to the power the law promises,
    every voice's own power at its gain summed, against the power the voices
    make together, both smoothed over 10 ms: neighbouring loops cut in step
    from one engine add up louder than that in a zone's middle, or cancel
    for a few cycles, where unrelated sounds would not.

    prepare() is the only call that allocates. reset() and renderBlock()
    neither allocate, lock nor wait, so they may run in an audio callback.
    The loops' samples are read through the layers' pointers, never copied:
    they must outlive the renderer, or its next prepare().

    These rules, and the Godot addon that plays a bank by them, are written
    down in docs/bank-playback.md. */
class BankRenderer
{
public:
    // Equal power keeps the sum of two loops steady only when they are
    // unrelated. Neighbouring loops of a bank are cut in step from one
    // engine, so they are not: on varispeed ramps of 16 recorded and 4
    // synthetic engines (see benchmarks/dips.sh), two neighbours played
    // together correlate by -0.2 to 1.0 over their zone, and by -0.8 to 1.0
    // from one 50 ms to the next within it as their cycles pair up, adding or
    // cancelling. So the mix is held at the power the law promises, each
    // voice's own power summed: the two measured block by block and smoothed
    // over about this long: shorter than the 50 ms window of short-term
    // loudness, so that two loops cancelling are brought back before a
    // window can hold the dip.
    static constexpr double powerSmoothingSeconds = 0.01;

    // The hold corrects the mix by at most this either way: as far as two
    // loops fully in step go over the promise, at a zone's middle. Two that
    // cancel further leave only their difference, no longer the engine, and
    // it is not raised past that.
    static constexpr double largestCorrectionDecibels = 3.0;

    BankRenderer();
    ~BankRenderer();

    /** Voices for every loop of `layers` (on-load first, off-load second),
        playing at `settings`' rate in blocks of at most `maxBlockFrames`,
        started as reset() starts them. Every loop has the first one's channel
        count. */
    void prepare (const std::vector<PreviewLayer>& layers, const PreviewSettings& settings, int maxBlockFrames, double startRpm, double startLoad);

    /** Every voice back at its loop's first frame, silent, with the gains and
        ratios of `startRpm` and `startLoad`: the first block glides from there. */
    void reset (double startRpm, double startLoad) noexcept;

    /** Writes `frames` (at most the prepared block) into `out` from `start`,
        gliding from where the last block ended to `rpm` and `load`. Each
        output channel plays the bank's channel of its number, modulo the
        bank's count. */
    void renderBlock (juce::AudioBuffer<float>& out, int start, int frames, double rpm, double load) noexcept;

    bool isPrepared() const noexcept { return ! layers.empty(); }
    int getNumChannels() const noexcept { return scratch.getNumChannels(); }
    int getMaxBlockFrames() const noexcept { return scratch.getNumSamples(); }

    /** Where the last block ended (or reset() started). */
    double getRpm() const noexcept { return lastRpm; }
    double getLoad() const noexcept { return lastLoad; }

private:
    class Layer;

    /** With equal power, the block of `out` brought to the power the law
        promises: `promised`, the energy of its voices each on its own,
        against the energy they make together, both smoothed over the last
        blocks. */
    void holdPromisedPower (juce::AudioBuffer<float>& out, int start, int frames, double promised) noexcept;

    std::vector<std::unique_ptr<Layer>> layers;
    juce::AudioBuffer<float> scratch;
    double lastRpm = 0.0, lastLoad = 1.0;
    Crossfade crossfade = Crossfade::equalPower;
    int outputRate = 48000;
    double promisedEnergy = 0.0, mixedEnergy = 0.0;
    float lastCorrection = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankRenderer)
};
