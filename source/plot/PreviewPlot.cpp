#include "plot/PreviewPlot.h"

#include "analysis/EngineSpeed.h"
#include "plot/PlotPalette.h"
#include "plot/PngFile.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
namespace colours
{
    using namespace plotPalette;
    const juce::Colour grid { 0x40ffffff };
    const juce::Colour path { 0xffffffff };
    const juce::Colour zone = fine;
    const juce::Colour otherZone { 0xff2e7d32 };
    const juce::Colour flagged = faulty;
} // namespace colours

constexpr int marginLeft = 70, marginRight = 24, marginTop = 76, marginBottom = 48;
constexpr int stripHeight = 22;
constexpr int fftOrder = 12;
constexpr int fftSize = 1 << fftOrder;
constexpr double lowestHz = 20.0;
constexpr double highestHz = 12000.0;
constexpr float floorDecibels = -90.0f;
constexpr float pathThickness = 1.5f;

/** Dark blue through red and yellow to white, as level rises. */
juce::Colour heat (float proportion)
{
    static const juce::Colour stops[] = { juce::Colour (0xff000004), juce::Colour (0xff3b0f70), juce::Colour (0xff8c2981), juce::Colour (0xffde4968), juce::Colour (0xfffe9f6d), juce::Colour (0xfffcfdbf) };
    constexpr int numStops = (int) (sizeof (stops) / sizeof (stops[0]));
    const auto at = juce::jlimit (0.0f, 1.0f, proportion) * (numStops - 1);
    const auto index = std::min ((int) at, numStops - 2);
    return stops[index].interpolatedWith (stops[index + 1], at - (float) index);
}

/** Seconds and log frequency to pixels. */
class SpectrogramArea
{
public:
    SpectrogramArea (juce::Rectangle<int> boundsToUse, double secondsToShow, double topHz)
        : bounds (boundsToUse)
        , seconds (std::max (secondsToShow, 1e-3))
        , high (topHz)
    {
    }

    float x (double time) const { return (float) bounds.getX() + (float) (time / seconds) * (float) bounds.getWidth(); }
    float y (double hz) const { return (float) bounds.getBottom() - (float) (std::log (hz / lowestHz) / std::log (high / lowestHz)) * (float) bounds.getHeight(); }
    double hzAt (int row) const { return lowestHz * std::pow (high / lowestHz, (double) (bounds.getBottom() - row) / bounds.getHeight()); }

    const juce::Rectangle<int> bounds;
    const double seconds, high;
};

/** One column of magnitudes in dB, of all channels mixed, around `centre`. */
std::vector<float> spectrumAt (const juce::AudioBuffer<float>& signal, int centre, const juce::dsp::FFT& fft, const std::vector<float>& window)
{
    std::vector<float> data ((size_t) fftSize * 2, 0.0f);

    for (int i = 0; i < fftSize; ++i)
    {
        const auto frame = centre - fftSize / 2 + i;

        if (frame < 0 || frame >= signal.getNumSamples())
            continue;

        auto sum = 0.0f;

        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
            sum += signal.getSample (channel, frame);

        data[(size_t) i] = sum / (float) signal.getNumChannels() * window[(size_t) i];
    }

    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    std::vector<float> decibels ((size_t) fftSize / 2);

    for (size_t k = 0; k < decibels.size(); ++k)
        decibels[k] = juce::Decibels::gainToDecibels (data[k] * 4.0f / fftSize, floorDecibels);

    return decibels;
}

void drawSpectrogram (juce::Image& image, const juce::AudioBuffer<float>& signal, const SpectrogramArea& area, int sampleRate)
{
    const juce::dsp::FFT fft (fftOrder);
    std::vector<float> window ((size_t) fftSize, 1.0f);
    juce::dsp::WindowingFunction<float> ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false).multiplyWithWindowingTable (window.data(), (size_t) fftSize);

    const auto columns = area.bounds.getWidth();
    std::vector<std::vector<float>> spectra;
    auto loudest = floorDecibels;

    for (int column = 0; column < columns; ++column)
    {
        spectra.push_back (spectrumAt (signal, (int) ((column + 0.5) * signal.getNumSamples() / columns), fft, window));
        loudest = std::max (loudest, *std::max_element (spectra.back().begin(), spectra.back().end()));
    }

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int row = area.bounds.getY(); row < area.bounds.getBottom(); ++row)
    {
        const auto bin = juce::jlimit (0.0, (double) fftSize / 2 - 2, area.hzAt (row) * fftSize / sampleRate);
        const auto low = (size_t) bin;
        const auto fraction = (float) (bin - (double) low);

        for (int column = 0; column < columns; ++column)
        {
            const auto& spectrum = spectra[(size_t) column];
            const auto level = spectrum[low] + fraction * (spectrum[low + 1] - spectrum[low]);
            pixels.setPixelColour (area.bounds.getX() + column, row, heat ((level - (loudest - 80.0f)) / 80.0f));
        }
    }
}

void drawAxes (juce::Graphics& g, const SpectrogramArea& area)
{
    g.setFont (juce::Font (13.0f));

    for (const auto hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
    {
        if (hz > area.high)
            continue;

        g.setColour (colours::grid);
        g.drawHorizontalLine ((int) area.y (hz), (float) area.bounds.getX(), (float) area.bounds.getRight());
        g.setColour (colours::axisText);
        g.drawText (hz >= 1000.0 ? juce::String (hz / 1000.0) + " kHz" : juce::String (hz) + " Hz", 0, (int) area.y (hz) - 8, marginLeft - 8, 16, juce::Justification::centredRight);
    }

    for (auto time = 0.0; time <= area.seconds + 1e-9; time += area.seconds > 20.0 ? 5.0 : 1.0)
        g.drawText (juce::String (time, 0) + " s", (int) area.x (time) - 30, area.bounds.getBottom() + 4, 60, 16, juce::Justification::centred);
}

/** The path's firing rate: the fundamental the preview should have. */
void drawPath (juce::Graphics& g, const SpectrogramArea& area, const PreviewPlotContext& context)
{
    juce::Path line;
    const auto steps = area.bounds.getWidth();

    for (int step = 0; step <= steps; ++step)
    {
        const auto time = area.seconds * step / steps;
        const auto hz = engineSpeed::firingRateForRpm (context.path->rpmAt (time), context.cylinders, context.strokes);
        const juce::Point<float> at (area.x (time), area.y (hz));

        if (step == 0)
            line.startNewSubPath (at);
        else
            line.lineTo (at);
    }

    g.setColour (colours::path.withAlpha (0.8f));
    g.strokePath (line, juce::PathStrokeType (pathThickness));
}

/** Each pass through a zone, as a band in the strip above the spectrogram
    and a faint shade down through it. */
void drawZones (juce::Graphics& g, const SpectrogramArea& area, const RenderedPreview& preview, const PreviewPlotContext& context)
{
    const auto strip = area.bounds.getY() - stripHeight - 4;
    const auto secondsPerMoment = (double) preview.framesPerMoment / context.sampleRate;
    g.setFont (juce::Font (11.0f, juce::Font::bold));

    for (size_t i = 0; i < preview.moments.size();)
    {
        const auto& moment = preview.moments[i];
        auto end = i + 1;

        while (end < preview.moments.size() && preview.moments[end].lowerLoop == moment.lowerLoop
               && (preview.moments[end].position > 0.0) == (moment.position > 0.0))
            ++end;

        const auto inZone = moment.position > 0.0 && moment.lowerLoop < (int) context.score->zones.size();

        if (inZone)
        {
            const auto& zone = context.score->zones[(size_t) moment.lowerLoop];
            const auto left = area.x (preview.moments[i].seconds - secondsPerMoment);
            const auto right = area.x (preview.moments[end - 1].seconds);
            const auto colour = zone.flagged ? colours::flagged : (moment.lowerLoop % 2 == 0 ? colours::zone : colours::otherZone);
            const juce::Rectangle<float> band (left, (float) strip, right - left, (float) stripHeight);

            g.setColour (colour.withAlpha (zone.flagged ? 0.9f : 0.6f));
            g.fillRect (band.reduced (0.5f, 0.0f));
            g.setColour (colour.withAlpha (zone.flagged ? 0.18f : 0.06f));
            g.fillRect (juce::Rectangle<float> (left, (float) area.bounds.getY(), right - left, (float) area.bounds.getHeight()));

            const auto label = juce::String (zone.lowerRpm) + "-" + juce::String (zone.upperRpm);
            g.setColour (juce::Colours::white);
            g.drawFittedText (label, band.toNearestInt().reduced (2, 0), juce::Justification::centred, 1, 0.7f);
        }

        i = end;
    }
}
/** Under the title, the zones over a goal and the scores they fail. */
void drawFlaggedZoneList (juce::Graphics& g, int width, const PreviewPlotContext& context)
{
    juce::StringArray flagged;

    for (const auto& zone : context.score->zones)
        if (zone.flagged)
            flagged.add (juce::String (zone.lowerRpm) + "-" + juce::String (zone.upperRpm) + " rpm (" + zone.over.joinIntoString (", ") + ")");

    g.setFont (juce::Font (13.0f));
    g.setColour (flagged.isEmpty() ? colours::zone : colours::flagged);
    g.drawText (flagged.isEmpty() ? juce::String ("Every zone within every goal") : "Over a goal: " + flagged.joinIntoString (", "), marginLeft, 30, width - marginLeft - marginRight, 18, juce::Justification::centredLeft);
}
} // namespace

juce::Image drawPreviewPlot (const RenderedPreview& preview, const PreviewPlotContext& context, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (colours::background);

    const auto seconds = (double) preview.signal.getNumSamples() / context.sampleRate;
    const SpectrogramArea area ({ marginLeft, marginTop, width - marginLeft - marginRight, height - marginTop - marginBottom }, seconds, std::min (highestHz, context.sampleRate / 2.0));

    if (preview.signal.getNumSamples() > 0)
        drawSpectrogram (image, preview.signal, area, context.sampleRate);

    drawAxes (g, area);
    drawZones (g, area, preview, context);
    drawPath (g, area, context);

    drawFlaggedZoneList (g, width, context);

    g.setColour (colours::axisText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("The preview's spectrum, the path's firing rate (white) and the crossfade zones (red: over a goal)", marginLeft, 10, width - marginLeft - marginRight, 20, juce::Justification::centredLeft);
    return image;
}

juce::Result writePreviewPlot (const RenderedPreview& preview, const PreviewPlotContext& context, const juce::File& file)
{
    return writePngFile (drawPreviewPlot (preview, context, previewPlotWidth, previewPlotHeight), file);
}
