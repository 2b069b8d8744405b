#include "generation/ReferenceJudging.h"

#include "analysis/LinearPrediction.h"
#include "dsp/Statistics.h"
#include "generation/PreviewScore.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace
{
// A dip is measured below the median of the second around it: longer than
// any crossfade a path crawls through slowly, shorter than a sweep's change
// of level from idle to the top.
constexpr double medianSeconds = 1.0;

// A dropout: a few milliseconds of the sound gone, heard as a tick and a hole
// though no 50 ms window notices it. 5 ms is a sixth of a firing at idle, so
// an engine's own troughs between firings show too, and the recording's own
// are the yardstick.
constexpr double dropoutSeconds = 0.005;
constexpr double dropoutMedianSeconds = 0.2;

// A loop's level is heard where the preview plays it alone: within this
// much (a fraction) of its RPM, where a neighbour a seventh of an octave
// away still sounds under an equal-power crossfade at less than 3 % of the
// power. The recording's own level wanders over the few hundred
// milliseconds a loop lasts: its yardstick is smoothed over that long.
constexpr double aloneReach = 0.015;
constexpr double levelSmoothingSeconds = 0.3;

// The residual's peak over its median, in stretches this long, one every
// half of that: several firings at idle, so an engine's own firings set the
// median and its hardest firing the peak.
constexpr double residualStretchSeconds = 0.2;
// The median of a stretch's residual from every 8th sample: over a thousand
// of them, as steady a median as all, at an eighth of the cost.
constexpr int medianStride = 8;

// Band spectra: frames of about 85 ms (4096 samples at 48 kHz), overlapping
// by half, averaged with the frames either side: some 170 ms, long enough to
// hold several engine cycles at idle, so the spectrum is the engine's sound
// and not where a frame falls among its firings, and short enough to hear
// one loop where a sweep passes its RPM.
constexpr double spectrumFrameSeconds = 0.085;
constexpr double spectrumAverageSeconds = 0.1;
// From 100 Hz, where every band is two FFT bins wide or more at any rate,
// so the bands of signals at two rates are the same bands from the lowest up.
constexpr double lowestBandHz = 100.0;
constexpr double highestBandHz = 16000.0;
// Bands this far below the frame's total power are the noise floor, and
// where they lie beneath it is nothing a listener hears.
constexpr double bandFloorDecibels = -60.0;

// The recording at an RPM: its windows within this much (a fraction) of it,
// about the 2.5 % a loop's cycles may stray from its RPM, and at least a
// few hundred milliseconds of them wherever the recording passes quickly.
constexpr double sameRpmReach = 0.03;
constexpr size_t fewestLoudnessWindows = 20;
constexpr size_t fewestResidualStretches = 3;
constexpr size_t fewestSpectrumFrames = 5;

bool isSound (double lufs)
{
    return lufs >= silenceLufs;
}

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

/** How far each window's loudness lies below the median of the sound
    around it, and how far it steps from the window before. */
void addDipsAndSteps (HeardProfile& profile)
{
    const auto& loudness = profile.loudness;
    const auto reach = (size_t) std::lround (medianSeconds / 2 / shortTermHopSeconds);
    profile.dip.assign (loudness.size(), 0.0);
    profile.step.assign (loudness.size(), 0.0);
    std::vector<double> around;

    for (size_t i = 0; i < loudness.size(); ++i)
    {
        if (! isSound (loudness[i]))
            continue;

        // Near either end the second shrinks alike on both sides, so that it
        // stays centred: a sweep's quiet start is no dip below the louder
        // sound after it.
        const auto reachHere = std::min ({ reach, i, loudness.size() - 1 - i });
        around.clear();

        for (auto j = i - reachHere; j <= i + reachHere; ++j)
            if (isSound (loudness[j]))
                around.push_back (loudness[j]);

        profile.dip[i] = std::max (0.0, dsp::upperMedian (around) - loudness[i]);

        if (i > 0 && isSound (loudness[i - 1]))
            profile.step[i] = std::abs (loudness[i] - loudness[i - 1]);
    }
}

void addLoudness (HeardProfile& profile, const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt)
{
    profile.loudnessHopSeconds = shortTermHopSeconds;
    profile.loudness = shortTermLoudness (signal, sampleRate, shortTermWindowSeconds, shortTermHopSeconds);

    for (size_t i = 0; i < profile.loudness.size(); ++i)
    {
        profile.loudnessSeconds.push_back (shortTermHopSeconds * (double) i + shortTermWindowSeconds / 2);
        profile.loudnessRpm.push_back (rpmAt (profile.loudnessSeconds.back()));
    }

    addDipsAndSteps (profile);
}

/** The power of every run of `length` frames, over all channels, in dB. */
std::vector<double> shortLevels (const juce::AudioBuffer<float>& signal, int length)
{
    std::vector<double> levels;

    for (int start = 0; start + length <= signal.getNumSamples(); start += length)
    {
        auto power = 0.0;

        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        {
            const auto* x = signal.getReadPointer (channel, start);

            for (int i = 0; i < length; ++i)
                power += (double) x[i] * x[i];
        }

        levels.push_back (10.0 * std::log10 (std::max (power / length, 1e-12)));
    }

    return levels;
}

void addDropouts (HeardProfile& profile, const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt)
{
    const auto length = std::max (1, (int) std::lround (dropoutSeconds * sampleRate));
    const auto levels = shortLevels (signal, length);
    const auto reach = (size_t) std::lround (dropoutMedianSeconds / 2 / dropoutSeconds);
    std::vector<double> around;

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto reachHere = std::min ({ reach, i, levels.size() - 1 - i });
        around.assign (levels.begin() + (std::ptrdiff_t) (i - reachHere), levels.begin() + (std::ptrdiff_t) (i + reachHere + 1));
        const auto seconds = (i + 0.5) * length / sampleRate;
        profile.dropoutSeconds.push_back (seconds);
        profile.dropoutRpm.push_back (rpmAt (seconds));
        profile.dropout.push_back (std::max (0.0, dsp::upperMedian (around) - levels[i]));
    }
}

/** The largest value of each run of `hop` values from `first` on. */
std::vector<float> peaksOfRuns (const std::vector<float>& values, int first, int hop)
{
    std::vector<float> peaks;

    for (auto start = first; start + hop <= (int) values.size(); start += hop)
        peaks.push_back (juce::FloatVectorOperations::findMaximum (values.data() + start, hop));

    return peaks;
}

/** Each stretch's largest residual over its median, the largest of any
    channel. */
void addResiduals (HeardProfile& profile, const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt)
{
    // Each stretch is two hops: its peak is the larger of its two halves'.
    const auto hop = std::max (1, (int) std::lround (residualStretchSeconds / 2 * sampleRate));
    const auto stretch = 2 * hop;
    profile.residualHopSeconds = (double) hop / sampleRate;
    const auto numSamples = signal.getNumSamples();
    std::vector<std::vector<float>> residuals, halfPeaks;

    // The first samples have no history to be predicted from.
    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
    {
        residuals.push_back (blockwiseResiduals (signal.getReadPointer (channel), numSamples, clickPredictorBlock));
        halfPeaks.push_back (peaksOfRuns (residuals.back(), linearPredictorOrder, hop));
    }

    std::vector<float> sampled;

    for (size_t half = 0; half + 1 < halfPeaks.front().size(); ++half)
    {
        const auto start = linearPredictorOrder + (int) half * hop;
        auto ratio = 0.0;

        for (size_t channel = 0; channel < residuals.size(); ++channel)
        {
            const auto peak = std::max (halfPeaks[channel][half], halfPeaks[channel][half + 1]);
            sampled.clear();

            for (auto i = start; i < start + stretch; i += medianStride)
                sampled.push_back (residuals[channel][(size_t) i]);

            const auto median = dsp::upperMedian (sampled);
            ratio = std::max (ratio, median > 0.0f ? (double) peak / median : 0.0);
        }

        const auto seconds = (start + stretch / 2.0) / sampleRate;
        profile.residualSeconds.push_back (seconds);
        profile.residualRpm.push_back (rpmAt (seconds));
        profile.residualPeakOverMedian.push_back (ratio);
    }
}

/** The third-octave bands up to the highest a listener hears or the rate
    holds: each as its first and last FFT bin. */
std::vector<std::pair<int, int>> thirdOctaveBands (int fftSize, int sampleRate, std::vector<double>& centreCents)
{
    std::vector<std::pair<int, int>> bands;
    const auto binHz = (double) sampleRate / fftSize;
    const auto top = std::min (highestBandHz, 0.45 * sampleRate);

    for (auto centre = lowestBandHz; centre <= top; centre *= std::pow (2.0, 1.0 / 3.0))
    {
        const auto first = std::max (1, (int) std::ceil (centre / std::pow (2.0, 1.0 / 6.0) / binHz));
        const auto last = std::min (fftSize / 2, (int) std::floor (centre * std::pow (2.0, 1.0 / 6.0) / binHz));

        if (last >= first)
        {
            bands.push_back ({ first, last });
            centreCents.push_back (1200.0 * std::log2 (centre));
        }
    }

    return bands;
}

/** Each frame's power in every band, summed over the channels. */
std::vector<std::vector<double>> bandPowers (const juce::AudioBuffer<float>& signal, int fftOrder, const std::vector<std::pair<int, int>>& bands)
{
    const juce::dsp::FFT fft (fftOrder);
    const auto size = fft.getSize();
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame ((size_t) size * 2);
    std::vector<std::vector<double>> powers;

    for (int start = 0; start + size <= signal.getNumSamples(); start += size / 2)
    {
        std::vector<double> power (bands.size(), 0.0);

        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy_n (signal.getReadPointer (channel, start), size, frame.begin());
            window.multiplyWithWindowingTable (frame.data(), (size_t) size);
            fft.performRealOnlyForwardTransform (frame.data(), true);

            // Bin k's real and imaginary parts lie at 2k and 2k + 1.
            for (size_t b = 0; b < bands.size(); ++b)
                for (auto k = bands[b].first; k <= bands[b].second; ++k)
                    power[b] += (double) frame[(size_t) (2 * k)] * frame[(size_t) (2 * k)] + (double) frame[(size_t) (2 * k + 1)] * frame[(size_t) (2 * k + 1)];
        }

        powers.push_back (std::move (power));
    }

    return powers;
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

/** Band powers as decibels relative to their total, held at the floor. */
std::vector<double> relativeDecibels (const std::vector<double>& power)
{
    const auto total = std::accumulate (power.begin(), power.end(), 0.0);
    std::vector<double> decibels;

    for (const auto p : power)
        decibels.push_back (total > 0.0 ? std::max (bandFloorDecibels, 10.0 * std::log10 (std::max (p, 1e-30) / total)) : bandFloorDecibels);

    return decibels;
}

void addSpectra (HeardProfile& profile, const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt)
{
    const auto fftOrder = juce::jlimit (8, 15, (int) std::lround (std::log2 (spectrumFrameSeconds * sampleRate)));
    const auto size = 1 << fftOrder;
    std::vector<double> centreCents;
    const auto bands = thirdOctaveBands (size, sampleRate, centreCents);
    const auto powers = bandPowers (signal, fftOrder, bands);
    profile.bandCentreCents = centreCents;
    const auto hopSeconds = (double) (size / 2) / sampleRate;
    const auto reach = (size_t) std::lround (spectrumAverageSeconds / 2 / hopSeconds);

    for (size_t f = 0; f < powers.size(); ++f)
    {
        std::vector<double> averaged (bands.size(), 0.0);

        for (auto g = f > reach ? f - reach : 0; g < std::min (powers.size(), f + reach + 1); ++g)
            for (size_t b = 0; b < bands.size(); ++b)
                averaged[b] += powers[g][b];

        const auto seconds = hopSeconds * (double) f + (double) size / 2 / sampleRate;
        profile.spectrumSeconds.push_back (seconds);
        profile.spectrumRpm.push_back (rpmAt (seconds));
        profile.bandDecibels.push_back (relativeDecibels (averaged));
    }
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
        if (profile.loudnessRpm[i] <= 0.0 || ! isSound (profile.loudness[i]))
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
            if (isSound (preview.loudness[i]))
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
    const ByRpm referenceWindows (reference.loudnessRpm, [&reference] (size_t i) { return isSound (reference.loudness[i]); });
    const auto loopsOff = loopLevelsOffReference (preview, levelOffReference (preview, reference, referenceWindows, 0.0), loopRpms);
    const auto ownOff = levelOffReference (reference, reference, referenceWindows, levelSmoothingSeconds);

    for (size_t i = 0; i < preview.loudness.size(); ++i)
    {
        if (preview.loudnessRpm[i] <= 0.0 || ! isSound (preview.loudness[i]))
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
        const auto distance = spectralDistance (relativeDecibels (played), relativeDecibels (recorded));
        const auto centroidOff = std::abs (centroidOf (played, reference.bandCentreCents) - centroidOf (recorded, reference.bandCentreCents));
        auto ownDistance = 0.0, ownCentroid = 0.0;

        if (! below.empty() && ! above.empty())
        {
            const auto lower = meanPower (reference, below), upper = meanPower (reference, above);
            ownDistance = spectralDistance (relativeDecibels (lower), relativeDecibels (upper));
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

HeardProfile profileOf (const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt)
{
    return profileOf (signal, sampleRate, rpmAt, rpmAt);
}

HeardProfile profileOf (const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt, const RpmAtSeconds& clickRpmAt)
{
    HeardProfile profile;

    if (signal.getNumChannels() == 0 || sampleRate <= 0)
        return profile;

    addLoudness (profile, signal, sampleRate, rpmAt);
    addDropouts (profile, signal, sampleRate, rpmAt);
    addResiduals (profile, signal, sampleRate, clickRpmAt);
    addSpectra (profile, signal, sampleRate, rpmAt);
    return profile;
}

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
