#include "generation/HeardProfiler.h"

#include "analysis/LinearPrediction.h"
#include "dsp/Statistics.h"
#include "generation/PreviewScore.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

/** For each value, the upper median of the values within `reach` either
    side of it that `counts` keeps. Near either end the reach shrinks alike
    on both sides, so that the window stays centred. The window slides: its
    values are kept sorted, one in and one out a step, rather than sorted
    again for every value. */
std::vector<double> centredUpperMedians (const std::vector<double>& values, size_t reach, const std::function<bool (size_t)>& counts)
{
    std::vector<double> medians (values.size(), 0.0), sorted;
    size_t low = 0, end = 0; // the window [low, end) that `sorted` holds

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto reachHere = std::min ({ reach, i, values.size() - 1 - i });

        for (; end <= i + reachHere; ++end)
            if (counts (end))
                sorted.insert (std::upper_bound (sorted.begin(), sorted.end(), values[end]), values[end]);

        for (; low < i - reachHere; ++low)
            if (counts (low))
                sorted.erase (std::lower_bound (sorted.begin(), sorted.end(), values[low]));

        if (! sorted.empty())
            medians[i] = sorted[sorted.size() / 2];
    }

    return medians;
}

/** How far each window's loudness lies below the median of the sound
    around it, and how far it steps from the window before. */
void addDipsAndSteps (HeardProfile& profile)
{
    const auto& loudness = profile.loudness;
    const auto reach = (size_t) std::lround (medianSeconds / 2 / shortTermHopSeconds);
    profile.dip.assign (loudness.size(), 0.0);
    profile.step.assign (loudness.size(), 0.0);

    // A sweep's quiet start is no dip below the louder sound after it: the
    // second around each window stays centred.
    const auto medians = centredUpperMedians (loudness, reach, [&loudness] (size_t j) { return isSoundLoudness (loudness[j]); });

    for (size_t i = 0; i < loudness.size(); ++i)
    {
        if (! isSoundLoudness (loudness[i]))
            continue;

        profile.dip[i] = std::max (0.0, medians[i] - loudness[i]);

        if (i > 0 && isSoundLoudness (loudness[i - 1]))
            profile.step[i] = std::abs (loudness[i] - loudness[i - 1]);
    }
}

/** Each 5 ms level's depth below the median of the 200 ms around it. */
std::vector<double> dropoutsBelowMedian (const std::vector<double>& levels)
{
    const auto reach = (size_t) std::lround (dropoutMedianSeconds / 2 / dropoutSeconds);
    const auto medians = centredUpperMedians (levels, reach, [] (size_t) { return true; });
    std::vector<double> dropouts;

    for (size_t i = 0; i < levels.size(); ++i)
        dropouts.push_back (std::max (0.0, medians[i] - levels[i]));

    return dropouts;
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

int spectrumFftOrder (int sampleRate)
{
    return juce::jlimit (8, 15, (int) std::lround (std::log2 (spectrumFrameSeconds * sampleRate)));
}
} // namespace

bool isSoundLoudness (double lufs)
{
    return lufs >= silenceLufs;
}

std::vector<double> bandDecibelsOf (const std::vector<double>& power)
{
    const auto total = std::accumulate (power.begin(), power.end(), 0.0);
    std::vector<double> decibels;

    for (const auto p : power)
        decibels.push_back (total > 0.0 ? std::max (bandFloorDecibels, 10.0 * std::log10 (std::max (p, 1e-30) / total)) : bandFloorDecibels);

    return decibels;
}

HeardProfiler::HeardProfiler (int channels, int rate, RpmAtSeconds speedAt, RpmAtSeconds clickSpeedAt)
    : numChannels (channels)
    , sampleRate (rate)
    , rpmAt (std::move (speedAt))
    , clickRpmAt (std::move (clickSpeedAt))
    , loudness (channels, rate, shortTermWindowSeconds, shortTermHopSeconds)
    , held ((size_t) channels)
    , dropoutLength (std::max (1, (int) std::lround (dropoutSeconds * rate)))
    , predictorWindow (hannWindow (clickPredictorBlock))
    , blockResiduals ((size_t) clickPredictorBlock)
    , residuals ((size_t) channels)
    , residualHop (std::max (1, (int) std::lround (residualStretchSeconds / 2 * rate)))
    , fft (std::make_unique<juce::dsp::FFT> (spectrumFftOrder (rate)))
{
    const auto size = fft->getSize();
    spectrumWindow = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    bands = thirdOctaveBands (size, rate, profile.bandCentreCents);
    frame.resize ((size_t) size * 2);

    // The first samples have no history to be predicted from: stretches
    // start after them.
    residualStart = nextStretch = linearPredictorOrder;
}

HeardProfiler::~HeardProfiler() = default;

const float* HeardProfiler::heldAt (int channel, juce::int64 frameIndex) const
{
    return held[(size_t) channel].data() + (frameIndex - heldStart);
}

void HeardProfiler::add (const juce::AudioBuffer<float>& block, int start, int numFrames)
{
    if (numFrames <= 0)
        return;

    loudness.add (block, start, numFrames);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel, start);
        held[(size_t) channel].insert (held[(size_t) channel].end(), samples, samples + numFrames);
    }

    heldEnd += numFrames;
    measureDropouts();
    measureResidualBlocks (false);
    measureResidualStretches();
    measureSpectrumFrames();
    forgetMeasuredFrames();
}

void HeardProfiler::measureDropouts()
{
    for (; nextDropout + dropoutLength <= heldEnd; nextDropout += dropoutLength)
    {
        auto power = 0.0;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* x = heldAt (channel, nextDropout);

            for (int i = 0; i < dropoutLength; ++i)
                power += (double) x[i] * x[i];
        }

        dropoutLevels.push_back (10.0 * std::log10 (std::max (power / dropoutLength, 1e-12)));
    }
}

void HeardProfiler::measureResidualBlocks (bool signalEnded)
{
    while (nextResidualBlock < heldEnd)
    {
        const auto n = (int) std::min ((juce::int64) clickPredictorBlock, heldEnd - nextResidualBlock);

        // A short block is the last one, stretched to fit, once no more come.
        if (n < clickPredictorBlock && ! signalEnded)
            return;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto numBefore = (int) std::min ((juce::int64) linearPredictorOrder, nextResidualBlock);
            runResiduals (heldAt (channel, nextResidualBlock), n, numBefore, predictorWindow, windowed, blockResiduals.data());
            auto& kept = residuals[(size_t) channel];
            const auto from = std::max (nextResidualBlock, residualStart) - nextResidualBlock;

            for (auto i = (int) from; i < n; ++i)
                kept.push_back ((float) blockResiduals[(size_t) i]);
        }

        nextResidualBlock += n;
    }
}

void HeardProfiler::measureResidualStretches()
{
    const auto stretch = 2 * residualHop;
    profile.residualHopSeconds = (double) residualHop / sampleRate;
    const auto residualEnd = residualStart + (juce::int64) residuals.front().size();

    for (; nextStretch + stretch <= residualEnd; nextStretch += residualHop)
    {
        auto ratio = 0.0;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* r = residuals[(size_t) channel].data() + (nextStretch - residualStart);
            const auto peak = std::max (juce::FloatVectorOperations::findMaximum (r, residualHop), juce::FloatVectorOperations::findMaximum (r + residualHop, residualHop));
            sampled.clear();

            for (int i = 0; i < stretch; i += medianStride)
                sampled.push_back (r[i]);

            const auto median = dsp::upperMedian (sampled);
            ratio = std::max (ratio, median > 0.0f ? (double) peak / median : 0.0);
        }

        const auto seconds = ((double) nextStretch + stretch / 2.0) / sampleRate;
        profile.residualSeconds.push_back (seconds);
        profile.residualRpm.push_back (clickRpmAt (seconds));
        profile.residualPeakOverMedian.push_back (ratio);
    }

    // Only the residuals from the next stretch on are needed again.
    for (auto& kept : residuals)
        kept.erase (kept.begin(), kept.begin() + (std::ptrdiff_t) std::clamp<juce::int64> (nextStretch - residualStart, 0, (juce::int64) kept.size()));

    residualStart = std::max (residualStart, std::min (nextStretch, residualEnd));
}

void HeardProfiler::measureSpectrumFrames()
{
    const auto size = fft->getSize();

    for (; nextSpectrumFrame + size <= heldEnd; nextSpectrumFrame += size / 2)
    {
        std::vector<double> power (bands.size(), 0.0);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy_n (heldAt (channel, nextSpectrumFrame), size, frame.begin());
            spectrumWindow->multiplyWithWindowingTable (frame.data(), (size_t) size);
            fft->performRealOnlyForwardTransform (frame.data(), true);

            // Bin k's real and imaginary parts lie at 2k and 2k + 1.
            for (size_t b = 0; b < bands.size(); ++b)
                for (auto k = bands[b].first; k <= bands[b].second; ++k)
                    power[b] += (double) frame[(size_t) (2 * k)] * frame[(size_t) (2 * k)] + (double) frame[(size_t) (2 * k + 1)] * frame[(size_t) (2 * k + 1)];
        }

        bandPowers.push_back (std::move (power));
    }
}

void HeardProfiler::forgetMeasuredFrames()
{
    // A residual block reads the frames before it as its history.
    const auto needed = std::min ({ nextDropout, std::max ((juce::int64) 0, nextResidualBlock - linearPredictorOrder), nextSpectrumFrame, heldEnd });

    // Kept from a multiple of 64 frames, so the runs the predictors read
    // keep one alignment in memory.
    const auto kept = needed / 64 * 64;

    if (kept <= heldStart)
        return;

    for (auto& samples : held)
        samples.erase (samples.begin(), samples.begin() + (std::ptrdiff_t) (kept - heldStart));

    heldStart = kept;
}

HeardProfile HeardProfiler::finish()
{
    measureResidualBlocks (true);
    measureResidualStretches();

    profile.loudnessHopSeconds = shortTermHopSeconds;
    profile.loudness = loudness.getLoudness();

    for (size_t i = 0; i < profile.loudness.size(); ++i)
    {
        profile.loudnessSeconds.push_back (shortTermHopSeconds * (double) i + shortTermWindowSeconds / 2);
        profile.loudnessRpm.push_back (rpmAt (profile.loudnessSeconds.back()));
    }

    addDipsAndSteps (profile);

    profile.dropout = dropoutsBelowMedian (dropoutLevels);

    for (size_t i = 0; i < dropoutLevels.size(); ++i)
    {
        const auto seconds = (i + 0.5) * dropoutLength / sampleRate;
        profile.dropoutSeconds.push_back (seconds);
        profile.dropoutRpm.push_back (rpmAt (seconds));
    }

    const auto size = fft->getSize();
    const auto hopSeconds = (double) (size / 2) / sampleRate;
    const auto reach = (size_t) std::lround (spectrumAverageSeconds / 2 / hopSeconds);

    for (size_t f = 0; f < bandPowers.size(); ++f)
    {
        std::vector<double> averaged (bands.size(), 0.0);

        for (auto g = f > reach ? f - reach : 0; g < std::min (bandPowers.size(), f + reach + 1); ++g)
            for (size_t b = 0; b < bands.size(); ++b)
                averaged[b] += bandPowers[g][b];

        const auto seconds = hopSeconds * (double) f + (double) size / 2 / sampleRate;
        profile.spectrumSeconds.push_back (seconds);
        profile.spectrumRpm.push_back (rpmAt (seconds));
        profile.bandDecibels.push_back (bandDecibelsOf (averaged));
    }

    return std::move (profile);
}

HeardProfile profileOf (const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt)
{
    return profileOf (signal, sampleRate, rpmAt, rpmAt);
}

HeardProfile profileOf (const juce::AudioBuffer<float>& signal, int sampleRate, const RpmAtSeconds& rpmAt, const RpmAtSeconds& clickRpmAt)
{
    if (signal.getNumChannels() == 0 || sampleRate <= 0)
        return {};

    HeardProfiler profiler (signal.getNumChannels(), sampleRate, rpmAt, clickRpmAt);
    profiler.add (signal, 0, signal.getNumSamples());
    return profiler.finish();
}
