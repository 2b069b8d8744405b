#pragma once

// Recordings that cannot be used, built byte by byte: damaged, or in an
// encoding that nothing decodes. Every reader meets the same ones.

#include "SignalFixtures.h"

#include <functional>
#include <vector>

namespace fixtures
{
/** A bare WAV header: PCM, 8 bits, mono, claiming dataBytes of samples that
    the file does not hold. */
inline void writeWavHeader (const juce::File& file, juce::uint32 sampleRate, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (juce::uint32) std::min<juce::uint64> (36 + (juce::uint64) dataBytes, 0xffffffffu));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1); // PCM
    header.writeShort (1); // mono
    header.writeInt ((int) sampleRate);
    header.writeInt ((int) sampleRate); // bytes per second
    header.writeShort (1); // block align
    header.writeShort (8); // bits per sample
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    header.writeByte ((char) 0x80);
    ASSERT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
}

/** Writes the body (form type and chunks) inside its RIFF or FORM header. */
inline void writeContainer (const juce::File& file, bool aiff, const juce::MemoryOutputStream& body)
{
    juce::MemoryOutputStream whole;
    whole.write (aiff ? "FORM" : "RIFF", 4);
    aiff ? whole.writeIntBigEndian ((int) body.getDataSize()) : whole.writeInt ((int) body.getDataSize());
    whole << body.getMemoryBlock();
    ASSERT_TRUE (file.replaceWithData (whole.getData(), whole.getDataSize()));
}

/** A small valid 8-bit mono WAV or AIFF file with one metadata chunk before
    the samples, whose header claims `claimedLength` bytes while holding
    `bytes` of 0x7f: an entry count of billions for a WAV "cue " chunk, of
    32639 for an AIFF "COMT" or "MARK" chunk. */
inline void writeFileWithChunk (const juce::File& file, bool aiff, const char* chunkId, juce::uint32 claimedLength, int bytes)
{
    juce::MemoryOutputStream body;
    const auto writeLength = [&] (juce::uint32 length) { aiff ? body.writeIntBigEndian ((int) length) : body.writeInt ((int) length); };

    body.write (aiff ? "AIFFCOMM" : "WAVEfmt ", 8);

    if (aiff)
    {
        writeLength (18);
        body.writeShortBigEndian (1); // mono
        body.writeIntBigEndian (4); // frames
        body.writeShortBigEndian (8); // bits
        const char rate8000[] = { 0x40, 0x0b, (char) 0xfa, 0, 0, 0, 0, 0, 0, 0 }; // 80-bit float
        body.write (rate8000, sizeof (rate8000));
    }
    else
    {
        writeLength (16);
        body.writeShort (1); // PCM
        body.writeShort (1); // mono
        body.writeInt (8000);
        body.writeInt (8000); // bytes per second
        body.writeShort (1); // block align
        body.writeShort (8); // bits per sample
    }

    body.write (chunkId, 4);
    writeLength (claimedLength);
    body.writeRepeatedByte (0x7f, (size_t) bytes);

    body.write (aiff ? "SSND" : "data", 4);
    writeLength (aiff ? 12 : 4);

    if (aiff)
        body.writeRepeatedByte (0, 8); // offset and block size

    body.writeRepeatedByte (0x40, 4);
    writeContainer (file, aiff, body);
}

/** A WAV file whose fmt chunk holds exactly these bytes, followed by a short
    data chunk: for encodings the readers do not know. */
inline void writeWavWithFormat (const juce::File& file, const juce::MemoryBlock& format)
{
    juce::MemoryOutputStream body;
    body.write ("WAVEfmt ", 8);
    body.writeInt ((int) format.getSize());
    body.write (format.getData(), format.getSize());
    body.write ("data", 4);
    body.writeInt (64);
    body.writeRepeatedByte (0x55, 64);
    writeContainer (file, false, body);
}

/** An AIFF-C file, mono 8-bit at 8000 Hz, whose samples are compressed with
    this four-character type. */
inline void writeAiffC (const juce::File& file, const char* compressionType)
{
    juce::MemoryOutputStream body;
    body.write ("AIFCFVER", 8);
    body.writeIntBigEndian (4);
    body.writeIntBigEndian ((int) 0xa2805140u);
    body.write ("COMM", 4);
    body.writeIntBigEndian (24);
    body.writeShortBigEndian (1); // mono
    body.writeIntBigEndian (64); // frames
    body.writeShortBigEndian (8); // bits
    const char rate8000[] = { 0x40, 0x0b, (char) 0xfa, 0, 0, 0, 0, 0, 0, 0 }; // 80-bit float
    body.write (rate8000, sizeof (rate8000));
    body.write (compressionType, 4);
    body.writeShort (0); // an empty name, padded
    body.write ("SSND", 4);
    body.writeIntBigEndian (72);
    body.writeRepeatedByte (0, 8); // offset and block size
    body.writeRepeatedByte (0x55, 64);
    writeContainer (file, true, body);
}

/** A CAF file whose description chunk names this audio format. */
inline void writeCaf (const juce::File& file, const char* formatId)
{
    juce::MemoryOutputStream out;
    out.write ("caff", 4);
    out.writeShortBigEndian (1); // version
    out.writeShortBigEndian (0); // flags
    out.write ("desc", 4);
    out.writeInt64BigEndian (32);
    out.writeDoubleBigEndian (44100.0);
    out.write (formatId, 4);
    for (const auto value : { 0, 0, 1024, 2, 0 }) // flags, bytes and frames per packet, channels, bits
        out.writeIntBigEndian (value);
    out.write ("data", 4);
    out.writeInt64BigEndian (68);
    out.writeIntBigEndian (0); // edit count
    out.writeRepeatedByte (0x55, 64);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

/** The first half of the file, as a copy cut off mid-transfer leaves it. */
inline void cutInHalf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize() / 2));
}

/** A WAV whose fmt chunk holds these 16-bit and 32-bit little-endian fields,
    in order. */
inline void writeWavWithFields (const juce::File& file, std::initializer_list<std::pair<int, int>> fields)
{
    juce::MemoryOutputStream format;

    for (const auto& [bytes, value] : fields)
        bytes == 2 ? format.writeShort ((short) value) : format.writeInt (value);

    writeWavWithFormat (file, format.getMemoryBlock());
}

/** A file that cannot be used, and what is wrong with it. */
struct DamagedFile
{
    const char* name; // its extension decides which decoders try it
    const char* fault; // part of the one line the tool refuses it with
    std::function<void (const juce::File&)> write;
};

/** Every kind of unusable file the readers must refuse without a crash, a
    hang or a word on stderr of their own. */
inline std::vector<DamagedFile> damagedFiles()
{
    return {
        { "garbage.wav", "cannot decode", [] (const juce::File& file) { ASSERT_TRUE (file.replaceWithText ("RIFF but not really")); } },
        { "huge.wav", "too long", [] (const juce::File& file) { writeWavHeader (file, 8000, 0xfffffff0u); } },
        // 100 M frames in a 45-byte file.
        { "overclaiming.wav", "claims more samples than the file holds", [] (const juce::File& file) { writeWavHeader (file, 8000, 100000000u); } },
        // 256 MB claimed, 28 bytes held.
        { "cue.wav", "a chunk claims more bytes than the file holds", [] (const juce::File& file) { writeFileWithChunk (file, false, "cue ", 0x10000000u, 28); } },
        { "inst.aiff", "a chunk claims more bytes than the file holds", [] (const juce::File& file) { writeFileWithChunk (file, true, "INST", 0xfffffff0u, 20); } },
        // 32639 comments in 28 bytes.
        { "comments.aiff", "a chunk claims more entries than it holds", [] (const juce::File& file) { writeFileWithChunk (file, true, "COMT", 28, 28); } },
        // Encodings no decoder knows say what they are: MPEG audio in a WAV,
        // a Dolby AC-3 sub-format of WAVE_FORMAT_EXTENSIBLE, QDesign in
        // AIFF-C, AAC in CAF.
        { "mpeg.wav", "unsupported encoding: WAV format tag 0x0055", [] (const juce::File& file) {
             writeWavWithFields (file, { { 2, 0x0055 }, { 2, 2 }, { 4, 44100 }, { 4, 16000 }, { 2, 1 }, { 2, 0 }, { 2, 0 } });
         } },
        { "ac3.wav", "unsupported encoding: WAV format tag 0x0092", [] (const juce::File& file) {
             juce::MemoryOutputStream format;
             for (const auto value : { 0xfffe, 1 })
                 format.writeShort ((short) value);
             format.writeInt (8000);
             format.writeInt (8000);
             for (const auto value : { 1, 8, 22, 8 })
                 format.writeShort ((short) value);
             format.writeInt (4); // centre speaker
             const unsigned char ac3Guid[] = { 0x92, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
             format.write (ac3Guid, sizeof (ac3Guid));
             writeWavWithFormat (file, format.getMemoryBlock());
         } },
        { "qdesign.aifc", "unsupported encoding: AIFF-C compression 'QDM2'", [] (const juce::File& file) { writeAiffC (file, "QDM2"); } },
        { "aac.caf", "unsupported encoding: CAF format 'aac '", [] (const juce::File& file) { writeCaf (file, "aac "); } },
        // What the second decoder would make something of, were it not
        // damage: a cut-off ADPCM file, a text file that calls itself MP3, a
        // PCM WAV whose header says 4 bits per sample, an AIFF whose length
        // claims 3.8 GB.
        { "cut.wav", "damaged: the file ends inside its sample data", [] (const juce::File& file) {
             ASSERT_TRUE (writeWithLibsndfile (file, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, makeEngine (8000, 8000, 1), 8000));
             cutInHalf (file);
         } },
        { "notes.mp3", "cannot decode as audio", [] (const juce::File& file) {
             ASSERT_TRUE (file.replaceWithText ("Engine takes from Tuesday: 3 idle, 2 revs, one with wind.\n"));
         } },
        // An MPEG frame header and then nothing: libmpg123, left to itself,
        // prints three notes about it on stderr.
        { "hollow.bin", "cannot decode as audio", [] (const juce::File& file) {
             juce::MemoryBlock hollow;
             hollow.append ("\xff\xfb\x90\x64", 4);
             hollow.setSize (3000, true);
             ASSERT_TRUE (file.replaceWithData (hollow.getData(), hollow.getSize()));
         } },
        { "four-bit.wav", "cannot decode as audio", [] (const juce::File& file) {
             writeWavWithFields (file, { { 2, 1 }, { 2, 1 }, { 4, 8000 }, { 4, 16000 }, { 2, 2 }, { 2, 4 } });
         } },
        { "overlong.aiff", "cannot decode as audio", [] (const juce::File& file) {
             writeFileWithChunk (file, true, "NAME", 4, 4);
             juce::FileOutputStream out (file);
             out.setPosition (4);
             out.writeIntBigEndian ((int) 0xe5001f6eu);
         } },
    };
}
}
