/*
 * Writes a loop held whole in memory into a WAV, FLAC or Ogg Vorbis file, then opens that file
 * again to check it. writeLoopInto picks a writer by format; each has closed its file by the time
 * it returns, so readsBackAs reads what is really on disk. Integer samples for WAV and FLAC go
 * through toInteger, while Ogg Vorbis takes the floats as they are. Loop points become a sampler
 * chunk in WAV and comments in the other two. A failure comes back as false, and whatever was
 * written by then stays in the file.
 */
#include "export/LoopFile.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Samples are converted and handed to the encoders a block at a time.
constexpr int framesPerBlock = 1 << 14;

constexpr int flacCompressionLevel = 5; // the flac tool's default
constexpr int oggSerialNumber = 0x47726f77; // fixed, so one loop always gives the same file

/** The WAV smpl chunk of one endless forward loop over the whole file, in the
    metadata names JUCE's WAV writer takes. */
juce::StringPairArray samplerMetadata (int numFrames, int sampleRate, double cycleHz)
{
    constexpr double middleA = 440.0;
    constexpr int middleANote = 69;
    // A cycle rate of 55 Hz is three octaves below 440 Hz, so its note is 69 - 36 = 33. A rate of
    // zero or less has no logarithm and falls back to note 0.
    const auto note = cycleHz > 0.0 ? middleANote + 12.0 * std::log2 (cycleHz / middleA) : 0.0;
    // floor rather than rounding, since the fraction can only raise the note: 33.75 becomes unity
    // note 33 and fraction 0.75. For a note outside 0 to 127 the unity note stops at the end of
    // the range, and the clamp on the fraction below keeps the rest within 32 bits.
    const auto unityNote = juce::jlimit (0, 127, (int) std::floor (note));

    // The fraction of a semitone above the unity note, in 1/2^32 steps. The
    // writer reads every value as a signed 32-bit number, so it is passed as
    // one and lands in the file as the unsigned value.
    const auto fraction = juce::jlimit (0.0, 4294967295.0, std::floor ((note - unityNote) * 4294967296.0));

    juce::StringPairArray metadata;
    metadata.set ("MidiUnityNote", juce::String (unityNote));
    // Through uint32 first, because a fraction of half a semitone or more does not fit an int:
    // 0.75 is 3221225472, which is passed as -1073741824 and has the same 32 bits.
    metadata.set ("MidiPitchFraction", juce::String ((int) (juce::uint32) fraction));
    // The length of one frame in nanoseconds: 22676 at 44100 Hz.
    metadata.set ("SamplePeriod", juce::String ((int) std::lround (1.0e9 / sampleRate)));
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Identifier", "0");
    metadata.set ("Loop0Type", "0"); // forward
    metadata.set ("Loop0Start", "0");
    metadata.set ("Loop0End", juce::String (numFrames - 1)); // inclusive
    metadata.set ("Loop0Fraction", "0");
    metadata.set ("Loop0PlayCount", "0"); // endless
    return metadata;
}

/** Rounded samples as integers of `bits` bits, right-justified. */
int toInteger (float sample, int bits)
{
    // Full scale is 2^(bits - 1), so 0.5 at 16 bits gives 16384. Nothing is clamped here: a sample
    // of 1.0 would give 32768, one more than 16 bits hold, so integer samples must arrive already
    // limited to the top step. For samples already on the file's steps, lround changes nothing.
    return (int) std::lround (std::ldexp ((double) sample, bits - 1));
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& loop, int sampleRate, const LoopFileSettings& settings)
{
    auto stream = file.createOutputStream();

    if (stream == nullptr || stream->failedToOpen())
        return false;

    const auto metadata = settings.loopPoints ? samplerMetadata (loop.getNumSamples(), sampleRate, settings.cycleHz) : juce::StringPairArray();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), (double) sampleRate, (unsigned int) loop.getNumChannels(), settings.bitsPerSample, metadata, 0));

    // Without a writer the stream still belongs to its unique_ptr, which closes it on return.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    // JUCE's 32-bit WAV holds floats, so the loop's samples go in unchanged and need no blocks of
    // integers.
    if (settings.bitsPerSample == 32)
        return writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());

    // JUCE's writer takes integers left-justified in 32 bits and keeps the top
    // ones, so the rounded samples arrive exactly.
    const auto numChannels = loop.getNumChannels();
    std::vector<std::vector<int>> blocks ((size_t) numChannels, std::vector<int> (framesPerBlock));
    // One pointer more than there are channels: JUCE's write() expects the list to end with a
    // null.
    std::vector<const int*> channels ((size_t) numChannels + 1, nullptr);

    for (int start = 0; start < loop.getNumSamples(); start += framesPerBlock)
    {
        const auto count = std::min (framesPerBlock, loop.getNumSamples() - start);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // At 16 bits a sample of 0.5 is 16384 and moves up 16 places to 1073741824. The shift
            // is done unsigned so that negative samples keep their bit pattern without shifting a
            // signed value.
            for (int i = 0; i < count; ++i)
                blocks[(size_t) channel][(size_t) i] = (int) ((juce::uint32) toInteger (loop.getSample (channel, start + i), settings.bitsPerSample) << (32 - settings.bitsPerSample));

            channels[(size_t) channel] = blocks[(size_t) channel].data();
        }

        if (! writer->write (channels.data(), count))
            return false;
    }

    // The writer's destructor runs on return and completes the header with the final sizes, so the
    // file is not ready to be read before then.
    return true;
}

/** LOOPSTART and LOOPLENGTH, as samplers and game engines read them from
    Vorbis comments. */
std::vector<std::pair<juce::String, juce::String>> loopComments (int numFrames)
{
    return { { "LOOPSTART", "0" }, { "LOOPLENGTH", juce::String (numFrames) } };
}

bool writeFlac (const juce::File& file, const juce::AudioBuffer<float>& loop, int sampleRate, const LoopFileSettings& settings)
{
    const std::unique_ptr<FLAC__StreamEncoder, decltype (&FLAC__stream_encoder_delete)> encoder (FLAC__stream_encoder_new(), FLAC__stream_encoder_delete);
    const std::unique_ptr<FLAC__StreamMetadata, decltype (&FLAC__metadata_object_delete)> comments (
        FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT),
        FLAC__metadata_object_delete);

    if (encoder == nullptr || comments == nullptr)
        return false;

    const auto numChannels = loop.getNumChannels();
    // The encoder accepts its settings only before it is initialised, so all of them, the comments
    // included, come ahead of the init call.
    FLAC__stream_encoder_set_channels (encoder.get(), (unsigned) numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (unsigned) settings.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate (encoder.get(), (unsigned) sampleRate);
    FLAC__stream_encoder_set_compression_level (encoder.get(), flacCompressionLevel);
    FLAC__stream_encoder_set_total_samples_estimate (encoder.get(), (FLAC__uint64) loop.getNumSamples());

    if (settings.loopPoints)
    {
        for (const auto& [name, value] : loopComments (loop.getNumSamples()))
        {
            FLAC__StreamMetadata_VorbisComment_Entry entry;

            // With `false` for copying, the comment block takes over the memory of the entry and
            // frees it along with itself.
            if (! FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair (&entry, name.toRawUTF8(), value.toRawUTF8())
                || ! FLAC__metadata_object_vorbiscomment_append_comment (comments.get(), entry, false))
                return false;
        }

        // The encoder copies the list of pointers but not the block it points to, so `comments`
        // has to live until the encoder has finished.
        auto* blocks = comments.get();
        FLAC__stream_encoder_set_metadata (encoder.get(), &blocks, 1);
    }

    if (FLAC__stream_encoder_init_file (encoder.get(), file.getFullPathName().toRawUTF8(), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;

    // FLAC takes its integers right-justified, so unlike the WAV blocks these are not shifted.
    std::vector<std::vector<FLAC__int32>> blocks ((size_t) numChannels, std::vector<FLAC__int32> (framesPerBlock));
    std::vector<const FLAC__int32*> channels ((size_t) numChannels);
    // A failed block ends the loop instead of returning, so that finish() still runs; the result
    // is true only if both the blocks and finish() succeeded.
    auto ok = true;

    for (int start = 0; ok && start < loop.getNumSamples(); start += framesPerBlock)
    {
        const auto count = std::min (framesPerBlock, loop.getNumSamples() - start);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < count; ++i)
                blocks[(size_t) channel][(size_t) i] = toInteger (loop.getSample (channel, start + i), settings.bitsPerSample);

            channels[(size_t) channel] = blocks[(size_t) channel].data();
        }

        ok = FLAC__stream_encoder_process (encoder.get(), channels.data(), (unsigned) count);
    }

    // finish() writes the last frame and the stream info, and closes the file.
    return FLAC__stream_encoder_finish (encoder.get()) && ok;
}

/** An Ogg Vorbis stream, encoded page by page into a file. */
class OggVorbisEncoder
{
public:
    // The info and comment structs are set up here, so the destructor can clear them even if
    // start() was never called or failed. The destination is only referred to and must outlive the
    // encoder.
    OggVorbisEncoder (juce::OutputStream& destination)
        : out (destination)
    {
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~OggVorbisEncoder()
    {
        // These three exist only once start() has got past choosing the encoder's mode. They are
        // cleared in the reverse order of their setup, with the info last because the others
        // depend on it.
        if (started)
        {
            ogg_stream_clear (&stream);
            vorbis_block_clear (&block);
            vorbis_dsp_clear (&dsp);
        }

        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
    }

    // Must succeed before encode() is called. The quality is in tenths of the library's scale, so
    // 5 becomes 0.5; a combination of channels, rate and quality the library has no mode for
    // returns false.
    bool start (int numChannels, int sampleRate, int quality, const std::vector<std::pair<juce::String, juce::String>>& tags)
    {
        if (vorbis_encode_init_vbr (&info, numChannels, sampleRate, (float) quality / 10.0f) != 0)
            return false;

        vorbis_comment_add_tag (&comment, "ENCODER", "Growlsmith");

        for (const auto& [name, value] : tags)
            vorbis_comment_add_tag (&comment, name.toRawUTF8(), value.toRawUTF8());

        vorbis_analysis_init (&dsp, &info);
        vorbis_block_init (&dsp, &block);
        ogg_stream_init (&stream, oggSerialNumber);
        started = true;

        ogg_packet header, commentHeader, codebooks;
        vorbis_analysis_headerout (&dsp, &comment, &header, &commentHeader, &codebooks);

        for (auto* packet : { &header, &commentHeader, &codebooks })
            ogg_stream_packetin (&stream, packet);

        // The headers get pages of their own, before any audio.
        ogg_page page;

        // Flushing gives out a page even if it is only partly full. The page-out call in
        // writePackets would wait for more data, and the first audio could then share a page with
        // the headers.
        while (ogg_stream_flush (&stream, &page) != 0)
            if (! writePage (page))
                return false;

        return true;
    }

    bool encode (const juce::AudioBuffer<float>& samples, int startFrame, int numFrames)
    {
        // The library lends one float array per channel with room for numFrames; the frames count
        // only once vorbis_analysis_wrote reports them. `samples` must have the channel count
        // given to start().
        auto** buffer = vorbis_analysis_buffer (&dsp, numFrames);

        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            std::copy_n (samples.getReadPointer (channel, startFrame), numFrames, buffer[channel]);

        vorbis_analysis_wrote (&dsp, numFrames);
        return writePackets();
    }

    bool finish()
    {
        // Zero frames marks the end of the stream, so no encode() may follow. The last packet then
        // carries the end flag, which makes the page-out call release the final page even when it
        // is not full.
        vorbis_analysis_wrote (&dsp, 0);
        return writePackets();
    }

private:
    bool writePage (const ogg_page& page)
    {
        return out.write (page.header, (size_t) page.header_len) && out.write (page.body, (size_t) page.body_len);
    }

    bool writePackets()
    {
        // The encoder works on overlapping blocks of its own size, so one encode() call may yield
        // no block or several; what is left over waits for the next call.
        while (vorbis_analysis_blockout (&dsp, &block) == 1)
        {
            // No packet is asked for here: the block goes through the bitrate manager, which hands
            // out the finished packets in the loop below.
            vorbis_analysis (&block, nullptr);
            vorbis_bitrate_addblock (&block);
            ogg_packet packet;

            while (vorbis_bitrate_flushpacket (&dsp, &packet) != 0)
            {
                ogg_stream_packetin (&stream, &packet);
                ogg_page page;

                while (ogg_stream_pageout (&stream, &page) != 0)
                    if (! writePage (page))
                        return false;
            }
        }

        return true;
    }

    juce::OutputStream& out;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (OggVorbisEncoder)
};

bool writeOgg (const juce::File& file, const juce::AudioBuffer<float>& loop, int sampleRate, const LoopFileSettings& settings)
{
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
        return false;

    // Declared after the stream it writes to, so it is destroyed first.
    OggVorbisEncoder encoder (out);
    const auto tags = settings.loopPoints ? loopComments (loop.getNumSamples()) : std::vector<std::pair<juce::String, juce::String>>();

    if (! encoder.start (loop.getNumChannels(), sampleRate, settings.oggQuality, tags))
        return false;

    for (int start = 0; start < loop.getNumSamples(); start += framesPerBlock)
        if (! encoder.encode (loop, start, std::min (framesPerBlock, loop.getNumSamples() - start)))
            return false;

    if (! encoder.finish())
        return false;

    // Flushed before the status is read, so that a write that fails only when the buffer reaches
    // the disk still counts.
    out.flush();
    return out.getStatus().wasOk();
}

/** A reader of the format's own, whatever the file is called. */
std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file, LoopFormat format)
{
    std::unique_ptr<juce::AudioFormat> reading;

    if (format == LoopFormat::flac)
        reading = std::make_unique<juce::FlacAudioFormat>();
    else if (format == LoopFormat::ogg)
        reading = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        reading = std::make_unique<juce::WavAudioFormat>();

    // The reader owns the input stream from here on; `true` has the stream deleted as well when
    // the file cannot be opened as this format.
    return std::unique_ptr<juce::AudioFormatReader> (reading->createReaderFor (file.createInputStream().release(), true));
}

/** Whether the file reads back with the loop's channels, frames and rate;
    its decoded samples go to `decoded` when it is given. */
bool readsBackAs (const juce::File& file, LoopFormat format, int numChannels, int numFrames, int sampleRate, juce::AudioBuffer<float>* decoded)
{
    const auto reader = createReader (file, format);

    // The length must match to the frame, since a loop with even one frame more or less would no
    // longer join at its cycle. `decoded` is left untouched on a mismatch.
    if (reader == nullptr || (int) reader->numChannels != numChannels || reader->lengthInSamples != numFrames
        || (int) reader->sampleRate != sampleRate)
        return false;

    if (decoded != nullptr)
    {
        decoded->setSize (numChannels, numFrames);
        reader->read (decoded, 0, numFrames, 0, true, true);
    }

    return true;
}
}

// `decoded` may be null; otherwise it is resized and filled with the samples as the file gives
// them back, which for Ogg Vorbis differ from the loop's own.
bool writeLoopInto (const juce::File& file, const juce::AudioBuffer<float>& loop, int sampleRate, const LoopFileSettings& settings, juce::AudioBuffer<float>* decoded)
{
    // The rate is a divisor in the sampler chunk's frame period, so zero is turned away before a
    // file is opened.
    if (loop.getNumChannels() == 0 || sampleRate <= 0)
        return false;

    const auto written = settings.format == LoopFormat::flac  ? writeFlac (file, loop, sampleRate, settings)
                         : settings.format == LoopFormat::ogg ? writeOgg (file, loop, sampleRate, settings)
                                                              : writeWav (file, loop, sampleRate, settings);

    return written && readsBackAs (file, settings.format, loop.getNumChannels(), loop.getNumSamples(), sampleRate, decoded);
}
