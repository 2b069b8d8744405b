// Writes the fuzzer's seed corpus: small, valid recordings in every format the
// app decodes, each prefixed with the byte that selects its extension.

#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <cmath>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// Fills each channel with a 220 Hz sine peaking at 0.6, which leaves headroom below full scale.
// Adding the channel index to the phase, in radians, makes the channels of a stereo seed differ.
// The 600 frames asked for by both callers hold 16.5 cycles at 8000 Hz (600 / 8000 * 220), so
// detection has repeated cycles to find.
juce::AudioBuffer<float> makeCycles (int numChannels, int numSamples, int sampleRate)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (c, i, 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate + c));

    return signal;
}

// Puts the selector byte in front of the encoded file, the layout inputpath::run takes apart
// again: it reduces the first byte modulo its eight extensions, so selectors 0 to 7 stand for
// themselves. The extension within `name` only labels the seed; the decoder follows from the
// selector. A file already under that name is replaced.
bool writeSeedFile (const juce::File& folder, const juce::String& name, char selector, const void* data, size_t size)
{
    juce::MemoryOutputStream seed;
    seed.writeByte (selector);
    seed.write (data, size);
    return folder.getChildFile (name).replaceWithData (seed.getData(), seed.getDataSize());
}

bool writeSeed (const juce::File& folder, const juce::String& name, char selector, juce::AudioFormat& format, int bits, int numChannels, int sampleRate)
{
    // Filled through the stream in the inner scope. The writer has to be destroyed before these
    // bytes are read, because closing it completes the file's header and flushes what is still
    // buffered.
    juce::MemoryBlock encoded;
    {
        auto* stream = new juce::MemoryOutputStream (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, sampleRate, (unsigned int) numChannels, bits, {}, 0));

        if (writer == nullptr)
        {
            // The writer takes ownership of the stream only when it is created, so on failure the
            // stream is still ours to delete.
            delete stream;
            return false;
        }

        const auto signal = makeCycles (numChannels, 600, sampleRate);
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    return writeSeedFile (folder, name, selector, encoded.getData(), encoded.getSize());
}

/** A seed in one of the encodings only libsndfile decodes (`format` is its
    SF_FORMAT_* container and encoding), written by libsndfile itself. */
bool writeLibsndfileSeed (const juce::File& folder, const juce::String& name, char selector, int format, int numChannels, int sampleRate)
{
    // libsndfile writes to a path here, so the encoding goes through a temporary file that is read
    // back and then deleted.
    const auto encoded = juce::File::createTempFile ("seed");
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = numChannels;
    info.format = format;
    auto* handle = sf_open (encoded.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    // A libsndfile built without one of the encodings, MP3 for example, ends up here, and the seed
    // counts as not written.
    if (handle == nullptr)
        return false;

    const auto signal = makeCycles (numChannels, 600, sampleRate);
    std::vector<float> interleaved;

    // libsndfile expects the channels interleaved frame by frame, and sf_writef_float counts
    // frames: a stereo seed passes 1200 floats as 600 frames.
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int c = 0; c < numChannels; ++c)
            interleaved.push_back (signal.getSample (c, i));

    sf_writef_float (handle, interleaved.data(), signal.getNumSamples());
    // Closing completes the header and flushes the data, so it must come before the file is
    // loaded.
    sf_close (handle);

    juce::MemoryBlock bytes;
    const auto ok = encoded.loadFileAsData (bytes) && writeSeedFile (folder, name, selector, bytes.getData(), bytes.getSize());
    encoded.deleteFile();
    return ok;
}
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " CORPUS_FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    auto written = 0;
    written += writeSeed (folder, "pcm16-mono.wav", 0, wav, 16, 1, 8000) ? 1 : 0;
    written += writeSeed (folder, "float32-stereo.wav", 0, wav, 32, 2, 11025) ? 1 : 0;
    written += writeSeed (folder, "pcm8-mono.wav", 0, wav, 8, 1, 4000) ? 1 : 0;
    written += writeSeed (folder, "pcm24-stereo.aiff", 1, aiff, 24, 2, 8000) ? 1 : 0;
    written += writeSeed (folder, "pcm16-mono.flac", 2, flac, 16, 1, 8000) ? 1 : 0;
    written += writeSeed (folder, "stereo.ogg", 3, ogg, 16, 2, 8000) ? 1 : 0;

    // The selectors follow the extensions of the input path: .wav .aiff .flac
    // .ogg .mp3 .caf .w64 .au
    struct LibsndfileSeed
    {
        const char* name;
        char selector;
        int format, numChannels, sampleRate;
    };

    const LibsndfileSeed libsndfileSeeds[] = {
        { "float64-stereo.wav", 0, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 8000 },
        { "mu-law.wav", 0, SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000 },
        { "a-law.wav", 0, SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000 },
        { "ima-adpcm-stereo.wav", 0, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 8000 },
        { "ms-adpcm.wav", 0, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 8000 },
        { "gsm.wav", 0, SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000 },
        { "mu-law.aiff", 1, SF_FORMAT_AIFF | SF_FORMAT_ULAW, 1, 8000 },
        { "stereo.mp3", 4, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 8000 },
        { "alac.caf", 5, SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 1, 8000 },
        { "pcm24.w64", 6, SF_FORMAT_W64 | SF_FORMAT_PCM_24, 2, 8000 },
        { "pcm16.au", 7, SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 8000 },
    };

    for (const auto& seed : libsndfileSeeds)
        written += writeLibsndfileSeed (folder, seed.name, seed.selector, seed.format, seed.numChannels, seed.sampleRate) ? 1 : 0;

    // The 6 counts the writeSeed calls above and must change with them; table rows are counted by
    // themselves. With 11 rows, 17 seeds are expected, and a single failure makes the exit code 1.
    const auto expected = 6 + (int) std::size (libsndfileSeeds);
    std::cout << "wrote " << written << " of " << expected << " seeds to " << folder.getFullPathName() << "\n";
    return written == expected ? 0 : 1;
}
