#include "export/LoopWriter.h"
#include "support/NativeFile.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Samples are converted and handed to the encoders a block at a time.
constexpr int framesPerBlock = 1 << 14;

constexpr int flacCompressionLevel = 5; // the flac tool's default
constexpr int oggSerialNumber = 0x47726f77; // fixed, so one loop always gives the same file

/** Where the smpl chunk's loop ends: its last frame, as the chunk defines
    it, or for Godot, which wraps once it has played the frame at the end,
    one past it (the guard frame). */
int loopEndFor (int numFrames, LoopPlayer player)
{
    return player == LoopPlayer::godot ? numFrames : numFrames - 1;
}

/** The WAV smpl chunk of one endless forward loop over the loop's
    `numFrames`, in the metadata names JUCE's WAV writer takes. */
juce::StringPairArray samplerMetadata (int numFrames, int sampleRate, double cycleHz, LoopPlayer player)
{
    constexpr double middleA = 440.0;
    constexpr int middleANote = 69;
    const auto note = cycleHz > 0.0 ? middleANote + 12.0 * std::log2 (cycleHz / middleA) : 0.0;
    const auto unityNote = juce::jlimit (0, 127, (int) std::floor (note));

    // The fraction of a semitone above the unity note, in 1/2^32 steps. The
    // writer reads every value as a signed 32-bit number, so it is passed as
    // one and lands in the file as the unsigned value.
    const auto fraction = juce::jlimit (0.0, 4294967295.0, std::floor ((note - unityNote) * 4294967296.0));

    juce::StringPairArray metadata;
    metadata.set ("MidiUnityNote", juce::String (unityNote));
    metadata.set ("MidiPitchFraction", juce::String ((int) (juce::uint32) fraction));
    metadata.set ("SamplePeriod", juce::String ((int) std::lround (1.0e9 / sampleRate)));
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Identifier", "0");
    metadata.set ("Loop0Type", "0"); // forward
    metadata.set ("Loop0Start", "0");
    metadata.set ("Loop0End", juce::String (loopEndFor (numFrames, player)));
    metadata.set ("Loop0Fraction", "0");
    metadata.set ("Loop0PlayCount", "0"); // endless
    return metadata;
}

/** Rounded samples as integers of `bits` bits, right-justified. */
int toInteger (float sample, int bits)
{
    // Undoes the Quantizer's division by 2^(bits-1): at 16 bits, 0.5 becomes 16384 and -1.0
    // becomes -32768. Nothing is clipped here, so 1.0 would give 32768, one past the 16-bit range;
    // the input has to stop a step below it.
    return (int) std::lround (std::ldexp ((double) sample, bits - 1));
}

/** A WAV header stores the bytes per second in 32 bits (and JUCE's writer
    computes them in an int): a rate times frame size beyond that cannot be
    written truthfully. */
bool wavCanDescribe (const LoopFileShape& shape, int bitsPerSample)
{
    // Multiplied as doubles, since an int product could overflow before it was compared.
    return shape.sampleRate > 0 && (double) shape.sampleRate * shape.numChannels * (bitsPerSample / 8) <= (double) std::numeric_limits<int>::max();
}

/** WAV through JUCE's writer, which completes the header when it is
    destroyed. */
class WavLoopWriter : public LoopWriter
{
public:
    WavLoopWriter (std::unique_ptr<juce::AudioFormatWriter> formatWriter, int bits, int numChannels, bool writeGuardFrame)
        : writer (std::move (formatWriter))
        , bitsPerSample (bits)
        , guarded (writeGuardFrame)
        , integers ((size_t) numChannels)
        , channels ((size_t) numChannels + 1, nullptr)
        , firstFrame (numChannels, 1)
    {
    }

    bool write (const juce::AudioBuffer<float>& block, int numFrames) override
    {
        if (guarded && ! sawFirstFrame && numFrames > 0)
        {
            // Kept as it arrives, already rounded, so the guard frame's
            // samples are the first frame's to the bit.
            for (int channel = 0; channel < firstFrame.getNumChannels(); ++channel)
                firstFrame.setSample (channel, 0, block.getSample (channel, 0));

            sawFirstFrame = true;
        }

        return writeFrames (block, numFrames);
    }

    bool finish() override
    {
        if (guarded && sawFirstFrame && ! writeFrames (firstFrame, 1))
            return false;

        writer.reset();
        return true; // what the header's rewrite cannot report, reading back catches
    }

private:
    bool writeFrames (const juce::AudioBuffer<float>& block, int numFrames)
    {
        if (bitsPerSample == 32)
            return writer->writeFromAudioSampleBuffer (block, 0, numFrames);

        // JUCE's writer takes integers left-justified in 32 bits and keeps the
        // top ones, so the rounded samples arrive exactly.
        for (size_t channel = 0; channel < integers.size(); ++channel)
        {
            auto& samples = integers[channel];
            samples.resize ((size_t) numFrames);
            const auto* in = block.getReadPointer ((int) channel);

            for (int i = 0; i < numFrames; ++i)
                samples[(size_t) i] = (int) ((juce::uint32) toInteger (in[i], bitsPerSample) << (32 - bitsPerSample));

            channels[channel] = samples.data();
        }

        return writer->write (channels.data(), numFrames);
    }

    std::unique_ptr<juce::AudioFormatWriter> writer;
    int bitsPerSample;
    bool guarded;
    std::vector<std::vector<int>> integers;
    std::vector<const int*> channels;
    juce::AudioBuffer<float> firstFrame;
    bool sawFirstFrame = false;
};

std::unique_ptr<LoopWriter> createWavWriter (const juce::File& file, const LoopFileShape& shape, const LoopFileSettings& settings)
{
    if (! wavCanDescribe (shape, settings.bitsPerSample))
        return nullptr;

    auto stream = file.createOutputStream();

    if (stream == nullptr || stream->failedToOpen())
        return nullptr;

    const auto metadata = settings.loopPoints ? samplerMetadata (shape.numFrames, shape.sampleRate, settings.cycleHz, settings.player) : juce::StringPairArray();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), (double) shape.sampleRate, (unsigned int) shape.numChannels, settings.bitsPerSample, metadata, 0));

    if (writer == nullptr)
        return nullptr;

    stream.release(); // the writer owns it now
    return std::make_unique<WavLoopWriter> (std::move (writer), settings.bitsPerSample, shape.numChannels, guardFramesOf (settings) > 0);
}

/** LOOPSTART and LOOPLENGTH, as samplers and game engines read them from
    Vorbis comments. */
std::vector<std::pair<juce::String, juce::String>> loopComments (int numFrames)
{
    // A count of frames, not the last frame's index: 48000 frames give LOOPLENGTH 48000, where the
    // smpl chunk's inclusive end is 47999.
    return { { "LOOPSTART", "0" }, { "LOOPLENGTH", juce::String (numFrames) } };
}

using FlacEncoderPointer = std::unique_ptr<FLAC__StreamEncoder, decltype (&FLAC__stream_encoder_delete)>;
using FlacMetadataPointer = std::unique_ptr<FLAC__StreamMetadata, decltype (&FLAC__metadata_object_delete)>;

class FlacLoopWriter : public LoopWriter
{
public:
    FlacLoopWriter (FlacEncoderPointer flacEncoder, FlacMetadataPointer vorbisComments, int bits, int numChannels)
        : encoder (std::move (flacEncoder))
        , comments (std::move (vorbisComments))
        , bitsPerSample (bits)
        , integers ((size_t) numChannels)
        , channels ((size_t) numChannels)
    {
    }

    ~FlacLoopWriter() override
    {
        // A writer dropped before finish must still end its encoder here. Members are destroyed in
        // reverse order, so the comments would go first while a running encoder still referred to
        // them.
        if (! finished)
            FLAC__stream_encoder_finish (encoder.get());
    }

    bool write (const juce::AudioBuffer<float>& block, int numFrames) override
    {
        for (size_t channel = 0; channel < integers.size(); ++channel)
        {
            auto& samples = integers[channel];
            samples.resize ((size_t) numFrames);
            const auto* in = block.getReadPointer ((int) channel);

            // FLAC takes its integers right-justified, so they are not shifted up as for WAV.
            for (int i = 0; i < numFrames; ++i)
                samples[(size_t) i] = toInteger (in[i], bitsPerSample);

            channels[channel] = samples.data();
        }

        return FLAC__stream_encoder_process (encoder.get(), channels.data(), (unsigned) numFrames);
    }

    bool finish() override
    {
        // finish() writes the last frame and the stream info, and closes the file.
        finished = true;
        // The flag is set before the call and stays set if it fails, so the destructor does not
        // finish the encoder a second time.
        return FLAC__stream_encoder_finish (encoder.get());
    }

private:
    FlacEncoderPointer encoder;
    FlacMetadataPointer comments; // the encoder refers to it until it finishes
    int bitsPerSample;
    std::vector<std::vector<FLAC__int32>> integers;
    std::vector<const FLAC__int32*> channels;
    bool finished = false;
};

std::unique_ptr<LoopWriter> createFlacWriter (const juce::File& file, const LoopFileShape& shape, const LoopFileSettings& settings)
{
    FlacEncoderPointer encoder (FLAC__stream_encoder_new(), FLAC__stream_encoder_delete);
    FlacMetadataPointer comments (FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT), FLAC__metadata_object_delete);

    if (encoder == nullptr || comments == nullptr)
        return nullptr;

    FLAC__stream_encoder_set_channels (encoder.get(), (unsigned) shape.numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (unsigned) settings.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate (encoder.get(), (unsigned) shape.sampleRate);
    FLAC__stream_encoder_set_compression_level (encoder.get(), flacCompressionLevel);
    FLAC__stream_encoder_set_total_samples_estimate (encoder.get(), (FLAC__uint64) shape.numFrames);

    if (settings.loopPoints)
    {
        for (const auto& [name, value] : loopComments (shape.numFrames))
        {
            FLAC__StreamMetadata_VorbisComment_Entry entry;

            if (! FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair (&entry, name.toRawUTF8(), value.toRawUTF8())
                || ! FLAC__metadata_object_vorbiscomment_append_comment (comments.get(), entry, false))
                return nullptr;
        }

        auto* blocks = comments.get();
        FLAC__stream_encoder_set_metadata (encoder.get(), &blocks, 1);
    }

    // The encoder takes the file and closes it when it finishes; opened here
    // so that any name can be written on Windows too.
    if (FLAC__stream_encoder_init_FILE (encoder.get(), openNativeFile (file, "w+b"), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return nullptr;

    return std::make_unique<FlacLoopWriter> (std::move (encoder), std::move (comments), settings.bitsPerSample, shape.numChannels);
}

/** An Ogg Vorbis stream, encoded page by page into a file. */
class OggVorbisEncoder
{
public:
    // Both structs are set up here so that the destructor can clear them even when start failed or
    // never ran.
    OggVorbisEncoder (juce::OutputStream& destination)
        : out (destination)
    {
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~OggVorbisEncoder()
    {
        // The stream, block and dsp state are initialised only once start has accepted the
        // settings. They are cleared before the info, which the dsp state points to.
        if (started)
        {
            ogg_stream_clear (&stream);
            vorbis_block_clear (&block);
            vorbis_dsp_clear (&dsp);
        }

        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
    }

    bool start (int numChannels, int sampleRate, int quality, const std::vector<std::pair<juce::String, juce::String>>& tags)
    {
        // libvorbis takes quality as a fraction, so 6 becomes 0.6. It refuses rates and channel
        // counts it has no mode for, before anything is written.
        if (vorbis_encode_init_vbr (&info, numChannels, sampleRate, (float) quality / 10.0f) != 0)
            return false;

        vorbis_comment_add_tag (&comment, "ENCODER", "Growlsmith");

        // Tags must be added before the header packets are made, since the comment header is built
        // from them there.
        for (const auto& [name, value] : tags)
            vorbis_comment_add_tag (&comment, name.toRawUTF8(), value.toRawUTF8());

        vorbis_analysis_init (&dsp, &info);
        vorbis_block_init (&dsp, &block);
        ogg_stream_init (&stream, oggSerialNumber);
        started = true;

        ogg_packet header, commentHeader, codebooks;
        vorbis_analysis_headerout (&dsp, &comment, &header, &commentHeader, &codebooks);

        // Decoders expect exactly this order: identification, comments, codebooks.
        for (auto* packet : { &header, &commentHeader, &codebooks })
            ogg_stream_packetin (&stream, packet);

        // The headers get pages of their own, before any audio.
        ogg_page page;

        // A flush ends a page even when it is not full, where pageout would hold the headers back
        // and let audio share their page.
        while (ogg_stream_flush (&stream, &page) != 0)
            if (! writePage (page))
                return false;

        return true;
    }

    // numFrames must be above zero, because libvorbis takes a count of 0 as the end of the stream.
    // The samples need as many channels as start was given.
    bool encode (const juce::AudioBuffer<float>& samples, int startFrame, int numFrames)
    {
        auto** buffer = vorbis_analysis_buffer (&dsp, numFrames);

        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            std::copy_n (samples.getReadPointer (channel, startFrame), numFrames, buffer[channel]);

        vorbis_analysis_wrote (&dsp, numFrames);
        return writePackets();
    }

    bool finish()
    {
        // Zero frames marks the end: libvorbis then releases its remaining blocks, and the last
        // packet carries the end-of-stream flag, which makes pageout give up the final page even
        // if it is short.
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
        // Drains what the encoder can produce so far. Blockout stops giving blocks when it needs
        // more input, and packets that do not yet fill a page wait in the stream for a later call.
        while (vorbis_analysis_blockout (&dsp, &block) == 1)
        {
            // No packet is asked for here because the bitrate manager hands them out below.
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

class OggLoopWriter : public LoopWriter
{
public:
    // The stream is declared before the encoder, so it exists when the encoder takes its reference
    // and is destroyed after it.
    OggLoopWriter (std::unique_ptr<juce::FileOutputStream> stream, int numChannels)
        : out (std::move (stream))
        , encoder (*out)
        , pending (numChannels, framesPerBlock)
    {
    }

    // Must succeed before the first write. It is kept apart from the constructor so that a failure
    // can be returned.
    bool start (const LoopFileShape& shape, const LoopFileSettings& settings)
    {
        const auto tags = settings.loopPoints ? loopComments (shape.numFrames) : std::vector<std::pair<juce::String, juce::String>>();
        return encoder.start (shape.numChannels, shape.sampleRate, settings.oggQuality, tags);
    }

    bool write (const juce::AudioBuffer<float>& block, int numFrames) override
    {
        // The encoder always gets whole blocks of framesPerBlock, however the
        // loop arrives, so one loop always encodes to the same pages.
        for (int taken = 0; taken < numFrames;)
        {
            // With 10000 frames pending, a block of 20000 first gives 6384 to fill up 16384, which
            // are encoded, and the other 13616 stay pending.
            const auto count = std::min (numFrames - taken, framesPerBlock - numPending);

            for (int channel = 0; channel < pending.getNumChannels(); ++channel)
                pending.copyFrom (channel, numPending, block, channel, taken, count);

            taken += count;
            numPending += count;

            if (numPending == framesPerBlock && ! encodePending())
                return false;
        }

        return true;
    }

    bool finish() override
    {
        // The short last block has to go in before the end of the stream is marked.
        if (! encodePending() || ! encoder.finish())
            return false;

        // The stream buffers its writes, so a full disk may show only after this flush, in the
        // status.
        out->flush();
        return out->getStatus().wasOk();
    }

private:
    bool encodePending()
    {
        // The count is reset before encoding, so the buffer fills from its start again. An empty
        // buffer is skipped, as after a loop of exactly 32768 frames: passing 0 on would end the
        // stream early.
        const auto count = std::exchange (numPending, 0);
        return count == 0 || encoder.encode (pending, 0, count);
    }

    std::unique_ptr<juce::FileOutputStream> out;
    OggVorbisEncoder encoder;
    juce::AudioBuffer<float> pending;
    int numPending = 0;
};

std::unique_ptr<LoopWriter> createOggWriter (const juce::File& file, const LoopFileShape& shape, const LoopFileSettings& settings)
{
    // Like the WAV stream, this one starts at the end of an existing file, so the file must be new
    // or empty.
    auto out = std::make_unique<juce::FileOutputStream> (file);

    if (out->failedToOpen())
        return nullptr;

    auto writer = std::make_unique<OggLoopWriter> (std::move (out), shape.numChannels);

    if (! writer->start (shape, settings))
        return nullptr;

    return writer;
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

    // The true lets JUCE delete the stream if the reader cannot be opened; otherwise the reader
    // owns it.
    return std::unique_ptr<juce::AudioFormatReader> (reading->createReaderFor (file.createInputStream().release(), true));
}

}

juce::String nameOf (LoopFormat format)
{
    for (const auto& [named, name] : loopFormatNames)
        if (named == format)
            return name;

    // A value outside the table gives an empty string.
    return {};
}

std::optional<LoopFormat> loopFormatNamed (const juce::String& name)
{
    for (const auto& [format, formatName] : loopFormatNames)
        if (name.equalsIgnoreCase (formatName))
            return format;

    return std::nullopt;
}

juce::String nameOf (LoopPlayer player)
{
    for (const auto& [named, name] : loopPlayerNames)
        if (named == player)
            return name;

    return {};
}

std::optional<LoopPlayer> loopPlayerNamed (const juce::String& name)
{
    for (const auto& [player, playerName] : loopPlayerNames)
        if (name.equalsIgnoreCase (playerName))
            return player;

    return std::nullopt;
}

int guardFramesOf (const LoopFileSettings& settings)
{
    return settings.player == LoopPlayer::godot ? 1 : 0;
}

std::unique_ptr<LoopWriter> createLoopWriter (const juce::File& file, const LoopFileShape& shape, const LoopFileSettings& settings)
{
    // Godot reads its loops from WAV files of one or two channels only.
    if (settings.player == LoopPlayer::godot && (settings.format != LoopFormat::wav || shape.numChannels > 2))
        return nullptr;

    if (shape.numChannels <= 0 || shape.numFrames < 0 || shape.sampleRate <= 0)
        return nullptr;

    switch (settings.format)
    {
        case LoopFormat::flac:
            return createFlacWriter (file, shape, settings);
        case LoopFormat::ogg:
            return createOggWriter (file, shape, settings);
        case LoopFormat::wav:
            break;
    }

    return createWavWriter (file, shape, settings);
}

bool readsBackAs (const juce::File& file, const LoopFileShape& shape, const LoopFileSettings& settings)
{
    const auto reader = createReader (file, settings.format);

    return reader != nullptr && (int) reader->numChannels == shape.numChannels && reader->lengthInSamples == shape.numFrames + guardFramesOf (settings)
           && (int) reader->sampleRate == shape.sampleRate
           && (settings.format != LoopFormat::wav || (int) reader->bitsPerSample == settings.bitsPerSample);
}

bool decodeLoopFile (const juce::File& file,
                     LoopFormat format,
                     juce::int64 numLoopFrames,
                     const std::function<void (const juce::AudioBuffer<float>& block, int numFrames)>& consume)
{
    const auto reader = createReader (file, format);

    if (reader == nullptr)
        return false;

    juce::AudioBuffer<float> block ((int) reader->numChannels, framesPerBlock);
    const auto numFrames = std::min (reader->lengthInSamples, numLoopFrames);

    for (juce::int64 start = 0; start < numFrames; start += framesPerBlock)
    {
        const auto count = (int) std::min ((juce::int64) framesPerBlock, numFrames - start);

        if (! reader->read (&block, 0, count, start, true, true))
            return false;

        consume (block, count);
    }

    return true;
}
