#include "export/LoopExport.h"

#include "export/LoopResampling.h"

#include <cmath>
#include <memory>

namespace
{
// The loop goes through every stage this many frames at a time.
constexpr int framesPerBlock = 1 << 16;

/** The loop with the channel count asked for, mixed down to mono or
    duplicated to stereo as it is read. */
class ChannelShapedSamples : public LoopSamples
{
public:
    ChannelShapedSamples (LoopSamples& loopToRead, int numChannelsWanted)
        : loop (loopToRead)
        , numChannels (numChannelsWanted)
        , pointers ((size_t) numChannelsWanted)
    {
    }

    int getNumChannels() const override { return numChannels; }
    int getNumFrames() const override { return loop.getNumFrames(); }

    const float* const* read (int start, int numFrames) override
    {
        const auto* const* in = loop.read (start, numFrames);
        const auto numIn = loop.getNumChannels();

        if (numChannels == numIn)
            return in;

        if (numIn == 1)
        {
            std::fill (pointers.begin(), pointers.end(), in[0]);
            return pointers.data();
        }

        // The mean of every channel, summed in double as a whole loop is.
        mono.resize ((size_t) numFrames);

        for (int i = 0; i < numFrames; ++i)
        {
            auto sum = 0.0;

            for (int channel = 0; channel < numIn; ++channel)
                sum += in[channel][i];

            mono[(size_t) i] = numIn > 0 ? (float) (sum / numIn) : 0.0f;
        }

        pointers[0] = mono.data();
        return pointers.data();
    }

private:
    LoopSamples& loop;
    int numChannels;
    std::vector<const float*> pointers;
    std::vector<float> mono;
};

/** The channel count the file gets, or why the loop cannot have it. */
juce::Result channelsFor (const ExportSettings& settings, int numSourceChannels, int& numChannels)
{
    numChannels = numSourceChannels;

    if (settings.numChannels == 1)
        numChannels = 1;
    else if (settings.numChannels == 2 && numSourceChannels == 1)
        numChannels = 2;
    else if (settings.numChannels == 2 && numSourceChannels != 2)
        return juce::Result::fail ("--channels 2 makes stereo from mono, and the source has " + juce::String (numSourceChannels) + " channels");

    return juce::Result::ok();
}

/** Hands the loop to the sink a block at a time: as it is, or resampled to
    newLength frames. False when resampling cannot start or the sink stops. */
bool streamLoop (LoopSamples& loop, std::optional<int> newLength, const LoopBlockSink& sink)
{
    if (newLength.has_value())
        return resampleLoop (loop, *newLength, sink);

    // The sink may change its block, never the loop's own samples.
    juce::AudioBuffer<float> block (loop.getNumChannels(), framesPerBlock);

    for (int start = 0; start < loop.getNumFrames(); start += framesPerBlock)
    {
        const auto count = std::min (framesPerBlock, loop.getNumFrames() - start);
        const auto* const* in = loop.read (start, count);

        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, in[channel], count);

        if (! sink (block, count))
            return false;
    }

    return true;
}

/** The largest magnitude on any channel of the loop as streamLoop gives it. */
std::optional<float> peakOf (LoopSamples& loop, std::optional<int> newLength)
{
    auto peak = 0.0f;

    const auto measured = streamLoop (loop, newLength, [&peak] (juce::AudioBuffer<float>& block, int numFrames) {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            peak = std::max (peak, block.getMagnitude (channel, 0, numFrames));

        return true;
    });

    return measured ? std::optional<float> (peak) : std::nullopt;
}

/** How many frames the seam score sums its squares over at a time. The
    grouping moves the last digit of a score, so it stays what it has always
    been: runs of whole cycles up to 65,536 frames for the app's own WAV,
    the whole loop for every other file. */
int framesPerSeamSum (const ExportSettings& settings, int numFrames, size_t numCycles)
{
    constexpr int plainWavRun = 1 << 16;

    if (settings.changesTheFile() || numCycles == 0 || numFrames == 0)
        return numFrames;

    const auto cycleLength = numFrames / (int) numCycles;
    return std::max (1, plainWavRun / cycleLength) * cycleLength;
}

/** Hands the judge what it hears from the written file: a lossy file's
    first round (its seams are judged on what a player decodes), and every
    file's second, the samples it holds read back. False when the file
    cannot be read. */
bool hearTheFile (SeamJudge& judge, const juce::File& file, LoopFormat format, bool lossy)
{
    const auto hear = [&judge] (const juce::AudioBuffer<float>& block, int count) { judge.add (block, count); };

    if (lossy && ! decodeLoopFile (file, format, hear))
        return false;

    return ! judge.wantsSecondRound() || decodeLoopFile (file, format, hear);
}

/** The factor that takes the loop's peak to `decibels`; silence stays as it is. */
float gainForPeak (float peak, double decibels)
{
    return peak > 0.0f ? (float) (juce::Decibels::decibelsToGain (decibels, -1000.0) / peak) : 1.0f;
}
}

bool ExportSettings::changesTheFile() const
{
    return file.format != LoopFormat::wav || file.bitsPerSample != 32 || file.loopPoints || sampleRate.has_value()
           || numChannels.has_value() || normalizeDecibels.has_value();
}

SeamLayout rescaleSeams (const SeamLayout& layout, int length, int newLength)
{
    const auto rescaled = [length, newLength] (int frame) { return (int) std::lround ((double) frame * newLength / length); };
    SeamLayout result { {}, rescaled (layout.repairReach) };
    result.seams.reserve (layout.seams.size());

    for (const auto& seam : layout.seams)
        result.seams.push_back ({ rescaled (seam.frame), seam.natural });

    return result;
}

juce::Result exportLoop (LoopSamples& loop,
                         const SeamLayout& seams,
                         int sampleRate,
                         const ExportSettings& settings,
                         const juce::File& file,
                         ExportedLoop& exported)
{
    int numChannels = 0;

    if (const auto channels = channelsFor (settings, loop.getNumChannels(), numChannels); channels.failed())
        return channels;

    ChannelShapedSamples shaped (loop, numChannels);
    const auto length = loop.getNumFrames();
    auto layout = seams;
    auto rate = sampleRate;
    std::optional<double> cents;
    std::optional<int> newLength;

    if (settings.sampleRate.has_value() && *settings.sampleRate != sampleRate)
    {
        newLength = resampledLength (length, sampleRate, *settings.sampleRate);
        layout = rescaleSeams (layout, length, *newLength);
        cents = pitchChangeInCents (length, sampleRate, *settings.sampleRate);
        rate = *settings.sampleRate;
    }

    const auto cannotResample = [&] { return juce::Result::fail ("cannot resample " + juce::String (length) + " samples to " + juce::String (*newLength)); };
    const auto cannotWrite = juce::Result::fail ("cannot write " + file.getFullPathName());
    const auto numFrames = newLength.value_or (length);
    auto gain = 1.0f;

    if (settings.normalizeDecibels.has_value())
    {
        const auto peak = peakOf (shaped, newLength);

        if (! peak.has_value())
            return cannotResample();

        gain = gainForPeak (*peak, *settings.normalizeDecibels);
    }

    auto fileSettings = settings.file;

    if (! layout.seams.empty() && numFrames > 0)
    {
        // The cycle rate at the file's own rate, rounding included.
        const auto averageCycle = (double) numFrames / (double) layout.seams.size();
        fileSettings.cycleHz = rate / averageCycle;
    }

    const LoopFileShape shape { numChannels, numFrames, rate };
    const auto writer = createLoopWriter (file, shape, fileSettings);

    if (writer == nullptr)
        return cannotWrite;

    const auto integerSamples = settings.file.format != LoopFormat::ogg && settings.file.bitsPerSample < 32;
    const auto quantizer = integerSamples ? std::make_unique<Quantizer> (settings.file.bitsPerSample, settings.dither, numChannels, numFrames) : nullptr;

    // Ogg Vorbis is lossy: its seams are judged on what a player decodes.
    const auto lossy = settings.file.format == LoopFormat::ogg;
    const auto numSeams = layout.seams.size();
    SeamJudge judge (numChannels, numFrames, std::move (layout), framesPerSeamSum (settings, numFrames, numSeams), settings.judgeClicks);
    auto writeFailed = false;

    const auto streamed = streamLoop (shaped, newLength, [&] (juce::AudioBuffer<float>& block, int count) {
        if (gain != 1.0f)
            block.applyGain (0, count, gain);

        if (quantizer != nullptr)
            quantizer->process (block, count);

        if (! lossy)
            judge.add (block, count);

        writeFailed = ! writer->write (block, count);
        return ! writeFailed;
    });

    if (! streamed)
        return writeFailed ? cannotWrite : cannotResample();

    if (! writer->finish() || ! readsBackAs (file, shape, fileSettings))
        return cannotWrite;

    if (! hearTheFile (judge, file, settings.file.format, lossy))
        return cannotWrite;

    exported.seams = judge.finish();

    exported.numChannels = numChannels;
    exported.numFrames = numFrames;
    exported.sampleRate = rate;
    exported.pitchChangeCents = cents;
    return juce::Result::ok();
}

juce::Result exportLoop (const juce::AudioBuffer<float>& loop,
                         const std::vector<int>& cycleStarts,
                         int sampleRate,
                         const ExportSettings& settings,
                         const juce::File& file,
                         ExportedLoop& exported)
{
    BufferLoopSamples samples (loop);
    return exportLoop (samples, seamsAtCycleStarts (cycleStarts), sampleRate, settings, file, exported);
}
