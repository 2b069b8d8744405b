#include "files/Mpg123Reader.h"

#include <mpg123.h>

#include <array>
#include <limits>
#include <mutex>

namespace
{
/** The names MPEG audio goes by, as libsndfile, which also goes by the name,
    knows them. */
const juce::StringArray mpegExtensions { ".mp1", ".mp2", ".mp3", ".mpga", ".m1a" };

constexpr int id3HeaderSize = 10;

/** libmpg123 wants one call to set up its tables before any handle exists. */
bool initialiseLibrary()
{
    static std::once_flag once;
    static auto ready = false;
    std::call_once (once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}

/** Whether four bytes are an MPEG audio frame header: the sync word, and a
    version, layer, bit rate and sample rate that exist. */
bool isFrameHeader (const std::array<juce::uint8, 4>& bytes)
{
    const auto version = (bytes[1] >> 3) & 3, layer = (bytes[1] >> 1) & 3;
    const auto bitRate = bytes[2] >> 4, rate = (bytes[2] >> 2) & 3;
    return bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0 && version != 1 && layer != 0 && bitRate != 15 && rate != 3;
}

/** The size of the ID3v2 tag at the stream's position, 0 when there is none. */
juce::int64 id3TagSize (juce::InputStream& in)
{
    std::array<juce::uint8, id3HeaderSize> header {};

    if (in.read (header.data(), id3HeaderSize) != id3HeaderSize || header[0] != 'I' || header[1] != 'D' || header[2] != '3')
        return 0;

    // Four seven-bit bytes, then a footer as long as the header when flagged.
    juce::int64 size = 0;

    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (header[(size_t) i] & 0x7f);

    const auto hasFooter = (header[5] & 0x10) != 0;
    return id3HeaderSize + size + (hasFooter ? id3HeaderSize : 0);
}

int sndfileLayer (int layer)
{
    switch (layer)
    {
        case 1:
            return SF_FORMAT_MPEG_LAYER_I;
        case 2:
            return SF_FORMAT_MPEG_LAYER_II;
        case 3:
            return SF_FORMAT_MPEG_LAYER_III;
        default:
            return 0;
    }
}

struct HandleDeleter
{
    void operator() (mpg123_handle* handle) const
    {
        mpg123_close (handle);
        mpg123_delete (handle);
    }
};

using HandlePointer = std::unique_ptr<mpg123_handle, HandleDeleter>;
}

bool Mpg123Reader::isMpegAudio (const juce::File& file)
{
    for (const auto& extension : mpegExtensions)
        if (file.hasFileExtension (extension))
            return true;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    in.setPosition (id3TagSize (in));
    std::array<juce::uint8, 4> header {};
    return in.read (header.data(), (int) header.size()) == (int) header.size() && isFrameHeader (header);
}

std::unique_ptr<Mpg123Reader> Mpg123Reader::open (const juce::File& file)
{
    if (! initialiseLibrary())
        return nullptr;

    int error = MPG123_OK;
    HandlePointer handle (mpg123_new (nullptr, &error));

    if (handle == nullptr)
        return nullptr;

    // libsndfile's settings, so the samples are the ones it would decode, and
    // quiet: damaged frames are for the caller to report, not for stderr.
    mpg123_param (handle.get(), MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    mpg123_param (handle.get(), MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN | MPG123_QUIET, 0.0);

    long rate = 0;
    int channels = 0, encoding = 0;

    // libmpg123 reads its path as UTF-8 on Windows too, and opens it by its
    // UTF-16 name there.
    if (mpg123_open (handle.get(), file.getFullPathName().toRawUTF8()) != MPG123_OK
        || mpg123_getformat (handle.get(), &rate, &channels, &encoding) != MPG123_OK)
        return nullptr;

    auto length = mpg123_length (handle.get());

    if (length <= 0 && mpg123_scan (handle.get()) == MPG123_OK)
        length = mpg123_length (handle.get());

    if (encoding != MPG123_ENC_FLOAT_32 && mpg123_format (handle.get(), rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return nullptr;

    mpg123_frameinfo info {};

    if (mpg123_info (handle.get(), &info) != MPG123_OK || sndfileLayer (info.layer) == 0)
        return nullptr;

    // A stream whose length cannot be found at all is endless as far as
    // anyone can tell, and is refused as too long.
    const auto numFrames = length >= 0 ? (juce::int64) length : std::numeric_limits<juce::int64>::max();
    return std::unique_ptr<Mpg123Reader> (new Mpg123Reader (handle.release(), SF_FORMAT_MPEG | sndfileLayer (info.layer), (int) rate, channels, numFrames));
}

Mpg123Reader::Mpg123Reader (mpg123_handle* h, int sndfileFormat, int rate, int channels, juce::int64 numFrames)
    : FallbackReader (formatName, sndfileFormat, rate, channels, numFrames)
    , handle (h)
{
}

Mpg123Reader::~Mpg123Reader()
{
    HandleDeleter() (handle);
}

bool Mpg123Reader::seekDecoderTo (juce::int64 frame)
{
    if (mpg123_seek (handle, (off_t) frame, SEEK_SET) != (off_t) frame)
        return false;

    decodedFrames = frame;
    return true;
}

int Mpg123Reader::decodeInterleaved (float* destination, int numFrames)
{
    // Never past the length announced, as libsndfile's reads never are.
    const auto wanted = (int) std::min ((juce::int64) numFrames, std::max ((juce::int64) 0, lengthInSamples - decodedFrames));
    size_t done = 0;

    if (wanted == 0)
        return 0;

    const auto result = mpg123_read (handle, reinterpret_cast<unsigned char*> (destination), (size_t) wanted * numChannels * sizeof (float), &done);

    if (result != MPG123_OK && result != MPG123_DONE)
        return 0;

    const auto frames = (int) (done / (numChannels * sizeof (float)));
    decodedFrames += frames;
    return frames;
}
