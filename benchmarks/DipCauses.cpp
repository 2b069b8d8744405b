// What makes a bank's played sweep dip in loudness, for benchmarks/dips.sh
// to be read beside: the bank's on-load loops played up their range and back
// down in 10 s, as preview plays them, and the measures that tell the
// causes apart.
//
// usage: GrowlsmithDipCauses BANK_JSON [--crossfade equal-power|linear]
//        prints three tables:
//   zones     each pair of neighbours: how alike they are where they are
//             crossfaded (the correlation of the two, each played alone at
//             the zone's middle RPM, raw and K weighted, over the whole and
//             50 ms by 50 ms, and at the lag within half a firing where they
//             are most alike, had the upper one entered there), how much louder
//             the zone's middle is than the line between its ends, and what
//             equal-power gains would make of that correlation;
//   positions where in a zone the preview's 50 ms windows dip below their
//             running median (dips.sh's measure): by tenths of the way from
//             the lower loop to the upper;
//   loops     each loop's cycles and length, how far its cycles' levels
//             spread, how deep it dips played alone at its own RPM, and how
//             far the recording's level moved over the stretch it was cut
//             from.

#include "RunningLevel.h"

#include "analysis/EngineSpeed.h"
#include "dsp/Biquad.h"
#include "files/SourceFile.h"
#include "generation/BankRenderer.h"
#include "session/Bank.h"
#include "session/BankPreviewing.h"

#include <array>
#include <cmath>
#include <iostream>
#include <numeric>

namespace
{
constexpr double previewSeconds = 10.0;
constexpr double aloneSeconds = 3.0;
// Played alone, the first windows hold the filters settling.
constexpr double settleSeconds = 0.2;
constexpr int positionBins = 10;
constexpr double dipCounted = 1.0;

juce::String decibels (double value, int places = 2)
{
    return juce::String (value, places);
}

/** The K-weighted copy of every channel. */
juce::AudioBuffer<float> kWeighted (const juce::AudioBuffer<float>& signal, int sampleRate)
{
    juce::AudioBuffer<float> weighted (signal.getNumChannels(), signal.getNumSamples());

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
    {
        dsp::Biquad<double> shelf, highPass;
        shelf.setCoefficients (dsp::kWeightingShelf (sampleRate));
        highPass.setCoefficients (dsp::kWeightingHighPass (sampleRate));

        for (int i = 0; i < signal.getNumSamples(); ++i)
            weighted.setSample (channel, i, (float) highPass.process (shelf.process (signal.getSample (channel, i))));
    }

    return weighted;
}

/** The correlation of two signals over every channel, from `from`. */
double correlation (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = from; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        {
            const double x = a.getSample (channel, i), y = b.getSample (channel, i);
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }

    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

/** The correlation of two signals in each 50 ms from `from`: its lowest,
    median and highest. */
std::array<double, 3> windowedCorrelations (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int sampleRate)
{
    const auto length = (int) (runningLevel::windowSeconds * sampleRate);
    std::vector<double> values;

    for (auto start = from; start + length <= a.getNumSamples(); start += length)
    {
        juce::AudioBuffer<float> x (a.getNumChannels(), length), y (b.getNumChannels(), length);

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
        {
            x.copyFrom (channel, 0, a, channel, start, length);
            y.copyFrom (channel, 0, b, channel, start, length);
        }

        values.push_back (correlation (x, y, 0));
    }

    return { *std::min_element (values.begin(), values.end()), dsp::upperMedian (values), *std::max_element (values.begin(), values.end()) };
}

/** The lag of `b` (within `reach` frames either way) at which it is most
    like `a`, and their correlation there: where `b` would have had to enter
    to be in phase with `a`. */
std::pair<int, double> mostAlikeLag (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int reach)
{
    const auto end = std::min (a.getNumSamples(), b.getNumSamples()) - reach;
    double aa = 0.0, bb = 0.0;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = from; i < end; ++i)
        {
            aa += (double) a.getSample (channel, i) * a.getSample (channel, i);
            bb += (double) b.getSample (channel, i) * b.getSample (channel, i);
        }

    auto best = std::pair<int, double> { 0, -2.0 };

    for (int lag = -reach; lag <= reach; ++lag)
    {
        double ab = 0.0;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
        {
            const auto* x = a.getReadPointer (channel);
            const auto* y = b.getReadPointer (channel);

            for (int i = from; i < end; ++i)
                ab += (double) x[i] * y[i + lag];
        }

        if (const auto rho = ab / std::sqrt (aa * bb); rho > best.second)
            best = { lag, rho };
    }

    return best;
}

double meanPower (const juce::AudioBuffer<float>& signal, int from)
{
    double sum = 0.0;

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        for (int i = from; i < signal.getNumSamples(); ++i)
            sum += (double) signal.getSample (channel, i) * signal.getSample (channel, i);

    return sum / std::max (1, signal.getNumSamples() - from);
}

RenderedPreview playedAlone (const PreviewLoop& loop, double rpm, const PreviewSettings& settings)
{
    return renderPreview ({ { loop } }, RpmPath::sweep (rpm, rpm, aloneSeconds), settings);
}

void printZones (const PreviewLayer& layer, const RpmPath& path, const std::vector<runningLevel::Window>& windows, const PreviewSettings& settings, const Bank& bank)
{
    std::cout << "| zone rpm | correlation | K-weighted | K-weighted in 50 ms: lowest, median, highest | most alike within half a firing: lag ms, correlation | middle above ends dB | equal power's middle, for that correlation dB | deepest dip dB | at position |\n"
              << "|---|---|---|---|---|---|---|---|---|\n";
    const auto settle = (int) (settleSeconds * settings.sampleRate);

    for (size_t z = 0; z + 1 < layer.size(); ++z)
    {
        const auto middleRpm = std::sqrt (layer[z].rpm * layer[z + 1].rpm);
        const auto lower = playedAlone (layer[z], middleRpm, settings), upper = playedAlone (layer[z + 1], middleRpm, settings);
        const auto rho = correlation (lower.signal, upper.signal, settle);
        const auto lowerWeighted = kWeighted (lower.signal, settings.sampleRate), upperWeighted = kWeighted (upper.signal, settings.sampleRate);
        const auto rhoWeighted = correlation (lowerWeighted, upperWeighted, settle);
        const auto [rhoLowest, rhoMedian, rhoHighest] = windowedCorrelations (lowerWeighted, upperWeighted, settle, settings.sampleRate);
        // Half a firing either way.
        const auto halfCycle = (int) (0.5 * settings.sampleRate / engineSpeed::firingRateForRpm (middleRpm, bank.cylinders(), bank.strokes()));
        const auto [lag, rhoAtLag] = mostAlikeLag (lowerWeighted, upperWeighted, settle, halfCycle);
        const auto pa = meanPower (lowerWeighted, settle), pb = meanPower (upperWeighted, settle);
        // Equal power at the middle: both at cos 45 degrees.
        const auto equalPowerMiddle = 10.0 * std::log10 ((0.5 * pa + 0.5 * pb + rhoWeighted * std::sqrt (pa * pb)) / (0.5 * pa + 0.5 * pb));

        // The level through the zone, against the line between its ends.
        double endsSum[2] = { 0.0, 0.0 }, middleSum = 0.0;
        int endsCount[2] = { 0, 0 }, middleCount = 0;
        auto deepest = -100.0, deepestAt = 0.0;

        for (const auto& window : windows)
        {
            const auto [loop, position] = placeInLayer (layer, path.rpmAt (window.seconds));

            if (loop == (int) z && position < 0.1)
                endsSum[0] += window.lufs, ++endsCount[0];
            else if ((loop == (int) z + 1 && position == 0.0) || (loop == (int) z && position > 0.9))
                endsSum[1] += window.lufs, ++endsCount[1];
            else if (loop == (int) z && position > 0.4 && position < 0.6)
                middleSum += window.lufs, ++middleCount;

            if (loop == (int) z && window.dip > deepest)
            {
                deepest = window.dip;
                deepestAt = position;
            }
        }

        const auto ends = 0.5 * (endsSum[0] / std::max (1, endsCount[0]) + endsSum[1] / std::max (1, endsCount[1]));
        std::cout << "| " << layer[z].rpm << "-" << layer[z + 1].rpm << " | " << decibels (rho) << " | " << decibels (rhoWeighted) << " | " << decibels (rhoLowest) << ", " << decibels (rhoMedian) << ", " << decibels (rhoHighest) << " | "
                  << decibels (1000.0 * lag / settings.sampleRate) << ", " << decibels (rhoAtLag) << " | "
                  << decibels (middleSum / std::max (1, middleCount) - ends) << " | " << decibels (equalPowerMiddle) << " | " << decibels (deepest) << " | "
                  << decibels (deepestAt) << " |\n";
    }
}

void printPositions (const PreviewLayer& layer, const RpmPath& path, const std::vector<runningLevel::Window>& windows)
{
    std::vector<std::vector<double>> dips (positionBins + 1);

    for (const auto& window : windows)
    {
        const auto [loop, position] = placeInLayer (layer, path.rpmAt (window.seconds));
        const auto bin = position == 0.0 ? positionBins : std::min (positionBins - 1, (int) (position * positionBins));
        dips[(size_t) bin].push_back (window.dip);
    }

    std::cout << "| position in zone | windows | mean level above median dB | share dipping over " << dipCounted << " dB | deepest dip dB |\n|---|---|---|---|---|\n";

    for (int bin = 0; bin <= positionBins; ++bin)
    {
        const auto& inBin = dips[(size_t) bin];
        const auto name = bin == positionBins ? juce::String ("at a loop's RPM") : decibels (0.1 * bin, 1) + "-" + decibels (0.1 * (bin + 1), 1);
        const auto mean = inBin.empty() ? 0.0 : std::accumulate (inBin.begin(), inBin.end(), 0.0) / (double) inBin.size();
        const auto over = std::count_if (inBin.begin(), inBin.end(), [] (double d) { return d > dipCounted; });
        const auto deepest = inBin.empty() ? 0.0 : *std::max_element (inBin.begin(), inBin.end());
        std::cout << "| " << name << " | " << inBin.size() << " | " << decibels (-mean) << " | " << decibels (100.0 * (double) over / std::max<size_t> (1, inBin.size()), 1)
                  << " % | " << decibels (deepest) << " |\n";
    }
}

/** The level in dB of each of the loop's cycles, K weighted, the loop
    played round so that the filters have settled. */
std::vector<double> cycleLevels (const BankLoop& loop)
{
    const auto length = loop.samples.getNumSamples();
    juce::AudioBuffer<float> twice (loop.samples.getNumChannels(), 2 * length);

    for (int copy = 0; copy < 2; ++copy)
        for (int channel = 0; channel < twice.getNumChannels(); ++channel)
            twice.copyFrom (channel, copy * length, loop.samples, channel, 0, length);

    const auto weighted = kWeighted (twice, loop.sampleRate);
    std::vector<double> levels;

    for (int c = 0; c < loop.cycles; ++c)
    {
        const auto start = length + (int) std::lround (c * (double) length / loop.cycles), end = length + (int) std::lround ((c + 1) * (double) length / loop.cycles);
        double sum = 0.0;

        for (int channel = 0; channel < weighted.getNumChannels(); ++channel)
            for (int i = start; i < end; ++i)
                sum += (double) weighted.getSample (channel, i) * weighted.getSample (channel, i);

        levels.push_back (10.0 * std::log10 (std::max (1e-12, sum / std::max (1, end - start))));
    }

    return levels;
}

std::pair<double, double> rangeOf (const std::vector<runningLevel::Window>& windows, double from)
{
    auto low = 1e9, high = -1e9, deepest = 0.0;

    for (const auto& window : windows)
        if (window.seconds >= from)
        {
            low = std::min (low, window.lufs);
            high = std::max (high, window.lufs);
            deepest = std::max (deepest, window.dip);
        }

    return { high - low, deepest };
}

void printLoops (const Bank& bank, const PreviewLayer& layer, const PreviewSettings& settings)
{
    SourceFile recording;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto* entry = bank.recordingOf (bank.hasLoads() ? "on" : "");
    const auto haveRecording = entry != nullptr && readSourceFile (formats, juce::File (entry->input), recording).wasOk();

    std::cout << "| loop rpm | cycles | seconds | cycle levels spread dB | alone: 50 ms range dB | alone: deepest dip dB | recording there: 50 ms range dB |\n"
              << "|---|---|---|---|---|---|---|\n";
    const auto loops = bank.loopsOf (bank.hasLoads() ? "on" : "");

    for (size_t k = 0; k < loops.size(); ++k)
    {
        const auto& loop = *loops[k];
        const auto levels = cycleLevels (loop);
        const auto [lowest, highest] = std::minmax_element (levels.begin(), levels.end());
        const auto alone = playedAlone (layer[k], loop.rpm, settings);
        const auto [aloneRange, aloneDip] = rangeOf (runningLevel::windowsBetween (alone.signal, settings.sampleRate, 0.0, aloneSeconds), settleSeconds);
        juce::String recorded = "-";

        if (haveRecording)
            recorded = decibels (rangeOf (runningLevel::windowsBetween (recording.signal, recording.sampleRate, loop.sourceStart, loop.sourceEnd), 0.0).first);

        std::cout << "| " << loop.rpm << " | " << loop.cycles << " | " << decibels ((double) loop.numSamples / loop.sampleRate, 3) << " | " << decibels (*highest - *lowest)
                  << " | " << decibels (aloneRange) << " | " << decibels (aloneDip) << " | " << recorded << " |\n";
    }
}
/** Each loop's share of the preview alone: the preview again with every
    other loop silent. */
std::vector<RenderedPreview> partsOf (const std::vector<PreviewLayer>& layers, const RpmPath& path, const PreviewSettings& settings, std::vector<juce::AudioBuffer<float>>& silences)
{
    std::vector<RenderedPreview> parts;
    const auto& layer = layers.front();

    for (const auto& loop : layer)
        silences.emplace_back (loop.samples->getNumChannels(), loop.samples->getNumSamples()).clear();

    for (size_t k = 0; k < layer.size(); ++k)
    {
        auto only = layer;

        for (size_t other = 0; other < layer.size(); ++other)
            if (other != k)
                only[other].samples = &silences[other];

        parts.push_back (renderPreview ({ only }, path, settings));
    }

    return parts;
}

/** How much of each dip the loops' own levels make, and how much the way
    they add up: the preview's windows against the level their parts would
    have added up to unrelated (their powers summed). */
void printDecomposition (const std::vector<PreviewLayer>& layers, const RpmPath& path, const std::vector<runningLevel::Window>& windows, const PreviewSettings& settings)
{
    std::vector<juce::AudioBuffer<float>> silences;
    const auto parts = partsOf (layers, path, settings, silences);
    // A signal of the parts' summed K-weighted power would need a square
    // root; summing the parts' loudness as powers window by window does not.
    std::vector<std::vector<runningLevel::Window>> partWindows;

    for (const auto& part : parts)
        partWindows.push_back (runningLevel::windowsBetween (part.signal, settings.sampleRate, 0.0, previewSeconds));

    std::vector<double> unrelated;

    for (size_t i = 0; i < windows.size(); ++i)
    {
        auto power = 0.0;

        for (const auto& part : partWindows)
            power += std::pow (10.0, (part[i].lufs + 0.691) / 10.0);

        unrelated.push_back (-0.691 + 10.0 * std::log10 (std::max (power, 1e-12)));
    }

    // The running median of each, as dips.sh takes it.
    const auto dipsOf = [] (const std::vector<double>& levels) {
        std::vector<double> dips;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            const auto half = std::min ({ (size_t) runningLevel::medianHalfWidth, i, levels.size() - 1 - i });
            dips.push_back (dsp::upperMedian (std::vector<double> (levels.begin() + (std::ptrdiff_t) (i - half), levels.begin() + (std::ptrdiff_t) (i + half + 1))) - levels[i]);
        }

        return dips;
    };

    std::vector<double> cross;

    for (size_t i = 0; i < windows.size(); ++i)
        cross.push_back (windows[i].lufs - unrelated[i]);

    const auto unrelatedDips = dipsOf (unrelated), crossDips = dipsOf (cross);
    std::vector<size_t> order (windows.size());
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return windows[a].dip > windows[b].dip; });

    std::cout << "| window | dip dB | parts summed as unrelated: dip dB | how they add (level less unrelated sum) dB | its running median dB | position |\n"
              << "|---|---|---|---|---|---|\n";
    const auto& layer = layers.front();

    for (size_t n = 0; n < std::min<size_t> (8, order.size()); ++n)
    {
        const auto i = order[n];
        const auto [loop, position] = placeInLayer (layer, path.rpmAt (windows[i].seconds));
        std::cout << "| " << decibels (windows[i].seconds) << " s | " << decibels (windows[i].dip) << " | " << decibels (unrelatedDips[i]) << " | " << decibels (cross[i]) << " | "
                  << decibels (cross[i] + crossDips[i]) << " | " << layer[(size_t) loop].rpm << " + " << decibels (position) << " |\n";
    }

    // Over the deepest 1 %: the mean share of each.
    const auto deepest = std::max<size_t> (1, order.size() / 100);
    auto fromUnrelated = 0.0, fromCross = 0.0, total = 0.0;

    for (size_t n = 0; n < deepest; ++n)
    {
        fromUnrelated += unrelatedDips[order[n]];
        fromCross += crossDips[order[n]];
        total += windows[order[n]].dip;
    }

    std::cout << "\nThe deepest 1 % of windows (" << deepest << "): dip " << decibels (total / (double) deepest) << " dB on average, of which the parts' own levels "
              << decibels (fromUnrelated / (double) deepest) << " dB and how they add " << decibels (fromCross / (double) deepest) << " dB\n";
}
} // namespace

int main (int argc, char* argv[])
{
    const auto law = argc == 4 ? juce::String (argv[3]) : juce::String ("equal-power");

    if ((argc != 2 && ! (argc == 4 && juce::String (argv[2]) == "--crossfade")) || (law != "equal-power" && law != "linear"))
    {
        std::cerr << "usage: " << argv[0] << " BANK_JSON [--crossfade equal-power|linear]\n";
        return 2;
    }

    Bank bank;

    if (const auto read = readBank (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), bank); read.failed())
    {
        std::cerr << "GrowlsmithDipCauses: " << read.getErrorMessage() << "\n";
        return 1;
    }

    std::vector<PreviewLayer> layers;

    if (const auto chosen = chooseLayers (bank, PreviewLoad::on, layers); chosen.failed() || layers.front().empty())
    {
        std::cerr << "GrowlsmithDipCauses: " << bank.file.getFullPathName() << " has no on-load loops\n";
        return 1;
    }

    PreviewSettings settings;
    settings.sampleRate = layers.front().front().sampleRate;
    settings.crossfade = law == "linear" ? Crossfade::linear : Crossfade::equalPower;
    const auto path = RpmPath::upAndDown (bank.lowestRpm(), bank.highestRpm(), previewSeconds);
    const auto preview = renderPreview (layers, path, settings);
    const auto windows = runningLevel::windowsBetween (preview.signal, settings.sampleRate, 0.0, previewSeconds);

    printZones (layers.front(), path, windows, settings, bank);
    std::cout << "\n";
    printPositions (layers.front(), path, windows);
    std::cout << "\n";
    printLoops (bank, layers.front(), settings);
    std::cout << "\n";
    printDecomposition (layers, path, windows, settings);
    return 0;
}
