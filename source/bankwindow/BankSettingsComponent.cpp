#include "bankwindow/BankSettingsComponent.h"

#include "analysis/EngineSpeed.h"
#include "cli/BankJobReading.h"
#include "cli/SharedOptions.h"

namespace
{
constexpr int rowHeight = 26;
constexpr int rowGap = 2;
constexpr int headingHeight = 24;
constexpr int captionWidth = 112;
constexpr int errorRowHeight = 44; // three lines of a message
constexpr int controlWidth = 124;
constexpr int margin = 6;
constexpr float errorFontHeight = 12.0f;
constexpr float headingFontHeight = 15.0f;

const juce::Colour errorColour { 0xffff6b6b };

// What a new window asks for where the tool has no default: a four-cylinder
// engine, and a loop every 1000 rpm through the middle of most ranges, until
// RPMs are proposed for what the recordings cover.
const char* const initialCylinders = "4";
const char* const initialRpms = "2000:6000:1000";
const char* const defaultChoice = "default";
const char* const anyPlayer = "any player"; // --for not given

/** "--min-rpm" as "minRpm": the name a control is found by. */
juce::String idOf (const juce::String& option)
{
    const auto words = juce::StringArray::fromTokens (option.trimCharactersAtStart ("-"), "-", "");
    auto id = words[0];

    for (int i = 1; i < words.size(); ++i)
        id << words[i].substring (0, 1).toUpperCase() << words[i].substring (1);

    return id;
}

std::string typedOption (const juce::String& option, const juce::String& text)
{
    // One argument, so a value that starts like an option is still read as
    // the value the tool would refuse.
    return (option + "=" + text).toStdString();
}

std::vector<std::string> typed (const juce::String& option, const juce::TextEditor& editor)
{
    const auto text = editor.getText().trim();

    if (text.isEmpty())
        return {};

    return { typedOption (option, text) };
}

/** The first item of every list is what the tool takes when the option is
    not given, so it gives no option. */
std::vector<std::string> chosen (const juce::String& option, const juce::ComboBox& box)
{
    if (box.getSelectedItemIndex() <= 0)
        return {};

    return { typedOption (option, box.getText()) };
}

template <typename Value>
juce::String nameOf (const Choices<Value>& choices, Value value)
{
    for (const auto& [name, chosenValue] : choices)
        if (chosenValue == value)
            return name;

    return {};
}

std::vector<std::string> numberNames (const std::vector<int>& numbers)
{
    std::vector<std::string> names;

    for (const auto number : numbers)
        names.push_back (std::to_string (number));

    return names;
}
} // namespace

BankSettingsComponent::BankSettingsComponent()
{
    addEngineFields();
    addLoopFields();
    addCuttingFields();
    addFileFields();

    addChildComponent (generalError);
    generalError.setComponentID ("generalError");
    generalError.setColour (juce::Label::textColourId, errorColour);
    generalError.setFont (errorFontHeight);

    check();
    committed = optionsByField();
}

void BankSettingsComponent::addEngineFields()
{
    const RampOptions defaults;
    addHeading (engineHeading, "Engine");
    addTypedField ("--cylinders", "Cylinders", cylindersEditor, initialCylinders, SettingsChange::engine);
    addChoiceField ("--strokes", "Strokes", strokesBox, optionChoices::strokeNames(), juce::String (engineSpeed::defaultStrokes), SettingsChange::engine);
    addTypedField ("--min-rpm", "Lowest RPM", minRpmEditor, juce::String (defaults.minRpm), SettingsChange::engine);
    addTypedField ("--max-rpm", "Highest RPM", maxRpmEditor, juce::String (defaults.maxRpm), SettingsChange::engine);
}

void BankSettingsComponent::addLoopFields()
{
    const RampOptions defaults;
    addHeading (loopsHeading, "Loops");

    // A list of RPMs, or MIN:MAX:STEP: the one field gives --rpm or --rpm-range.
    rpmsShown = initialRpms;
    rpmsEditor.setText (rpmsShown, false);
    rpmsEditor.setTooltip ("R,R,... or MIN:MAX:STEP; proposed from what the recordings cover until you type RPMs");
    listenTo (rpmsEditor);
    rpmsEditor.onTextChange = [this] {
        rpmsTyped = true;
        check();
    };
    auto& rpms = addField ("rpms", "RPMs", rpmsEditor, SettingsChange::cut, [this] {
        const auto text = rpmsEditor.getText().removeCharacters (" \t");
        return text.isEmpty() ? std::vector<std::string>() : std::vector<std::string> { typedOption (text.containsChar (':') ? "--rpm-range" : "--rpm", text) };
    });
    rpms.options = { "--rpm", "--rpm-range" };
    rpmsField = fields.size() - 1;

    addTypedField ("--seconds", "Seconds", secondsEditor, juce::String (defaults.seconds), SettingsChange::cut);
    addTypedField ("--allow-pitch", "Allow pitch (cents)", allowPitchEditor, juce::String (defaults.allowPitchCents), SettingsChange::cut);
}

void BankSettingsComponent::addCuttingFields()
{
    const auto& modes = optionChoices::detectionModes();
    addHeading (cuttingHeading, "Cutting");
    addChoiceField ("--detection", "Detection", detectionBox, optionChecks::namesOf (modes), nameOf (modes, DetectionMode::zeroCrossings), SettingsChange::cut);
    addTypedField ("--filter-freq", "Filter freq (Hz)", filterFreqEditor, {}, SettingsChange::cut);
    addTypedField ("--max-offset", "Max offset", maxOffsetEditor, {}, SettingsChange::cut);
    addTypedField ("--spectrum", "Spectrum (%)", spectrumEditor, {}, SettingsChange::cut);
}

void BankSettingsComponent::addFileFields()
{
    const auto& formats = optionChoices::loopFormats();
    addHeading (filesHeading, "Files");
    addChoiceField ("--format", "Format", formatBox, optionChecks::namesOf (formats), nameOf (formats, LoopFormat::wav), SettingsChange::cut);
    addChoiceField ("--bits", "Bits", bitsBox, numberNames (optionChoices::bitDepths()), defaultChoice, SettingsChange::cut);
    addTypedField ("--quality", "Ogg quality", qualityEditor, {}, SettingsChange::cut);
    addChoiceField ("--dither", "Dither", ditherBox, optionChecks::namesOf (optionChoices::dithers()), defaultChoice, SettingsChange::cut);
    addTypedField ("--rate", "Rate (Hz)", rateEditor, {}, SettingsChange::cut);
    addChoiceField ("--channels", "Channels", channelsBox, numberNames (optionChoices::channelCounts()), defaultChoice, SettingsChange::cut);
    addTypedField ("--normalize", "Normalize (dBFS)", normalizeEditor, {}, SettingsChange::cut);

    loopPointsToggle.onClick = [this] { commit(); };
    addField ("loopPoints", "Loop points", loopPointsToggle, SettingsChange::cut, [this] {
        return loopPointsToggle.getToggleState() ? std::vector<std::string> { "--loop-points" } : std::vector<std::string>();
    }).options = { "--loop-points" };

    // Loops for an engine that plays them its own way: any player, the
    // tool's default, or one of those --for names.
    addChoiceField ("--for", "For", forBox, optionChecks::namesOf (optionChoices::loopPlayers()), anyPlayer, SettingsChange::cut);
}

void BankSettingsComponent::addHeading (juce::Label& heading, const juce::String& text)
{
    addAndMakeVisible (heading);
    heading.setText (text, juce::dontSendNotification);
    heading.setFont (juce::Font (headingFontHeight, juce::Font::bold));
    pendingHeading = &heading;
}

BankSettingsComponent::Field& BankSettingsComponent::addField (const juce::String& id, const juce::String& caption, juce::Component& control, SettingsChange change, std::function<std::vector<std::string>()> read)
{
    Field field;
    field.change = change;
    field.control = &control;
    field.heading = std::exchange (pendingHeading, nullptr);
    field.read = std::move (read);
    field.caption = std::make_unique<juce::Label> (id + "Caption", caption);
    field.error = std::make_unique<juce::Label> (id + "Error");

    control.setComponentID (id + (dynamic_cast<juce::ComboBox*> (&control) != nullptr ? "Box" : (dynamic_cast<juce::TextEditor*> (&control) != nullptr ? "Editor" : "Toggle")));
    field.caption->setComponentID (id + "Caption");
    field.error->setComponentID (id + "Error");
    field.error->setColour (juce::Label::textColourId, errorColour);
    field.error->setFont (errorFontHeight);
    field.error->setMinimumHorizontalScale (1.0f);

    addAndMakeVisible (*field.caption);
    addAndMakeVisible (control);
    addAndMakeVisible (*field.error);
    fields.push_back (std::move (field));
    return fields.back();
}

void BankSettingsComponent::listenTo (juce::TextEditor& editor)
{
    // Checked at every key, so a mistake shows as it is typed; passed on
    // only once the field is answered or left.
    editor.onTextChange = [this] { check(); };
    editor.onReturnKey = [this] { commit(); };
    editor.onFocusLost = [this] { commit(); };
}

void BankSettingsComponent::addTypedField (const juce::String& option, const juce::String& caption, juce::TextEditor& editor, const juce::String& initial, SettingsChange change)
{
    editor.setText (initial, false);
    editor.setTextToShowWhenEmpty (defaultChoice, juce::Colours::grey);
    listenTo (editor);
    addField (idOf (option), caption, editor, change, [option, &editor] { return typed (option, editor); }).options = { option };
}

void BankSettingsComponent::addChoiceField (const juce::String& option,
                                            const juce::String& caption,
                                            juce::ComboBox& box,
                                            const std::vector<std::string>& names,
                                            const juce::String& defaultName,
                                            SettingsChange change)
{
    // The tool's default first: choosing it gives no option.
    box.addItem (defaultName, 1);

    for (const auto& name : names)
        if (defaultName != juce::String (name))
            box.addItem (name, box.getNumItems() + 1);

    box.setSelectedItemIndex (0, juce::dontSendNotification);
    box.onChange = [this] { commit(); };
    addField (idOf (option), caption, box, change, [option, &box] { return chosen (option, box); }).options = { option };
}

std::vector<std::string> BankSettingsComponent::getOptions() const
{
    std::vector<std::string> options;

    for (const auto& field : fields)
        for (auto& option : field.read())
            options.push_back (std::move (option));

    return options;
}

std::vector<std::vector<std::string>> BankSettingsComponent::optionsByField() const
{
    std::vector<std::vector<std::string>> options;

    for (const auto& field : fields)
        options.push_back (field.read());

    return options;
}

bool BankSettingsComponent::noteTypedRpms()
{
    // Text the window did not put there was typed, however it got there
    // (before its keystroke's message may have arrived).
    return rpmsTyped = rpmsTyped || rpmsEditor.getText() != rpmsShown;
}

void BankSettingsComponent::showProposedRpms (const juce::String& text)
{
    if (noteTypedRpms())
        return;

    rpmsShown = text;
    rpmsEditor.setText (text, false);
    check();
    committed[rpmsField] = fields[rpmsField].read();
}

void BankSettingsComponent::check()
{
    noteTypedRpms();

    BankJob read;
    const auto result = readBankJob (getOptions(), read);

    for (auto& field : fields)
    {
        field.error->setText ({}, juce::dontSendNotification);
        field.error->setTooltip ({});
    }

    generalError.setVisible (false);
    valid = result.wasOk();

    if (valid)
    {
        job = read;
        layOutAgain();
        return;
    }

    const auto message = result.getErrorMessage();

    if (auto* field = fieldNamedIn (message))
    {
        field->error->setText (message, juce::dontSendNotification);
        field->error->setTooltip (message);
    }
    else
    {
        generalError.setText (message, juce::dontSendNotification);
        generalError.setVisible (true);
    }

    layOutAgain();
}

void BankSettingsComponent::layOutAgain()
{
    // A message opens a row of its own under its control: the column stays
    // narrow, and the track beside it keeps the room.
    if (getHeight() != getIdealHeight())
        setSize (getWidth(), getIdealHeight());
    else
        resized();
}

void BankSettingsComponent::commit()
{
    check();

    if (! valid)
        return;

    auto options = optionsByField();

    if (options == committed)
        return;

    auto change = SettingsChange::cut;

    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].change == SettingsChange::engine && options[i] != committed[i])
            change = SettingsChange::engine;

    committed = std::move (options);

    if (onChange != nullptr)
        onChange (change);
}

BankSettingsComponent::Field* BankSettingsComponent::fieldNamedIn (const juce::String& message)
{
    // "X needs --Y" is mended at Y; otherwise the first option a message
    // names is the one it is about: "--min-rpm must be below --max-rpm"
    // asks for another lowest RPM.
    const auto needed = message.indexOf (" needs --");

    for (auto at = needed >= 0 ? message.indexOf (needed, "--") : message.indexOf ("--"); at >= 0; at = message.indexOf (at + 2, "--"))
    {
        const auto option = message.substring (at).initialSectionContainingOnly ("-abcdefghijklmnopqrstuvwxyz");

        for (auto& field : fields)
            if (field.options.contains (option))
                return &field;
    }

    return nullptr;
}

int BankSettingsComponent::getIdealHeight() const
{
    auto height = margin;

    for (const auto& field : fields)
        height += (field.heading != nullptr ? headingHeight : 0) + rowHeight + rowGap + (field.hasError() ? errorRowHeight : 0);

    return height + 2 * rowHeight + margin;
}

void BankSettingsComponent::resized()
{
    auto area = getLocalBounds().reduced (margin);

    for (auto& field : fields)
    {
        if (field.heading != nullptr)
            field.heading->setBounds (area.removeFromTop (headingHeight));

        auto row = area.removeFromTop (rowHeight);
        area.removeFromTop (rowGap);
        field.caption->setBounds (row.removeFromLeft (captionWidth));
        field.control->setBounds (row.removeFromLeft (controlWidth));
        field.error->setBounds (area.removeFromTop (field.hasError() ? errorRowHeight : 0));
    }

    generalError.setBounds (area.removeFromTop (2 * rowHeight));
}
