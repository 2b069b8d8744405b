#include "bankwindow/ThrottleComponent.h"

namespace
{
// Often enough for a held key to move the RPM smoothly, and for the read-out
// to follow the engine.
constexpr int ticksPerSecond = 30;

// A stall of the message thread moves a held key's target by no more than a
// tick or so, rather than by all of the time it was away.
constexpr double longestTickSeconds = 0.1;

// One RPM: finer than anyone hears, coarse enough to type.
constexpr double rpmStep = 1.0;

constexpr int buttonWidth = 80;
constexpr int labelWidth = 44;
constexpr int loadSliderWidth = 180;
constexpr int readoutWidth = 200;
constexpr int sliderTextBoxWidth = 70;
constexpr int sliderTextBoxHeight = 20;
constexpr int gap = 6;

/** Adds a child and names it after its member, so tests find it by the name
    the code uses. */
void addWithId (juce::Component& parent, juce::Component& child, const juce::String& id)
{
    child.setComponentID (id);
    parent.addAndMakeVisible (child);
}

juce::String describeLoad (double load)
{
    if (load <= 0.0)
        return "off";

    if (load >= 1.0)
        return "on";

    return juce::String (juce::roundToInt (load * 100.0)) + " %";
}
} // namespace

ThrottleComponent::ThrottleComponent (BankPlayer& playerToDrive)
    : player (playerToDrive)
{
    addWithId (*this, playButton, "playButton");
    addWithId (*this, sweepButton, "sweepButton");
    addWithId (*this, rpmLabel, "rpmLabel");
    addWithId (*this, rpmSlider, "rpmSlider");
    addWithId (*this, loadLabel, "loadLabel");
    addWithId (*this, loadSlider, "loadSlider");
    addWithId (*this, readout, "readout");

    rpmSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, sliderTextBoxHeight);
    rpmSlider.setRange (0.0, 1.0, rpmStep);
    rpmSlider.onValueChange = [this] {
        targetChangedByUser();
        player.setTargetRpm (rpmSlider.getValue());
    };

    loadSlider.setTextBoxStyle (juce::Slider::TextBoxRight, true, sliderTextBoxWidth, sliderTextBoxHeight);
    loadSlider.setRange (0.0, 1.0);
    loadSlider.setValue (1.0, juce::dontSendNotification);
    loadSlider.textFromValueFunction = describeLoad;
    loadSlider.updateText();
    loadSlider.onValueChange = [this] {
        targetChangedByUser();
        player.setTargetLoad (loadSlider.getValue());
    };

    playButton.onClick = [this] { togglePlaying(); };
    sweepButton.onClick = [this] { toggleSweep(); };

    setWantsKeyboardFocus (true);
    enableControls (false);
    loadLabel.setVisible (false);
    loadSlider.setVisible (false);
    startTimerHz (ticksPerSecond);
}

ThrottleComponent::~ThrottleComponent()
{
    stopTimer();
}

juce::Result ThrottleComponent::setBank (std::unique_ptr<Bank> bank, const RpmPath& sweepPath, Crossfade law)
{
    const auto lowest = bank->lowestRpm();
    const auto highest = std::max (bank->highestRpm(), lowest + rpmStep);
    const auto bothLoads = bank->hasLoads();

    if (const auto result = player.setBank (std::move (bank), sweepPath, law); result.failed())
        return result;

    rpmSlider.setRange (lowest, highest, rpmStep);
    rpmSlider.setValue (juce::jlimit (lowest, highest, player.getTargetRpm()), juce::dontSendNotification);
    player.setTargetRpm (rpmSlider.getValue());

    // A bank of one load plays on-load whatever the slider said.
    loadLabel.setVisible (bothLoads);
    loadSlider.setVisible (bothLoads);
    loadSlider.setValue (bothLoads ? loadSlider.getValue() : 1.0, juce::dontSendNotification);
    player.setTargetLoad (loadSlider.getValue());

    enableControls (true);
    resized();
    return juce::Result::ok();
}

void ThrottleComponent::clearBank()
{
    player.clearBank();
    enableControls (false);
}

void ThrottleComponent::enableControls (bool enabled)
{
    for (auto* control : std::initializer_list<juce::Component*> { &playButton, &sweepButton, &rpmSlider, &loadSlider })
        control->setEnabled (enabled);
}

void ThrottleComponent::resized()
{
    auto area = getLocalBounds().reduced (gap);
    playButton.setBounds (area.removeFromLeft (buttonWidth));
    area.removeFromLeft (gap);
    sweepButton.setBounds (area.removeFromLeft (buttonWidth));
    area.removeFromLeft (gap);
    readout.setBounds (area.removeFromRight (readoutWidth));

    if (loadSlider.isVisible())
    {
        loadSlider.setBounds (area.removeFromRight (loadSliderWidth));
        loadLabel.setBounds (area.removeFromRight (labelWidth));
    }

    rpmLabel.setBounds (area.removeFromLeft (labelWidth));
    rpmSlider.setBounds (area);
}

bool ThrottleComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey)
        holdKey (HeldKey::up);
    else if (key == juce::KeyPress::downKey)
        holdKey (HeldKey::down);
    else
        return false;

    return true;
}

bool ThrottleComponent::keyStateChanged (bool isKeyDown)
{
    // A key let go (JUCE leaves out the releases of a key's own repeats):
    // the pedal comes up. Asking which key it was needs the display, so any
    // does; a key still held goes on repeating, and is taken up again.
    if (! isKeyDown)
        heldKey = HeldKey::none;

    return false;
}

void ThrottleComponent::holdKey (HeldKey key)
{
    if (heldKey == key || ! rpmSlider.isEnabled())
        return;

    // A tap moves the target by a tick's worth at once; held, the timer
    // carries it on.
    heldKey = key;
    lastTickMilliseconds = juce::Time::getMillisecondCounterHiRes();
    advanceHeldKeys (1.0 / ticksPerSecond);
}

void ThrottleComponent::advanceHeldKeys (double seconds)
{
    if (heldKey == HeldKey::none)
        return;

    // The engine itself follows no faster than this, so a held key drives
    // it as a foot on the pedal would.
    const auto rate = heldKey == HeldKey::up ? ThrottleSmoother::revvingRpmPerSecond : -ThrottleSmoother::fallingRpmPerSecond;
    rpmSlider.setValue (rpmSlider.getValue() + rate * seconds, juce::sendNotificationSync);
}

void ThrottleComponent::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    advanceHeldKeys (std::min (longestTickSeconds, (now - lastTickMilliseconds) / 1000.0));
    lastTickMilliseconds = now;

    player.collectRetiredBanks();
    showPlayerState();
}

void ThrottleComponent::targetChangedByUser()
{
    // Whoever moves the throttle during a sweep takes the engine over.
    if (player.isSweeping())
        player.stopSweep();
}

void ThrottleComponent::togglePlaying()
{
    player.setPlaying (! player.isPlaying());
    showPlayerState();
}

void ThrottleComponent::toggleSweep()
{
    if (player.isSweeping())
    {
        player.stopSweep();
    }
    else
    {
        player.startSweep();

        if (onSweep != nullptr)
            onSweep();
    }

    showPlayerState();
}

void ThrottleComponent::showPlayerState()
{
    playButton.setButtonText (player.isPlaying() ? "Stop" : "Play");
    sweepButton.setButtonText (player.isSweeping() ? "Stop Sweep" : "Sweep");

    // A sweep leaves the throttle where its path ended.
    if (! player.isSweeping())
    {
        rpmSlider.setValue (player.getTargetRpm(), juce::dontSendNotification);
        loadSlider.setValue (player.getTargetLoad(), juce::dontSendNotification);
    }

    const auto engine = player.getEngineState();
    const auto sweep = player.getSweepSeconds();
    auto text = juce::String (juce::roundToInt (engine.rpm)) + " rpm";

    if (loadSlider.isVisible())
        text << ", " << describeLoad (engine.load);

    if (sweep >= 0.0)
        text = "Sweep " + juce::String (sweep, 1) + " s: " + text;

    readout.setText (player.isPlaying() ? text : juce::String(), juce::dontSendNotification);
}
