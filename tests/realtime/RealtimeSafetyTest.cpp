// The audio callback's promise: it never allocates or frees, whatever the
// message thread does meanwhile. A program of its own, because it replaces
// the heap's entry points for the whole process to count them.

#include "AllocationCounting.h"
#include "PlayableBanks.h"

#include "bankwindow/BankPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using namespace allocationCounting;
using namespace fixtures;

namespace
{
/** Runs `use` on another thread while this one counts. */
Counts countedWhileAnotherThreadRuns (const std::function<void()>& use)
{
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&] {
        while (! go.load())
            std::this_thread::yield();

        use();
        done = true;
    });

    Counts counts;
    {
        const CountingScope counting (counts);
        go = true;

        while (! done.load())
            std::this_thread::yield();
    }

    other.join();
    return counts;
}

// Device callbacks of several sizes, as devices use.
constexpr int callbackSizes[] = { 512, 480, 64, 1024, 256 };
constexpr int largestCallback = 1024;

/** A device's thread: calls the player back as fast as it can, in blocks of
    several sizes, counting its use of the heap in the callbacks alone. */
class DeviceThread
{
public:
    explicit DeviceThread (juce::AudioSource& sourceToCall)
        : source (sourceToCall)
        , thread ([this] { run(); })
    {
    }

    ~DeviceThread() { stop(); }

    /** Returns once `count` more callbacks have run. */
    void waitForCallbacks (int count) const
    {
        const auto until = callbacks.load() + count;

        while (callbacks.load() < until)
            std::this_thread::yield();
    }

    int getCallbacks() const { return callbacks.load(); }

    /** Stops calling; what the callbacks took from the heap. */
    Counts stop()
    {
        finished = true;

        if (thread.joinable())
            thread.join();

        return inCallbacks;
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, largestCallback);

        for (size_t call = 0; ! finished.load(); ++call)
        {
            const juce::AudioSourceChannelInfo info (&buffer, 0, callbackSizes[call % std::size (callbackSizes)]);
            {
                const CountingScope counting (inCallbacks);
                source.getNextAudioBlock (info);
            }

            ++callbacks;
            std::this_thread::yield();
        }
    }

    juce::AudioSource& source;
    Counts inCallbacks;
    std::atomic<int> callbacks { 0 };
    std::atomic<bool> finished { false };
    std::thread thread;
};

/** One step of the message thread's side: the throttle moving every time,
    and now and then a new bank, a sweep, Stop and Play. */
void drive (BankPlayer& player, int step, std::mt19937& random, const Bank& first, const Bank& second)
{
    std::uniform_real_distribution<double> rpm (800.0, 7200.0), load (0.0, 1.0);
    player.setTargetRpm (rpm (random));
    player.setTargetLoad (load (random));

    if (step % 10 == 5)
    {
        const auto& next = step % 20 == 5 ? second : first;
        EXPECT_TRUE (player.setBank (std::make_unique<Bank> (next), RpmPath::upAndDown (next.lowestRpm(), next.highestRpm(), 0.5)).wasOk());
    }

    if (step % 25 == 7)
        player.startSweep();

    if (step % 25 == 15)
        player.stopSweep();

    if (step % 40 == 30)
        player.setPlaying (false);

    if (step % 40 == 33)
        player.setPlaying (true);

    if (step % 100 == 60)
        player.clearBank();
}
/** The engine moved across the range and the loads, banks were replaced
    while heard, sweeps played, playing stopped and started again. */
void expectEverythingHappened (const std::vector<PlayedBlock>& blocks)
{
    const auto count = [&] (const std::function<bool (const PlayedBlock&)>& which) { return std::count_if (blocks.begin(), blocks.end(), which); };
    const auto [lowest, highest] = std::minmax_element (blocks.begin(), blocks.end(), [] (const auto& a, const auto& b) { return a.end.rpm < b.end.rpm; });
    EXPECT_GT (highest->end.rpm - lowest->end.rpm, 3000.0);
    EXPECT_GE (count ([] (const PlayedBlock& b) { return b.end.load < 0.2; }), 1);
    EXPECT_GE (count ([] (const PlayedBlock& b) { return b.end.load > 0.8; }), 1);
    EXPECT_GE (count ([] (const PlayedBlock& b) { return b.overlapped; }), 10);
    EXPECT_GE (count ([] (const PlayedBlock& b) { return b.sweepSeconds >= 0.0; }), 10);
    EXPECT_GE (count ([] (const PlayedBlock& b) { return b.restarted && b.fromGain == 0.0f; }), 5);
    EXPECT_GE (count ([] (const PlayedBlock& b) { return b.toGain == 0.0f; }), 3);
}
} // namespace

TEST (RealtimeSafety, TheCountSeesWhatThisThreadTakesFromTheHeapAndNoOtherThreads)
{
    struct Use
    {
        const char* name;
        std::function<void()> use;
        bool throughNew;
    };

    // Kept beyond the count, so that no allocation can be left out as unused.
    std::vector<std::vector<int>> vectors;
    juce::AudioBuffer<float> buffer;
    std::vector<void*> blocks;
    blocks.reserve (2);

    for (const auto& use : std::initializer_list<Use> {
             { "a vector growing", [&] { vectors.emplace_back (100); }, true },
             { "an AudioBuffer growing (JUCE's HeapBlock, through malloc)", [&] { buffer.setSize (2, buffer.getNumSamples() + 1000); }, false },
             { "malloc itself", [&] { blocks.push_back (std::malloc (64)); }, false } })
    {
        SCOPED_TRACE (use.name);
        Counts here;
        {
            const CountingScope counting (here);
            use.use();
        }

        EXPECT_GE (here.allocations, 1);
        EXPECT_EQ (here.news >= 1, use.throughNew);

        // Another thread's use is its own.
        EXPECT_EQ (countedWhileAnotherThreadRuns (use.use).total(), 0);
    }

    Counts freeing;
    {
        const CountingScope counting (freeing);
        for (auto* block : blocks)
            std::free (block);

        vectors.clear();
    }

    EXPECT_GE (freeing.frees, 3);
    EXPECT_GE (freeing.deletes, 1);
}

TEST (RealtimeSafety, TheAudioCallbackNeverUsesTheHeapWhileTheThrottleMovesAndBanksChange)
{
    const PlayableBanks banks;
    const auto s13 = banks.read ("s13"), pair = banks.read ("pair");
    ASSERT_TRUE (s13 != nullptr && pair != nullptr);

    BankPlayer player;
    player.prepareToPlay (512, 48000.0);
    ASSERT_TRUE (player.setBank (std::make_unique<Bank> (*s13), RpmPath::upAndDown (1000.0, 7000.0, 0.5)).wasOk());
    player.setPlaying (true);

    DeviceThread device (player);

    // The message thread: a step, then at least two callbacks before the next.
    std::mt19937 random (26);
    std::vector<PlayedBlock> blocks;
    constexpr int steps = 300;

    for (int step = 0; step < steps; ++step)
    {
        drive (player, step, random, *s13, *pair);
        device.waitForCallbacks (2);
        player.readPlayedBlocks (blocks);
        player.collectRetiredBanks();
    }

    const auto inCallbacks = device.stop();
    player.readPlayedBlocks (blocks);

    EXPECT_EQ (inCallbacks.news, 0);
    EXPECT_EQ (inCallbacks.deletes, 0);
    EXPECT_EQ (inCallbacks.allocations, 0);
    EXPECT_EQ (inCallbacks.frees, 0);

    // And it went through what it was meant to.
    EXPECT_GE (device.getCallbacks(), 2 * steps);
    expectEverythingHappened (blocks);
}
