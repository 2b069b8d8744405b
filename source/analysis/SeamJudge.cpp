#include "analysis/SeamJudge.h"

#include "analysis/LinearPrediction.h"
#include "support/ParallelSlices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
// Steps this many frames either side of a seam, the seam's own included,
// belong to the seam, not to the inside of the loop.
constexpr int seamReach = 2;
// Every yardstick is the share of the loop's own steps (or residuals) away
// from its seams that lies at or below it.
constexpr double insideShare = 0.999;
constexpr int droppedMantissaBits = 13;
constexpr std::uint32_t numStepBins = 1u << (31 - droppedMantissaBits);
// A click is judged at the seam and this many frames either side.
constexpr int clickReach = 1;
constexpr int predictorOrder = linearPredictorOrder;

std::uint32_t binOf (float step)
{
    std::uint32_t bits;
    std::memcpy (&bits, &step, sizeof (bits));
    return (bits & 0x7fffffffu) >> droppedMantissaBits;
}

/** The middle of a bin, as a step. */
double stepOfBin (std::uint32_t bin)
{
    const auto bits = (bin << droppedMantissaBits) | (1u << (droppedMantissaBits - 1));
    float step;
    std::memcpy (&step, &bits, sizeof (step));
    return step;
}

/** Where a frame, counted from the loop's start, falls within one round of it. */
int frameInLoop (juce::int64 frame, int numFrames)
{
    return (int) ((frame % numFrames + numFrames) % numFrames);
}

/** How many yardsticks a value measures; with no yardstick, anything at all
    is infinitely many. */
double ratio (double value, double yardstick)
{
    return yardstick > 0.0 ? value / yardstick : (value > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
}

/** The value at `share` of `count` values handed over one at a time, as
    sorting them all would find it, holding only those at or above it: for
    the 99.9th percentile a thousandth of them, however long the loop. */
class StreamedPercentile
{
public:
    StreamedPercentile (juce::int64 count, double share)
    {
        if (count > 0)
            numKept = (size_t) (count - std::min (count - 1, (juce::int64) std::ceil (share * (double) count) - 1));
        else
            lowestKept = std::numeric_limits<double>::infinity(); // nothing to keep
    }

    void add (double value)
    {
        // Nearly every value falls below those kept once they are all there.
        if (value <= lowestKept)
            return;

        // The highest values so far, the lowest of them on top.
        if (highest.size() < numKept)
        {
            highest.push_back (value);
            std::push_heap (highest.begin(), highest.end(), std::greater<>());
        }
        else
        {
            std::pop_heap (highest.begin(), highest.end(), std::greater<>());
            highest.back() = value;
            std::push_heap (highest.begin(), highest.end(), std::greater<>());
        }

        if (highest.size() == numKept)
            lowestKept = highest.front();
    }

    /** The value once all `count` were added; 0 when none were. */
    double value() const { return highest.empty() ? 0.0 : highest.front(); }

private:
    size_t numKept = 0;
    std::vector<double> highest;
    double lowestKept = -std::numeric_limits<double>::infinity();
};

/** The frames of a loop that are the yardstick: far enough from every seam. */
class ReferenceFrames
{
public:
    ReferenceFrames (int numFrames, const SeamLayout& layout)
    {
        auto excluded = excludedRuns (numFrames, layout);
        std::sort (excluded.begin(), excluded.end(), [] (const Run& a, const Run& b) { return a.begin < b.begin; });
        auto frame = 0;

        for (const auto& run : excluded)
        {
            if (run.begin > frame)
                runs.push_back ({ frame, run.begin });

            frame = std::max (frame, run.end);
        }

        if (frame < numFrames)
            runs.push_back ({ frame, numFrames });

        for (const auto& run : runs)
            count += run.end - run.begin;
    }

    juce::int64 size() const { return count; }

    /** Hands every reference frame in [begin, end) to `use`, in order. */
    template <typename Use>
    void forEach (int begin, int end, Use&& use) const
    {
        auto run = std::upper_bound (runs.begin(), runs.end(), begin, [] (int frame, const Run& r) { return frame < r.end; });

        for (; run != runs.end() && run->begin < end; ++run)
            for (auto frame = std::max (begin, run->begin); frame < std::min (end, run->end); ++frame)
                use (frame);
    }

    bool contains (int frame) const
    {
        auto found = false;
        forEach (frame, frame + 1, [&found] (int) { found = true; });
        return found;
    }

private:
    struct Run
    {
        int begin = 0, end = 0;
    };

    /** The frames within reach of each seam, as runs that do not wrap. */
    static std::vector<Run> excludedRuns (int numFrames, const SeamLayout& layout)
    {
        std::vector<Run> excluded;

        for (const auto& seam : layout.seams)
        {
            const auto reach = seam.natural ? seamReach : std::max (seamReach, layout.repairReach);

            if (2 * reach + 1 >= numFrames)
                return { { 0, numFrames } };

            const auto from = frameInLoop (seam.frame, numFrames) - reach;
            const auto to = from + 2 * reach + 1;
            excluded.push_back ({ std::max (from, 0), std::min (to, numFrames) });

            if (from < 0)
                excluded.push_back ({ from + numFrames, numFrames });

            if (to > numFrames)
                excluded.push_back ({ 0, to - numFrames });
        }

        return excluded;
    }

    std::vector<Run> runs;
    juce::int64 count = 0;
};

/** A frame of the loop where a judged seam is measured. */
struct SeamFrame
{
    int frame = 0;
    size_t seam = 0;

    bool operator<(const SeamFrame& other) const { return frame < other.frame; }
};

/** The seam frames in [begin, end), from a list in order of frame. */
std::pair<std::vector<SeamFrame>::const_iterator, std::vector<SeamFrame>::const_iterator>
    seamFramesIn (const std::vector<SeamFrame>& frames, int begin, int end)
{
    return { std::lower_bound (frames.begin(), frames.end(), SeamFrame { begin, 0 }),
             std::lower_bound (frames.begin(), frames.end(), SeamFrame { end, 0 }) };
}
}

/** The summary's steps, against the RMS of every step of the loop. */
class SeamJudge::SummarySteps
{
public:
    SummarySteps (int numChannels, int numFrames, const SeamLayout& layout, int framesPerSum);

    /** The next `numFrames` frames of the loop, from the block's frame 0. */
    void add (const juce::AudioBuffer<float>& block, int numFrames);

    /** The scores of everything added. */
    SeamScore finish() const;

private:
    void addSquaredSteps (const juce::AudioBuffer<float>& block, int numFrames);
    void addRunSteps (int channel, const float* samples, int offset, int count, int runFrame, int runLength);
    double withOpenRun (double sum) const;
    void countInsideSteps (const juce::AudioBuffer<float>& block, int numFrames);
    void measureJoins (const juce::AudioBuffer<float>& block, int numFrames);
    double insidePercentile() const;

    int numChannels;
    juce::int64 loopLength;
    std::vector<int> joinFrames;
    size_t nextJoin = 0;
    size_t nextNearJoin = 0;
    std::vector<double> joinSteps;
    juce::int64 framesSeen = 0;
    double sumOfSquaredSteps = 0.0;
    juce::int64 framesPerSum;
    juce::int64 runStart = 0;
    std::vector<std::array<double, 4>> runSums; // the open run's four lanes, per channel
    std::vector<float> firstFrame, lastFrame;

    // How many steps away from the seams fall in each bin: the step as a
    // float, its sign dropped and its mantissa cut to ten bits, so a bin
    // spans a tenth of a per cent of its value. A percentile of a loop that
    // never is whole in memory costs a megabyte, whatever its length.
    std::vector<std::uint32_t> insideSteps;
    std::vector<float> frameSteps;
};

SeamJudge::SummarySteps::SummarySteps (int channels, int numFrames, const SeamLayout& layout, int framesPerSumToUse)
    : numChannels (channels)
    , loopLength (numFrames)
    , framesPerSum (framesPerSumToUse > 0 ? framesPerSumToUse : std::max (numFrames, 1))
    , runSums ((size_t) channels)
    , firstFrame ((size_t) channels)
    , lastFrame ((size_t) channels)
    , insideSteps (numStepBins)
{
    // A cycle starting at frame 0 is the loop's start, not a join.
    for (const auto& seam : layout.seams)
        if (seam.frame > 0)
            joinFrames.push_back (seam.frame);

    joinSteps.assign (joinFrames.size(), 0.0);
}

void SeamJudge::SummarySteps::add (const juce::AudioBuffer<float>& block, int numFrames)
{
    if (numFrames <= 0)
        return;

    addSquaredSteps (block, numFrames);
    countInsideSteps (block, numFrames);
    measureJoins (block, numFrames);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (framesSeen == 0)
            firstFrame[(size_t) channel] = block.getSample (channel, 0);

        lastFrame[(size_t) channel] = block.getSample (channel, numFrames - 1);
    }

    framesSeen += numFrames;
}

void SeamJudge::SummarySteps::addSquaredSteps (const juce::AudioBuffer<float>& block, int numFrames)
{
    for (int offset = 0; offset < numFrames;)
    {
        const auto frame = framesSeen + offset;
        const auto runLength = std::max ((juce::int64) 1, std::min (framesPerSum, loopLength - runStart));
        const auto count = (int) std::min ((juce::int64) (numFrames - offset), runStart + runLength - frame);

        for (int channel = 0; channel < numChannels; ++channel)
            addRunSteps (channel, block.getReadPointer (channel), offset, count, (int) (frame - runStart), (int) runLength);

        offset += count;

        // Runs are added up channel by channel, as one block always was.
        if (frame + count == runStart + runLength)
        {
            sumOfSquaredSteps = withOpenRun (sumOfSquaredSteps);
            runStart += runLength;
        }
    }
}

void SeamJudge::SummarySteps::addRunSteps (int channel, const float* samples, int offset, int count, int runFrame, int runLength)
{
    // A run's first step (from the frame before it) opens lane 0; then four
    // lanes take the steps in turn, and the steps left over after the last
    // whole four go to lane 0.
    const auto endOfLanes = 1 + 4 * ((runLength - 1) / 4);
    auto& sums = runSums[(size_t) channel];
    auto previous = offset > 0 ? (double) samples[offset - 1] : framesSeen == 0 ? (double) samples[0]
                                                                                : (double) lastFrame[(size_t) channel];

    for (int i = 0; i < count; ++i)
    {
        const auto sample = (double) samples[offset + i];
        const auto step = sample - previous;
        const auto local = runFrame + i;
        previous = sample;

        if (local == 0)
            sums = { step * step, 0.0, 0.0, 0.0 };
        else if (local < endOfLanes)
            sums[(size_t) ((local - 1) & 3)] += step * step;
        else
            sums[0] += step * step;
    }
}

double SeamJudge::SummarySteps::withOpenRun (double sum) const
{
    for (const auto& sums : runSums)
        sum += (sums[0] + sums[1]) + (sums[2] + sums[3]);

    return sum;
}

void SeamJudge::SummarySteps::countInsideSteps (const juce::AudioBuffer<float>& block, int numFrames)
{
    // The largest step over the channels into each frame of the block; the
    // loop's first frame has none but the wrap.
    frameSteps.assign ((size_t) numFrames, 0.0f);
    auto* steps = frameSteps.data();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        steps[0] = std::max (steps[0], std::abs (samples[0] - lastFrame[(size_t) channel]));

        for (int i = 1; i < numFrames; ++i)
            steps[i] = std::max (steps[i], std::abs (samples[i] - samples[i - 1]));
    }

    // The frames between the seams' reaches, a run at a time.
    const auto end = std::min (framesSeen + numFrames, loopLength - seamReach);
    auto frame = std::max (framesSeen, (juce::int64) seamReach + 1);

    while (frame < end)
    {
        while (nextNearJoin < joinFrames.size() && joinFrames[nextNearJoin] + seamReach < frame)
            ++nextNearJoin;

        auto runEnd = end;

        if (nextNearJoin < joinFrames.size())
        {
            const auto reachStart = (juce::int64) joinFrames[nextNearJoin] - seamReach;

            if (reachStart <= frame)
            {
                frame = joinFrames[nextNearJoin] + seamReach + 1;
                continue;
            }

            runEnd = std::min (runEnd, reachStart);
        }

        for (auto i = frame - framesSeen; i < runEnd - framesSeen; ++i)
            ++insideSteps[binOf (steps[i])];

        frame = runEnd;
    }
}

void SeamJudge::SummarySteps::measureJoins (const juce::AudioBuffer<float>& block, int numFrames)
{
    const auto blockEnd = framesSeen + numFrames;

    for (; nextJoin < joinFrames.size() && joinFrames[nextJoin] < blockEnd; ++nextJoin)
    {
        const auto frame = (int) (joinFrames[nextJoin] - framesSeen);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto before = frame > 0 ? block.getSample (channel, frame - 1) : lastFrame[(size_t) channel];
            const auto step = std::abs ((double) block.getSample (channel, frame) - (double) before);
            joinSteps[nextJoin] = std::max (joinSteps[nextJoin], step);
        }
    }
}

double SeamJudge::SummarySteps::insidePercentile() const
{
    juce::int64 total = 0;

    for (const auto count : insideSteps)
        total += count;

    if (total == 0)
        return 0.0;

    // The smallest step that at least this share of the inside steps does
    // not exceed.
    const auto rank = (juce::int64) std::ceil (insideShare * (double) total);
    juce::int64 seen = 0;

    for (std::uint32_t bin = 0; bin < numStepBins; ++bin)
    {
        seen += insideSteps[bin];

        if (seen >= rank)
            return stepOfBin (bin);
    }

    return 0.0;
}

SeamScore SeamJudge::SummarySteps::finish() const
{
    SeamScore score;
    const auto numSteps = (double) numChannels * (double) (framesSeen - 1);
    // A loop handed over only in part still counts the run it stopped in.
    const auto sumOfSquares = framesSeen > runStart ? withOpenRun (sumOfSquaredSteps) : sumOfSquaredSteps;
    const auto rms = numSteps > 0.0 ? std::sqrt (sumOfSquares / numSteps) : 0.0;

    // A loop without any movement has no click either.
    const auto relative = [rms] (double step) { return rms > 0.0 ? step / rms : 0.0; };

    for (const auto step : joinSteps)
        score.joins.push_back (relative (step));

    if (! score.joins.empty())
        score.worstJoin = *std::max_element (score.joins.begin(), score.joins.end());

    auto wrapStep = 0.0;

    for (int channel = 0; channel < numChannels && framesSeen > 0; ++channel)
        wrapStep = std::max (wrapStep, std::abs ((double) firstFrame[(size_t) channel] - (double) lastFrame[(size_t) channel]));

    score.wrap = relative (wrapStep);
    score.inside = relative (insidePercentile());
    return score;
}

/** Every seam the recording never had, against the reference frames: its
    step in the first round; the predictor's residual, once the first round
    fitted it, in the second. */
class SeamJudge::ReferenceJudgement
{
public:
    ReferenceJudgement (int numChannels, int numFrames, const SeamLayout& layout);

    bool hasSeams() const { return ! judged.empty(); }

    /** The next frames of the first round and of the second, in order. */
    void hearFirst (const juce::AudioBuffer<float>& block, int firstFrame, int numFrames);
    void hearSecond (const juce::AudioBuffer<float>& block, int firstFrame, int numFrames);

    std::vector<SeamJudgement> finish() const;

private:
    struct Channel
    {
        explicit Channel (juce::int64 numReferenceFrames)
            : steps (numReferenceFrames, insideShare)
            , residuals (numReferenceFrames, insideShare)
        {
        }

        // Up to `predictorOrder` frames before the block, then the block.
        std::vector<float> played;
        int numBefore = 0;

        std::vector<float> firstFrames; // the loop's first `predictorOrder`
        PredictorCoefficients lagSums {}; // x[i] x[i - lag] within the first round
        PredictorCoefficients predictor {};
        StreamedPercentile steps, residuals;
        std::vector<double> blockResiduals;
    };

    static const float* take (Channel& channel, const float* samples, int numFrames);

    /** Hands `hear` each channel's next frames, with the history the
        predictor needs before them, the channels side by side. */
    void hearEachChannel (const juce::AudioBuffer<float>& block, int numFrames, const std::function<void (size_t c, Channel& channel, const float* x)>& hear);
    static void keepHistory (Channel& channel, int numFrames);
    void measureSteps (size_t channel, const float* x, int firstFrame, int numFrames);
    void endFirstRound();
    float frameAt (const Channel& channel, int frame) const;
    PredictorCoefficients autocorrelationOverThreeRounds (const Channel& channel) const;
    void measureResiduals (size_t channel, const float* x, int firstFrame, int numFrames);
    double& atSeam (std::vector<double>& values, size_t seam, size_t channel) { return values[seam * channels.size() + channel]; }

    int loopLength;
    ReferenceFrames reference;
    std::vector<SeamJudgement> judged;
    std::vector<SeamFrame> stepFrames, clickFrames; // in order of frame
    std::vector<Channel> channels;
    std::vector<double> seamSteps, seamResiduals; // per seam, then per channel
};

SeamJudge::ReferenceJudgement::ReferenceJudgement (int numChannels, int numFrames, const SeamLayout& layout)
    : loopLength (numFrames)
    , reference (numFrames, layout)
{
    for (const auto& seam : layout.seams)
    {
        if (seam.natural || numFrames <= 0)
            continue;

        const auto index = judged.size();
        judged.push_back ({ seam.frame, 0.0, 0.0 });
        stepFrames.push_back ({ frameInLoop (seam.frame, numFrames), index });

        for (int offset = -clickReach; offset <= clickReach; ++offset)
            clickFrames.push_back ({ frameInLoop ((juce::int64) seam.frame + offset, numFrames), index });
    }

    std::stable_sort (stepFrames.begin(), stepFrames.end());
    std::stable_sort (clickFrames.begin(), clickFrames.end());
    channels.assign ((size_t) numChannels, Channel (reference.size()));
    seamSteps.assign (judged.size() * channels.size(), 0.0);
    seamResiduals.assign (judged.size() * channels.size(), 0.0);
}

const float* SeamJudge::ReferenceJudgement::take (Channel& channel, const float* samples, int numFrames)
{
    channel.played.resize ((size_t) (channel.numBefore + numFrames));
    std::copy (samples, samples + numFrames, channel.played.begin() + channel.numBefore);
    return channel.played.data() + channel.numBefore;
}

void SeamJudge::ReferenceJudgement::keepHistory (Channel& channel, int numFrames)
{
    const auto kept = std::min (predictorOrder, channel.numBefore + numFrames);
    const auto first = channel.played.end() - kept;

    if (first != channel.played.begin())
        std::copy (first, channel.played.end(), channel.played.begin());

    channel.numBefore = kept;
}

void SeamJudge::ReferenceJudgement::hearEachChannel (const juce::AudioBuffer<float>& block, int numFrames, const std::function<void (size_t, Channel&, const float*)>& hear)
{
    // Each channel is judged on its own, so the channels share the cores.
    runInSlices ((int) channels.size(), numberOfCores(), [&] (int first, int end) {
        for (auto c = (size_t) first; c < (size_t) end; ++c)
        {
            auto& channel = channels[c];
            hear (c, channel, take (channel, block.getReadPointer ((int) c), numFrames));
            keepHistory (channel, numFrames);
        }
    });
}

void SeamJudge::ReferenceJudgement::hearFirst (const juce::AudioBuffer<float>& block, int firstFrame, int numFrames)
{
    if (! hasSeams())
        return;

    hearEachChannel (block, numFrames, [&] (size_t c, Channel& channel, const float* x) {
        for (auto i = firstFrame; i < std::min (firstFrame + numFrames, predictorOrder); ++i)
            channel.firstFrames.push_back (x[i - firstFrame]);

        addAutocorrelation (channel.lagSums, x, numFrames, channel.numBefore);
        measureSteps (c, x, firstFrame, numFrames);
    });

    if (firstFrame + numFrames == loopLength)
        endFirstRound();
}

void SeamJudge::ReferenceJudgement::measureSteps (size_t c, const float* x, int firstFrame, int numFrames)
{
    // The first frame's step, the wrap, waits for the loop's last frame.
    const auto begin = std::max (firstFrame, 1);
    const auto end = firstFrame + numFrames;
    const auto stepInto = [x, firstFrame] (int frame) { return std::abs ((double) x[frame - firstFrame] - (double) x[frame - firstFrame - 1]); };
    auto& steps = channels[c].steps;

    reference.forEach (begin, end, [&] (int frame) { steps.add (stepInto (frame)); });

    for (auto [seam, last] = seamFramesIn (stepFrames, begin, end); seam != last; ++seam)
        atSeam (seamSteps, seam->seam, c) = stepInto (seam->frame);
}

float SeamJudge::ReferenceJudgement::frameAt (const Channel& channel, int frame) const
{
    // Once the first round is over, its last frames lie before the next block.
    if (frame < (int) channel.firstFrames.size())
        return channel.firstFrames[(size_t) frame];

    return channel.played[(size_t) (channel.numBefore - (loopLength - frame))];
}

PredictorCoefficients SeamJudge::ReferenceJudgement::autocorrelationOverThreeRounds (const Channel& channel) const
{
    PredictorCoefficients r {};

    if (loopLength <= predictorOrder)
    {
        // A loop this short is all in its first frames.
        for (int lag = 0; lag <= predictorOrder; ++lag)
            for (int i = lag; i < 3 * loopLength; ++i)
                r[(size_t) lag] += (double) frameAt (channel, i % loopLength) * (double) frameAt (channel, (i - lag) % loopLength);

        return r;
    }

    // The first round has nothing before it; the two after it reach back
    // across the wrap.
    for (int lag = 0; lag <= predictorOrder; ++lag)
    {
        auto acrossTheWrap = 0.0;

        for (int i = 0; i < lag; ++i)
            acrossTheWrap += (double) frameAt (channel, i) * (double) frameAt (channel, loopLength - lag + i);

        r[(size_t) lag] = 3.0 * channel.lagSums[(size_t) lag] + 2.0 * acrossTheWrap;
    }

    return r;
}

void SeamJudge::ReferenceJudgement::endFirstRound()
{
    const auto wrapIsReference = reference.contains (0);
    const auto [wrapSeam, lastWrapSeam] = seamFramesIn (stepFrames, 0, 1);

    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        const auto wrapStep = std::abs ((double) frameAt (channel, 0) - (double) frameAt (channel, loopLength - 1));

        if (wrapIsReference)
            channel.steps.add (wrapStep);

        for (auto seam = wrapSeam; seam != lastWrapSeam; ++seam)
            atSeam (seamSteps, seam->seam, c) = wrapStep;

        channel.predictor = predictorFromAutocorrelation (autocorrelationOverThreeRounds (channel));

        // The second round is predicted from the loop's end before it.
        std::vector<float> before ((size_t) predictorOrder);

        for (int k = 1; k <= predictorOrder; ++k)
            before[(size_t) (predictorOrder - k)] = frameAt (channel, frameInLoop (-k, loopLength));

        channel.played = before;
        channel.numBefore = predictorOrder;
    }
}

void SeamJudge::ReferenceJudgement::hearSecond (const juce::AudioBuffer<float>& block, int firstFrame, int numFrames)
{
    if (! hasSeams())
        return;

    hearEachChannel (block, numFrames, [&] (size_t c, Channel&, const float* x) { measureResiduals (c, x, firstFrame, numFrames); });
}

void SeamJudge::ReferenceJudgement::measureResiduals (size_t c, const float* x, int firstFrame, int numFrames)
{
    auto& blockResiduals = channels[c].blockResiduals;
    blockResiduals.resize ((size_t) numFrames);
    predictionResiduals (channels[c].predictor, x, numFrames, blockResiduals.data());
    const auto residualAt = [&blockResiduals, firstFrame] (int frame) { return blockResiduals[(size_t) (frame - firstFrame)]; };
    auto& residuals = channels[c].residuals;

    reference.forEach (firstFrame, firstFrame + numFrames, [&] (int frame) { residuals.add (residualAt (frame)); });

    for (auto [seam, last] = seamFramesIn (clickFrames, firstFrame, firstFrame + numFrames); seam != last; ++seam)
    {
        auto& worst = atSeam (seamResiduals, seam->seam, c);
        worst = std::max (worst, residualAt (seam->frame));
    }
}

std::vector<SeamJudgement> SeamJudge::ReferenceJudgement::finish() const
{
    auto scores = judged;

    for (size_t c = 0; c < channels.size(); ++c)
    {
        const auto stepYardstick = channels[c].steps.value();
        const auto clickYardstick = channels[c].residuals.value();

        for (size_t seam = 0; seam < scores.size(); ++seam)
        {
            const auto at = seam * channels.size() + c;
            scores[seam].step = std::max (scores[seam].step, ratio (seamSteps[at], stepYardstick));
            scores[seam].click = std::max (scores[seam].click, ratio (seamResiduals[at], clickYardstick));
        }
    }

    return scores;
}

SeamJudge::SeamJudge (int numChannels, int numFrames, SeamLayout layout, int framesPerSum, bool judgeClicks)
    : loopLength (numFrames)
    , summary (std::make_unique<SummarySteps> (numChannels, numFrames, layout, framesPerSum))
    , judgement (std::make_unique<ReferenceJudgement> (numChannels, numFrames, judgeClicks ? layout : SeamLayout {}))
{
}

SeamJudge::~SeamJudge() = default;

void SeamJudge::add (const juce::AudioBuffer<float>& block, int numFrames)
{
    for (int offset = 0; offset < numFrames;)
    {
        const auto firstRound = framesHeard < loopLength;
        const auto count = (int) std::min ((juce::int64) (numFrames - offset), (firstRound ? loopLength : 2 * loopLength) - framesHeard);

        if (count <= 0)
            return; // heard twice round already

        const juce::AudioBuffer<float> part (const_cast<float* const*> (block.getArrayOfReadPointers()), block.getNumChannels(), offset, count);
        const auto frame = (int) (framesHeard % std::max ((juce::int64) 1, loopLength));

        if (firstRound)
        {
            summary->add (part, count);
            judgement->hearFirst (part, frame, count);
        }
        else
        {
            judgement->hearSecond (part, frame, count);
        }

        framesHeard += count;
        offset += count;
    }
}

bool SeamJudge::wantsSecondRound() const
{
    return judgement->hasSeams();
}

SeamScore SeamJudge::finish() const
{
    auto score = summary->finish();
    score.judged = judgement->finish();

    for (const auto& seam : score.judged)
    {
        auto& click = frameInLoop (seam.frame, (int) loopLength) == 0 ? score.click.wrap : score.click.worstJoin;
        click = std::max (click, seam.click);
    }

    return score;
}

SeamLayout seamsAtCycleStarts (const std::vector<int>& cycleStarts)
{
    SeamLayout layout;

    for (const auto start : cycleStarts)
        layout.seams.push_back ({ start, false });

    return layout;
}

SeamScore judgeSeams (const juce::AudioBuffer<float>& loop, SeamLayout layout)
{
    SeamJudge judge (loop.getNumChannels(), loop.getNumSamples(), std::move (layout));
    judge.add (loop, loop.getNumSamples());
    judge.add (loop, loop.getNumSamples());
    return judge.finish();
}
