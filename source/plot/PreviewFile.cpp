#include "plot/PreviewFile.h"

#include "files/StagedFiles.h"
#include "plot/PreviewPlot.h"

juce::Result writePreview (const ScoredPreview& preview, ExportSettings settings, const juce::File& output, const juce::File& plot)
{
    // Rendered at the rate asked for already: written as it is. A preview is
    // no loop: its seams are not scored.
    settings.sampleRate.reset();
    settings.seamMeasures = SeamMeasures::none;
    StagedFiles staged;
    ExportedLoop exported;
    const auto stagedOutput = staged.stage (output);

    if (const auto written = exportLoop (preview.rendered.signal, { 0 }, preview.settings.sampleRate, settings, stagedOutput, exported); written.failed())
        return juce::Result::fail (written.getErrorMessage().replace (stagedOutput.getFullPathName(), output.getFullPathName()));

    if (plot != juce::File())
    {
        const PreviewPlotContext context { &preview.path, &preview.score, preview.goals, preview.settings.sampleRate, preview.bank.cylinders(), preview.bank.strokes() };

        if (writePreviewPlot (preview.rendered, context, staged.stage (plot)).failed())
            return juce::Result::fail ("cannot write " + plot.getFullPathName());
    }

    return staged.commitAll() ? juce::Result::ok() : juce::Result::fail ("cannot write " + output.getFullPathName());
}
