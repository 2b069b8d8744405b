#include "bankwindow/BankPlayer.h"

#include "session/BankPreviewing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// The device is opened with two outputs, as the main window's is; a device
// with more has them fed from these two in turn.
constexpr int playerChannels = 2;
}

/** A bank ready to play: its loops, the layers over them, its sweep, and two
    renderers: the one heard, and a spare that a sweep starts afresh while
    the other fades out. Made and freed on the message thread. */
struct BankPlayer::PlayableBank
{
    std::unique_ptr<Bank> bank;
    std::vector<PreviewLayer> layers; // pointing into bank's loops
    RpmPath sweep;
    PreviewSettings settings;
    juce::int64 sweepFrames = 0;
    std::array<BankRenderer, 2> renderers;
    size_t heardIndex = 0;

    /** Every renderer ready at `rate`, from the sweep's start. */
    void prepare (double rate)
    {
        settings.sampleRate = juce::roundToInt (rate);
        sweepFrames = (juce::int64) std::ceil (sweep.duration() * settings.sampleRate);

        for (auto& renderer : renderers)
            renderer.prepare (layers, settings, bankBlockFrames, sweep.rpmAt (0.0), sweep.loadAt (0.0));
    }

    bool isPlayable() const noexcept { return renderers.front().isPrepared(); }
    BankRenderer& renderer() noexcept { return renderers[heardIndex]; }
    void switchRenderer() noexcept { heardIndex = 1 - heardIndex; }
    EngineState sweepStart() const noexcept { return { sweep.rpmAt (0.0), sweep.loadAt (0.0) }; }
};

bool BankPlayer::isPlayable (const PlayableBank* bank) noexcept
{
    return bank != nullptr && bank->isPlayable();
}

BankPlayer::BankPlayer()
    : reportSlots ((size_t) reportCapacity)
    , block (playerChannels, bankBlockFrames)
    , fading (playerChannels, bankBlockFrames)
{
}

BankPlayer::~BankPlayer()
{
    // The device has stopped calling: everything is the message thread's.
    collectRetiredBanks();
    const std::unique_ptr<PlayableBank> waiting (incoming.exchange (nullptr));
    const std::unique_ptr<PlayableBank> played (heard);
}

juce::Result BankPlayer::setBank (std::unique_ptr<Bank> bank, const RpmPath& sweepPath, Crossfade law)
{
    jassert (bank != nullptr);
    auto next = std::make_unique<PlayableBank>();

    if (const auto chosen = chooseLayers (*bank, bank->hasLoads() ? PreviewLoad::path : PreviewLoad::on, next->layers); chosen.failed())
        return chosen;

    for (const auto& layer : next->layers)
        if (layer.empty())
            return juce::Result::fail (bank->file.getFullPathName() + " has no loops of a load it lists");

    if (next->layers.empty())
        return juce::Result::fail (bank->file.getFullPathName() + " has no loops to play");

    next->bank = std::move (bank);
    next->sweep = sweepPath;
    next->settings.crossfade = law;
    next->prepare (deviceRate.load());
    handOver (std::move (next));
    return juce::Result::ok();
}

void BankPlayer::clearBank()
{
    handOver (std::make_unique<PlayableBank>());
}

void BankPlayer::handOver (std::unique_ptr<PlayableBank> next)
{
    collectRetiredBanks();

    // One handed over before and never taken up is freed here.
    const std::unique_ptr<PlayableBank> neverTakenUp (incoming.exchange (next.release()));
}

void BankPlayer::collectRetiredBanks()
{
    const std::unique_ptr<PlayableBank> putAside (retired.exchange (nullptr));
}

void BankPlayer::setPlaying (bool shouldPlay)
{
    if (! shouldPlay)
        sweepWanted = false;

    playWanted = shouldPlay;
}

void BankPlayer::startSweep()
{
    // In this order: the audio thread reads the last first.
    playWanted = true;
    sweepWanted = true;
    sweepRestart = true;
}

void BankPlayer::stopSweep()
{
    sweepWanted = false;
}

int BankPlayer::readPlayedBlocks (std::vector<PlayedBlock>& into)
{
    const auto scope = reportFifo.read (reportFifo.getNumReady());
    scope.forEach ([&] (int index) { into.push_back (reportSlots[(size_t) index]); });
    return scope.blockSize1 + scope.blockSize2;
}

void BankPlayer::prepareToPlay (int, double sampleRate)
{
    if (sampleRate <= 0.0)
        return;

    deviceRate = sampleRate;
    std::unique_ptr<PlayableBank> waiting (incoming.exchange (nullptr));

    for (auto* bank : { heard, waiting.get() })
        if (bank != nullptr)
            bank->prepare (sampleRate);

    incoming = waiting.release();

    // Whatever played before starts again, faded in; a sweep ends.
    sounding = sweeping = false;
    sweepWanted = false;
    blockFrames = blockRead = 0;
}

void BankPlayer::releaseResources() {}

void BankPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    auto& out = *bufferToFill.buffer;

    for (int done = 0; done < bufferToFill.numSamples;)
    {
        if (blockRead == blockFrames)
        {
            blockRead = 0;
            blockFrames = renderNextBlock();

            if (blockFrames == 0)
            {
                out.clear (bufferToFill.startSample + done, bufferToFill.numSamples - done);
                return;
            }
        }

        const auto count = std::min (bufferToFill.numSamples - done, blockFrames - blockRead);

        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.copyFrom (channel, bufferToFill.startSample + done, block, channel % playerChannels, blockRead, count);

        blockRead += count;
        done += count;
    }
}

int BankPlayer::renderNextBlock() noexcept
{
    auto* replaced = adoptIncomingBank();
    auto* before = replaced != nullptr ? replaced : heard;
    auto* ending = sounding && isPlayable (before) ? &before->renderer() : nullptr;

    const auto soundingNext = isPlayable (heard) && playWanted.load();
    const auto sweepStarts = startsSweeping (soundingNext);

    PlayedBlock played;
    auto* now = soundingNext ? rendererHeard (ending, replaced != nullptr, sweepStarts, played) : nullptr;

    if (ending == now)
        ending = nullptr;

    sounding = soundingNext;

    if (now == nullptr && ending == nullptr)
    {
        retire (replaced);
        sweepSeconds = -1.0;
        return 0;
    }

    const auto held = ending != nullptr ? EngineState { ending->getRpm(), ending->getLoad() } : EngineState {};
    played.start = throttle.getState();
    played.frames = bankBlockFrames;
    played.end = nextValues (played.frames, played.sweepSeconds);

    if (now != nullptr)
    {
        now->renderBlock (block, 0, played.frames, played.end.rpm, played.end.load);

        if (played.fromGain != played.toGain)
            block.applyGainRamp (0, played.frames, played.fromGain, played.toGain);
    }

    if (ending != nullptr)
    {
        // What a sweep cut short fades out where it was; anything else goes
        // on with the engine as it fades.
        fadeOut (*ending, now != nullptr, played.frames, sweepStarts ? held : played.end);
        played.overlapped = now != nullptr;

        if (now == nullptr)
            played.toGain = 0.0f;
    }

    // Only now, its last block rendered, can the old bank go.
    retire (replaced);
    report (played);
    return played.frames;
}

BankPlayer::PlayableBank* BankPlayer::adoptIncomingBank() noexcept
{
    // The message thread has yet to free the bank put aside last: this one
    // waits until it has, rather than being freed here.
    if (retired.load() != nullptr || incoming.load() == nullptr)
        return nullptr;

    auto* next = incoming.exchange (nullptr);
    auto* old = heard;
    heard = next;
    return old;
}

void BankPlayer::retire (PlayableBank* replaced) noexcept
{
    // The slot is empty: adoptIncomingBank() takes a bank only then.
    if (replaced != nullptr)
        retired = replaced;
}

bool BankPlayer::startsSweeping (bool soundingNext) noexcept
{
    // Nothing to play: a sweep asked for waits for a bank (Stop withdraws it).
    if (! soundingNext)
    {
        sweeping = false;
        return false;
    }

    // The request before the wish: startSweep() sets them the other way
    // round, so a request seen here has its wish with it.
    const auto restart = sweepRestart.exchange (false);

    if (! sweepWanted.load())
    {
        sweeping = false;
        return false;
    }

    if (! restart)
        return false;

    if (heard->sweepFrames == 0)
    {
        sweepWanted = false;
        return false;
    }

    return true;
}

BankRenderer* BankPlayer::rendererHeard (const BankRenderer* ending, bool bankReplaced, bool sweepStarts, PlayedBlock& played) noexcept
{
    if (sweepStarts)
    {
        // From the path's start, at full level, exactly as the preview
        // renders it; the spare renderer, while the one heard fades out.
        heard->switchRenderer();
        const auto start = heard->sweepStart();
        throttle.reset (start.rpm, start.load);
        sweeping = true;
        sweepFrame = 0;
    }
    else if (ending == nullptr)
    {
        // Playing starts where the throttle is set, faded in.
        throttle.reset (targetRpm.load(), targetLoad.load());
        played.fromGain = 0.0f;
    }
    else if (bankReplaced)
    {
        // A new bank takes over where the engine is, crossfaded; it has a
        // path of its own, so a sweep of the old one ends there.
        if (sweeping)
            endSweep (throttle.getState());

        played.fromGain = 0.0f;
    }
    else
    {
        return &heard->renderer();
    }

    const auto start = throttle.getState();
    heard->renderer().reset (start.rpm, start.load);
    played.restarted = true;
    return &heard->renderer();
}

EngineState BankPlayer::nextValues (int& frames, double& sweepPosition) noexcept
{
    if (! sweeping)
    {
        sweepPosition = -1.0;
        return throttle.advance (targetRpm.load(), targetLoad.load(), frames / deviceRate.load());
    }

    // The preview's own blocks: each ends at the path's values there, and
    // the last is cut where the path ends.
    frames = (int) std::min<juce::int64> (frames, heard->sweepFrames - sweepFrame);
    sweepFrame += frames;
    sweepPosition = (double) sweepFrame / heard->settings.sampleRate;
    const EngineState end { heard->sweep.rpmAt (sweepPosition), heard->sweep.loadAt (sweepPosition) };
    throttle.reset (end.rpm, end.load);

    if (sweepFrame >= heard->sweepFrames)
        endSweep (end);

    return end;
}

void BankPlayer::endSweep (EngineState end) noexcept
{
    // The throttle holds the engine where the path left it.
    sweeping = false;
    targetRpm = end.rpm;
    targetLoad = end.load;

    // Unless the path was asked for again meanwhile.
    if (! sweepRestart.load())
        sweepWanted = false;
}

void BankPlayer::fadeOut (BankRenderer& ending, bool overlapped, int frames, EngineState values) noexcept
{
    if (! overlapped)
    {
        ending.renderBlock (block, 0, frames, values.rpm, values.load);
        block.applyGainRamp (0, frames, 1.0f, 0.0f);
        return;
    }

    ending.renderBlock (fading, 0, frames, values.rpm, values.load);

    for (int channel = 0; channel < playerChannels; ++channel)
        block.addFromWithRamp (channel, 0, fading.getReadPointer (channel), frames, 1.0f, 0.0f);
}

void BankPlayer::report (const PlayedBlock& played) noexcept
{
    engineRpm = played.end.rpm;
    engineLoad = played.end.load;
    sweepSeconds = played.sweepSeconds;

    if (reportFifo.getFreeSpace() == 0)
    {
        ++unreportedBlocks;
        return;
    }

    const auto scope = reportFifo.write (1);
    scope.forEach ([&] (int index) { reportSlots[(size_t) index] = played; });
}
