#pragma once

#include "analysis/EngineSpeedTracker.h"
#include "generation/BankPreview.h"
#include "generation/ReferenceJudging.h"

#include <optional>

#include <vector>

/** What a player must not hear, as limits on the preview's scores. */
struct PreviewGoals
{
    double trackingPercent = 1.0; // median |tracked - path| / path
    double stepDecibels = 1.0; // between neighbouring loudness windows
    double dipDecibels = 1.5; // inside a crossfade zone, below its ends
    double levelDecibels = 2.0; // a loop off the line through its neighbours
    // A loop's spectral centroid (over its firing rate) off the line through
    // its neighbours'. Honest banks measure at most 61 cents in the tests'
    // bank, 148 in seven-loop banks of synthetic ramps 1.39 x apart, and 155
    // on varispeed ramps of the nine recorded engines whose centroid stays
    // within 460 cents along the recording. A loop cut at 1.3 x its RPM and
    // pitched down to it: 251 cents at 4000 rpm in the tests' bank, 152 to
    // 474 from 3500 rpm up on synthetic ramps (whose timbre changes little
    // lower down), a median of 153 on those engines given resonances fixed
    // in Hz. Two semitones leave 45 cents above the worst honest bank and 51
    // below the tests' spoiled loop. The seven engines whose centroid wanders
    // 600 to 1350 cents within a few seconds reach 580 when honest.
    double timbreCents = 200.0;
    int clicks = 0;

    // Against the recording the bank was cut from: what the preview may
    // have beyond the recording's own (see ReferenceGoals).
    ReferenceGoals againstRecording;
};

/** What a preview's loudness, clicks and timbre are judged against. */
enum class PreviewJudge
{
    recording, // the recording the bank was cut from, at the same RPM
    neighbours // each loop against its neighbours in the bank
};

/** The scores inside one crossfade zone: between two neighbouring loops. */
struct PreviewZoneScore
{
    double lowerRpm = 0.0, upperRpm = 0.0;
    double lowerPitchCents = 0.0; // the lower loop is pitched up by at most this here
    double upperPitchCents = 0.0; // the upper loop down by at most this (negative)
    double medianTrackingPercent = 0.0;
    double worstTrackingPercent = 0.0;
    double largestStepDecibels = 0.0;
    double deepestDipDecibels = 0.0;
    int clicks = 0;
    std::optional<ZoneAgainstReference> againstRecording;
    juce::StringArray over; // the scores over their goals here
    bool flagged = false; // any score over its goal here
};

/** A loop's loudness against its neighbours'. */
struct PreviewLoopLevel
{
    double rpm = 0.0;
    double loudness = 0.0; // LUFS over the loop
    double offTheLine = 0.0; // dB from the straight line through its neighbours, on log RPM
};

/** A loop's brightness, for the firing rate it stands for, against its
    neighbours'. */
struct PreviewLoopTimbre
{
    double rpm = 0.0;
    double centroidOverFiring = 0.0; // the spectral centroid in units of the loop's firing rate
    double offTheLine = 0.0; // cents from the straight line through its neighbours', on log RPM
};

struct PreviewScore
{
    PreviewJudge judge = PreviewJudge::neighbours;
    double medianTrackingPercent = 0.0; // over the whole path; its goal holds in every zone too
    double worstTrackingPercent = 0.0; // the worst 100 ms, by its mean
    double worstTrackingSeconds = 0.0; // where that 100 ms starts
    double largestStepDecibels = 0.0;
    double largestStepSeconds = 0.0;
    double deepestDipDecibels = 0.0;
    std::vector<PreviewLoopLevel> levels;
    double worstLevelDecibels = 0.0;
    std::vector<PreviewLoopTimbre> timbres;
    double worstTimbreCents = 0.0;
    int clicks = 0;
    std::vector<double> clickThresholds; // each loop's: 1.5 x its residual's 99.9th percentile
    std::vector<PreviewZoneScore> zones;

    bool withinGoals (const PreviewGoals& goals) const;
    juce::StringArray scoresOverGoals (const PreviewGoals& goals) const;
};

/** Scores a preview of `loops` (one layer, in rising RPM) along `path` as a
    player would hear it:
    - RPM tracking: the preview's own firing rate, tracked as `bank` tracks
      a recording with the search held within reach of the path's, against
      the path;
    - and, when the recording the loops were cut from is given, what the
      preview plays at each RPM against what the recording sounds like at
      that RPM (judgeAgainstReference): its level curve, its dips and steps,
      its clicks and its timbre, each beyond the recording's own;
    - or, without the recording, each loop against its neighbours:
      - loudness continuity: short-term (K-weighted) loudness over 50 ms
        every 10 ms, its largest step, and its deepest dip inside a zone
        below the level at the zone's two ends;
      - level consistency: each loop's loudness against the straight line
        through its neighbours' on log RPM;
      - timbre consistency: each loop's spectral centroid over its firing
        rate against the straight line through its neighbours', both on a
        log scale, so a loop cut where the engine ran at another speed and
        pitched to its RPM shows by its harmonics sitting in the wrong place;
      - clicks: residual peaks of a linear predictor (fitted every 1024
        samples) above 1.5 times the 99.9th percentile of the same residual
        over the loops themselves, each loop's own where it plays;
    - and each of them zone by zone. */
PreviewScore scorePreview (const RenderedPreview& preview,
                           const RpmPath& path,
                           const PreviewLayer& loops,
                           int sampleRate,
                           const EngineSpeedRange& range,
                           const PreviewGoals& goals,
                           const PreviewReference* reference = nullptr);

/** Short-term loudness as every loudness score measures it: a 50 ms window
    every 10 ms. Below -70 LUFS a window is silence, and steps into it do
    not count. */
inline constexpr double shortTermWindowSeconds = 0.05;
inline constexpr double shortTermHopSeconds = 0.01;
inline constexpr double silenceLufs = -70.0;

/** Every click measure fits its linear predictor to runs of this many
    samples. */
inline constexpr int clickPredictorBlock = 1024;

/** Short-term loudness in LUFS (ITU-R BS.1770 K-weighting, all channels)
    over Hann-weighted windows of `windowSeconds`, one every `hopSeconds`. */
std::vector<double> shortTermLoudness (const juce::AudioBuffer<float>& signal, int sampleRate, double windowSeconds, double hopSeconds);

/** The loudness of a whole loop, played as a loop. */
double loopLoudness (const juce::AudioBuffer<float>& loop, int sampleRate);

/** The spectral centroid in Hz of a whole loop, played as a loop, over all
    its channels. */
double loopSpectralCentroid (const juce::AudioBuffer<float>& loop, int sampleRate);
