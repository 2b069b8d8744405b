#include "files/SourceFile.h"

#include "analysis/Signal.h"
#include "files/Mpg123Reader.h"
#include "files/SndfileReader.h"
#include "support/SignalMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sndfile.h>

namespace
{
/** FLAC or Ogg Vorbis decode to far more than they take on disk, but an engine
    recording never comes near this ratio against 32-bit float samples. */
constexpr double largestCompressionRatio = 4096.0;
constexpr unsigned int largestChannelCount = 65535;

// The readers ask their stream for a few kilobytes at a time; a buffer turns
// that into one system call per megabyte.
constexpr int streamBufferBytes = 1 << 20;

// Decoding goes block by block, so each block's conversion to float happens
// while its samples are still in the cache.
constexpr int framesPerBlock = 1 << 16;

int chunkId (const char* name)
{
    return (int) juce::ByteOrder::littleEndianInt (name);
}

/** How a RIFF (WAV), RF64 or FORM (AIFF) file lays out its chunks. */
struct ChunkLayout
{
    bool isAiff = false;
    bool isRf64 = false;
    juce::int64 end = 0; // where the reader stops looking for chunks
    int sampleChunk = 0;

    juce::uint32 readLength (juce::InputStream& in) const
    {
        return (juce::uint32) (isAiff ? in.readIntBigEndian() : in.readInt());
    }

    /** Where the chunk after this one starts; both formats pad to even. */
    juce::int64 nextChunk (juce::int64 contentStart, juce::int64 length) const
    {
        const auto contentEnd = contentStart + length;
        return isAiff ? contentEnd + (contentEnd & 1) : contentEnd + (length & 1);
    }
};

std::optional<ChunkLayout> readChunkLayout (juce::InputStream& in)
{
    const auto container = in.readInt();
    ChunkLayout layout;
    layout.isAiff = container == chunkId ("FORM");
    layout.isRf64 = container == chunkId ("RF64");

    if (! (layout.isAiff || layout.isRf64 || container == chunkId ("RIFF")))
        return {};

    const auto containerLength = (juce::int64) layout.readLength (in);
    // RF64 keeps its true size elsewhere and writes 0xffffffff here.
    layout.end = layout.isRf64 ? in.getTotalLength() : std::min (in.getTotalLength(), 8 + containerLength);
    layout.sampleChunk = chunkId (layout.isAiff ? "SSND" : "data");
    in.skipNextBytes (4); // WAVE, AIFF or AIFC
    return layout;
}

/** AIFF's comment and marker chunks begin with an entry count that the reader
    walks however little of the chunk follows, keeping three or more values
    per entry; every entry takes at least 8 bytes. */
bool entryCountFitsChunk (juce::InputStream& in, const ChunkLayout& layout, int id, juce::int64 length)
{
    if (! layout.isAiff || (id != chunkId ("COMT") && id != chunkId ("MARK")))
        return true;

    const auto entries = (juce::int64) (juce::uint16) in.readShortBigEndian();
    return entries * 8 <= length - 2;
}

/** What the chunk walk found: damage that refuses the file at once, and
    whether the sample data is cut short. */
struct ChunkReport
{
    juce::String damage;
    bool sampleDataCutShort = false;
};

/** WAV and AIFF readers set aside as much memory as a metadata chunk's header
    claims, and walk whatever entry count it states, before a single sample is
    read: a few hundred damaged bytes can ask for gigabytes and minutes. Every
    chunk but the sample data must therefore lie within the file, with room
    for the entries it counts. (A sample chunk that runs past the end is judged
    later, by its frame count.) */
ChunkReport checkChunks (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {}; // the format reader reports what is wrong with it

    const auto layout = readChunkLayout (in);

    if (! layout)
        return {};

    // RF64 keeps the sample data's true length in its leading ds64 chunk.
    juce::int64 rf64DataLength = 0;

    for (auto position = in.getPosition(); position + 8 <= layout->end; position = in.getPosition())
    {
        const auto id = in.readInt();
        auto length = (juce::int64) layout->readLength (in);
        const auto contentStart = position + 8;

        if (layout->isRf64 && id == chunkId ("ds64") && length >= 28)
        {
            in.skipNextBytes (8);
            rf64DataLength = in.readInt64();
        }

        if (layout->isRf64 && id == layout->sampleChunk && rf64DataLength > 0)
            length = rf64DataLength;

        if (length > in.getTotalLength() - contentStart)
        {
            if (id == layout->sampleChunk)
                return { {}, true };

            return { "a chunk claims more bytes than the file holds" };
        }

        if (! entryCountFitsChunk (in, *layout, id, length))
            return { "a chunk claims more entries than it holds" };

        in.setPosition (layout->nextChunk (contentStart, length));
    }

    return {};
}

/** A chunk's four-character type as text, with anything unprintable shown
    as '?', since it comes straight from the file. */
juce::String printableType (const char (&type)[4])
{
    juce::String text;

    for (auto c : type)
        text += (c >= 0x20 && c < 0x7f) ? c : '?';

    return text;
}

/** A WAV's format tag, unless it is one that JUCE or libsndfile decodes and
    the file was refused for something else.
    WAVE_FORMAT_EXTENSIBLE keeps the real tag in the first two bytes of its
    sub-format, 24 bytes into the chunk. */
juce::String describeWavFormat (juce::InputStream& in, juce::int64 length)
{
    constexpr int extensible = 0xfffe;
    constexpr int subFormatOffset = 24;
    // PCM, MS ADPCM, IEEE float, A-law, µ-law, IMA ADPCM, GSM 6.10, NMS ADPCM
    // and G.721.
    static constexpr int decodedTags[] = { 0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x0011, 0x0031, 0x0038, 0x0040, extensible };

    if (length < 2)
        return {};

    auto tag = (int) (juce::uint16) in.readShort();

    if (tag == extensible && length >= subFormatOffset + 2)
    {
        in.skipNextBytes (subFormatOffset - 2);
        tag = (int) (juce::uint16) in.readShort();
    }

    if (std::find (std::begin (decodedTags), std::end (decodedTags), tag) != std::end (decodedTags))
        return {};

    return "WAV format tag 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4);
}

/** An AIFF-C's compression type, which follows the 18 bytes every AIFF's
    common chunk holds. */
juce::String describeAiffCompression (juce::InputStream& in, juce::int64 length)
{
    constexpr int commonChunkSize = 18;

    if (length < commonChunkSize + 4)
        return {};

    in.skipNextBytes (commonChunkSize);
    char type[4] = {};
    in.read (type, sizeof (type));
    const auto text = printableType (type);

    // The types JUCE or libsndfile decode: a file of one of them was refused
    // for something else.
    static const juce::StringArray decodedTypes { "NONE", "twos", "sowt", "raw ", "in24", "42ni", "in32", "23ni", "fl32", "FL32", "fl64", "FL64", "ulaw", "ULAW", "alaw", "ALAW", "ima4", "GSM ", "DWVW" };

    if (decodedTypes.contains (text))
        return {};

    return "AIFF-C compression '" + text + "'";
}

/** A CAF's audio format, the four characters after the sample rate in its
    description chunk, unless it is one libsndfile decodes. CAF chunks have
    64-bit big-endian lengths and no padding. */
juce::String describeCafFormat (juce::InputStream& in)
{
    constexpr int chunkHeaderSize = 12;
    constexpr int sampleRateSize = 8;
    in.skipNextBytes (4); // version and flags

    while (in.getPosition() + chunkHeaderSize <= in.getTotalLength())
    {
        const auto id = in.readInt();
        const auto length = in.readInt64BigEndian();

        if (id == chunkId ("desc") && length >= sampleRateSize + 4)
        {
            in.skipNextBytes (sampleRateSize);
            char type[4] = {};
            in.read (type, sizeof (type));
            const auto text = printableType (type);

            if (juce::StringArray { "lpcm", "ulaw", "alaw", "alac" }.contains (text))
                return {};

            return "CAF format '" + text + "'";
        }

        if (length < 0 || length > in.getTotalLength() - in.getPosition())
            return {};

        in.skipNextBytes (length);
    }

    return {};
}

/** For a WAV, AIFF-C or CAF file that nothing decodes, what its header says
    the samples are encoded as; nothing when it cannot be told. */
juce::String describeEncoding (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    if (in.readInt() == chunkId ("caff"))
        return describeCafFormat (in);

    in.setPosition (0);
    const auto layout = readChunkLayout (in);

    if (! layout)
        return {};

    const auto wanted = chunkId (layout->isAiff ? "COMM" : "fmt ");

    for (auto position = in.getPosition(); position + 8 <= layout->end; position = in.getPosition())
    {
        const auto id = in.readInt();
        const auto length = (juce::int64) layout->readLength (in);
        const auto contentStart = position + 8;

        if (id == wanted)
            return layout->isAiff ? describeAiffCompression (in, length) : describeWavFormat (in, length);

        if (length > in.getTotalLength() - contentStart)
            return {};

        in.setPosition (layout->nextChunk (contentStart, length));
    }

    return {};
}

/** The first registered format that takes the file by its extension, as
    AudioFormatManager::createReaderFor does, reading through a buffer. */
std::unique_ptr<juce::AudioFormatReader> createBufferedReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();

        if (stream == nullptr)
            continue;

        auto* buffered = new juce::BufferedInputStream (stream.release(), streamBufferBytes, true);

        if (auto* reader = format->createReaderFor (buffered, true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return nullptr;
}

/** Whether every block was read in full. */
bool readInBlocks (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& signal)
{
    auto complete = true;

    for (int start = 0; start < signal.getNumSamples(); start += framesPerBlock)
        complete = reader.read (&signal, start, std::min (framesPerBlock, signal.getNumSamples() - start), start, true, true) && complete;

    return complete;
}

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName()
           || reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
}

/** A header can claim any number of frames and channels. Before memory is
    set aside for them, the claim is checked against the file: uncompressed
    samples must all be in it, compressed ones within a generous ratio. */
bool fileCanHoldClaimedSamples (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto samples = (double) reader.lengthInSamples * (double) reader.numChannels;

    if (isUncompressed (reader))
        return samples * std::max (1.0, std::floor (reader.bitsPerSample / 8.0)) <= (double) fileSize;

    return samples * (double) sizeof (float) <= (double) fileSize * largestCompressionRatio;
}

/** The name of the JUCE format that decodes what libsndfile found, if any. */
juce::String juceFormatFor (const FallbackReader& reader)
{
    const auto container = reader.getContainer();
    const auto encoding = reader.getEncoding();
    const auto isOneOf = [encoding] (std::initializer_list<int> encodings) { return std::find (encodings.begin(), encodings.end(), encoding) != encodings.end(); };

    if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64)
        return isOneOf ({ SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT }) ? juce::WavAudioFormat().getFormatName() : juce::String();

    if (container == SF_FORMAT_AIFF)
        return isOneOf ({ SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT }) ? juce::AiffAudioFormat().getFormatName() : juce::String();

    return {};
}

/** FLAC and Ogg streams are JUCE's alone: its readers decode every such
    recording, so one they refuse is damaged. libsndfile would also leak a
    little memory on each damaged Ogg file it is shown. */
bool isFlacOrOgg (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto magic = in.openedOk() ? in.readInt() : 0;
    return magic == chunkId ("fLaC") || magic == chunkId ("OggS");
}

/** Whether a JUCE reader that decodes this very encoding already took the
    file by its extension and refused it: then the file is damaged, and
    libsndfile, which forgives more, must not make it load. */
bool juceRefusedAsDamaged (juce::AudioFormatManager& formats, const juce::File& file, const FallbackReader& reader)
{
    const auto name = juceFormatFor (reader);

    if (name.isEmpty())
        return false;

    for (auto* format : formats)
        if (format->getFormatName() == name && format->canHandleFile (file))
            return true;

    return false;
}

juce::Result cannotDecode (const juce::File& file)
{
    if (const auto encoding = describeEncoding (file); encoding.isNotEmpty())
        return juce::Result::fail ("unsupported encoding: " + encoding + ": " + file.getFullPathName());

    return juce::Result::fail ("cannot decode as audio: " + file.getFullPathName());
}

/** libsndfile, for the encodings and containers JUCE's readers do not take.
    It is a second decoder, not a second chance: what it reads must be one of
    those encodings, in a container that says what it holds, and whole. */
juce::Result openFallbackReader (juce::AudioFormatManager& formats, const juce::File& file, const ChunkReport& chunks, std::unique_ptr<FallbackReader>& reader)
{
    if (isFlacOrOgg (file))
        return cannotDecode (file);

    // MPEG audio never reaches libsndfile, whose libmpg123 would print its
    // notes on every damaged frame to stderr.
    std::unique_ptr<FallbackReader> opened;

    if (Mpg123Reader::isMpegAudio (file))
        opened = Mpg123Reader::open (file);
    else
        opened = SndfileReader::open (file);

    // Headerless data is all libsndfile can guess from a name like .gsm, .vox
    // or .au, and any bytes at all decode as it.
    if (opened == nullptr || opened->getContainer() == SF_FORMAT_RAW || juceRefusedAsDamaged (formats, file, *opened))
        return cannotDecode (file);

    // libsndfile quietly decodes what is left of a cut-off file.
    if (chunks.sampleDataCutShort)
        return juce::Result::fail ("damaged: the file ends inside its sample data: " + file.getFullPathName());

    reader = std::move (opened);
    return juce::Result::ok();
}

/** Whether what the reader announces can be decoded: a length, a channel
    count and a rate that a damaged header did not make up. */
juce::Result checkAnnouncement (const juce::AudioFormatReader& reader, const juce::File& file)
{
    constexpr auto largestLength = (juce::int64) std::numeric_limits<int>::max();

    if (reader.lengthInSamples < 0 || reader.lengthInSamples > largestLength)
        return juce::Result::fail ("too long: more than " + juce::String (largestLength) + " sample frames: " + file.getFullPathName());

    // Audio file formats count channels in 16 bits at most; a damaged header
    // can claim billions.
    if (reader.numChannels == 0 || reader.numChannels > largestChannelCount)
        return juce::Result::fail ("damaged: the header claims " + juce::String (reader.numChannels) + " channels: " + file.getFullPathName());

    if (! fileCanHoldClaimedSamples (reader, file.getSize()))
        return juce::Result::fail ("damaged: the header claims more samples than the file holds: " + file.getFullPathName());

    // The rate is stored as a whole number of hertz; one outside the int range
    // (or none) cannot be, and would make every later time figure meaningless.
    if (! (reader.sampleRate >= 1.0 && reader.sampleRate <= (double) std::numeric_limits<int>::max()))
        return juce::Result::fail ("no usable sample rate: " + file.getFullPathName());

    return juce::Result::ok();
}

/** Decodes every frame the reader announces, once the announcement has passed
    every check. JUCE's readers leave what they cannot read silent, as they
    always have; for libsndfile (`fallback`), a short read means damage its
    own checks let through, or else an MP3 whose length was only a guess. */
juce::Result decodeWhole (juce::AudioFormatReader& reader, const FallbackReader* fallback, const juce::File& file, SourceFile& loaded, ChannelsToKeep keep)
{
    if (const auto announced = checkAnnouncement (reader, file); announced.failed())
        return announced;

    const auto numChannels = keep == ChannelsToKeep::firstOnly ? 1 : (int) reader.numChannels;
    const auto numSamples = (int) reader.lengthInSamples;
    juce::AudioBuffer<float> signal;

    try
    {
        allocateSignal (signal, numChannels, numSamples);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("too large to hold in memory: " + file.getFullPathName());
    }

    if (! readInBlocks (reader, signal) && fallback != nullptr)
    {
        if (! fallback->lengthIsEstimate())
            return juce::Result::fail ("damaged: the samples end before the header says they do: " + file.getFullPathName());

        signal.setSize (numChannels, (int) fallback->getEndOfSamples(), true, false, true);
    }

    loaded.signal = std::move (signal);
    loaded.sampleRate = (int) reader.sampleRate;
    loaded.fileName = file.getFileName();
    loaded.numFileChannels = (int) reader.numChannels;
    return juce::Result::ok();
}

/** Hands a decoded signal over in blocks, as if it were being read. */
void handOverInBlocks (const juce::AudioBuffer<float>& signal, const SourceBlockReceiver& onBlock)
{
    for (int start = 0; start < signal.getNumSamples(); start += framesPerBlock)
    {
        const auto count = std::min (framesPerBlock, signal.getNumSamples() - start);
        const juce::AudioBuffer<float> block (const_cast<float* const*> (signal.getArrayOfReadPointers()), signal.getNumChannels(), start, count);
        onBlock (block, count);
    }
}

/** Whether the file is one to decode at all: a file, its chunks whole. */
juce::Result checkDecodable (const juce::File& file, ChunkReport& chunks)
{
    if (file.isDirectory())
        return juce::Result::fail ("a folder, not an audio file: " + file.getFullPathName());

    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + file.getFullPathName());

    chunks = checkChunks (file);

    if (chunks.damage.isNotEmpty())
        return juce::Result::fail ("damaged: " + chunks.damage + ": " + file.getFullPathName());

    return juce::Result::ok();
}
} // namespace

juce::Result readSourceFileInBlocks (juce::AudioFormatManager& formats, const juce::File& file, const SourceLayoutCheck& onLayout, const SourceBlockReceiver& onBlock)
{
    ChunkReport chunks;

    if (const auto decodable = checkDecodable (file, chunks); decodable.failed())
        return decodable;

    if (const auto reader = createBufferedReader (formats, file))
    {
        if (const auto announced = checkAnnouncement (*reader, file); announced.failed())
            return announced;

        if (const auto accepted = onLayout ({ (int) reader->sampleRate, (int) reader->numChannels, reader->lengthInSamples }); accepted.failed())
            return accepted;

        // Block by block, as readSourceFile decodes, so each block holds the
        // samples it would hold there.
        juce::AudioBuffer<float> block ((int) reader->numChannels, framesPerBlock);

        for (juce::int64 start = 0; start < reader->lengthInSamples; start += framesPerBlock)
        {
            const auto count = (int) std::min ((juce::int64) framesPerBlock, reader->lengthInSamples - start);
            reader->read (&block, 0, count, start, true, true);
            onBlock (block, count);
        }

        return juce::Result::ok();
    }

    // What only libsndfile or libmpg123 decode is decoded whole first: its
    // length may be a guess until the end is read.
    SourceFile loaded;

    if (const auto read = readSourceFile (formats, file, loaded); read.failed())
        return read;

    if (const auto accepted = onLayout ({ loaded.sampleRate, loaded.signal.getNumChannels(), loaded.signal.getNumSamples() }); accepted.failed())
        return accepted;

    handOverInBlocks (loaded.signal, onBlock);
    return juce::Result::ok();
}

juce::Result readSourceFile (juce::AudioFormatManager& formats, const juce::File& file, SourceFile& loaded, ChannelsToKeep keep)
{
    ChunkReport chunks;

    if (const auto decodable = checkDecodable (file, chunks); decodable.failed())
        return decodable;

    // JUCE first, so that every file it reads decodes exactly as it always has.
    if (const auto reader = createBufferedReader (formats, file))
        return decodeWhole (*reader, nullptr, file, loaded, keep);

    std::unique_ptr<FallbackReader> fallback;

    if (const auto opened = openFallbackReader (formats, file, chunks, fallback); opened.failed())
        return opened;

    return decodeWhole (*fallback, fallback.get(), file, loaded, keep);
}

juce::StringArray recordingFileExtensions()
{
    juce::StringArray extensions;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        for (const auto& extension : formats.getKnownFormat (i)->getFileExtensions())
            extensions.addIfNotAlreadyThere (extension.trimCharactersAtStart (".").toLowerCase());

    // The major formats name their containers, the simple ones the usual
    // names of common encodings: MPEG's container is ".m1a", but MP3s are
    // called ".mp3". Headerless data (raw PCM, and VOX's raw ADPCM) opens
    // only when told its layout, which a folder never says.
    const auto addExtensionsOf = [&extensions] (int countCommand, int infoCommand) {
        int count = 0;
        sf_command (nullptr, countCommand, &count, sizeof (count));

        for (int i = 0; i < count; ++i)
        {
            SF_FORMAT_INFO info {};
            info.format = i;

            if (sf_command (nullptr, infoCommand, &info, sizeof (info)) == 0 && info.extension != nullptr
                && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW)
                extensions.addIfNotAlreadyThere (juce::String (info.extension).toLowerCase());
        }
    };

    addExtensionsOf (SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR);
    addExtensionsOf (SFC_GET_SIMPLE_FORMAT_COUNT, SFC_GET_SIMPLE_FORMAT);

    return extensions;
}

juce::Array<juce::File> recordingsIn (const juce::Array<juce::File>& filesAndFolders)
{
    juce::Array<juce::File> recordings;
    const auto extensions = recordingFileExtensions();

    for (const auto& file : filesAndFolders)
    {
        if (! file.isDirectory())
        {
            recordings.add (file);
            continue;
        }

        auto found = file.findChildFiles (juce::File::findFiles, true, "*");
        found.removeIf ([&extensions] (const juce::File& child) { return ! extensions.contains (child.getFileExtension().trimCharactersAtStart ("."), true); });
        std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
        recordings.addArray (found);
    }

    return recordings;
}
