/*
 * Drives a ThrottleComponent through its own sliders, buttons, keys and wheel, and checks what
 * reaches the BankPlayer behind it. The banks are built once for the suite, while player and
 * throttle are new for each test, so a test calls load before it expects anything to move. Slider
 * changes are sent synchronously and can be checked at once; button clicks arrive as messages, so
 * the message loop has to run before their effect shows.
 */
#include "ComponentTestHelpers.h"
#include "PlayableBanks.h"

#include "bankwindow/ThrottleComponent.h"

#include <gtest/gtest.h>

using namespace fixtures;
using namespace testhelpers;

namespace
{
class ThrottleComponentTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { banks = std::make_unique<PlayableBanks>(); }
    // Frees the banks while main's JUCE initialiser is still alive; a static left to itself would
    // be destroyed after it.
    static void TearDownTestSuite() { banks.reset(); }

    void SetUp() override { throttle.setBounds (0, 0, 900, 40); }

    juce::Slider& rpmSlider() { return childWithId<juce::Slider> (throttle, "rpmSlider"); }
    juce::Slider& loadSlider() { return childWithId<juce::Slider> (throttle, "loadSlider"); }
    juce::TextButton& button (const juce::String& id) { return childWithId<juce::TextButton> (throttle, id); }

    // Hands the throttle a bank and a path over that bank's whole RPM range. It reads the bank
    // twice, once for its range and once to give away. A failed ASSERT ends this helper only, not
    // the test.
    void load (const juce::String& name)
    {
        const auto bank = banks->read (name);
        ASSERT_NE (bank, nullptr);
        const auto path = RpmPath::upAndDown (bank->lowestRpm(), bank->highestRpm(), 4.0);
        ASSERT_TRUE (throttle.setBank (banks->read (name), path).wasOk());
    }

    static inline std::unique_ptr<PlayableBanks> banks;
    // Declared before the throttle, which is constructed with a reference to it and so must be
    // destroyed first.
    BankPlayer player;
    ThrottleComponent throttle { player };
};
} // namespace

TEST_F (ThrottleComponentTest, TheSlidersSpanTheBankAndTheLoadShowsOnlyWithBothLoads)
{
    for (const auto& [name, lowest, highest, bothLoads] : std::initializer_list<std::tuple<const char*, double, double, bool>> {
             { "s13", 1000.0, 7000.0, false },
             { "pair", 2000.0, 5000.0, true } })
    {
        SCOPED_TRACE (name);
        load (name);
        EXPECT_EQ (rpmSlider().getMinimum(), lowest);
        EXPECT_EQ (rpmSlider().getMaximum(), highest);
        EXPECT_TRUE (rpmSlider().isEnabled());
        EXPECT_EQ (loadSlider().isVisible(), bothLoads);
        EXPECT_EQ (childWithId<juce::Label> (throttle, "loadLabel").isVisible(), bothLoads);
        // Loading alone already brings the player's target in line with the slider, before anyone
        // touches it.
        EXPECT_EQ (player.getTargetRpm(), rpmSlider().getValue());
        EXPECT_GE (player.getTargetRpm(), lowest);
    }

    // Off-load asked for, then a bank of one load: it plays on-load.
    loadSlider().setValue (0.0, juce::sendNotificationSync);
    // The `pair` bank is still loaded here, so the request for off-load is taken as it stands.
    EXPECT_EQ (player.getTargetLoad(), 0.0);
    load ("s13");
    EXPECT_EQ (player.getTargetLoad(), 1.0);
}

// Each case starts where the last one ended. From 3000 a tap up adds 200, a 30th of 6000 rpm per
// second. A quarter second held adds 200 + 1500, giving 4900. Falling runs at 3000 rpm per second,
// so half a second takes off 100 + 1500, giving 3300. The last two would overshoot and stop at the
// bank's ends, 7000 and 1000.
TEST_F (ThrottleComponentTest, UpAndDownMoveTheTargetAsAnEngineRevsAndFalls)
{
    load ("s13");
    rpmSlider().setValue (3000.0, juce::sendNotificationSync);

    struct Hold
    {
        int key;
        double seconds;
        double expected; // the target once held and let go
    };

    // A tap moves a tick's worth (a 30th of a second); held, at the engine's
    // rate; let go, no further; never beyond the bank.
    for (const auto& hold : std::initializer_list<Hold> {
             { juce::KeyPress::upKey, 0.0, 3200.0 },
             { juce::KeyPress::upKey, 0.25, 4900.0 },
             { juce::KeyPress::downKey, 0.5, 3300.0 },
             { juce::KeyPress::upKey, 2.0, 7000.0 },
             { juce::KeyPress::downKey, 5.0, 1000.0 } })
    {
        SCOPED_TRACE (juce::String (hold.key == juce::KeyPress::upKey ? "up" : "down") + " for " + juce::String (hold.seconds) + " s");
        // The press itself makes the tap's step, which is why the case with 0 seconds still moves.
        EXPECT_TRUE (throttle.keyPressed (juce::KeyPress (hold.key)));
        // Time is passed in by hand, so the test neither waits nor depends on a timer.
        throttle.advanceHeldKeys (hold.seconds);
        throttle.keyStateChanged (false);
        // A further second after the release must change nothing.
        throttle.advanceHeldKeys (1.0);

        EXPECT_NEAR (rpmSlider().getValue(), hold.expected, 1.0);
        EXPECT_EQ (player.getTargetRpm(), rpmSlider().getValue());
    }

    // A key the throttle has no use for is left for others to handle.
    EXPECT_FALSE (throttle.keyPressed (juce::KeyPress ('x')));
}

TEST_F (ThrottleComponentTest, TheWheelOverTheSliderMovesTheTarget)
{
    load ("s13");
    rpmSlider().setValue (3000.0, juce::sendNotificationSync);

    const auto at = rpmSlider().getLocalBounds().getCentre().toFloat();
    // Built by hand, with the position in the slider's own coordinates and the slider as the
    // component the event belongs to.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &rpmSlider(), &rpmSlider(), juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    rpmSlider().mouseWheelMove (event, wheel);

    // Only the direction is checked; how far a notch goes is left to the slider.
    EXPECT_GT (player.getTargetRpm(), 3000.0);
    EXPECT_EQ (player.getTargetRpm(), rpmSlider().getValue());
}

TEST_F (ThrottleComponentTest, PlayAndSweepDriveThePlayer)
{
    // Nothing to play yet: nothing to press.
    EXPECT_FALSE (button ("playButton").isEnabled());
    load ("pair");

    button ("playButton").triggerClick();
    // triggerClick just posts a message, so nothing has happened until the loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (button ("playButton").getButtonText(), "Stop");

    auto sweeps = 0;
    throttle.onSweep = [&] { ++sweeps; };
    button ("sweepButton").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (player.isSweeping());
    EXPECT_EQ (sweeps, 1);
    EXPECT_EQ (button ("sweepButton").getButtonText(), "Stop Sweep");

    // Taking the throttle back ends the sweep.
    rpmSlider().setValue (4000.0, juce::sendNotificationSync);
    EXPECT_FALSE (player.isSweeping());
    EXPECT_EQ (player.getTargetRpm(), 4000.0);

    // The sweep ended but playback did not, so this click stops the player instead of starting it.
    button ("playButton").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (button ("playButton").getButtonText(), "Play");

    throttle.clearBank();
    EXPECT_FALSE (button ("playButton").isEnabled());
}
