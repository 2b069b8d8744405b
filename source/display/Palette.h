#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every colour the screen paints itself, in one place: the window and the
    group boxes share the background, the captions and the plugin name the
    text colour, and the waveform display has colours of its own. Widgets
    JUCE paints keep their LookAndFeel's colours. */
namespace palette
{
const juce::Colour background { 0xff282a2e };
const juce::Colour text { 0xffffffbe };
const juce::Colour groupOutline { juce::Colours::white };

const juce::Colour trace { 0xfff5f5f5 }; // whitesmoke
const juce::Colour band { 0xff000000 };
const juce::Colour invalidMarker { 0xffff0000 };
const juce::Colour detailBox { 0xff808080 };
const juce::Colour detailText { 0xff000000 };
}
