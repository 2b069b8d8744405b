#include "plot/PngFile.h"

juce::Result writePngFile (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);

    if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk())
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    stream.flush();
    return stream.getStatus();
}
