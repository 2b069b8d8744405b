#include "PlayableBanks.h"

#include "generation/BankRenderer.h"
#include "session/CrossfadeSheet.h"
#include "session/LoopNames.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

using namespace fixtures;

namespace
{
/** One row of STEM.crossfades.csv, read by its column names as a designer's
    script would read it, knowing nothing else of the bank. */
struct SheetRow
{
    std::map<juce::String, juce::String> fields;

    juce::String text (const char* column) const { return fields.at (column); }
    double number (const char* column) const { return text (column).getDoubleValue(); }
};

/** The header and the rows of a sheet; fails the test when a row has not
    as many fields as the header. */
std::vector<SheetRow> readSheet (const juce::File& file, juce::StringArray& header)
{
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    header = juce::StringArray::fromTokens (lines[0], ",", "\"");
    std::vector<SheetRow> rows;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto values = juce::StringArray::fromTokens (lines[i], ",", "\"");
        EXPECT_EQ (values.size(), header.size()) << lines[i];
        SheetRow row;

        for (int c = 0; c < juce::jmin (values.size(), header.size()); ++c)
            row.fields[header[c]] = values[c].unquoted();

        rows.push_back (row);
    }

    return rows;
}

/** How loud a fade is `x` of the way through, as the sheet's crossfade
    column names its curve: rising for a fade in, falling for a fade out. */
double fadeGain (const juce::String& curve, double x, bool fadingIn)
{
    const auto through = fadingIn ? x : 1.0 - x;
    return curve == "linear" ? through : std::sin (through * juce::MathConstants<double>::halfPi);
}

/** A loop's gain at `value` of a parameter, from its row's region and fade
    edges alone, as middleware applies them, `scale` putting the parameter on
    the axis the fades run straight along. A loop without a fade in (its
    edges one) is heard at every value below its fade out, one without a fade
    out at every value above its fade in: the region's ends stretched to the
    parameter's. The load has no region: it runs over the whole load. */
template <typename Scale>
double gainAlong (const SheetRow& row, const juce::String& prefix, const juce::String& unit, double value, Scale scale)
{
    const auto edge = [&] (const char* name) { return row.number ((prefix + name + unit).toRawUTF8()); };
    const auto region = [&] (const char* name, double whole) { return prefix.isEmpty() ? edge (name) : whole; };
    const auto inStart = edge ("fade_in_start"), inEnd = edge ("fade_in_end");
    const auto outStart = edge ("fade_out_start"), outEnd = edge ("fade_out_end");
    const auto curve = row.text ("crossfade");
    const auto through = [&] (double from, double to) { return juce::jlimit (0.0, 1.0, (scale (value) - scale (from)) / (scale (to) - scale (from))); };

    if (inEnd > inStart && value < inEnd)
        return value <= juce::jmax (inStart, region ("region_start", 0.0)) ? 0.0 : fadeGain (curve, through (inStart, inEnd), true);

    if (outEnd > outStart && value > outStart)
        return value >= juce::jmin (outEnd, region ("region_end", 1.0)) ? 0.0 : fadeGain (curve, through (outStart, outEnd), false);

    return 1.0;
}

/** A loop's gain at an RPM and a load, from its row: the RPM fades on log
    RPM, the load fades (a matched bank's) straight along the load, and the
    volume. */
double sheetGain (const SheetRow& row, double rpm, double load)
{
    const auto onRpm = gainAlong (row, "", "_rpm", rpm, [] (double r) { return std::log (r); });
    const auto onLoad = row.text ("load").isEmpty() ? 1.0 : gainAlong (row, "load_", "", load, [] (double l) { return l; });
    return onRpm * onLoad * juce::Decibels::decibelsToGain (row.number ("volume_db"), -1000.0);
}

/** A loop's pitch at an RPM, in cents from its own rate, from its row's
    three pitches alone: straight lines through them on log RPM, carried on
    beyond the region's ends along the nearer line. */
double sheetCents (const SheetRow& row, double rpm)
{
    const std::array<std::pair<double, double>, 3> points { { { std::log (row.number ("region_start_rpm")), row.number ("pitch_at_region_start_cents") },
                                                              { std::log (row.number ("rpm")), row.number ("pitch_at_rpm_cents") },
                                                              { std::log (row.number ("region_end_rpm")), row.number ("pitch_at_region_end_cents") } } };
    const auto x = std::log (rpm);
    const auto onLower = points[1].first > points[0].first && (x < points[1].first || points[2].first <= points[1].first);
    const auto& [a, b] = onLower ? std::pair { points[0], points[1] } : std::pair { points[1], points[2] };
    return a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first);
}

/** One loop's gain and playback ratio at the end of each block of a
    preview, as BankRenderer played it. */
struct PlayedLoop
{
    std::vector<double> gains, ratios; // a ratio of 0: too quiet to tell
};

// A probe loop is one period of a sine on one channel and a cosine on the
// other: the mix's amplitude is then the loop's gain, and its angle moves by
// the playback ratio times 2 pi / this every frame. Short, so that the angle
// turns far over a few frames (the float samples hold it to about 1e-7
// radians), yet long enough for the interpolator to play it clean and for
// the angle to turn less than half a turn over a block's last step at twice
// a loop's own rate.
constexpr int probeFrames = 256;

// Each block's last resampler step: every frame of it at the block's ratio
// (BankRenderer glides the ratio in steps of this many frames).
constexpr int lastStepFrames = 32;

/** How loop `loop` of layer `layer` plays along `path`: every other loop of
    the bank silent, this one a probe, at its own RPMs and rate. With equal
    power the renderer's hold then has nothing to correct, so what comes out
    is each block's gain before the hold. */
PlayedLoop playedLoop (const std::vector<PreviewLayer>& layers, size_t layer, size_t loop, const RpmPath& path, const PreviewSettings& settings)
{
    juce::AudioBuffer<float> silence (2, probeFrames), probe (2, probeFrames);
    silence.clear();

    for (int i = 0; i < probeFrames; ++i)
    {
        const auto angle = juce::MathConstants<double>::twoPi * i / probeFrames;
        probe.setSample (0, i, (float) std::sin (angle));
        probe.setSample (1, i, (float) std::cos (angle));
    }

    auto probed = layers;

    for (auto& each : probed)
        for (auto& played : each)
            played.samples = &silence;

    probed[layer][loop].samples = &probe;
    const auto preview = renderPreview (probed, path, settings);
    const auto& signal = preview.signal;
    const auto angleAt = [&signal] (int frame) { return std::atan2 ((double) signal.getSample (0, frame), (double) signal.getSample (1, frame)); };
    const auto amplitudeAt = [&signal] (int frame) { return std::hypot ((double) signal.getSample (0, frame), (double) signal.getSample (1, frame)); };

    PlayedLoop played;

    // Blocks whose end the signal holds a frame past: the gain a block ends
    // at is where the next one's ramp starts.
    for (int end = bankBlockFrames; end < signal.getNumSamples(); end += bankBlockFrames)
    {
        played.gains.push_back (amplitudeAt (end));

        const auto first = end - lastStepFrames, last = end - 1;
        const auto heard = amplitudeAt (first) > 1e-3 && amplitudeAt (last) > 1e-3;
        const auto turned = std::remainder (angleAt (last) - angleAt (first), juce::MathConstants<double>::twoPi);
        played.ratios.push_back (heard ? turned * probeFrames / (juce::MathConstants<double>::twoPi * (last - first)) : 0.0);
    }

    return played;
}

int sampleRateOf (const juce::File& loopFile)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (loopFile));
    return reader != nullptr ? (int) reader->sampleRate : 0;
}

class CrossfadeSheetTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { banks = std::make_unique<PlayableBanks>(); }
    static void TearDownTestSuite() { banks.reset(); }

    static inline std::unique_ptr<PlayableBanks> banks;
};
} // namespace

TEST_F (CrossfadeSheetTest, EveryBankWritesOneBesideItsLoopsARowForEachLoopOfEachLoad)
{
    const juce::StringArray columns { "load",
                                      "file",
                                      "rpm",
                                      "cycle_rpm",
                                      "region_start_rpm",
                                      "fade_in_start_rpm",
                                      "fade_in_end_rpm",
                                      "fade_out_start_rpm",
                                      "fade_out_end_rpm",
                                      "region_end_rpm",
                                      "region_start_position",
                                      "rpm_position",
                                      "region_end_position",
                                      "volume_db",
                                      "pitch_at_region_start_cents",
                                      "pitch_at_rpm_cents",
                                      "pitch_at_region_end_cents",
                                      "crossfade",
                                      "load_fade_in_start",
                                      "load_fade_in_end",
                                      "load_fade_out_start",
                                      "load_fade_out_end" };

    for (const auto* name : { "s13", "pair" })
    {
        SCOPED_TRACE (name);
        const auto bank = banks->read (name);
        ASSERT_NE (bank, nullptr);
        const auto sheet = loopNames::crossfadeSheet (bank->file.getParentDirectory(), name);
        ASSERT_TRUE (sheet.existsAsFile());

        juce::StringArray header;
        const auto rows = readSheet (sheet, header);
        EXPECT_EQ (header, columns);

        // The on-load layer first, each in rising RPM, every loop once.
        juce::StringArray expected, listed;

        for (const auto& load : bank->hasLoads() ? juce::StringArray { "on", "off" } : juce::StringArray { juce::String() })
            for (const auto* loop : bank->loopsOf (load))
                expected.add (load + " " + loop->fileName);

        for (const auto& row : rows)
        {
            listed.add (row.text ("load") + " " + row.text ("file"));
            EXPECT_TRUE (sheet.getSiblingFile (row.text ("file")).existsAsFile()) << row.text ("file");
            EXPECT_EQ (row.text ("crossfade"), "equal-power") << "as a preview plays the bank unless told otherwise";
        }

        EXPECT_EQ (listed, expected);
    }
}

TEST_F (CrossfadeSheetTest, PlayedFromItsRowsAloneABankSoundsWhereAndAsThePreviewPlaysIt)
{
    struct Case
    {
        const char* name;
        const char* bank;
        Crossfade law;
        RpmPath path;
    };

    // Beyond the bank's lowest and highest loops, where an end loop plays
    // alone; and for the pair, the load moving while the RPM does.
    const auto sweep = RpmPath ({ { 0.0, 800.0 }, { 2.5, 8400.0 }, { 3.0, 900.0 } });
    const auto lifting = RpmPath ({ { 0.0, 1700.0, 1.0 }, { 1.0, 4200.0, 0.6 }, { 1.5, 5900.0, 0.0 }, { 2.5, 2600.0, 0.3 }, { 3.0, 3100.0, 1.0 } });

    for (const auto& test : std::initializer_list<Case> { { "equal power, as the bank writes it", "s13", Crossfade::equalPower, sweep },
                                                          { "linear", "s13", Crossfade::linear, sweep },
                                                          { "both loads", "pair", Crossfade::equalPower, lifting } })
    {
        SCOPED_TRACE (test.name);
        const auto bank = banks->read (test.bank);
        ASSERT_NE (bank, nullptr);
        auto sheetFile = loopNames::crossfadeSheet (bank->file.getParentDirectory(), test.bank);

        // The bank's own sheet, or the same drawn for the other law beside it.
        if (test.law != PreviewSettings().crossfade)
        {
            sheetFile = sheetFile.getSiblingFile ("other-law.csv");
            ASSERT_TRUE (sheetFile.replaceWithText (crossfadeSheetOf (*bank, test.law), false, false, "\n"));
        }

        juce::StringArray header;
        const auto rows = readSheet (sheetFile, header);
        const auto layers = PlayableBanks::layersOf (*bank);
        const PreviewSettings settings { 48000, test.law };
        size_t row = 0, blocksHeard = 0;

        for (size_t layer = 0; layer < layers.size(); ++layer)
        {
            for (size_t loop = 0; loop < layers[layer].size(); ++loop, ++row)
            {
                ASSERT_LT (row, rows.size());
                const auto& sheet = rows[row];
                SCOPED_TRACE (sheet.text ("file"));
                const auto played = playedLoop (layers, layer, loop, test.path, settings);
                const auto ownRate = (double) sampleRateOf (sheetFile.getSiblingFile (sheet.text ("file"))) / settings.sampleRate;

                for (size_t block = 0; block < played.gains.size(); ++block)
                {
                    const auto seconds = (double) (block + 1) * bankBlockFrames / settings.sampleRate;
                    const auto rpm = test.path.rpmAt (seconds), load = test.path.loadAt (seconds);
                    ASSERT_NEAR (played.gains[block], sheetGain (sheet, rpm, load), 1e-4) << "gain at " << rpm << " rpm, load " << load;

                    if (played.ratios[block] > 0.0)
                    {
                        ++blocksHeard;
                        const auto cents = 1200.0 * std::log2 (played.ratios[block] / ownRate);
                        ASSERT_NEAR (cents, sheetCents (sheet, rpm), 0.01) << "pitch at " << rpm << " rpm";
                    }
                }
            }
        }

        EXPECT_EQ (row, rows.size()) << "a row for every loop played, and no more";
        EXPECT_GT (blocksHeard, 500u);
    }
}
