// How deep a recording's loudness dips below its own running level, for
// benchmarks/dips.sh: the short-term loudness of the preview's scores (K
// weighted, 50 ms Hann windows every 10 ms), each window against the median
// of the windows within half a second either side of it. A played sweep
// should dip no deeper than the engine it was cut from did over the same
// RPMs.
//
// usage: GrowlsmithLoudnessDips FILE [FROM_SECONDS TO_SECONDS] [--windows]
//        prints "P99 MAX AT": the 99th percentile and the largest of the
//        dips in dB (the median less the window), and the middle of the
//        deepest window in seconds, over the windows whose middle lies in
//        FROM..TO (the whole file by default), the median taken among those
//        windows only, its neighbourhood shrunk alike on both sides near an
//        end. --windows prints every window instead, as
//        seconds,lufs,median,dip lines.

#include "RunningLevel.h"

#include "files/SourceFile.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
constexpr double dipShare = 0.99;

int usage (const char* program)
{
    std::cerr << "usage: " << program << " FILE [FROM_SECONDS TO_SECONDS] [--windows]\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    auto everyWindow = false;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--windows")
            everyWindow = true;
        else
            arguments.add (argv[i]);
    }

    if (arguments.size() != 1 && arguments.size() != 3)
        return usage (argv[0]);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SourceFile source;

    if (const auto read = readSourceFile (formats, juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]), source); read.failed())
    {
        std::cerr << "GrowlsmithLoudnessDips: " << read.getErrorMessage() << "\n";
        return 1;
    }

    const auto from = arguments.size() == 3 ? arguments[1].getDoubleValue() : 0.0;
    const auto to = arguments.size() == 3 ? arguments[2].getDoubleValue() : std::numeric_limits<double>::max();
    const auto windows = runningLevel::windowsBetween (source.signal, source.sampleRate, from, to);

    if (windows.empty())
    {
        std::cerr << "GrowlsmithLoudnessDips: no 50 ms window lies between " << from << " and " << to << " s\n";
        return 1;
    }

    if (everyWindow)
    {
        std::cout << "seconds,lufs,median,dip\n";

        for (const auto& window : windows)
            std::cout << juce::String (window.seconds, 3) << "," << juce::String (window.lufs, 3) << "," << juce::String (window.median, 3) << ","
                      << juce::String (window.dip, 3) << "\n";

        return 0;
    }

    std::vector<double> dips;

    for (const auto& window : windows)
        dips.push_back (window.dip);

    const auto deepest = std::max_element (windows.begin(), windows.end(), [] (const runningLevel::Window& a, const runningLevel::Window& b) { return a.dip < b.dip; });
    std::cout << juce::String (dsp::percentile (dips, dipShare), 2) << " " << juce::String (deepest->dip, 2) << " " << juce::String (deepest->seconds, 2) << "\n";
    return 0;
}
