#include "generation/BankPreview.h"

#include "generation/BankRenderer.h"

#include <algorithm>
#include <cmath>

double positionBetween (double rpm, double low, double high)
{
    return juce::jlimit (0.0, 1.0, std::log (rpm / low) / std::log (high / low));
}

std::pair<double, double> crossfadeGains (Crossfade law, double position)
{
    if (law == Crossfade::linear)
        return { 1.0 - position, position };

    const auto angle = position * juce::MathConstants<double>::halfPi;
    return { std::cos (angle), std::sin (angle) };
}

RenderedPreview renderPreview (const std::vector<PreviewLayer>& layers, const RpmPath& path, const PreviewSettings& settings)
{
    RenderedPreview preview;
    preview.framesPerMoment = bankBlockFrames;

    if (layers.empty() || layers.front().empty())
        return preview;

    const auto numChannels = layers.front().front().samples->getNumChannels();
    const auto numFrames = (int) std::ceil (path.duration() * settings.sampleRate);
    preview.signal.setSize (numChannels, numFrames);
    preview.signal.clear();

    BankRenderer renderer;
    renderer.prepare (layers, settings, bankBlockFrames, path.rpmAt (0.0), path.loadAt (0.0));

    for (int start = 0; start < numFrames; start += bankBlockFrames)
    {
        const auto frames = std::min (bankBlockFrames, numFrames - start);
        const auto seconds = (double) (start + frames) / settings.sampleRate;
        const auto rpm = path.rpmAt (seconds);
        const auto load = path.loadAt (seconds);
        renderer.renderBlock (preview.signal, start, frames, rpm, load);

        const auto [lower, position] = placeInLayer (layers.front(), rpm);
        preview.moments.push_back ({ seconds, rpm, load, lower, position });
    }

    return preview;
}
