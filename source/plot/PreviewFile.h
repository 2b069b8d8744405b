#pragma once

#include "export/LoopExport.h"
#include "session/BankPreviewing.h"

/** Writes a scored preview into `output` as `preview` does, and its picture
    into `plot` unless that is juce::File(): both or neither. */
juce::Result writePreview (const ScoredPreview& preview, ExportSettings settings, const juce::File& output, const juce::File& plot);
