#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes an image as a PNG, replacing the file. */
juce::Result writePngFile (const juce::Image& image, const juce::File& file);
