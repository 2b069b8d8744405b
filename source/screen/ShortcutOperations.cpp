/*
 * Lets keys and dropped files start the operations that the buttons start. A key press is first
 * checked against open text editing, then matched to a button whose click handler is run. A
 * dropped file goes through the wait cursor to loadSourceFile. The drag callbacks and
 * paintOverChildren share one flag, dropHovering, which decides whether the outline is drawn.
 */
#include "screen/MainComponent.h"

namespace
{
constexpr float dropOutlineThickness = 2.0f;

/** Whether a label in this component or below has its editor open: a
    slider's text box and a display's index field are such labels. */
bool hasLabelBeingEdited (const juce::Component& component)
{
    if (const auto* label = dynamic_cast<const juce::Label*> (&component); label != nullptr && label->isBeingEdited())
        return true;

    for (const auto* child : component.getChildren())
        if (hasLabelBeingEdited (*child))
            return true;

    return false;
}
}

bool MainComponent::isTypingText() const
{
    if (dynamic_cast<juce::TextEditor*> (getCurrentlyFocusedComponent()) != nullptr)
        return true;

    return hasLabelBeingEdited (*this);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unconsumed, so a space typed into a field does not start
    // playback.
    if (isTypingText())
        return false;

    // Ctrl on Windows and Linux, Cmd on macOS.
    const auto command = juce::ModifierKeys::commandModifier;
    const std::pair<juce::KeyPress, juce::Button*> shortcuts[] = {
        { juce::KeyPress (juce::KeyPress::spaceKey), &playButton },
        { juce::KeyPress ('o', command, 0), &openButton },
        { juce::KeyPress ('s', command, 0), &saveButton },
        { juce::KeyPress ('d', command, 0), &detectButton },
        { juce::KeyPress ('g', command, 0), &generateButton },
    };

    for (const auto& [shortcut, button] : shortcuts)
    {
        if (key == shortcut)
        {
            // Runs the handler directly, so every button in the table needs its onClick set, as
            // addButtons does; calling an empty one would throw.
            button->onClick();
            return true;
        }
    }

    return false;
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && ! juce::File (files[0]).isDirectory();
}

void MainComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    showDropHighlight (true);
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    showDropHighlight (false);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag without a fileDragExit, so the outline has to be cleared here too.
    showDropHighlight (false);

    // The lambda keeps its own copy of the file, because the work may run after this call has
    // returned and the list is gone.
    if (isInterestedInFileDrag (files))
        showingWaitCursor ([this, file = juce::File (files[0])] { loadSourceFile (file); });
}

void MainComponent::showDropHighlight (bool shown)
{
    dropHovering = shown;
    repaint();
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    if (! dropHovering)
        return;

    g.setColour (pluginNameComponent.getTextColour());
    g.drawRect (getLocalBounds().toFloat(), dropOutlineThickness);
}
