#pragma once

#include "bankwindow/BankPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The throttle: drives a BankPlayer as a driver would an engine.

    An RPM slider over the bank's range, which the mouse wheel also moves;
    Up and Down, held, move it as fast as an engine revs up and falls back;
    a load slider, from off to on, when the bank has both loads; Play/Stop;
    and Sweep, which plays the preview's path and leaves the throttle where
    it ended. The player smooths whatever the throttle asks for.

    Keys reach a component only while it, or a child, has the keyboard
    focus: clicking here takes it; a window may also pass Up and Down on to
    keyPressed() and keyStateChanged(). */
class ThrottleComponent final : public juce::Component
    , private juce::Timer
{
public:
    explicit ThrottleComponent (BankPlayer& playerToDrive);
    ~ThrottleComponent() override;

    /** Plays `bank` (read back by readBank) with `sweepPath` for Sweep: the
        RPM slider spans its loops, the load slider shows when it has two
        loads. Fails, changing nothing, when the player refuses it. */
    juce::Result setBank (std::unique_ptr<Bank> bank, const RpmPath& sweepPath, Crossfade law = Crossfade::equalPower);

    /** Nothing to play: the player falls silent, the controls are disabled. */
    void clearBank();

    /** Called when Sweep starts the path, for the window to show its scores. */
    std::function<void()> onSweep;

    /** Moves the target RPM as the held key says for `seconds`: the timer
        calls it with the time since its last tick. */
    void advanceHeldKeys (double seconds);

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

private:
    enum class HeldKey
    {
        none,
        up,
        down
    };

    void timerCallback() override;
    void holdKey (HeldKey key);
    void targetChangedByUser();
    void togglePlaying();
    void toggleSweep();
    void showPlayerState();
    void enableControls (bool enabled);

    BankPlayer& player;
    juce::TextButton playButton { "Play" }, sweepButton { "Sweep" };
    juce::Label rpmLabel { {}, "RPM" }, loadLabel { {}, "Load" }, readout;
    juce::Slider rpmSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Slider loadSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    HeldKey heldKey = HeldKey::none;
    double lastTickMilliseconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThrottleComponent)
};
