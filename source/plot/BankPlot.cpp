#include "plot/BankPlot.h"

#include "plot/PlotPalette.h"
#include "plot/PngFile.h"
#include "plot/TrackPainter.h"

juce::Image drawBankPlot (const std::vector<BankPlotRecording>& recordings, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (plotPalette::background);

    TrackScene scene;
    scene.recordings = recordings;
    paintTrack (g, image.getBounds(), scene);
    return image;
}

juce::Result writeBankPlot (const std::vector<BankPlotRecording>& recordings, const juce::File& file)
{
    return writePngFile (drawBankPlot (recordings, bankPlotWidth, bankPlotHeight), file);
}
