#include "bankwindow/BankSettingsComponent.h"
#include "BankWindowTestHelpers.h"
#include "CommandLineRun.h"
#include "cli/BankJobReading.h"

#include <sstream>

using namespace testhelpers;
using namespace bankwindowtest;

namespace
{
/** The window's controls as they start, as the tool would be given them. */
const juce::StringArray initialArguments { "--cylinders", "4", "--min-rpm", "500", "--max-rpm", "9000", "--rpm-range", "2000:6000:1000", "--seconds", "1", "--allow-pitch", "0" };

/** One control changed, and what the tool is given for it instead. */
struct Edit
{
    const char* control;
    const char* text;
    juce::StringArray arguments; // those of the tool's options that change, all of them as typed
    const char* errorLabel; // where the message shows
};

/** `initialArguments` with each option of `edits` in place of the one
    before it (--rpm and --rpm-range of each other), or left out where its
    value is empty. */
juce::StringArray argumentsWith (const std::vector<Edit>& edits)
{
    std::vector<std::pair<juce::String, juce::String>> options;

    for (int i = 0; i + 1 < initialArguments.size(); i += 2)
        options.emplace_back (initialArguments[i], initialArguments[i + 1]);

    for (const auto& edit : edits)
    {
        const auto option = edit.arguments[0];
        const auto isFlag = edit.arguments.size() == 1;
        const auto value = isFlag ? juce::String() : edit.arguments[1];
        const auto family = option.upToFirstOccurrenceOf ("-range", false, false);
        options.erase (std::remove_if (options.begin(), options.end(), [&family] (const auto& entry) { return entry.first.upToFirstOccurrenceOf ("-range", false, false) == family; }),
                       options.end());

        if (isFlag || value.isNotEmpty())
            options.emplace_back (option, value);
    }

    juce::StringArray arguments;

    for (const auto& [option, value] : options)
    {
        arguments.add (option);

        if (value.isNotEmpty())
            arguments.add (value);
    }

    return arguments;
}

/** The job the tool reads from the window's first options and the edits'
    own, typed as in a shell. */
BankJob jobTypedWith (const std::vector<Edit>& edits)
{
    std::vector<std::string> typed;

    for (const auto& argument : argumentsWith (edits))
        typed.push_back (argument.toStdString());

    BankJob fromTool;
    EXPECT_TRUE (readBankJob (typed, fromTool).wasOk());
    return fromTool;
}

/** What growlsmith-cli itself says of a bank of a ramp with these options. */
juce::String toolsMessageFor (const juce::StringArray& options)
{
    juce::StringArray arguments { "bank", "ramp.wav", "--output-dir", "bank" };
    arguments.addArray (options);
    const auto result = run (arguments);
    EXPECT_EQ (result.exitCode, 2) << "a usage error";
    return juce::String (result.err).fromFirstOccurrenceOf ("growlsmith-cli: ", false, false).trimEnd();
}

/** Every error label of the panel that shows a message, by id. */
std::map<juce::String, juce::String> shownErrors (juce::Component& settings)
{
    std::map<juce::String, juce::String> shown;

    for (auto* child : settings.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && child->getComponentID().endsWith ("Error") && label->getText().isNotEmpty() && label->isVisible())
            shown[child->getComponentID()] = label->getText();

    return shown;
}

/** Every field of a job, so that two can be compared whole. */
std::string describeJob (const BankJob& job)
{
    std::ostringstream text;
    const auto& request = job.request;
    const auto& cutting = request.cutting;
    const auto& exporting = job.exportSettings;
    text << "range " << request.range.cylinders << " " << request.range.strokes << " " << request.range.minRpm << " " << request.range.maxRpm;
    text << "; rpms";

    for (const auto rpm : request.targetRpms)
        text << " " << rpm;

    text << "; seconds " << request.seconds << "; pitch " << request.allowPitchCents;
    text << "; cut " << cutting.filtered << " " << cutting.filterFrequency.value_or (-1.0) << " " << cutting.maxOffset.value_or (-1) << " " << cutting.spectrumPercent;
    text << "; file " << (int) exporting.file.format << " " << exporting.file.bitsPerSample << " " << exporting.file.oggQuality << " " << exporting.file.loopPoints << " " << (int) exporting.file.player;
    text << "; dither " << (int) exporting.dither << "; rate " << exporting.sampleRate.value_or (0) << "; channels " << exporting.numChannels.value_or (0);
    text << "; normalize " << exporting.normalizeDecibels.value_or (1.0);
    return text.str();
}

class BankSettingsTest : public testing::Test
{
protected:
    BankSettingsComponent settings;
};
} // namespace

TEST_F (BankSettingsTest, StartsWithAJobTheToolTakes)
{
    EXPECT_TRUE (settings.isValid());
    EXPECT_TRUE (shownErrors (settings).empty());

    BankJob fromTool;
    std::vector<std::string> typed;

    for (const auto& argument : initialArguments)
        typed.push_back (argument.toStdString());

    ASSERT_TRUE (readBankJob (typed, fromTool).wasOk());
    EXPECT_EQ (describeJob (settings.getJob()), describeJob (fromTool));
}

TEST_F (BankSettingsTest, AMistakeShowsTheToolsOwnMessageBesideItsControlAndGivesNoJob)
{
    // Each a control set as no bank can be made with, alone or with the one
    // edit before it, and where the tool's message about it goes.
    const std::vector<std::vector<Edit>> cases {
        { { "cylindersEditor", "x", { "--cylinders", "x" }, "cylindersError" } },
        { { "cylindersEditor", "17", { "--cylinders", "17" }, "cylindersError" } },
        { { "cylindersEditor", "", { "--cylinders", "" }, "cylindersError" } },
        { { "strokesBox", "2", { "--strokes", "2" }, "" }, { "cylindersEditor", "", { "--cylinders", "" }, "cylindersError" } },
        { { "minRpmEditor", "9500", { "--min-rpm", "9500" }, "minRpmError" } },
        { { "maxRpmEditor", "-5", { "--max-rpm", "-5" }, "maxRpmError" } },
        { { "rpmsEditor", "7000:2000:1000", { "--rpm-range", "7000:2000:1000" }, "rpmsError" } },
        { { "rpmsEditor", "3000,zero", { "--rpm", "3000,zero" }, "rpmsError" } },
        { { "rpmsEditor", "", { "--rpm-range", "" }, "rpmsError" } },
        { { "secondsEditor", "0", { "--seconds", "0" }, "secondsError" } },
        { { "allowPitchEditor", "500", { "--allow-pitch", "500" }, "allowPitchError" } },
        { { "filterFreqEditor", "1", { "--filter-freq", "1" }, "filterFreqError" } },
        { { "maxOffsetEditor", "1001", { "--max-offset", "1001" }, "maxOffsetError" } },
        { { "spectrumEditor", "101", { "--spectrum", "101" }, "spectrumError" } },
        { { "qualityEditor", "5", { "--quality", "5" }, "qualityError" } },
        { { "formatBox", "flac", { "--format", "flac" }, "" }, { "bitsBox", "32", { "--bits", "32" }, "bitsError" } },
        { { "formatBox", "ogg", { "--format", "ogg" }, "" }, { "bitsBox", "16", { "--bits", "16" }, "bitsError" } },
        { { "ditherBox", "none", { "--dither", "none" }, "ditherError" } },
        { { "formatBox", "flac", { "--format", "flac" }, "" }, { "forBox", "godot", { "--for", "godot" }, "forError" } },
        { { "rateEditor", "100", { "--rate", "100" }, "rateError" } },
        { { "normalizeEditor", "3", { "--normalize", "3" }, "normalizeError" } },
    };

    for (const auto& edits : cases)
    {
        BankSettingsComponent fresh;
        int changes = 0;
        fresh.onChange = [&changes] (SettingsChange) { ++changes; };

        for (const auto& edit : edits)
            setControl (fresh, edit.control, edit.text);

        const auto arguments = argumentsWith (edits);
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto message = toolsMessageFor (arguments);
        ASSERT_TRUE (message.isNotEmpty());

        EXPECT_FALSE (fresh.isValid());
        const auto shown = shownErrors (fresh);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown.begin()->first, edits.back().errorLabel);
        EXPECT_EQ (shown.begin()->second, message);
        EXPECT_EQ (changes, (int) edits.size() - 1) << "only the edits that left the settings readable were passed on";
    }
}

TEST_F (BankSettingsTest, EveryControlGivesTheJobTheToolReadsFromTheSameOptions)
{
    const std::vector<Edit> edits {
        { "cylindersEditor", "6", { "--cylinders", "6" }, "" },
        { "strokesBox", "2", { "--strokes", "2" }, "" },
        { "minRpmEditor", "800", { "--min-rpm", "800" }, "" },
        { "maxRpmEditor", "7000.5", { "--max-rpm", "7000.5" }, "" },
        { "rpmsEditor", "2500, 3000,4500", { "--rpm", "2500,3000,4500" }, "" },
        { "secondsEditor", "0.75", { "--seconds", "0.75" }, "" },
        { "allowPitchEditor", "120", { "--allow-pitch", "120" }, "" },
        { "detectionBox", "filter", { "--detection", "filter" }, "" },
        { "filterFreqEditor", "90", { "--filter-freq", "90" }, "" },
        { "maxOffsetEditor", "12", { "--max-offset", "12" }, "" },
        { "spectrumEditor", "40", { "--spectrum", "40" }, "" },
        { "formatBox", "flac", { "--format", "flac" }, "" },
        { "bitsBox", "16", { "--bits", "16" }, "" },
        { "ditherBox", "none", { "--dither", "none" }, "" },
        { "rateEditor", "44100", { "--rate", "44100" }, "" },
        { "channelsBox", "2", { "--channels", "2" }, "" },
        { "normalizeEditor", "-1.5", { "--normalize", "-1.5" }, "" },
        { "loopPointsToggle", "on", { "--loop-points" }, "" },
    };

    for (const auto& edit : edits)
        setControl (settings, edit.control, edit.text);

    ASSERT_TRUE (settings.isValid()) << shownErrors (settings).size();

    // The tool's own parse of the options as typed in a shell.
    EXPECT_EQ (describeJob (settings.getJob()), describeJob (jobTypedWith (edits)));

    // Every edit reached the job: none of it is the tool's default.
    BankJob defaults;
    ASSERT_TRUE (readBankJob ({ "--cylinders", "4", "--rpm", "3000" }, defaults).wasOk());
    const auto& job = settings.getJob();
    EXPECT_EQ (job.request.targetRpms, (std::vector<double> { 2500.0, 3000.0, 4500.0 }));
    EXPECT_NE (job.request.cutting.spectrumPercent, defaults.request.cutting.spectrumPercent);
    EXPECT_NE (job.exportSettings.file.bitsPerSample, defaults.exportSettings.file.bitsPerSample);
    EXPECT_TRUE (job.exportSettings.file.loopPoints);
    EXPECT_NE (job.exportSettings.dither, defaults.exportSettings.dither);
}

TEST_F (BankSettingsTest, ForGodotGivesTheToolsJobOfSixteenBitLoopsWithLoopPoints)
{
    const std::vector<Edit> edits { { "forBox", "godot", { "--for", "godot" }, "" }, { "ditherBox", "none", { "--dither", "none" }, "" } };

    for (const auto& edit : edits)
        setControl (settings, edit.control, edit.text);

    ASSERT_TRUE (settings.isValid()) << shownErrors (settings).size();
    EXPECT_EQ (describeJob (settings.getJob()), describeJob (jobTypedWith (edits)));

    const auto& file = settings.getJob().exportSettings.file;
    EXPECT_EQ (file.player, LoopPlayer::godot);
    EXPECT_EQ (file.bitsPerSample, 16);
    EXPECT_TRUE (file.loopPoints);
}

TEST_F (BankSettingsTest, TellsWhetherTrackingOrOnlyTheCutMustRunAgain)
{
    struct Case
    {
        const char* control;
        const char* text;
        std::optional<SettingsChange> expected; // none: nothing new was asked for
    };

    const Case cases[] = {
        { "cylindersEditor", "6", SettingsChange::engine },
        { "strokesBox", "2", SettingsChange::engine },
        { "minRpmEditor", "700", SettingsChange::engine },
        { "maxRpmEditor", "8000", SettingsChange::engine },
        { "rpmsEditor", "3000,4000", SettingsChange::cut },
        { "secondsEditor", "2", SettingsChange::cut },
        { "detectionBox", "filter", SettingsChange::cut },
        { "formatBox", "ogg", SettingsChange::cut },
        { "normalizeEditor", "-3", SettingsChange::cut },
        { "normalizeEditor", "-3", std::nullopt },
        { "minRpmEditor", "700", std::nullopt },
    };

    std::vector<SettingsChange> told;
    settings.onChange = [&told] (SettingsChange change) { told.push_back (change); };

    for (const auto& step : cases)
    {
        SCOPED_TRACE (juce::String (step.control) + " " + step.text);
        told.clear();
        setControl (settings, step.control, step.text);

        if (step.expected.has_value())
            EXPECT_EQ (told, std::vector<SettingsChange> { *step.expected });
        else
            EXPECT_TRUE (told.empty());
    }

    // An engine setting mended after a mistake in it still tracks again.
    told.clear();
    setControl (settings, "cylindersEditor", "x");
    setControl (settings, "secondsEditor", "3");
    EXPECT_TRUE (told.empty()) << "nothing passed on while a setting is wrong";
    setControl (settings, "cylindersEditor", "8");
    EXPECT_EQ (told, std::vector<SettingsChange> { SettingsChange::engine });
}

TEST_F (BankSettingsTest, ListsTheToolsOwnChoices)
{
    const auto itemsOf = [this] (const juce::String& id) {
        auto& box = childWithId<juce::ComboBox> (settings, id);
        juce::StringArray items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));

        return items;
    };

    EXPECT_EQ (itemsOf ("strokesBox"), (juce::StringArray { "4", "2" }));
    EXPECT_EQ (itemsOf ("detectionBox"), (juce::StringArray { "default", "filter" }));
    EXPECT_EQ (itemsOf ("formatBox"), (juce::StringArray { "wav", "flac", "ogg" }));
    EXPECT_EQ (itemsOf ("bitsBox"), (juce::StringArray { "default", "16", "24", "32" }));
    EXPECT_EQ (itemsOf ("ditherBox"), (juce::StringArray { "default", "tpdf", "none" }));
    EXPECT_EQ (itemsOf ("channelsBox"), (juce::StringArray { "default", "1", "2" }));
}

TEST_F (BankSettingsTest, ShowsRpmsProposedAsTheToolTakesThemUntilRpmsAreTyped)
{
    std::vector<SettingsChange> told;
    settings.onChange = [&told] (SettingsChange change) { told.push_back (change); };
    auto& rpms = childWithId<juce::TextEditor> (settings, "rpmsEditor");
    const auto jobFor = [] (const Edit& edit) { return describeJob (jobTypedWith ({ edit })); };

    for (const auto& proposed : { Edit { "rpmsEditor", "1200:3200:400", { "--rpm-range", "1200:3200:400" }, "" }, Edit { "rpmsEditor", "3000", { "--rpm", "3000" }, "" } })
    {
        SCOPED_TRACE (proposed.text);
        settings.showProposedRpms (proposed.text);
        EXPECT_EQ (rpms.getText(), proposed.text);
        EXPECT_EQ (describeJob (settings.getJob()), jobFor (proposed));
        EXPECT_FALSE (settings.areRpmsTyped());

        // Answered or left as shown, the field asks for nothing new: the bank
        // shown was cut at them.
        rpms.onReturnKey();
        rpms.onFocusLost();
        EXPECT_TRUE (told.empty());
    }

    setControl (settings, "rpmsEditor", "1500,2500");
    EXPECT_TRUE (settings.areRpmsTyped());
    EXPECT_EQ (told, std::vector<SettingsChange> { SettingsChange::cut });

    settings.showProposedRpms ("900:2400:300");
    EXPECT_EQ (rpms.getText(), "1500,2500") << "what was typed stays";
    EXPECT_EQ (settings.getJob().request.targetRpms, (std::vector<double> { 1500.0, 2500.0 }));
}
