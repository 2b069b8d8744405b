#pragma once

#include "generation/RpmPath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** How two neighbouring loops share the sound between their RPMs. */
enum class Crossfade
{
    equalPower, // cos and sin of the position: steady power for unrelated sounds, and held there for related ones
    linear // 1 - x and x: steady amplitude for sounds in phase
};

/** One loop of a bank as a preview plays it. */
struct PreviewLoop
{
    double rpm = 0.0; // the RPM the bank gives it
    double cycleRpm = 0.0; // the RPM its cycle length stands for exactly (0: `rpm`)
    const juce::AudioBuffer<float>* samples = nullptr;
    int sampleRate = 48000;
};

/** The loops of one load, in rising RPM. */
using PreviewLayer = std::vector<PreviewLoop>;

struct PreviewSettings
{
    int sampleRate = 48000; // of the preview
    Crossfade crossfade = Crossfade::equalPower;
};

/** Where the preview was over one block: the RPM, and between which loops
    of the first layer it sat. */
struct PreviewMoment
{
    double seconds = 0.0; // the block's end
    double rpm = 0.0;
    double load = 1.0;
    int lowerLoop = 0; // the loop at or below the RPM (0 below the lowest)
    double position = 0.0; // 0 at the lower loop's RPM, 1 at the next one's, on log RPM
};

struct RenderedPreview
{
    juce::AudioBuffer<float> signal;
    std::vector<PreviewMoment> moments; // one per block
    int framesPerMoment = 0;
};

/** How far between two loops' RPMs an RPM lies, on log RPM: 0 at `low`, 1
    at `high`. */
double positionBetween (double rpm, double low, double high);

/** The gains of the lower and the upper of two loops at `position`. */
std::pair<double, double> crossfadeGains (Crossfade law, double position);

/** Plays a bank along a path as a game engine does. At every moment the two
    loops of a layer whose RPMs surround the path's RPM play, each running on
    in its own phase, looping, pitched by path RPM / loop RPM (the RPM its
    cycle length stands for, so that loops whose lengths were rounded to
    whole samples do not drift apart) through JUCE's Lagrange interpolator,
    and crossfaded by where the RPM lies between theirs on log RPM. Below the lowest loop only it plays, above
    the highest only that. With two layers (on-load first, off-load second)
    the path's load crossfades them by the same law. With equal power the
    mix is held at the power the law promises, whatever the loops'
    correlation (see BankRenderer). The RPM and the gains
    move every 256 frames, the resampler's ratio gliding and the gains
    ramping across each block. Every loop has the layer's channel count. */
RenderedPreview renderPreview (const std::vector<PreviewLayer>& layers, const RpmPath& path, const PreviewSettings& settings);
