// What the end-to-end test of Growlsmith Bank cannot see from the outside:
//
//   BankWindowCheck band SCREENSHOT.png
//       prints "X Y WIDTH" of the widest loop band in the screenshot: the
//       largest patch of the band's green, in window pixels. Its label, in
//       the same green, is letters: small patches.
//   BankWindowCheck played REFERENCE.wav RECORDING.wav SECONDS
//       checks that the recording holds the reference from where each first
//       leaves silence, sample for sample (within what the device's format
//       rounds), for SECONDS or the whole reference, whichever is shorter.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <vector>

namespace
{
// How far from the band's green a pixel may be: its edges are blended with
// what lies under them.
constexpr int greenMargin = 40;

// What the device's sample format may change of a sample.
constexpr float largestRounding = 1.0e-4f;

bool isBandGreen (juce::Colour colour)
{
    const auto r = (int) colour.getRed(), g = (int) colour.getGreen(), b = (int) colour.getBlue();
    return g - std::max (r, b) >= greenMargin;
}

/** The bounding box of each patch of band green, four pixels joined. */
std::vector<juce::Rectangle<int>> greenPatches (const juce::Image& image)
{
    const auto width = image.getWidth(), height = image.getHeight();
    std::vector<char> seen ((size_t) (width * height), 0);
    std::vector<juce::Rectangle<int>> patches;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (seen[(size_t) (y * width + x)] || ! isBandGreen (image.getPixelAt (x, y)))
                continue;

            juce::Rectangle<int> box (x, y, 1, 1);
            std::vector<juce::Point<int>> todo { { x, y } };
            seen[(size_t) (y * width + x)] = 1;

            while (! todo.empty())
            {
                const auto p = todo.back();
                todo.pop_back();
                box = box.getUnion ({ p.x, p.y, 1, 1 });

                for (const auto& n : { juce::Point<int> (p.x + 1, p.y), { p.x - 1, p.y }, { p.x, p.y + 1 }, { p.x, p.y - 1 } })
                {
                    if (n.x < 0 || n.y < 0 || n.x >= width || n.y >= height || seen[(size_t) (n.y * width + n.x)] || ! isBandGreen (image.getPixelAt (n.x, n.y)))
                        continue;

                    seen[(size_t) (n.y * width + n.x)] = 1;
                    todo.push_back (n);
                }
            }

            patches.push_back (box);
        }
    }

    return patches;
}

int findBand (const juce::File& screenshot)
{
    const auto image = juce::ImageFileFormat::loadFrom (screenshot);

    if (! image.isValid())
    {
        std::cerr << "FAIL: cannot read " << screenshot.getFullPathName() << "\n";
        return 1;
    }

    const auto patches = greenPatches (image);
    const auto widest = std::max_element (patches.begin(), patches.end(), [] (const auto& a, const auto& b) { return a.getWidth() < b.getWidth(); });

    if (widest == patches.end() || widest->getWidth() < 4)
    {
        std::cerr << "FAIL: no loop band in " << screenshot.getFullPathName() << "\n";
        return 1;
    }

    std::cout << widest->getCentreX() << " " << widest->getCentreY() << " " << widest->getWidth() << std::endl;
    return 0;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> signal;

    if (reader != nullptr)
    {
        signal.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&signal, 0, signal.getNumSamples(), 0, true, true);
    }

    return signal;
}

/** Where a signal first rises above what the device's format rounds. */
int firstSound (const juce::AudioBuffer<float>& signal)
{
    for (int i = 0; i < signal.getNumSamples(); ++i)
        if (std::abs (signal.getSample (0, i)) > largestRounding)
            return i;

    return -1;
}

int comparePlayed (const juce::File& referenceFile, const juce::File& recordingFile, double seconds)
{
    const auto reference = readWav (referenceFile);
    const auto recording = readWav (recordingFile);
    const auto referenceStart = firstSound (reference), recordingStart = firstSound (recording);

    if (referenceStart < 0 || recordingStart < 0)
    {
        std::cerr << "FAIL: " << (referenceStart < 0 ? "the reference" : "the recording") << " is silent\n";
        return 1;
    }

    const auto wanted = std::min (reference.getNumSamples() - referenceStart, (int) (seconds * 48000.0));
    auto matched = 0;
    auto largest = 0.0f;

    for (; matched < wanted && recordingStart + matched < recording.getNumSamples(); ++matched)
    {
        auto error = 0.0f;

        for (int channel = 0; channel < recording.getNumChannels(); ++channel)
            error = std::max (error, std::abs (recording.getSample (channel, recordingStart + matched) - reference.getSample (channel % reference.getNumChannels(), referenceStart + matched)));

        if (error > largestRounding)
            break;

        largest = std::max (largest, error);
    }

    std::cout << "the recording holds the reference from its frame " << recordingStart << " for " << matched << " of " << wanted << " frames, largest difference "
              << largest << std::endl;
    return matched == wanted ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode == "band" && argc == 3)
        return findBand (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    if (mode == "played" && argc == 5)
        return comparePlayed (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]), std::atof (argv[4]));

    std::cerr << "usage: " << argv[0] << " band SCREENSHOT.png | played REFERENCE.wav RECORDING.wav SECONDS\n";
    return 2;
}
