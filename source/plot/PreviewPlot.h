#pragma once

#include "generation/PreviewScore.h"

#include <juce_graphics/juce_graphics.h>

/** What the preview plot needs besides the preview itself. */
struct PreviewPlotContext
{
    const RpmPath* path = nullptr;
    const PreviewScore* score = nullptr;
    PreviewGoals goals;
    int sampleRate = 48000;
    int cylinders = 4, strokes = 4;
};

/** A spectrogram of the preview (log frequency), with the path's firing
    rate drawn over it, so the engine's fundamental should run along the
    line; above it a strip with each crossfade zone as the preview passed
    through it, the zones over a goal in red with the scores they fail. */
juce::Image drawPreviewPlot (const RenderedPreview& preview, const PreviewPlotContext& context, int width, int height);

/** The size of the picture preview --plot writes. */
inline constexpr int previewPlotWidth = 1400;
inline constexpr int previewPlotHeight = 700;

/** The plot, previewPlotWidth by previewPlotHeight, written as a PNG. */
juce::Result writePreviewPlot (const RenderedPreview& preview, const PreviewPlotContext& context, const juce::File& file);
