// Makes the ramps that benchmarks/tracking.sh tracks, from one steady engine
// recording whose true speed is known: the recording, looped, is played
// faster and faster (the up ramp, the engine pulling under load) or slower
// and slower (the down ramp, the engine coasting), and driven harder as it
// revs so that it brightens as a loaded engine does. Beside each ramp goes
// its true RPM every 10 ms, and the places where the looped recording joins
// its own start.
//
// The period: the recording's strongest normalised autocorrelation peak
// between 2.5 and 40 ms, taken round the loop (the recordings are loops) and
// refined between samples by a parabola, is one firing of a four-stroke
// four-cylinder. Recordings whose peak is weak have no single period to
// speak of: the peak is printed so that they can be left out.
//
// The truth: a "steady" recording wanders by a few per cent, so the truth
// follows its own local period, the autocorrelation peak of each 100 ms
// window of it (every 10 ms, each window inside the recording, so that no
// window hears the join) nearest the whole recording's period, refined by a
// parabola and taken by a straight line between the windows. At a speed s,
// playing the recording where its local period is p, the engine fires s / p
// times a second. Where the loop joins its start the engine jumps from the
// recording's end to its start, which is no speed at all: the joins are
// written so that the benchmark can leave those cycles out.
//
// The speed is held 3 s at 0.6 times the recording's, moves linearly to 2.0
// times over 24 s, and is held 3 s; the down ramp runs the other way. The
// varispeed is a Kaiser-windowed sinc whose cutoff follows the speed above
// 1, so nothing aliases on the way up.
//
// usage: GrowlsmithMakeRamp RECORDING OUTPUT_STEM [--second-mic]
//    or: GrowlsmithMakeRamp --synthetic N OUTPUT_STEM [--second-mic]
//        writes OUTPUT_STEM_up.wav and OUTPUT_STEM_down.wav (16-bit, at the
//        recording's rate, mono or with a second microphone on channel 2),
//        each with its .rpm.csv and its .joins.csv (the seconds of the ramp
//        where the recording starts again), and prints the period, its peak,
//        the RPM at the recorded speed and how far the windows' periods
//        stray from it. --synthetic N takes the harmonics and
//        misfires of the seam benchmark's synthetic engine N, held at 45 Hz
//        times 1.5 to the power N - 1, instead of a file; its period is
//        then the autocorrelation peak at its known firing.

#include "BenchmarkRecordings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr double shortestPeriodSeconds = 0.0025;
constexpr double longestPeriodSeconds = 0.040;

constexpr double slowestSpeed = 0.6, fastestSpeed = 2.0;
constexpr double holdSeconds = 3.0, sweepSeconds = 24.0;

// tanh's gain at each end of the ramp, and the level of the result.
constexpr double slowestDrive = 1.0, fastestDrive = 4.0;
constexpr double outputLevel = 0.8;

// The varispeed's kernel: zero crossings each side, table points between
// two, the window's shape, and how much of the band below Nyquist is kept.
constexpr int kernelZeroCrossings = 16;
constexpr int kernelOversampling = 512;
constexpr double kaiserBeta = 8.0;
constexpr double passband = 0.95;

constexpr double truthStepSeconds = 0.01;

// The local periods: each window's length and spacing, and how far from
// the whole recording's period its peak may lie. The recordings wander by
// up to about 3 %; beyond 10 % a climb would reach a peak of another
// harmonic, not the firing.
constexpr double localWindowSeconds = 0.1;
constexpr double localStepSeconds = 0.01;
constexpr double localSearchShare = 0.1;
constexpr int cylinders = 4, strokes = 4;
constexpr double rpmPerFiringHz = 30.0 * strokes / cylinders;

constexpr int bitsPerSample = 16;
constexpr int syntheticSampleRate = 48000;
constexpr double syntheticSeconds = 4.0;
constexpr double slowestSyntheticHz = 45.0, syntheticHzStep = 1.5;

struct Recording
{
    juce::String name;
    std::vector<float> samples; // one channel, a loop
    int sampleRate = 0;
    std::optional<double> firingSamples; // when it is known
};

struct Period
{
    double samples = 0.0;
    double peak = 0.0;
};

/** The recording's period window by window, in samples: the windows are
    centred every `stepSamples` from its first sample. */
struct LocalPeriods
{
    double stepSamples = 0.0;
    std::vector<double> periods;

    /** The period at this position into the recording, by a straight line
        between the windows' middles. */
    double at (double position) const
    {
        const auto place = juce::jlimit (0.0, (double) periods.size() - 1.0, position / stepSamples);
        const auto before = (size_t) place;
        const auto after = std::min (before + 1, periods.size() - 1);
        const auto fraction = place - (double) before;
        return periods[before] + fraction * (periods[after] - periods[before]);
    }
};

enum class Direction
{
    up,
    down
};

std::optional<Recording> readRecording (const juce::File& file)
{
    auto channel = benchmarkRecordings::readFirstChannel (file);

    if (! channel.has_value())
        return std::nullopt;

    return Recording { channel->name, std::move (channel->samples), channel->sampleRate, std::nullopt };
}

/** The seam benchmark's synthetic engine of this seed (its harmonics and
    misfires), held at one firing rate of its own, a whole number of firings
    long so that it loops as the recordings do. The seam benchmark's speeds
    all start near 60 Hz, too alike for a ramp each: the rates here are
    spread out instead. */
Recording makeSteadySyntheticEngine (int seed)
{
    juce::Random random (seed);
    random.nextDouble(); // the seam benchmark's speed, drawn so that the harmonics are its own

    const auto firings = std::round (slowestSyntheticHz * std::pow (syntheticHzStep, seed - 1) * syntheticSeconds);
    const auto rate = firings / syntheticSeconds;
    Recording recording { "synthetic-" + juce::String (seed), {}, syntheticSampleRate, syntheticSampleRate / rate };
    std::vector<double> amplitudes, phases;

    for (int harmonic = 1; harmonic <= 12; ++harmonic)
    {
        amplitudes.push_back ((0.3 + random.nextDouble()) / std::pow (harmonic, 0.8 + 0.6 * random.nextDouble()));
        phases.push_back (juce::MathConstants<double>::twoPi * random.nextDouble());
    }

    auto misfire = 1.0;
    auto previousFiring = -1.0;

    for (int i = 0; i < (int) (syntheticSeconds * syntheticSampleRate); ++i)
    {
        const auto phase = rate * i / syntheticSampleRate;

        if (std::floor (phase) != previousFiring)
            misfire = random.nextInt (40) == 0 ? 0.4 : 1.0;

        previousFiring = std::floor (phase);
        auto value = 0.0;

        for (size_t h = 0; h < amplitudes.size(); ++h)
            value += amplitudes[h] * std::sin (juce::MathConstants<double>::twoPi * (double) (h + 1) * phase + phases[h]);

        recording.samples.push_back ((float) (0.25 * misfire * value + 0.01 * (random.nextDouble() - 0.5)));
    }

    return recording;
}

/** r(lag) / r(0), round the loop. */
std::vector<double> normalisedAutocorrelation (const std::vector<float>& samples, int longestLag)
{
    const auto length = samples.size();
    std::vector<float> wrapped (samples);
    wrapped.insert (wrapped.end(), samples.begin(), samples.begin() + (std::ptrdiff_t) std::min<size_t> ((size_t) longestLag, length));

    std::vector<double> correlation ((size_t) longestLag + 1, 0.0);

    for (size_t lag = 0; lag < correlation.size(); ++lag)
    {
        auto sum = 0.0;

        for (size_t i = 0; i < length; ++i)
            sum += (double) wrapped[i] * wrapped[i + lag];

        correlation[lag] = sum;
    }

    const auto energy = correlation[0] > 0.0 ? correlation[0] : 1.0;

    for (auto& value : correlation)
        value /= energy;

    return correlation;
}

bool isPeak (const std::vector<double>& correlation, int lag)
{
    const auto r = correlation[(size_t) lag];
    return r >= correlation[(size_t) lag - 1] && r > correlation[(size_t) lag + 1];
}

/** The peak at this lag, placed between samples by the parabola through it
    and its neighbours. */
Period refinedPeak (const std::vector<double>& correlation, int lag)
{
    const auto before = correlation[(size_t) lag - 1], at = correlation[(size_t) lag], after = correlation[(size_t) lag + 1];
    const auto curvature = before - 2.0 * at + after;
    const auto offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return Period { lag + offset, at - 0.25 * (before - after) * offset };
}

/** A loop periodic at P is as periodic at 2 P, and which of the two comes out
    a hair stronger is chance: a synthetic engine's known firing picks its
    own peak, climbing from there to the top. */
std::optional<int> peakNear (const std::vector<double>& correlation, double lag, int shortestLag, int longestLag)
{
    auto at = juce::jlimit (shortestLag, longestLag, (int) std::round (lag));

    while (at > shortestLag && correlation[(size_t) at - 1] > correlation[(size_t) at])
        --at;

    while (at < longestLag && correlation[(size_t) at + 1] > correlation[(size_t) at])
        ++at;

    return isPeak (correlation, at) ? std::optional<int> (at) : std::nullopt;
}

/** The strongest local maximum of the autocorrelation between the shortest
    and longest period: one whole cycle of whatever repeats. */
std::optional<int> strongestPeak (const std::vector<double>& correlation, int shortestLag, int longestLag)
{
    std::optional<int> best;

    for (auto lag = shortestLag; lag <= longestLag; ++lag)
        if (isPeak (correlation, lag) && (! best.has_value() || correlation[(size_t) lag] > correlation[(size_t) *best]))
            best = lag;

    return best;
}

std::optional<Period> truePeriod (const Recording& recording)
{
    const auto shortestLag = (int) std::ceil (shortestPeriodSeconds * recording.sampleRate);
    const auto longestLag = (int) std::floor (longestPeriodSeconds * recording.sampleRate);

    if ((size_t) longestLag + 1 >= recording.samples.size())
        return std::nullopt;

    const auto correlation = normalisedAutocorrelation (recording.samples, longestLag + 1);
    const auto peak = recording.firingSamples.has_value() ? peakNear (correlation, *recording.firingSamples, shortestLag, longestLag)
                                                          : strongestPeak (correlation, shortestLag, longestLag);

    if (! peak.has_value())
        return std::nullopt;

    return refinedPeak (correlation, *peak);
}

/** r(lag) normalised by both stretches' energies, over the window of
    `length` samples from `start`, which with the lag lies inside the
    recording. */
double windowCorrelation (const std::vector<float>& samples, size_t start, size_t length, int lag)
{
    auto sum = 0.0, energy = 0.0, laggedEnergy = 0.0;

    for (auto i = start; i < start + length; ++i)
    {
        const auto value = (double) samples[i], lagged = (double) samples[i + (size_t) lag];
        sum += value * lagged;
        energy += value * value;
        laggedEnergy += lagged * lagged;
    }

    return energy > 0.0 && laggedEnergy > 0.0 ? sum / std::sqrt (energy * laggedEnergy) : 0.0;
}

/** One window's period: from `startLag` up the autocorrelation to its
    nearest peak, which must lie within the search around the whole
    recording's period, refined by a parabola. Nothing when the climb leaves
    the search. */
std::optional<double> windowPeriod (const std::vector<float>& samples, size_t start, size_t length, double period, int startLag)
{
    const auto shortestLag = (int) std::ceil ((1.0 - localSearchShare) * period);
    const auto longestLag = (int) std::floor ((1.0 + localSearchShare) * period);
    std::vector<double> correlation ((size_t) longestLag + 2, std::numeric_limits<double>::quiet_NaN());
    const auto correlationAt = [&] (int lag) {
        auto& value = correlation[(size_t) lag];

        if (std::isnan (value))
            value = windowCorrelation (samples, start, length, lag);

        return value;
    };

    auto lag = juce::jlimit (shortestLag, longestLag, startLag);

    while (lag >= shortestLag && lag <= longestLag)
    {
        if (correlationAt (lag - 1) > correlationAt (lag))
            --lag;
        else if (correlationAt (lag + 1) > correlationAt (lag))
            ++lag;
        else
            return refinedPeak (correlation, lag).samples;
    }

    return std::nullopt;
}

/** The period of every 100 ms window of the recording, each climbing from
    the one before so that a recording that drifts is followed; a window
    whose climb leaves the search, and a recording too short for one window,
    keep the whole recording's period. */
LocalPeriods localPeriods (const Recording& recording, const Period& period)
{
    const auto length = recording.samples.size();
    const auto window = (size_t) std::round (localWindowSeconds * recording.sampleRate);
    const auto reach = window + (size_t) std::ceil ((1.0 + localSearchShare) * period.samples) + 2;
    LocalPeriods local { localStepSeconds * recording.sampleRate, {} };

    if (length < reach)
    {
        local.periods.push_back (period.samples);
        return local;
    }

    auto previous = period.samples;

    for (auto middle = 0.0; middle < (double) length; middle += local.stepSamples)
    {
        const auto start = (size_t) juce::jlimit (0.0, (double) (length - reach), middle - 0.5 * (double) window);
        const auto found = windowPeriod (recording.samples, start, window, period.samples, (int) std::round (previous));
        previous = found.value_or (period.samples);
        local.periods.push_back (previous);
    }

    return local;
}

/** The speed's corners, (seconds, speed), straight lines between them. */
std::array<std::pair<double, double>, 4> speedCorners (Direction direction)
{
    const auto first = direction == Direction::up ? slowestSpeed : fastestSpeed;
    const auto last = direction == Direction::up ? fastestSpeed : slowestSpeed;
    return { { { 0.0, first }, { holdSeconds, first }, { holdSeconds + sweepSeconds, last }, { 2.0 * holdSeconds + sweepSeconds, last } } };
}

double rampSeconds() { return 2.0 * holdSeconds + sweepSeconds; }

double speedAt (double seconds, Direction direction)
{
    const auto corners = speedCorners (direction);

    for (size_t i = 1; i < corners.size(); ++i)
    {
        const auto [t0, s0] = corners[i - 1];
        const auto [t1, s1] = corners[i];

        if (seconds <= t1)
            return t1 > t0 ? s0 + (s1 - s0) * (std::max (seconds, t0) - t0) / (t1 - t0) : s1;
    }

    return corners.back().second;
}

/** How far into the recording the ramp has played by then, in the
    recording's seconds: the area under the speed. */
double recordingSecondsAt (double seconds, Direction direction)
{
    const auto corners = speedCorners (direction);
    auto played = 0.0;

    for (size_t i = 1; i < corners.size(); ++i)
    {
        const auto t0 = corners[i - 1].first;
        const auto t1 = std::min (corners[i].first, seconds);

        if (t1 <= t0)
            break;

        played += 0.5 * (speedAt (t0, direction) + speedAt (t1, direction)) * (t1 - t0);
    }

    return played;
}

double besselI0 (double x)
{
    auto sum = 1.0, term = 1.0;

    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}

/** A Kaiser-windowed sinc, tabulated from 0 to its last zero crossing. */
std::vector<float> makeKernelTable()
{
    std::vector<float> table ((size_t) (kernelZeroCrossings * kernelOversampling + 2), 0.0f);

    for (size_t i = 0; i + 1 < table.size(); ++i)
    {
        const auto x = (double) i / kernelOversampling;
        const auto sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        const auto w = x / kernelZeroCrossings;
        const auto window = w < 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - w * w)) / besselI0 (kaiserBeta) : 0.0;
        table[i] = (float) (sinc * window);
    }

    return table;
}

/** The kernel at x zero crossings from its middle. */
float kernelAt (const std::vector<float>& table, double x)
{
    const auto position = std::abs (x) * kernelOversampling;
    const auto index = (size_t) position;

    if (index + 1 >= table.size())
        return 0.0f;

    const auto fraction = (float) (position - (double) index);
    return table[index] + fraction * (table[index + 1] - table[index]);
}

/** The looped recording played at the ramp's speed. Above the recorded
    speed the kernel widens and its cutoff falls with the speed, below it the
    kernel only interpolates. */
std::vector<float> varispeed (const Recording& recording, Direction direction)
{
    const auto table = makeKernelTable();
    const auto length = (juce::int64) recording.samples.size();
    const auto margin = (juce::int64) std::ceil (kernelZeroCrossings * fastestSpeed / passband) + 2;

    // The loop with a turn of itself on each side, so a tap never wraps.
    std::vector<float> padded ((size_t) (length + 2 * margin));
    for (juce::int64 i = 0; i < (juce::int64) padded.size(); ++i)
        padded[(size_t) i] = recording.samples[(size_t) (((i - margin) % length + length) % length)];

    const auto numSamples = (int) std::round (rampSeconds() * recording.sampleRate);
    std::vector<float> played ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto seconds = (double) i / recording.sampleRate;
        const auto position = recordingSecondsAt (seconds, direction) * recording.sampleRate;
        const auto scale = passband * std::min (1.0, 1.0 / speedAt (seconds, direction));
        const auto reach = kernelZeroCrossings / scale;
        const auto whole = (juce::int64) std::floor (position);
        const auto fraction = position - (double) whole;
        const auto centre = whole % length + margin;
        auto sum = 0.0;

        for (auto k = (juce::int64) std::ceil (fraction - reach); k <= (juce::int64) std::floor (fraction + reach); ++k)
            sum += padded[(size_t) (centre + k)] * kernelAt (table, (fraction - (double) k) * scale);

        played[(size_t) i] = (float) (scale * sum);
    }

    return played;
}

/** Harder as the engine revs, so it brightens as a loaded engine does; the
    level stays put because tanh (g x) / tanh (g) maps the loudest sample to
    the same level at every gain. */
void drive (std::vector<float>& samples, int sampleRate, float loudest, Direction direction)
{
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto speed = speedAt ((double) i / sampleRate, direction);
        const auto gain = slowestDrive + (fastestDrive - slowestDrive) * (speed - slowestSpeed) / (fastestSpeed - slowestSpeed);
        samples[i] = (float) (outputLevel * std::tanh (gain * samples[i] / loudest) / std::tanh (gain));
    }
}

bool writeWav (const juce::File& output, const std::vector<std::vector<float>>& channels, int sampleRate)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels.front().size());

    for (size_t channel = 0; channel < channels.size(); ++channel)
        buffer.copyFrom ((int) channel, 0, channels[channel].data(), buffer.getNumSamples());

    output.deleteFile();
    auto stream = output.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, (unsigned) channels.size(), bitsPerSample, {}, 0) : nullptr);

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The true RPM every 10 ms, in MakeEngineRecording's columns, but with
    plain line ends: the scripts that read it compare numbers as text. */
bool writeTruth (const juce::File& output, const Recording& recording, const LocalPeriods& local, Direction direction)
{
    const auto length = (double) recording.samples.size();
    juce::String truth = "seconds,rpm\n";

    for (int step = 0; step * truthStepSeconds <= rampSeconds() + 1.0e-9; ++step)
    {
        const auto seconds = step * truthStepSeconds;
        const auto position = std::fmod (recordingSecondsAt (seconds, direction) * recording.sampleRate, length);
        const auto periodSeconds = local.at (position) / recording.sampleRate;
        truth << juce::String (seconds, 2) << "," << juce::String (rpmPerFiringHz * speedAt (seconds, direction) / periodSeconds, 1) << "\n";
    }

    return output.replaceWithText (truth, false, false, "\n");
}

/** The moment of the ramp at which it has played this far into the
    recording, by bisection: the area under the speed only grows. */
double rampSecondsAt (double recordingSeconds, Direction direction)
{
    constexpr int halvings = 60;
    auto low = 0.0, high = rampSeconds();

    for (int i = 0; i < halvings; ++i)
    {
        const auto middle = 0.5 * (low + high);
        (recordingSecondsAt (middle, direction) < recordingSeconds ? low : high) = middle;
    }

    return 0.5 * (low + high);
}

/** The seconds of the ramp at which the recording starts again from its
    first sample, one a line under a header. */
bool writeJoins (const juce::File& output, const Recording& recording, Direction direction)
{
    const auto recordingSeconds = (double) recording.samples.size() / recording.sampleRate;
    const auto played = recordingSecondsAt (rampSeconds(), direction);
    juce::String joins = "seconds\n";

    for (int turn = 1; turn * recordingSeconds < played; ++turn)
        joins << juce::String (rampSecondsAt (turn * recordingSeconds, direction), 4) << "\n";

    return output.replaceWithText (joins, false, false, "\n");
}

bool writeRamp (const Recording& recording, const LocalPeriods& local, const juce::String& stem, Direction direction, bool withSecondMicrophone)
{
    const auto loudest = std::max (1.0e-6f, std::abs (*std::max_element (recording.samples.begin(), recording.samples.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })));
    auto played = varispeed (recording, direction);
    drive (played, recording.sampleRate, loudest, direction);

    std::vector<std::vector<float>> channels { played };
    if (withSecondMicrophone)
        channels.push_back (benchmarkRecordings::secondMicrophone (played, recording.sampleRate));

    const auto name = stem + (direction == Direction::up ? "_up" : "_down");
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (name + ".wav");

    if (! writeWav (output, channels, recording.sampleRate) || ! writeTruth (output.withFileExtension (".rpm.csv"), recording, local, direction)
        || ! writeJoins (output.withFileExtension (".joins.csv"), recording, direction))
    {
        std::cerr << "GrowlsmithMakeRamp: cannot write " << output.getFullPathName() << "\n";
        return false;
    }

    return true;
}

int usage (const char* program)
{
    std::cerr << "usage: " << program << " RECORDING OUTPUT_STEM [--second-mic]\n"
              << "   or: " << program << " --synthetic N OUTPUT_STEM [--second-mic]\n";
    return 2;
}
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    auto withSecondMicrophone = false;
    std::optional<int> syntheticSeed;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--second-mic")
            withSecondMicrophone = true;
        else if (juce::String (argv[i]) == "--synthetic" && i + 1 < argc)
            syntheticSeed = std::atoi (argv[++i]);
        else
            arguments.add (argv[i]);
    }

    if (arguments.size() != (syntheticSeed.has_value() ? 1 : 2))
        return usage (argv[0]);

    const auto recording = syntheticSeed.has_value() ? std::optional<Recording> (makeSteadySyntheticEngine (*syntheticSeed))
                                                     : readRecording (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]));

    if (! recording.has_value())
    {
        std::cerr << "GrowlsmithMakeRamp: cannot read " << arguments[0] << "\n";
        return 1;
    }

    const auto period = truePeriod (*recording);

    if (! period.has_value())
    {
        std::cerr << "GrowlsmithMakeRamp: " << recording->name << " has no autocorrelation peak between 2.5 and 40 ms\n";
        return 1;
    }

    const auto stem = arguments[arguments.size() - 1];
    const auto local = localPeriods (*recording, *period);

    if (! writeRamp (*recording, local, stem, Direction::up, withSecondMicrophone) || ! writeRamp (*recording, local, stem, Direction::down, withSecondMicrophone))
        return 1;

    const auto periodSeconds = period->samples / recording->sampleRate;
    const auto [shortest, longest] = std::minmax_element (local.periods.begin(), local.periods.end());
    std::cout << "period " << juce::String (1000.0 * periodSeconds, 4) << " ms, peak " << juce::String (period->peak, 4) << ", "
              << juce::String (rpmPerFiringHz / periodSeconds, 1) << " rpm at the recorded speed, its windows' periods "
              << juce::String (*shortest / period->samples, 3) << " to " << juce::String (*longest / period->samples, 3) << " of it\n";
    return 0;
}
