#include "export/LoopExport.h"
#include "SignalFixtures.h"
#include "WholeLoops.h"
#include "analysis/Detection.h"
#include "export/LoopResampling.h"
#include "generation/OutputGeneration.h"
#include "generation/PlannedLoopSamples.h"

#include <soxr.h>

using namespace fixtures;

namespace
{
/** A sine of exactly `periods` periods in `length` samples: a perfect loop. */
juce::AudioBuffer<float> makePeriodicSine (int length, int periods, int numChannels = 1)
{
    juce::AudioBuffer<float> loop (numChannels, length);

    // The phase is a fraction of the whole length, so a sample at index `length` would equal
    // sample 0 and the wrap is one more ordinary step. With 480 samples and 4 periods the wave
    // repeats every 120 samples.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < length; ++i)
            loop.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * periods * i / length));

    return loop;
}

struct DecodedFile
{
    // Stays empty, with a rate of 0, when no reader could open the file. A caller therefore checks
    // the length before it indexes samples.
    juce::AudioBuffer<float> signal;
    int sampleRate = 0;
};

/** The file as JUCE's own reader for its format decodes it. */
DecodedFile readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The manager chooses a format by the file's extension, so the names used in the tests have to
    // end in the one that belongs to their format.
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    DecodedFile decoded;

    if (reader != nullptr)
    {
        decoded.signal.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&decoded.signal, 0, (int) reader->lengthInSamples, 0, true, true);
        decoded.sampleRate = (int) reader->sampleRate;
    }

    return decoded;
}

/** The loop's peak over every channel, as a linear magnitude. */
float peakOf (const juce::AudioBuffer<float>& loop)
{
    // getMagnitude takes absolute values, so a negative peak counts as much as a positive one. A
    // buffer without samples gives 0.
    auto peak = 0.0f;

    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        peak = std::max (peak, loop.getMagnitude (channel, 0, loop.getNumSamples()));

    return peak;
}

/** The loop resampled on its own, as any resampler does it: the ends meet
    silence instead of the loop's other end. */
juce::AudioBuffer<float> resampleAsIs (const juce::AudioBuffer<float>& loop, int newLength)
{
    juce::AudioBuffer<float> resampled (1, newLength);
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Very high quality on purpose: what then shows at the wrap comes from the silence past the
    // ends, not from a coarse filter.
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    size_t done = 0;
    // The two lengths stand in for the rates, which makes the ratio exactly newLength / length.
    // Only channel 0 is read, so this serves mono loops.
    soxr_oneshot ((double) loop.getNumSamples(), (double) newLength, 1, loop.getReadPointer (0), (size_t) loop.getNumSamples(), nullptr, resampled.getWritePointer (0), (size_t) newLength, &done, &io, &quality, nullptr);
    return resampled;
}
}

TEST (LoopResampling, ThePeriodicLoopWrapsAsSmoothlyAsItsInside)
{
    // 480 samples hold 4 periods at 48 kHz; at 44.1 kHz that is 441.
    const auto loop = makePeriodicSine (480, 4);
    const auto newLength = resampledLength (480, 48000, 44100);
    ASSERT_EQ (newLength, 441);
    // 480 * 44100 / 48000 is exactly 441, nothing is rounded, and so the pitch change can be
    // compared with a plain 0.
    EXPECT_EQ (pitchChangeInCents (480, 48000, 44100), 0.0);

    const auto periodic = resampleLoop (loop, newLength);
    ASSERT_TRUE (periodic.has_value());
    ASSERT_EQ (periodic->getNumSamples(), newLength);

    // Inside, a sine's steepest step is sqrt (2) times its RMS step.
    const auto inside = std::sqrt (2.0);
    // The sine crosses zero at the wrap, where it is steepest, so the wrap should measure close to
    // the inside figure. The step there falls short of the steepest possible one by far less than
    // the 1 % allowed.
    const auto periodicWrap = judgeSeams (*periodic, {}).wrap;
    EXPECT_NEAR (periodicWrap, inside, 0.01 * inside);
    EXPECT_NEAR (peakOf (*periodic), 0.5f, 0.001f);

    // The control: the same loop resampled against silence has to miss the inside figure by more
    // than ten times as much, or the test could not tell the two methods apart.
    const auto plainWrap = judgeSeams (resampleAsIs (loop, newLength), {}).wrap;
    EXPECT_GT (std::abs (plainWrap - inside), 10.0 * std::abs (periodicWrap - inside));
}

TEST (LoopResampling, RoundingTheLengthIsReportedInCents)
{
    // 1000 samples at 48 kHz are 918.75 at 44.1 kHz: 919 plays a little flat.
    EXPECT_EQ (resampledLength (1000, 48000, 44100), 919);
    // The extra quarter of a sample makes the loop last longer, which lowers its pitch by about
    // 0.47 cents.
    EXPECT_NEAR (pitchChangeInCents (1000, 48000, 44100), 1200.0 * std::log2 (918.75 / 919.0), 1e-9);
    EXPECT_LT (pitchChangeInCents (1000, 48000, 44100), 0.0);
}

TEST (LoopShaping, NormalizesThePeakAndRoundsToTheStepsWithOrWithoutDither)
{
    // The level as the export sets it, read back from a 32-bit float file.
    const TemporaryFolder folder;
    ExportSettings settings;
    settings.normalizeDecibels = -3.0;
    ExportedLoop exported;
    // The sine peaks at 0.5, about -6 dB, and 160 samples to a period put a sample right on the
    // crest. Reaching -3 dB therefore takes a real gain of about 3 dB.
    ASSERT_TRUE (exportLoop (makePeriodicSine (4800, 30, 2), {}, 48000, settings, folder.file ("level.wav"), exported).wasOk());
    const auto loop = readAudioFile (folder.file ("level.wav")).signal;
    // Asserted, not just expected, because the loops below index both channels and would run past
    // a smaller buffer.
    ASSERT_EQ (loop.getNumChannels(), 2);
    ASSERT_EQ (loop.getNumSamples(), 4800);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peakOf (loop)), -3.0, 0.001);

    for (const auto dither : { Dither::none, Dither::tpdf })
    {
        // A fresh copy for each dither, so both start from the same unrounded samples.
        auto rounded = loop;
        quantize (rounded, 16, dither);
        auto largestError = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < loop.getNumSamples(); ++i)
            {
                const auto steps = rounded.getSample (channel, i) * 32768.0f;
                // Multiplying by 32768, a power of two, is exact in float, so a value on a step
                // gives a whole number and needs no tolerance.
                ASSERT_EQ (steps, std::round (steps)) << "on a 16-bit step";
                largestError = std::max (largestError, std::abs (rounded.getSample (channel, i) - loop.getSample (channel, i)) * 32768.0f);
            }
        }

        // Rounding alone is off by half a step at most, with TPDF dither by
        // up to one and a half.
        EXPECT_LE (largestError, dither == Dither::none ? 0.5f : 1.5f);
        // The lower bound shows that something happened: without dither some sample was moved, and
        // with TPDF some error exceeds the half step that rounding alone could cause.
        EXPECT_GT (largestError, dither == Dither::none ? 0.0f : 0.5f);
    }

    // Full scale clips to the largest step instead of wrapping round.
    auto loud = makeSignal ({ 1.0f, -1.0f, 0.99999f });
    quantize (loud, 16, Dither::none);
    // 1.0 would be step 32768, one more than 16 bits can hold, so it stops at 32767. Step -32768
    // exists, so -1.0 stays exact.
    EXPECT_EQ (loud.getSample (0, 0), 32767.0f / 32768.0f);
    EXPECT_EQ (loud.getSample (0, 1), -1.0f);
}

TEST (LoopFile, EveryFormatAndDepthReadsBackSampleForSample)
{
    const TemporaryFolder folder;
    const auto loop = makeEngine (44100, 30000, 2);

    struct Case
    {
        LoopFormat format;
        int bits;
        const char* name;
    };

    for (const auto& [format, bits, name] : { Case { LoopFormat::wav, 16, "a.wav" },
                                              Case { LoopFormat::wav, 24, "b.wav" },
                                              Case { LoopFormat::wav, 32, "c.wav" },
                                              Case { LoopFormat::flac, 16, "d.flac" },
                                              Case { LoopFormat::flac, 24, "e.flac" } })
    {
        ExportSettings settings;
        settings.file.format = format;
        settings.file.bitsPerSample = bits;
        settings.file.loopPoints = true;
        ExportedLoop exported;
        ASSERT_TRUE (exportLoop (loop, { 0 }, 44100, settings, folder.file (name), exported).wasOk()) << name;

        auto expected = loop;
        if (bits < 32)
            quantize (expected, bits, Dither::tpdf);

        const auto decoded = readAudioFile (folder.file (name));
        ASSERT_EQ (decoded.signal.getNumSamples(), loop.getNumSamples()) << name;

        // A file gone since it was written (its folder removed while a bank
        // saves, say) reads back as nothing, not as a crash.
        const LoopFileShape shape { 2, loop.getNumSamples(), 44100 };
        EXPECT_TRUE (readsBackAs (folder.file (name), shape, settings.file)) << name;
        EXPECT_FALSE (readsBackAs (folder.file (juce::String ("gone-") + name), shape, settings.file)) << name;
        EXPECT_EQ (decoded.sampleRate, 44100) << name;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < loop.getNumSamples(); ++i)
                ASSERT_EQ (decoded.signal.getSample (channel, i), expected.getSample (channel, i)) << name << " channel " << channel << " frame " << i;
    }
}

TEST (LoopFile, IsWrittenUnderANameBeyondAsciiInEveryFormat)
{
    // libFLAC and the Ogg writer are C code that, handed a char* path on
    // Windows, would read it in the ANSI code page and write another name.
    const TemporaryFolder folder;
    const auto loop = makeEngine (44100, 20000, 2);
    const auto name = juce::String::fromUTF8 ("\xc3\x96lmotor \xc3\xa4");

    for (const auto& [format, extension] : { std::pair { LoopFormat::wav, ".wav" }, std::pair { LoopFormat::flac, ".flac" }, std::pair { LoopFormat::ogg, ".ogg" } })
    {
        SCOPED_TRACE (extension);
        ExportSettings settings;
        settings.file.format = format;
        settings.file.bitsPerSample = 16;
        const auto file = folder.file (name + extension);
        ExportedLoop exported;
        ASSERT_TRUE (exportLoop (loop, { 0 }, 44100, settings, file, exported).wasOk());

        EXPECT_EQ (readAudioFile (file).signal.getNumSamples(), loop.getNumSamples());
        EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "one file, of that name";
        file.deleteFile();
    }
}

TEST (LoopExport, AStreamedLoopIsTheFileItsWholeBufferMakes)
{
    // Long enough that rendering, resampling, dither and the encoders all
    // carry their state across many blocks, and cycles of an odd length so
    // that blocks end inside cycles.
    constexpr int rate = 48000;
    const auto source = makeEngine (rate, 6 * rate, 2, 61.3, 0.7);
    const auto regions = detectAndValidateRegions (source, rate, {}).regions;
    const auto plan = planFlatOutput (source, regions, 787);
    ASSERT_TRUE (plan.has_value());
    // More than 262144 frames, about 5.5 seconds at 48 kHz. A shorter plan would still pass the
    // comparisons but carry state across fewer blocks.
    ASSERT_GT (plan->numFrames(), 4 * (1 << 16));
    const auto whole = renderOutput (source, regions, *plan).signal;

    const auto seams = seamsOf (regions, *plan);
    const TemporaryFolder folder;
    const auto settingsFor = [] (LoopFormat format, int bits, std::optional<int> newRate, std::optional<int> channels, std::optional<double> level) {
        ExportSettings settings;
        settings.file.format = format;
        settings.file.bitsPerSample = bits;
        // Loop points go into every case but the 32-bit WAV, so files with and without them are
        // both compared.
        settings.file.loopPoints = format != LoopFormat::wav || bits != 32;
        settings.sampleRate = newRate;
        settings.numChannels = channels;
        settings.normalizeDecibels = level;
        settings.seamMeasures = SeamMeasures::stepsAndClicks;
        return settings;
    };

    for (const auto& [name, settings] : { std::pair { "plain.wav", settingsFor (LoopFormat::wav, 32, {}, {}, {}) },
                                          std::pair { "dithered.wav", settingsFor (LoopFormat::wav, 16, {}, {}, -1.0) },
                                          std::pair { "resampled.wav", settingsFor (LoopFormat::wav, 24, 44100, {}, {}) },
                                          std::pair { "mono.flac", settingsFor (LoopFormat::flac, 24, 96000, 1, -3.0) },
                                          std::pair { "loop.ogg", settingsFor (LoopFormat::ogg, 32, {}, {}, -2.0) } })
    {
        const auto streamedFile = folder.file (juce::String ("streamed ") + name);
        const auto wholeFile = folder.file (juce::String ("whole ") + name);
        // Every export below reads from a stream of its own, so none depends on how far an earlier
        // one has read.
        PlannedLoopSamples streamed (source, regions, *plan);
        BufferLoopSamples wholeSamples (whole);
        ExportedLoop fromStream, fromWhole;
        ASSERT_TRUE (exportLoop (streamed, seams, rate, settings, streamedFile, fromStream).wasOk()) << name;
        ASSERT_TRUE (exportLoop (wholeSamples, seams, rate, settings, wholeFile, fromWhole).wasOk()) << name;

        // Byte for byte, so anything random in a file, such as dither noise or the serial number
        // of an Ogg stream, has to come out the same in each export.
        EXPECT_TRUE (streamedFile.hasIdenticalContentTo (wholeFile)) << name;
        EXPECT_EQ (fromStream.numFrames, fromWhole.numFrames) << name;
        // The measures are compared without tolerance too, so they may not depend on where the
        // blocks happen to end.
        EXPECT_EQ (fromStream.seams.joins, fromWhole.seams.joins) << name;
        EXPECT_EQ (fromStream.seams.wrap, fromWhole.seams.wrap) << name;
        EXPECT_EQ (fromStream.seams.inside, fromWhole.seams.inside) << name;

        // The judgement is of the samples the file holds, at their own rate.
        const auto heldInTheFile = judgeSeams (readAudioFile (streamedFile).signal, rescaleSeams (seams, plan->numFrames(), fromStream.numFrames));
        // The seams count frames of the plan, so they were rescaled to the file's length first: at
        // 44.1 kHz a seam at frame 48000 lies near 44100. The sizes have to agree before the loop
        // indexes both lists.
        ASSERT_EQ (fromStream.seams.judged.size(), heldInTheFile.judged.size()) << name;
        // Two empty lists would agree as well, and the loop below would then check nothing.
        EXPECT_FALSE (heldInTheFile.judged.empty()) << name;
        for (size_t seam = 0; seam < heldInTheFile.judged.size(); ++seam)
        {
            EXPECT_EQ (fromStream.seams.judged[seam].step, heldInTheFile.judged[seam].step) << name << ", seam " << seam;
            EXPECT_EQ (fromStream.seams.judged[seam].click, heldInTheFile.judged[seam].click) << name << ", seam " << seam;
        }
        EXPECT_EQ (fromStream.seams.click.wrap, heldInTheFile.click.wrap) << name;
        EXPECT_EQ (fromStream.seams.click.worstJoin, heldInTheFile.click.worstJoin) << name;
        EXPECT_EQ (fromStream.seams.click.wrap, fromWhole.seams.click.wrap) << name;
        EXPECT_EQ (fromStream.seams.click.worstJoin, fromWhole.seams.click.worstJoin) << name;

        // Without the clicks, the same file and the same steps, and nothing judged.
        auto withoutClicks = settings;
        // Only the measures differ from the first export, so a changed byte would mean that
        // measuring touches the samples.
        withoutClicks.seamMeasures = SeamMeasures::steps;
        const auto plainFile = folder.file (juce::String ("plain-") + name);
        ExportedLoop plain;
        PlannedLoopSamples again (source, regions, *plan);
        ASSERT_TRUE (exportLoop (again, seams, rate, withoutClicks, plainFile, plain).wasOk()) << name;
        EXPECT_TRUE (plainFile.hasIdenticalContentTo (streamedFile)) << name;
        EXPECT_EQ (plain.seams.joins, fromStream.seams.joins) << name;
        EXPECT_TRUE (plain.seams.judged.empty()) << name;

        // Nothing measured (the app's Save): the same file still.
        auto unmeasured = settings;
        unmeasured.seamMeasures = SeamMeasures::none;
        const auto unmeasuredFile = folder.file (juce::String ("unmeasured-") + name);
        ExportedLoop bare;
        PlannedLoopSamples once (source, regions, *plan);
        ASSERT_TRUE (exportLoop (once, seams, rate, unmeasured, unmeasuredFile, bare).wasOk()) << name;
        EXPECT_TRUE (unmeasuredFile.hasIdenticalContentTo (streamedFile)) << name;
        EXPECT_TRUE (bare.seams.joins.empty()) << name;
    }
}
