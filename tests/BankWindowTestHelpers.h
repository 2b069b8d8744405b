#pragma once

#include "ComponentTestHelpers.h"

#include <functional>

/** Driving Growlsmith Bank's window without a display: its controls as a
    user changes them, and its message loop while background work runs. */
namespace bankwindowtest
{
/** Runs the message loop until `done` holds, or gives up after a long
    while (the work under test takes a second or two), and says whether it
    holds: a bound on a hang, not a measure of speed. */
inline bool runMessagesUntil (const std::function<bool()>& done)
{
    constexpr int sliceMs = 10;
    constexpr int mostSlices = 12000;

    for (int i = 0; i < mostSlices && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);

    return done();
}

/** A component anywhere under `parent` by its id: the settings sit in a
    viewport, their controls in the settings. */
template <typename ComponentType>
ComponentType& descendantWithId (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            if (auto* found = dynamic_cast<ComponentType*> (child))
                return *found;

        try
        {
            return descendantWithId<ComponentType> (*child, id);
        }
        catch (const std::runtime_error&)
        {
        }
    }

    throw std::runtime_error ("nothing with id " + id.toStdString());
}

/** Types `text` into a field and presses Return, picks the item with that
    text from a list, or ("on"/"off") sets a box, as a user would. */
inline void setControl (juce::Component& parent, const juce::String& id, const juce::String& text)
{
    auto* control = parent.findChildWithID (id);

    if (control == nullptr)
        throw std::runtime_error ("no control with id " + id.toStdString());

    if (auto* editor = dynamic_cast<juce::TextEditor*> (control))
    {
        editor->setText (text, false);
        editor->onReturnKey();
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (control))
    {
        box->setText (text, juce::sendNotificationSync);

        if (box->getText() != text)
            throw std::runtime_error ("no item " + text.toStdString() + " in " + id.toStdString());
    }
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (control))
    {
        toggle->setToggleState (text == "on", juce::dontSendNotification);
        toggle->onClick();
    }
}
} // namespace bankwindowtest
