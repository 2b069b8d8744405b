#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

/** Small helpers for testing real components off-screen: find a child by the
    member name it was given, or a button by its text, and read pixels of a
    snapshot. A missing child throws, which gtest reports as a failure. */
namespace testhelpers
{
template <typename ComponentType>
ComponentType& childWithId (juce::Component& parent, const juce::String& id)
{
    if (auto* child = dynamic_cast<ComponentType*> (parent.findChildWithID (id)))
        return *child;

    throw std::runtime_error ("no child with id " + id.toStdString());
}

inline juce::TextButton& buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return *button;

    throw std::runtime_error ("no button with text " + text.toStdString());
}

inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Brightness of a pixel, 0 to 255, for checks that do not care about hue. */
inline int brightness (const juce::Image& image, int x, int y)
{
    return (int) (image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f);
}
}
