#pragma once

#include "session/LoopRendering.h"

#include <optional>

/** What the command line prints of a recording and its loops: text in the
    words the app shows, and JSON for scripts. */

/** Detect's result as JSON: the recording, the five figures, the estimated
    RPM when there is one, and every region. */
juce::String detectionToJson (const Session& session, const std::optional<double>& estimatedRpm);

/** The five lines the app shows after Detect, in its order, top to bottom. */
juce::String detectionLines (const DetectionResult& result);

/** The RPM line, with no decimals; "unknown" without a median to go by. */
juce::String estimatedRpmLine (const std::optional<double>& estimatedRpm);

/** The summary line of one loop, as render prints it. */
juce::String describeLoop (const RenderedLoop& loop);

/** The JSON object of one loop. */
juce::var loopToJson (const RenderedLoop& loop, const ExportSettings& settings);

/** The picture a command drew, as its JSON names it: file and size. */
juce::var plotToJson (const juce::File& file, int width, int height);
