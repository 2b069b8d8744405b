#pragma once

#include "session/BankMaking.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** What a change of the settings makes run again. */
enum class SettingsChange
{
    engine, // the engine or the RPM range it is tracked over: tracking runs again
    cut // anything else: the same track is cut and its loops written again
};

/** The settings a bank is made with, one control for each option of
    `growlsmith-cli bank` that is no file: the engine, the range, the RPMs
    wanted, the cut and the export. The controls' texts become the very
    options the tool would be given, read by the tool's own parser, so each
    is checked as the tool checks it and a mistake shows the tool's own
    message, beside the control whose option it names. Only settings that
    read as a job reach the owner. */
class BankSettingsComponent final : public juce::Component
{
public:
    BankSettingsComponent();

    void resized() override;

    /** The options as `growlsmith-cli bank` takes them, from the controls'
        texts; a control left at the tool's default gives none. */
    std::vector<std::string> getOptions() const;

    /** Whether the controls hold what the tool takes; getJob is then what
        they ask for. */
    bool isValid() const noexcept { return valid; }

    /** The last job the controls read as. */
    const BankJob& getJob() const noexcept { return job; }

    /** Reads the controls again, as each does when it is edited, and shows
        the tool's message beside the control it is about, if any. */
    void check();

    /** Reads the controls as one is left, answered (Return) or chosen from,
        and tells the owner when they read as a job that asks for something
        new. */
    void commit();

    /** Whether the user has edited the RPMs field: until then the window
        proposes the RPMs from what the recordings cover. */
    bool areRpmsTyped() const noexcept { return rpmsTyped; }

    /** Shows RPMs proposed for the recordings in the RPMs field, as the tool
        takes them, and reads the job with them, unless the user has typed
        RPMs. The owner is not told: the bank it shows is cut at them. */
    void showProposedRpms (const juce::String& text);

    /** Called by commit with what changed since the settings last read as
        a job. */
    std::function<void (SettingsChange)> onChange;

    /** The height that shows every row. */
    int getIdealHeight() const;

private:
    /** One control, with what it gives the tool and where its message goes. */
    struct Field
    {
        juce::StringArray options; // the option names the tool's messages use for it
        SettingsChange change = SettingsChange::cut;
        juce::Component* control = nullptr;
        juce::Label* heading = nullptr; // the group this field opens, if any
        std::function<std::vector<std::string>()> read;
        std::unique_ptr<juce::Label> caption, error;

        bool hasError() const { return error->getText().isNotEmpty(); }
    };

    juce::Label engineHeading, loopsHeading, cuttingHeading, filesHeading;

    juce::TextEditor cylindersEditor, minRpmEditor, maxRpmEditor;
    juce::ComboBox strokesBox;
    juce::TextEditor rpmsEditor, secondsEditor, allowPitchEditor;
    juce::ComboBox detectionBox;
    juce::TextEditor filterFreqEditor, maxOffsetEditor, spectrumEditor;
    juce::ComboBox formatBox, bitsBox, ditherBox, channelsBox, forBox;
    juce::TextEditor qualityEditor, rateEditor, normalizeEditor;
    juce::ToggleButton loopPointsToggle;
    juce::Label generalError; // a message that names no control here

    std::vector<Field> fields;
    juce::Label* pendingHeading = nullptr; // while building: the heading of the next field
    std::vector<std::vector<std::string>> committed; // each field's options, as last told
    bool valid = false;
    BankJob job;

    size_t rpmsField = 0; // where the RPMs field is in `fields`
    juce::String rpmsShown; // what the window last put in it
    bool rpmsTyped = false;

    /** Whether the RPMs were typed, noting it when their text is not the
        window's. */
    bool noteTypedRpms();
    void addHeading (juce::Label& heading, const juce::String& text);
    void layOutAgain();
    Field& addField (const juce::String& id, const juce::String& caption, juce::Component& control, SettingsChange change, std::function<std::vector<std::string>()> read);
    void listenTo (juce::TextEditor& editor);
    void addTypedField (const juce::String& option, const juce::String& caption, juce::TextEditor& editor, const juce::String& initial, SettingsChange change);
    void addChoiceField (const juce::String& option, const juce::String& caption, juce::ComboBox& box, const std::vector<std::string>& names, const juce::String& defaultName, SettingsChange change);
    void addEngineFields();
    void addLoopFields();
    void addCuttingFields();
    void addFileFields();

    std::vector<std::vector<std::string>> optionsByField() const;
    Field* fieldNamedIn (const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankSettingsComponent)
};
