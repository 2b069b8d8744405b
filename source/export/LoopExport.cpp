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

/** Godot imports WAV loops of one or two channels; JUCE writes any more
    as WAVE_FORMAT_EXTENSIBLE, which Godot refuses. */
constexpr int mostGodotChannels = 2;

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

    if (settings.file.player == LoopPlayer::godot && numChannels > mostGodotChannels)
        return juce::Result::fail ("Godot plays loops of one or two channels, and the source has " + juce::String (numChannels) + "; add --channels 1");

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
bool hearTheFile (SeamJudge& judge, const juce::File& file, LoopFormat format, int numLoopFrames, bool lossy)
{
    const auto hear = [&judge] (const juce::AudioBuffer<float>& block, int count) { judge.add (block, count); };

    if (lossy && ! decodeLoopFile (file, format, numLoopFrames, hear))
        return false;

    return ! judge.wantsSecondRound() || decodeLoopFile (file, format, numLoopFrames, hear);
}

/** The factor that takes the loop's peak to `decibels`; silence stays as it is. */
float gainForPeak (float peak, double decibels)
{
    return peak > 0.0f ? (float) (juce::Decibels::decibelsToGain (decibels, -1000.0) / peak) : 1.0f;
}

/** What the chain does to a loop, settled before the file is opened. */
struct ExportPlan
{
    LoopFileShape shape; // what the file holds
    LoopFileSettings file; // how it is stored
    int length = 0; // the loop's own frames, before any new rate
    std::optional<int> newLength; // the frames at a new rate, when there is one
    std::optional<double> pitchChangeCents; // from rounding the length to the new rate
    SeamLayout layout; // where the seams lie at the file's rate
    float gain = 1.0f;
    bool lossy = false; // Ogg Vorbis: its seams are judged on what a player decodes
    bool measuresSeams = true;
};

/** Only resampling can stop the loop's stream when its sink did not, so
    the plan has a new length whenever this is the reason. */
juce::Result cannotResample (const ExportPlan& plan)
{
    return juce::Result::fail ("cannot resample " + juce::String (plan.length) + " samples to " + juce::String (*plan.newLength));
}

juce::Result cannotWrite (const juce::File& file)
{
    return juce::Result::fail ("cannot write " + file.getFullPathName());
}

/** The rate stage: the loop's length, seams and rate in the file, and the
    pitch the rounding of its length costs when the rate changes. */
void planRate (ExportPlan& plan, const SeamLayout& seams, int length, int sampleRate, const ExportSettings& settings)
{
    plan.length = length;
    plan.layout = seams;
    plan.shape.sampleRate = sampleRate;

    if (settings.sampleRate.has_value() && *settings.sampleRate != sampleRate)
    {
        plan.newLength = resampledLength (length, sampleRate, *settings.sampleRate);
        plan.layout = rescaleSeams (plan.layout, length, *plan.newLength);
        plan.pitchChangeCents = pitchChangeInCents (length, sampleRate, *settings.sampleRate);
        plan.shape.sampleRate = *settings.sampleRate;
    }

    plan.shape.numFrames = plan.newLength.value_or (length);
}

/** The level stage's gain, from the peak of the loop as the channel and rate
    stages give it; it fails only where resampling does. */
juce::Result planLevel (ExportPlan& plan, LoopSamples& shaped, const ExportSettings& settings)
{
    if (! settings.normalizeDecibels.has_value())
        return juce::Result::ok();

    const auto peak = peakOf (shaped, plan.newLength);

    if (! peak.has_value())
        return cannotResample (plan);

    plan.gain = gainForPeak (*peak, *settings.normalizeDecibels);
    return juce::Result::ok();
}

/** The file's settings as asked for, with the cycle rate its loop points
    give. */
LoopFileSettings fileSettingsFor (const ExportSettings& settings, const ExportPlan& plan)
{
    auto fileSettings = settings.file;
    const auto numFrames = plan.shape.numFrames;

    if (! plan.layout.seams.empty() && numFrames > 0)
    {
        // The cycle rate at the file's own rate, rounding included.
        const auto averageCycle = (double) numFrames / (double) plan.layout.seams.size();
        fileSettings.cycleHz = plan.shape.sampleRate / averageCycle;
    }

    return fileSettings;
}

/** The quantize stage: integer samples are rounded to the file's steps;
    float and Ogg Vorbis samples are left as they are. */
std::unique_ptr<Quantizer> quantizerFor (const ExportSettings& settings, const LoopFileShape& shape)
{
    const auto integerSamples = settings.file.format != LoopFormat::ogg && settings.file.bitsPerSample < 32;
    return integerSamples ? std::make_unique<Quantizer> (settings.file.bitsPerSample, settings.dither, shape.numChannels, shape.numFrames) : nullptr;
}

/** The stages that run a block at a time: level, quantize, the judge's
    first hearing (of a lossless file's samples, as they are written), and
    the write. */
juce::Result writeBlocks (LoopSamples& shaped,
                          const ExportPlan& plan,
                          Quantizer* quantizer,
                          SeamJudge& judge,
                          LoopWriter& writer,
                          const juce::File& file)
{
    auto writeFailed = false;

    const auto streamed = streamLoop (shaped, plan.newLength, [&] (juce::AudioBuffer<float>& block, int count) {
        if (plan.gain != 1.0f)
            block.applyGain (0, count, plan.gain);

        if (quantizer != nullptr)
            quantizer->process (block, count);

        if (! plan.lossy && plan.measuresSeams)
            judge.add (block, count);

        writeFailed = ! writer.write (block, count);
        return ! writeFailed;
    });

    if (! streamed)
        return writeFailed ? cannotWrite (file) : cannotResample (plan);

    return juce::Result::ok();
}

/** Completes the file, checks that it reads back as planned, and lets the
    judge hear it. */
juce::Result finishAndHear (LoopWriter& writer, const ExportPlan& plan, LoopFormat format, SeamJudge& judge, const juce::File& file)
{
    if (! writer.finish() || ! readsBackAs (file, plan.shape, plan.file))
        return cannotWrite (file);

    if (plan.measuresSeams && ! hearTheFile (judge, file, format, plan.shape.numFrames, plan.lossy))
        return cannotWrite (file);

    return juce::Result::ok();
}
}

bool ExportSettings::changesTheFile() const
{
    return file.format != LoopFormat::wav || file.bitsPerSample != 32 || file.loopPoints || file.player != LoopPlayer::any || sampleRate.has_value()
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
    ExportPlan plan;

    if (const auto channels = channelsFor (settings, loop.getNumChannels(), plan.shape.numChannels); channels.failed())
        return channels;

    ChannelShapedSamples shaped (loop, plan.shape.numChannels);
    planRate (plan, seams, loop.getNumFrames(), sampleRate, settings);

    if (const auto level = planLevel (plan, shaped, settings); level.failed())
        return level;

    plan.file = fileSettingsFor (settings, plan);
    plan.lossy = settings.file.format == LoopFormat::ogg;
    plan.measuresSeams = settings.seamMeasures != SeamMeasures::none;
    const auto writer = createLoopWriter (file, plan.shape, plan.file);

    if (writer == nullptr)
        return cannotWrite (file);

    const auto quantizer = quantizerFor (settings, plan.shape);
    const auto& shape = plan.shape;
    const auto framesPerSum = framesPerSeamSum (settings, shape.numFrames, plan.layout.seams.size());
    // The layout is the judge's from here on.
    SeamJudge judge (shape.numChannels, shape.numFrames, std::move (plan.layout), framesPerSum, settings.seamMeasures == SeamMeasures::stepsAndClicks);

    if (const auto written = writeBlocks (shaped, plan, quantizer.get(), judge, *writer, file); written.failed())
        return written;

    if (const auto finished = finishAndHear (*writer, plan, settings.file.format, judge, file); finished.failed())
        return finished;

    exported.seams = plan.measuresSeams ? judge.finish() : SeamScore {};
    exported.numChannels = shape.numChannels;
    exported.numFrames = shape.numFrames;
    exported.guardFrames = guardFramesOf (plan.file);
    exported.sampleRate = shape.sampleRate;
    exported.pitchChangeCents = plan.pitchChangeCents;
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
