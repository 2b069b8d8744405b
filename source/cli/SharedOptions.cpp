#include "cli/SharedOptions.h"

#include "cli/OptionChecks.h"

namespace
{
constexpr int lowestRate = 8000;
constexpr int highestRate = 192000;
constexpr int highestOggQuality = 10;
constexpr int defaultOggQuality = 6;
constexpr int defaultFlacBits = 24;
constexpr int floatBits = 32;
constexpr int godotBits = 16; // Godot 3 keeps 16 bits a sample of any WAV it imports

/** What --for godot cannot write, or nothing: Godot 3 imports no FLAC and
    loops Ogg Vorbis only as a whole stream, and its player loops only the
    16-bit samples it keeps. */
juce::Result checkGodotFile (LoopFormat format, const std::optional<int>& bits)
{
    if (format != LoopFormat::wav)
        return juce::Result::fail ("--for godot writes WAV loops, not " + nameOf (format) + ": Godot 3 imports no FLAC and loops Ogg Vorbis only whole");

    if (bits.has_value() && *bits != godotBits)
        return juce::Result::fail ("--for godot writes 16-bit samples, not --bits " + juce::String (*bits));

    return juce::Result::ok();
}

CLI::Option* addSlider (CLI::App& app, const std::string& name, const std::string& typeName, double& value, const ControlRange& range)
{
    return app.add_option (name, value, optionChecks::describeRange (range))->type_name (typeName)->transform (optionChecks::sliderValue (range))->group (optionGroups::detect);
}

CLI::Option* addSlider (CLI::App& app, const std::string& name, const std::string& typeName, std::optional<double>& value, const ControlRange& range, const std::string& description)
{
    return addOptional (app, name, value, description)->type_name (typeName)->transform (optionChecks::sliderValue (range))->group (optionGroups::detect);
}

/** The format --format names, or else the one `output`'s extension names. */
LoopFormat formatFor (const std::optional<LoopFormat>& format, const juce::String& output)
{
    if (format.has_value())
        return *format;

    const auto extension = juce::File::createFileWithoutCheckingPath (output).getFileExtension().trimCharactersAtStart (".").toLowerCase();
    return extension == "flac" || extension == "ogg" ? *loopFormatNamed (extension) : LoopFormat::wav;
}
} // namespace

const Choices<DetectionMode>& optionChoices::detectionModes()
{
    static const Choices<DetectionMode> modes { { "default", DetectionMode::zeroCrossings }, { "filter", DetectionMode::filtered } };
    return modes;
}

const Choices<Dither>& optionChoices::dithers()
{
    static const Choices<Dither> dithers { { "tpdf", Dither::tpdf }, { "none", Dither::none } };
    return dithers;
}

const Choices<LoopFormat>& optionChoices::loopFormats()
{
    static const auto formats = [] {
        Choices<LoopFormat> named;

        for (const auto& [format, name] : loopFormatNames)
            named.push_back ({ name, format });

        return named;
    }();

    return formats;
}

const Choices<LoopPlayer>& optionChoices::loopPlayers()
{
    static const auto players = [] {
        Choices<LoopPlayer> named;

        for (const auto& [player, name] : loopPlayerNames)
            named.push_back ({ name, player });

        return named;
    }();

    return players;
}

const std::vector<std::string>& optionChoices::strokeNames()
{
    static const std::vector<std::string> names { "4", "2" };
    return names;
}

const std::vector<int>& optionChoices::bitDepths()
{
    static const std::vector<int> depths { 16, 24, floatBits };
    return depths;
}

const std::vector<int>& optionChoices::channelCounts()
{
    static const std::vector<int> counts { 1, 2 };
    return counts;
}

void EngineOptions::addTo (CLI::App& app)
{
    cylindersOption = addOptional (app, "--cylinders", cylinders, "1..16: the engine's cylinders, for RPM")
                          ->type_name ("N")
                          ->transform (optionChecks::wholeNumber (engineSpeed::fewestCylinders, engineSpeed::mostCylinders))
                          ->group (optionGroups::detect);
    strokesOption = app.add_option ("--strokes", strokes, "four- or two-stroke (default 4)")
                        ->type_name ("4|2")
                        ->transform (optionChecks::oneOfNames (optionChoices::strokeNames()))
                        ->group (optionGroups::detect);
    strokesOption->needs (cylindersOption);
}

std::optional<EngineKind> EngineOptions::kind() const
{
    if (! cylinders.has_value())
        return std::nullopt;

    return EngineKind { *cylinders, strokes };
}

void DetectOptions::addTo (CLI::App& app)
{
    takeChoice (app.add_option ("--detection", mode, "detection mode (default: default)"), optionChoices::detectionModes())->group (optionGroups::detect);
    addSlider (app, "--threshold", "DB", thresholdDecibels, controls::threshold);
    addSlider (app, "--max-freq", "HZ", maxFrequency, controls::maxFreq);
    addSlider (app, "--filter-freq", "HZ", filterFrequency, controls::filterFreq, optionChecks::describeRange (controls::filterFreq));
    addSlider (app, "--max-offset", "N", maxOffset, controls::maxOffset, optionChecks::describeRange (controls::maxOffset));
    addSlider (app, "--spectrum", "PCT", spectrumPercent, controls::spectrum, optionChecks::describeRange (controls::spectrum));
    engine.addTo (app);
}

void DetectOptions::addRampCutOptionsTo (CLI::App& app)
{
    takeChoice (app.add_option ("--detection", mode, "find the crossings on the recording, or on a low-passed copy (default: default)"), optionChoices::detectionModes())
        ->group (optionGroups::detect);
    addSlider (app, "--filter-freq", "HZ", filterFrequency, controls::filterFreq, "2..200: the low-pass's cutoff (default: 1.5 x the tracked firing rate)");
    addSlider (app, "--max-offset", "N", maxOffset, controls::maxOffset, "0..1000: samples a cycle may differ from the tracked period (default: 5 % of it)");
    addSlider (app, "--spectrum", "PCT", spectrumPercent, controls::spectrum, "0..100: how far, in % of its level, a cycle's spectrum may be from its neighbours' (default 100)");
}

DetectionSettings DetectOptions::settings() const
{
    DetectionSettings settings;
    settings.mode = mode;
    settings.thresholdDecibels = thresholdDecibels;
    settings.maxFrequency = maxFrequency;
    settings.filterFrequency = filterFrequency.value_or (controls::filterFreq.initial);
    settings.maxOffset = maxOffset.value_or (controls::maxOffset.initial);
    settings.spectrumPercent = spectrumPercent.value_or (controls::spectrum.initial);
    return settings;
}

RampCutSettings DetectOptions::rampCutSettings() const
{
    RampCutSettings cutting;
    cutting.filtered = mode == DetectionMode::filtered;
    cutting.filterFrequency = filterFrequency;

    if (maxOffset.has_value())
        cutting.maxOffset = (int) *maxOffset;

    cutting.spectrumPercent = spectrumPercent.value_or (cutting.spectrumPercent);
    return cutting;
}

void ExportOptions::addTo (CLI::App& app)
{
    const auto* const group = optionGroups::render;
    takeChoice (addOptional (app, "--format", format, "file format (default: from OUTPUT's extension, else wav)"), optionChoices::loopFormats())->group (group);
    addOptional (app, "--bits", bits, "WAV 16, 24 or 32 (float, the default); FLAC 16 or 24 (default 24)")
        ->type_name ("16|24|32")
        ->transform (optionChecks::oneOfNumbers (optionChoices::bitDepths()))
        ->group (group);
    addOptional (app, "--quality", quality, "Ogg Vorbis quality (default 6)")
        ->type_name ("0..10")
        ->transform (optionChecks::wholeNumber (0, highestOggQuality))
        ->group (group);
    takeChoice (addOptional (app, "--dither", dither, "dither before rounding to 16 or 24 bits (default tpdf)"), optionChoices::dithers())->group (group);
    addOptional (app, "--rate", sampleRate, "8000..192000: resample the finished loop, as a loop")
        ->type_name ("HZ")
        ->transform (optionChecks::wholeNumber (lowestRate, highestRate, "of hertz"))
        ->group (group);
    addOptional (app, "--channels", numChannels, "mix down to mono, or mono to stereo")
        ->type_name ("1|2")
        ->transform (optionChecks::oneOfNumbers (optionChoices::channelCounts()))
        ->group (group);
    addOptional (app, "--normalize", normalizeDecibels, "-60..0: scale the loop's peak to this level")
        ->type_name ("DBFS")
        ->transform (optionChecks::levelInDecibels())
        ->group (group);
    app.add_flag ("--loop-points", loopPoints, "mark the file as one endless forward loop")->group (group);
    takeChoice (addOptional (app, "--for", player, "write loops as this engine plays them seamlessly: godot (16-bit WAV, its loop points, a guard frame)"),
                optionChoices::loopPlayers())
        ->group (group);
}

juce::Result ExportOptions::resolve (const juce::String& output, ExportSettings& settings) const
{
    auto& file = settings.file;
    file.format = formatFor (format, output);
    file.bitsPerSample = file.format == LoopFormat::flac ? defaultFlacBits : floatBits;
    file.oggQuality = quality.value_or (defaultOggQuality);
    file.loopPoints = loopPoints;
    file.player = player.value_or (LoopPlayer::any);

    if (file.player == LoopPlayer::godot)
    {
        if (const auto godot = checkGodotFile (file.format, bits); godot.failed())
            return godot;

        file.bitsPerSample = godotBits;
        file.loopPoints = true; // Godot loops a WAV by its smpl chunk
    }

    if (bits.has_value())
    {
        if (file.format == LoopFormat::ogg)
            return juce::Result::fail ("--bits does not apply to Ogg Vorbis; set --quality instead");

        if (file.format == LoopFormat::flac && *bits == floatBits)
            return juce::Result::fail ("FLAC takes --bits 16 or 24, not 32");

        file.bitsPerSample = *bits;
    }

    if (quality.has_value() && file.format != LoopFormat::ogg)
        return juce::Result::fail ("--quality applies to Ogg Vorbis only");

    if (dither.has_value() && (file.format == LoopFormat::ogg || file.bitsPerSample == floatBits))
        return juce::Result::fail ("--dither applies to 16- and 24-bit samples only");

    settings.dither = dither.value_or (Dither::tpdf);
    settings.sampleRate = sampleRate;
    settings.numChannels = numChannels;
    settings.normalizeDecibels = normalizeDecibels;
    return juce::Result::ok();
}

void RampOptions::addRpmsTo (CLI::App& app)
{
    rpmOption = app.add_option ("--rpm", rpms, "a loop at each RPM")
                    ->type_name ("R[,R...]")
                    ->delimiter (',')
                    ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
                    ->transform (optionChecks::numberAboveZero (true))
                    ->group (optionGroups::bank);
}

void RampOptions::addRangeTo (CLI::App& app)
{
    const auto* const group = optionGroups::bank;
    rpmRangeOption = app.add_option ("--rpm-range", rpmRange, "a loop every STEP rpm from MIN to MAX")
                         ->type_name ("MIN:MAX:STEP")
                         ->transform (optionChecks::rpmRange())
                         ->group (group);
    app.add_option ("--min-rpm", minRpm, "the slowest the engine may be tracked at (default 500)")->type_name ("R")->transform (optionChecks::numberAboveZero())->group (group);
    app.add_option ("--max-rpm", maxRpm, "the fastest (default 9000)")->type_name ("R")->transform (optionChecks::numberAboveZero())->group (group);
    app.add_option ("--seconds", seconds, "at least this much of each loop, where the ramp holds its RPM (default 1)")
        ->type_name ("S")
        ->transform (optionChecks::numberAboveZero())
        ->group (group);
    app.add_option ("--allow-pitch", allowPitchCents, "fill an RPM the ramp never held from the nearest one it did, this far (default 0)")
        ->type_name ("CENTS")
        ->transform (optionChecks::numberFromTo (0.0, mostPitchCents, "of cents"))
        ->group (group);
}

void RampOptions::addOutputDirTo (CLI::App& app, const char* group)
{
    app.add_option ("--output-dir", outputDir, "where the loops go (created when missing)")->type_name ("DIR")->group (group);
}

juce::Result RampOptions::readRequest (const juce::String& who, const DetectOptions& detect, BankRequest& request) const
{
    const auto& engine = detect.engine;

    if (! engine.cylinders.has_value())
        return juce::Result::fail (who + " needs --cylinders");

    request.targetRpms = rpmRange.empty() ? rpms : rpmsInRange (rpmRange);

    if (request.targetRpms.empty())
        return juce::Result::fail (who + " needs --rpm or --rpm-range");

    if (minRpm >= maxRpm)
        return juce::Result::fail ("--min-rpm must be below --max-rpm");

    if (outputDir.empty())
        return juce::Result::fail (who + " needs --output-dir DIR");

    request.range = { *engine.cylinders, engine.strokes, minRpm, maxRpm };
    request.cutting = detect.rampCutSettings();
    request.seconds = seconds;
    request.allowPitchCents = allowPitchCents;
    return juce::Result::ok();
}
