#include "generation/ReferenceJudging.h"

#include "dsp/Statistics.h"
#include "generation/PreviewScore.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace
{
// A loop's level is heard where the preview plays it alone: within this
// much (a fraction) of its RPM, where a neighbour a seventh of an octave
// away still sounds under an equal-power crossfade at less than 3 % of the
// power. The recording's own level wanders over the few hundred
// milliseconds a loop lasts: its yardstick is smoothed over that long.
constexpr double aloneReach = 0.015;
constexpr double levelSmoothingSeconds = 0.3;

// The recording at an RPM: its windows within this much (a fraction) of it,
// about the 2.5 % a loop's cycles may stray from its RPM, and at least a
// few hundred milliseconds of them wherever the recording passes quickly.
constexpr double sameRpmReach = 0.03;
constexpr size_t fewestLoudnessWindows = 20;
constexpr size_t fewestResidualStretches = 3;
constexpr size_t fewestSpectrumFrames = 5;

/** Indices into a profile's windows, sorted by their RPM, for finding the
    windows near one RPM quickly; windows at an unknown speed are left out. */
class ByRpm
{
public:
    ByRpm (const std::vector<double>& rpms, const std::function<bool (size_t)>& usable = nullptr)
        : rpmOf (rpms)
    {
        for (size_t i = 0; i < rpms.size(); ++i)
            if (rpms[i] > 0.0 && (usable == nullptr || usable (i)))
                order.push_back (i);

        std::sort (order.begin(), order.end(), [&rpms] (size_t a, size_t b) { return rpms[a] < rpms[b]; });
    }

    /** The windows whose RPM lies within [low, high]; at least `fewest`, the
        nearest to the span's middle on log RPM, where fewer lie inside it. */
    std::vector<size_t> within (double low, double high, size_t fewest) const
    {
        if (order.empty())
            return {};

        auto first = (size_t) (std::lower_bound (order.begin(), order.end(), low, [this] (size_t i, double rpm) { return rpmOf[i] < rpm; }) - order.begin());
        auto end = (size_t) (std::upper_bound (order.begin(), order.end(), high, [this] (double rpm, size_t i) { return rpm < rpmOf[i]; }) - order.begin());
        const auto middle = std::sqrt (low * high);

        while (end - first < std::min (fewest, order.size()))
        {
            const auto belowGap = first > 0 ? std::abs (std::log (rpmOf[order[first - 1]] / middle)) : HUGE_VAL;
            const auto aboveGap = end < order.size() ? std::abs (std::log (rpmOf[order[end]] / middle)) : HUGE_VAL;

            if (belowGap <= aboveGap)
                --first;
            else
                ++end;
        }

        return { order.begin() + (std::ptrdiff_t) first, order.begin() + (std::ptrdiff_t) end };
    }

    std::vector<size_t> near (double rpm, size_t fewest) const { return within (rpm / (1.0 + sameRpmReach), rpm * (1.0 + sameRpmReach), fewest); }

private:
    const std::vector<double>& rpmOf;
    std::vector<size_t> order;
};

std::vector<double> valuesAt (const std::vector<double>& values, const std::vector<size_t>& indices)
{
    std::vector<double> picked;
    picked.reserve (indices.size());

    for (const auto i : indices)
        picked.push_back (values[i]);

    return picked;
}

double largestAt (const std::vector<double>& values, const std::vector<size_t>& indices)
{
    auto largest = 0.0;

    for (const auto i : indices)
        largest = std::max (largest, values[i]);

    return largest;
}

/** The power-weighted mean of the bands' centres on a log scale, in cents
    above 1 Hz: where the sound's weight lies, as a listener hears it brighter
    or duller. */
double centroidOf (const std::vector<double>& power, const std::vector<double>& centreCents)
{
    auto weighted = 0.0, total = 0.0;

    for (size_t b = 0; b < std::min (power.size(), centreCents.size()); ++b)
    {
        weighted += power[b] * centreCents[b];
        total += power[b];
    }

    return total > 0.0 ? weighted / total : 0.0;
}

/** The zone an RPM lies in: between loopRpms[z] and loopRpms[z + 1],
    the ends held to the first and last zones. */
int zoneOf (double rpm, const std::vector<double>& loopRpms)
{
    const auto above = std::upper_bound (loopRpms.begin(), loopRpms.end(), rpm);
    return juce::jlimit (0, (int) loopRpms.size() - 2, (int) (above - loopRpms.begin()) - 1);
}

/** Each window's distance, in dB, from the recording's level at its RPM
    (the median of the recording's windows there), averaged over
    `smoothingSeconds` around it. */
std::vector<double> levelOffReference (const HeardProfile& profile, const HeardProfile& reference, const ByRpm& referenceWindows, double smoothingSeconds)
{
    std::vector<double> off (profile.loudness.size(), 0.0);
    std::vector<bool> known (off.size(), false);

    for (size_t i = 0; i < off.size(); ++i)
    {
        if (profile.loudnessRpm[i] <= 0.0 || ! isSoundLoudness (profile.loudness[i]))
            continue;

        off[i] = profile.loudness[i] - dsp::upperMedian (valuesAt (reference.loudness, referenceWindows.near (profile.loudnessRpm[i], fewestLoudnessWindows)));
        known[i] = true;
    }

    const auto reach = (size_t) std::lround (smoothingSeconds / 2 / profile.loudnessHopSeconds);
    std::vector<double> smoothed (off.size(), 0.0);

    for (size_t i = 0; i < off.size(); ++i)
    {
        auto sum = 0.0;
        auto count = 0;

        for (auto j = i > reach ? i - reach : 0; j < std::min (off.size(), i + reach + 1); ++j)
            if (known[j])
            {
                sum += off[j];
                ++count;
            }

        smoothed[i] = count > 0 && known[i] ? sum / count : 0.0;
    }

    return smoothed;
}

/** The root mean square of two spectra's difference over their bands. */
double spectralDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    auto sum = 0.0;

    for (size_t k = 0; k < std::min (a.size(), b.size()); ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);

    return a.empty() ? 0.0 : std::sqrt (sum / (double) a.size());
}

/** The frames (or windows) where the preview plays the loop at `loopRpm`
    alone, at its own RPM. */
std::vector<size_t> framesAlone (const std::vector<double>& frameRpms, double loopRpm)
{
    std::vector<size_t> frames;

    for (size_t f = 0; f < frameRpms.size(); ++f)
        if (frameRpms[f] > 0.0 && std::abs (std::log (frameRpms[f] / loopRpm)) <= std::log1p (aloneReach))
            frames.push_back (f);

    return frames;
}

/** How far each loop's level, where the preview plays it alone at its own
    RPM, lies off the recording's level there; nothing for a loop the path
    never holds. The loops may all be louder or quieter than the recording
    (normalised, or previewed at another gain): only how the level moves
    from loop to loop is compared, against the loops' median. */
std::vector<std::optional<double>> loopLevelsOffReference (const HeardProfile& preview, const std::vector<double>& previewOff, const std::vector<double>& loopRpms)
{
    std::vector<std::optional<double>> off (loopRpms.size());
    std::vector<double> known;

    for (size_t k = 0; k < loopRpms.size(); ++k)
    {
        auto sum = 0.0;
        auto count = 0;

        for (const auto i : framesAlone (preview.loudnessRpm, loopRpms[k]))
            if (isSoundLoudness (preview.loudness[i]))
            {
                sum += previewOff[i];
                ++count;
            }

        if (count > 0)
        {
            off[k] = sum / count;
            known.push_back (*off[k]);
        }
    }

    const auto offset = dsp::upperMedian (known);

    for (auto& loop : off)
        if (loop.has_value())
            *loop -= offset;

    return off;
}

void judgeLevels (const HeardProfile& preview, const HeardProfile& reference, const std::vector<double>& loopRpms, std::vector<ZoneAgainstReference>& zones)
{
    const ByRpm referenceWindows (reference.loudnessRpm, [&reference] (size_t i) { return isSoundLoudness (reference.loudness[i]); });
    const auto loopsOff = loopLevelsOffReference (preview, levelOffReference (preview, reference, referenceWindows, 0.0), loopRpms);
    const auto ownOff = levelOffReference (reference, reference, referenceWindows, levelSmoothingSeconds);

    for (size_t i = 0; i < preview.loudness.size(); ++i)
    {
        if (preview.loudnessRpm[i] <= 0.0 || ! isSoundLoudness (preview.loudness[i]))
            continue;

        auto& zone = zones[(size_t) zoneOf (preview.loudnessRpm[i], loopRpms)];
        zone.dipDecibels = std::max (zone.dipDecibels, preview.dip[i]);
        zone.stepDecibels = std::max (zone.stepDecibels, preview.step[i]);
    }

    for (size_t i = 0; i < preview.dropout.size(); ++i)
        if (preview.dropoutRpm[i] > 0.0)
        {
            auto& zone = zones[(size_t) zoneOf (preview.dropoutRpm[i], loopRpms)];
            zone.dropoutDecibels = std::max (zone.dropoutDecibels, preview.dropout[i]);
        }

    const ByRpm referenceDropouts (reference.dropoutRpm);

    for (size_t z = 0; z < zones.size(); ++z)
        zones[z].ownDropoutDecibels = largestAt (reference.dropout, referenceDropouts.within (loopRpms[z] / (1.0 + sameRpmReach), loopRpms[z + 1] * (1.0 + sameRpmReach), fewestLoudnessWindows));

    for (size_t z = 0; z < zones.size(); ++z)
    {
        const auto span = referenceWindows.within (loopRpms[z] / (1.0 + sameRpmReach), loopRpms[z + 1] * (1.0 + sameRpmReach), fewestLoudnessWindows);
        auto& zone = zones[z];

        for (const auto k : { z, z + 1 })
            if (loopsOff[k].has_value())
                zone.levelDecibels = std::max (zone.levelDecibels, std::abs (*loopsOff[k]));

        for (const auto j : span)
            zone.ownLevelDecibels = std::max (zone.ownLevelDecibels, std::abs (ownOff[j]));

        zone.ownDipDecibels = largestAt (reference.dip, span);
        zone.ownStepDecibels = largestAt (reference.step, span);
    }
}

void judgeClicks (const HeardProfile& preview, const HeardProfile& reference, const std::vector<double>& loopRpms, const ReferenceGoals& goals, std::vector<ZoneAgainstReference>& zones)
{
    const ByRpm referenceStretches (reference.residualRpm);

    // An engine's hardest firings come every so often, not in every few
    // hundred milliseconds of a ramp: the yardstick is the recording from
    // the loop below the zone to the loop above it.
    for (size_t z = 0; z < zones.size(); ++z)
    {
        const auto low = loopRpms[z > 0 ? z - 1 : z], high = loopRpms[std::min (loopRpms.size() - 1, z + 2)];
        zones[z].ownClickRatio = largestAt (reference.residualPeakOverMedian, referenceStretches.within (low / (1.0 + sameRpmReach), high * (1.0 + sameRpmReach), fewestResidualStretches));
    }

    // Stretches overlap by half: a click over the yardstick in two running
    // is one click.
    auto lastOver = false;

    for (size_t i = 0; i < preview.residualPeakOverMedian.size(); ++i)
    {
        if (preview.residualRpm[i] <= 0.0)
            continue;

        auto& zone = zones[(size_t) zoneOf (preview.residualRpm[i], loopRpms)];
        const auto ratio = preview.residualPeakOverMedian[i];
        zone.clickRatio = std::max (zone.clickRatio, ratio);
        const auto over = ratio > goals.clickFactor * zone.ownClickRatio;

        if (over && ! lastOver)
            ++zone.clicks;

        lastOver = over;
    }
}

/** The band powers of some frames, each frame weighing alike, averaged. */
std::vector<double> meanPower (const HeardProfile& profile, const std::vector<size_t>& frames)
{
    std::vector<double> power (profile.bandDecibels.empty() ? 0 : profile.bandDecibels.front().size(), 0.0);

    for (const auto f : frames)
        for (size_t b = 0; b < power.size(); ++b)
            power[b] += std::pow (10.0, profile.bandDecibels[f][b] / 10.0);

    return power;
}

/** Each loop's timbre where the preview plays it alone, against the
    recording's at the same RPM: a loop cut where the engine ran at another
    speed, or from another engine, sounds unlike the recording there, while
    between two loops a crossfade blends two timbres the recording has (and
    the dips and steps judge the blend). Both sides are averaged over every
    frame they have there, the band spectrum and the spectral centroid. The
    recording's own yardstick is how far the same measures move between its
    frames just below the loop's RPM and those just above it. */
void judgeTimbre (const HeardProfile& preview, const HeardProfile& reference, const std::vector<double>& loopRpms, std::vector<ZoneAgainstReference>& zones)
{
    if (reference.bandDecibels.empty() || preview.bandDecibels.empty())
        return;

    const ByRpm referenceFrames (reference.spectrumRpm);

    for (size_t k = 0; k < loopRpms.size(); ++k)
    {
        const auto alone = framesAlone (preview.spectrumRpm, loopRpms[k]);
        const auto near = referenceFrames.near (loopRpms[k], fewestSpectrumFrames);

        if (alone.empty() || near.empty())
            continue;

        std::vector<size_t> below, above;

        for (const auto j : near)
            (reference.spectrumRpm[j] < loopRpms[k] ? below : above).push_back (j);

        const auto played = meanPower (preview, alone), recorded = meanPower (reference, near);
        const auto distance = spectralDistance (bandDecibelsOf (played), bandDecibelsOf (recorded));
        const auto centroidOff = std::abs (centroidOf (played, reference.bandCentreCents) - centroidOf (recorded, reference.bandCentreCents));
        auto ownDistance = 0.0, ownCentroid = 0.0;

        if (! below.empty() && ! above.empty())
        {
            const auto lower = meanPower (reference, below), upper = meanPower (reference, above);
            ownDistance = spectralDistance (bandDecibelsOf (lower), bandDecibelsOf (upper));
            ownCentroid = std::abs (centroidOf (lower, reference.bandCentreCents) - centroidOf (upper, reference.bandCentreCents));
        }

        for (const auto z : { k - 1, k })
        {
            if (z >= zones.size())
                continue;

            auto& zone = zones[z];
            zone.timbreDecibels = std::max (zone.timbreDecibels, distance);
            zone.ownTimbreDecibels = std::max (zone.ownTimbreDecibels, ownDistance);
            zone.centroidCents = std::max (zone.centroidCents, centroidOff);
            zone.ownCentroidCents = std::max (zone.ownCentroidCents, ownCentroid);
        }
    }
}
} // namespace

RpmAtSeconds rpmOfReference (const PreviewReference& reference)
{
    return [&reference] (double seconds) {
        const auto sample = (juce::int64) std::llround (seconds * reference.sampleRate);
        const auto& cycles = reference.cycles;
        const auto after = std::upper_bound (cycles.begin(), cycles.end(), sample, [] (juce::int64 s, const ReferenceCycle& cycle) { return s < cycle.startSample; });

        if (after == cycles.begin())
            return 0.0;

        const auto& cycle = *std::prev (after);
        return cycle.valid && sample < cycle.startSample + cycle.numSamples ? cycle.rpm : 0.0;
    };
}

std::vector<ZoneAgainstReference> judgeAgainstReference (const HeardProfile& preview, const HeardProfile& reference, const std::vector<double>& loopRpms, const ReferenceGoals& goals)
{
    if (loopRpms.size() < 2)
        return {};

    std::vector<ZoneAgainstReference> zones (loopRpms.size() - 1);
    judgeLevels (preview, reference, loopRpms, zones);
    judgeClicks (preview, reference, loopRpms, goals, zones);
    judgeTimbre (preview, reference, loopRpms, zones);
    return zones;
}
