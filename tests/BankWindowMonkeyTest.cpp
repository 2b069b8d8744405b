/*
 * Fires 400 random mouse and key events at a real BankMainComponent, then checks that it still has
 * a result and can be destroyed. The events are built by hand and passed straight to the
 * components' handlers, so no display has to deliver them. An action collects the reachable
 * components, picks one and acts; the message loop then runs briefly, so that background work and
 * its callbacks fall between events. The choices come from one seeded generator, so adding,
 * removing or reordering a draw changes the actions after it.
 */
#include "BankWindowTestHelpers.h"
#include "EngineSweep.h"
#include "SignalFixtures.h"
#include "bankwindow/BankMainComponent.h"

using namespace bankwindowtest;
using namespace fixtures;

namespace
{
// The buttons that open a file dialog, and the lists, which open a menu: a
// window of their own needs a display.
const juce::StringArray dialogButtons { "openButton", "openOffLoadButton", "saveButton", "exportButton" };

// Lists are matched by type, so a new one is left out without being named; a new button that opens
// a dialog has to be added to dialogButtons by its id.
bool opensAWindow (juce::Component& component)
{
    return dialogButtons.contains (component.getComponentID()) || dynamic_cast<juce::ComboBox*> (&component) != nullptr;
}

// Collects depth first, a parent before its children. A hidden or excluded component is skipped
// together with all that sits under it, and `parent` itself is not added.
void everyComponentUnder (juce::Component& parent, std::vector<juce::Component*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible() || opensAWindow (*child))
            continue;

        found.push_back (child);
        everyComponentUnder (*child, found);
    }
}

/** What a restless user does next: a click, a drag, a double-click, a turn
    of the wheel or a key, somewhere in the window. */
class Monkey
{
public:
    Monkey (BankMainComponent& windowToPoke, int seed)
        : window (windowToPoke)
        , random (seed)
    {
    }

    void actOnce()
    {
        // Gathered anew for each action: the one before may have shown, hidden or removed
        // components, and a kept pointer could be stale.
        std::vector<juce::Component*> components;
        everyComponentUnder (window, components);
        auto& target = *components[(size_t) random.nextInt ((int) components.size())];
        const auto at = randomPointIn (target);

        switch (random.nextInt (5))
        {
            case 0:
                click (target, at, juce::ModifierKeys());
                break;
            case 1:
                drag (target, at, randomPointIn (target), random.nextBool() ? juce::ModifierKeys::shiftModifier : 0);
                break;
            case 2:
                target.mouseDoubleClick (eventAt (target, at, juce::ModifierKeys(), 2));
                break;
            case 3:
                target.mouseWheelMove (eventAt (target, at, juce::ModifierKeys(), 0), wheel());
                break;
            default:
                window.keyPressed (randomKey());
                break;
        }
    }

private:
    juce::Point<float> randomPointIn (const juce::Component& component)
    {
        // The braces fix the order of the two draws, x before y; the arguments of a plain function
        // call would leave it open.
        return { random.nextFloat() * (float) component.getWidth(), random.nextFloat() * (float) component.getHeight() };
    }

    juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> at, juce::ModifierKeys modifiers, int clicks)
    {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, at, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, {}, at, {}, clicks, false);
    }

    void click (juce::Component& component, juce::Point<float> at, juce::ModifierKeys modifiers)
    {
        component.mouseDown (eventAt (component, at, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier), 1));
        component.mouseUp (eventAt (component, at, modifiers, 1));
    }

    void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int flags)
    {
        const auto held = juce::ModifierKeys (flags | juce::ModifierKeys::leftButtonModifier);
        component.mouseDown (eventAt (component, from, held, 1));

        // The last step is 1.0, so the final mouseDrag lands on `to`, where the button is then
        // released.
        for (const auto step : { 0.25f, 0.5f, 0.75f, 1.0f })
            component.mouseDrag (eventAt (component, from + (to - from) * step, held, 1));

        component.mouseUp (eventAt (component, to, juce::ModifierKeys (flags), 1));
    }

    juce::MouseWheelDetails wheel()
    {
        juce::MouseWheelDetails details {};
        details.deltaY = random.nextBool() ? 0.25f : -0.25f;
        return details;
    }

    juce::KeyPress randomKey()
    {
        const auto command = juce::ModifierKeys::commandModifier;
        const juce::KeyPress keys[] = { juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('z', command, 0), juce::KeyPress ('y', command, 0), juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0), juce::KeyPress ('7'), juce::KeyPress (juce::KeyPress::tabKey) };
        return keys[random.nextInt ((int) std::size (keys))];
    }

    BankMainComponent& window;
    juce::Random random;
};
} // namespace

TEST (BankWindowMonkey, RandomClicksDragsAndKeysNeitherCrashNorStopTheWindowClosingCleanly)
{
    TemporaryFolder folder;
    const auto ramp = folder.file ("ramp.wav");
    const auto sweep = makeEngineSweep (48000, 1000.0, 7000.0, { 6.0, 1.0, 4.0 }, 4, 4, 2);
    writeWav (ramp, sweep.signal, sweep.sampleRate);

    auto window = std::make_unique<BankMainComponent>();
    window->openRecordings (ramp, {});
    // The first result has to be in before the poking starts, or the check at the end could not
    // tell a lost bank from one that never came.
    ASSERT_TRUE (runMessagesUntil ([&] { return ! window->isWorking(); }));
    ASSERT_NE (window->getOutcome(), nullptr);

    // Work started by one event is often cut short by the next: that is
    // part of what is tried.
    Monkey monkey (*window, 20261217);

    for (int event = 0; event < 400; ++event)
    {
        monkey.actOnce();
        // Every twentieth event, from event 0 on, is followed by 50 ms instead of 1, so that some
        // work gets further before it is disturbed: 20 long waits and 380 short ones.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (event % 20 == 0 ? 50 : 1);
    }

    ASSERT_TRUE (runMessagesUntil ([&] { return ! window->isWorking(); }));
    EXPECT_NE (window->getOutcome(), nullptr) << "a bank is still shown";
    // Destroyed here, while the temporary folder still exists, since closing is part of what is
    // tested.
    window = nullptr;
}
