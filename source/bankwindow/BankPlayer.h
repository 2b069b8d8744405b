#pragma once

#include "generation/BankRenderer.h"
#include "generation/RpmPath.h"
#include "generation/ThrottleSmoothing.h"
#include "session/Bank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/** One block the player rendered, as it reports it: what a renderer of the
    same bank, given the same values, writes. */
struct PlayedBlock
{
    int frames = 0;
    EngineState start; // where the engine was as the block began
    EngineState end; // where the block took it
    double sweepSeconds = -1.0; // how far into the sweep the block ended; below 0 when the throttle drove it
    bool restarted = false; // the voices started afresh at `start`, at their loops' first frames
    float fromGain = 1.0f, toGain = 1.0f; // the ramp across the block: 0 to 1 as playing starts, 1 to 0 as it stops
    bool overlapped = false; // another sound, fading out, was added: the bank replaced, or what a sweep cut short
};

/** Plays a bank through the audio device as a throttle drives it, with the
    voices of a preview (BankRenderer), in blocks of bankBlockFrames
    whatever the device's own block is: a block rendered is handed out over
    as many callbacks as it takes, at most 5 ms later at 48 kHz.

    The message thread sets the targets, Play and Sweep through atomics, and
    hands a new bank over ready to play, prepared and decoded; the audio
    thread takes it between two blocks by swapping a pointer, and puts the
    old one aside for the message thread to free (collectRetiredBanks()).
    The audio callback so never allocates, frees, locks or waits.

    Between the targets and the voices a ThrottleSmoother moves the engine no
    faster than one could, so nothing zips. Starting, stopping and a new bank
    fade over one block, so nothing clicks. Sweep plays the preview's path from
    its start instead, exactly as the preview renders it (what it cuts short
    fades out beneath its first block), then leaves the throttle where the
    path ended. */
class BankPlayer final : public juce::AudioSource
{
public:
    BankPlayer();
    ~BankPlayer() override;

    // ---- the message thread

    /** Plays `bank` from the next block on (its loops decoded, as readBank
        leaves them): both loads crossfaded by the load when it has two, with
        `sweepPath` for Sweep. Fails, and the bank playing plays on, when the
        new one has no loops. */
    juce::Result setBank (std::unique_ptr<Bank> bank, const RpmPath& sweepPath, Crossfade law = Crossfade::equalPower);

    /** Nothing to play from the next block on. */
    void clearBank();

    /** Frees the bank the audio thread last put aside, if any. Call it now
        and then: until it is called, no further bank is taken up. */
    void collectRetiredBanks();

    void setPlaying (bool shouldPlay);
    bool isPlaying() const { return playWanted.load(); }

    /** Plays the bank's sweep path from its start (and starts playing). */
    void startSweep();

    /** Back to the throttle, from where the sweep has got to. */
    void stopSweep();

    /** Sweeping, or about to (with no bank yet, once there is one): false
        again once the path has ended. */
    bool isSweeping() const { return sweepWanted.load(); }

    /** How far into the sweep the last block ended; below 0 when not sweeping. */
    double getSweepSeconds() const { return sweepSeconds.load(); }

    void setTargetRpm (double rpm) { targetRpm = rpm; }
    void setTargetLoad (double load) { targetLoad = load; }
    double getTargetRpm() const { return targetRpm.load(); }
    double getTargetLoad() const { return targetLoad.load(); }

    /** Where the last block left the engine. */
    EngineState getEngineState() const { return { engineRpm.load(), engineLoad.load() }; }

    /** Appends the blocks rendered since the last call, oldest first, and
        returns how many. Blocks are reported while fewer than
        `reportCapacity` wait; any beyond are counted, not kept. */
    int readPlayedBlocks (std::vector<PlayedBlock>& into);
    int getNumUnreportedBlocks() const { return unreportedBlocks.load(); }

    static constexpr int reportCapacity = 1024;

    // ---- juce::AudioSource: the device's thread, but prepareToPlay and
    // releaseResources, which JUCE calls while no callback runs.

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

private:
    struct PlayableBank;

    void handOver (std::unique_ptr<PlayableBank> next);
    static bool isPlayable (const PlayableBank* bank) noexcept;

    // The audio thread's own.
    int renderNextBlock() noexcept;
    PlayableBank* adoptIncomingBank() noexcept;
    void retire (PlayableBank* replaced) noexcept;
    bool startsSweeping (bool soundingNext) noexcept;
    BankRenderer* rendererHeard (const BankRenderer* ending, bool bankReplaced, bool sweepStarts, PlayedBlock& played) noexcept;
    EngineState nextValues (int& frames, double& sweepPosition) noexcept;
    void endSweep (EngineState end) noexcept;
    void fadeOut (BankRenderer& ending, bool overlapped, int frames, EngineState values) noexcept;
    void report (const PlayedBlock& played) noexcept;

    // Set by the message thread, read by the audio thread.
    std::atomic<bool> playWanted { false };
    std::atomic<bool> sweepWanted { false }; // the audio thread clears it when the path ends
    std::atomic<bool> sweepRestart { false }; // taken by the audio thread: the path from its start
    std::atomic<double> targetRpm { 1000.0 };
    std::atomic<double> targetLoad { 1.0 };
    std::atomic<double> deviceRate { 48000.0 };
    std::atomic<PlayableBank*> incoming { nullptr }; // the message thread's until the audio thread takes it
    std::atomic<PlayableBank*> retired { nullptr }; // put aside by the audio thread for the message thread to free

    // Set by the audio thread, read by the message thread.
    std::atomic<double> engineRpm { 0.0 };
    std::atomic<double> engineLoad { 1.0 };
    std::atomic<double> sweepSeconds { -1.0 };
    std::atomic<int> unreportedBlocks { 0 };
    juce::AbstractFifo reportFifo { reportCapacity };
    std::vector<PlayedBlock> reportSlots;

    // The audio thread's alone (and prepareToPlay's, while no callback runs).
    PlayableBank* heard = nullptr;
    bool sounding = false;
    bool sweeping = false;
    juce::int64 sweepFrame = 0;
    ThrottleSmoother throttle;
    juce::AudioBuffer<float> block, fading;
    int blockFrames = 0, blockRead = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankPlayer)
};
