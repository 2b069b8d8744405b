#include "session/LoopNames.h"

#include <cstring>

namespace
{
juce::String loadSuffix (const juce::String& load)
{
    return load.isEmpty() ? juce::String() : "_" + load;
}
} // namespace

namespace loopNames
{
juce::String rpmSuffix (double rpm)
{
    return juce::String (rpm) + "rpm";
}

juce::String lengthSuffix (int cycleLength)
{
    return "L" + juce::String (cycleLength);
}

juce::String extensionOf (LoopFormat format)
{
    return "." + nameOf (format);
}

juce::File bankLoop (const juce::File& folder, const juce::String& stem, double rpm, const juce::String& load, const juce::String& extension)
{
    return folder.getChildFile (stem + "_" + rpmSuffix (rpm) + loadSuffix (load) + extension);
}

juce::File cycleTable (const juce::File& folder, const juce::String& stem, const juce::String& load)
{
    return folder.getChildFile (stem + loadSuffix (load) + ".cycles.csv");
}

juce::File crossfadeSheet (const juce::File& folder, const juce::String& stem)
{
    return folder.getChildFile (stem + ".crossfades.csv");
}

juce::String stemOfBankFile (const juce::File& file)
{
    const auto name = file.getFileName();

    if (name.endsWithIgnoreCase (bankFileSuffix))
        return name.dropLastCharacters ((int) strlen (bankFileSuffix));

    return file.getFileNameWithoutExtension();
}

juce::File bankFile (const juce::File& folder, const juce::String& stem)
{
    return folder.getChildFile (stem + bankFileSuffix);
}
} // namespace loopNames
