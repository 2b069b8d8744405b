#include "session/CrossfadeSheet.h"

#include "generation/BankRenderer.h"
#include "session/BankPreviewing.h"

#include <cmath>
#include <cstdio>

namespace
{
const char* const header = "load,file,rpm,cycle_rpm,"
                           "region_start_rpm,fade_in_start_rpm,fade_in_end_rpm,fade_out_start_rpm,fade_out_end_rpm,region_end_rpm,"
                           "region_start_position,rpm_position,region_end_position,"
                           "volume_db,pitch_at_region_start_cents,pitch_at_rpm_cents,pitch_at_region_end_cents,crossfade,"
                           "load_fade_in_start,load_fade_in_end,load_fade_out_start,load_fade_out_end\n";

// A loop plays at its full gain between its fades: the bank's loops keep the
// level they were cut at.
constexpr double fullVolumeDecibels = 0.0;

// The load runs from coasting to pulling.
constexpr double offLoadValue = 0.0, onLoadValue = 1.0;

/** A CSV field: quoted when it holds a comma, a quote or a line break, as
    RFC 4180 quotes one; a stem may hold any of them. */
juce::String csvField (const juce::String& text)
{
    if (! text.containsAnyOf (",\"\r\n"))
        return text;

    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

/** Cents from a loop played at its own rate to the loop played at `rpm`:
    the renderer pitches it by rpm / cycleRpm. */
double centsAt (double rpm, double cycleRpm)
{
    return 1200.0 * std::log2 (rpm / cycleRpm);
}

/** Where `rpm` lies on the bank's range, on log RPM. */
double positionOnBank (double rpm, double lowest, double highest)
{
    return highest > lowest ? positionBetween (rpm, lowest, highest) : 0.0;
}

/** `value` with `decimals` places, never "-0". */
juce::String fixed (double value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    const auto rounded = std::round (value * scale) / scale;
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, rounded == 0.0 ? 0.0 : rounded);
    return text;
}

// RPMs to a thousandth, positions to a millionth of the range (on a bank from
// 500 to 9000 rpm, half of that is 0.003 cents), cents to a thousandth.
constexpr int rpmDecimals = 3, positionDecimals = 6, decibelDecimals = 1, centDecimals = 3, loadDecimals = 0;

/** The load crossfade of a layer, as the renderer gives each its gain by
    the load: the on-load one fades in over the whole load and never out,
    the off-load one fades out over it; none in a bank of one load. */
juce::StringArray loadFadesOf (const juce::String& load)
{
    if (load.isEmpty())
        return { {}, {}, {}, {} };

    const auto onLayer = load == "on";
    juce::StringArray fades;

    for (const auto edge : { offLoadValue, onLayer ? onLoadValue : offLoadValue, onLayer ? onLoadValue : offLoadValue, onLoadValue })
        fades.add (fixed (edge, loadDecimals));

    return fades;
}

/** One loop's row: its span in the layer, as the renderer shares the RPMs
    out, and its pitch at the span's ends. */
juce::String rowOf (const BankLoop& loop, const PreviewLayer& layer, size_t index, const Bank& bank, Crossfade law)
{
    const auto span = spanInLayer (layer, index);
    const auto& played = layer[index];
    const auto cycleRpm = played.cycleRpm > 0.0 ? played.cycleRpm : played.rpm;
    const auto low = bank.lowestRpm(), high = bank.highestRpm();
    const auto rpm = [] (double value) { return fixed (value, rpmDecimals); };
    const auto position = [low, high] (double value) { return fixed (positionOnBank (value, low, high), positionDecimals); };
    const auto cents = [cycleRpm] (double value) { return fixed (centsAt (value, cycleRpm), centDecimals); };

    juce::StringArray fields { loop.load, csvField (loop.fileName), rpm (span.rpm), rpm (cycleRpm) };
    fields.addArray ({ rpm (span.from), rpm (span.from), rpm (span.rpm), rpm (span.rpm), rpm (span.to), rpm (span.to) });
    fields.addArray ({ position (span.from), position (span.rpm), position (span.to) });
    fields.addArray ({ fixed (fullVolumeDecibels, decibelDecimals), cents (span.from), cents (span.rpm), cents (span.to), nameOf (law) });
    fields.addArray (loadFadesOf (loop.load));
    return fields.joinIntoString (",") + "\n";
}
} // namespace

juce::String nameOf (Crossfade law)
{
    return law == Crossfade::linear ? "linear" : "equal-power";
}

juce::String crossfadeSheetOf (const Bank& bank, Crossfade law)
{
    juce::String sheet (header);
    std::vector<PreviewLayer> layers;

    // The layers a player of the bank plays: both loads when it has two.
    if (chooseLayers (bank, bank.hasLoads() ? PreviewLoad::path : PreviewLoad::on, layers).failed())
        return sheet;

    const auto loads = bank.hasLoads() ? juce::StringArray { "on", "off" } : juce::StringArray { juce::String() };

    for (size_t l = 0; l < layers.size(); ++l)
    {
        const auto loops = bank.loopsOf (loads[(int) l]);

        for (size_t i = 0; i < layers[l].size(); ++i)
            sheet += rowOf (*loops[i], layers[l], i, bank, law);
    }

    return sheet;
}
