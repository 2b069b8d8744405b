/*
 * Gives each command its CLI11 subcommand and answers questions about what was typed on it.
 * Derived constructors add their options to `app`, and the queries look them up by name after
 * parsing. Exclusions are registered with CLI11, which enforces them, and kept here with their
 * wording for the error message.
 */
#include "cli/Subcommand.h"

// The root app owns the subcommand, so it must outlive this object. CLI11 copies the option
// defaults into an option as it is added, so they are set here, before a derived constructor adds
// any.
Subcommand::Subcommand (CLI::App& root, const std::string& name, const std::string& description)
    : app (*root.add_subcommand (name, description))
{
    // Every value is the last one given, as a slider would end up.
    app.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
    app.footer ("Exit codes: 0 done, 1 the input cannot be used or the output not written,\n"
                "2 a usage error. Errors are one line on stderr.");
}

// Matches the pair in either order, as the error may name either option first.
std::string Subcommand::whyExcluded (const std::string& option, const std::string& other) const
{
    for (const auto& exclusion : exclusions)
        if ((exclusion.option == option && exclusion.other == other) || (exclusion.option == other && exclusion.other == option))
            return exclusion.why;

    return option + " and " + other + " cannot be given together";
}

bool Subcommand::given (const std::string& option) const
{
    // An unknown name gives null here rather than an exception, and so counts as not given.
    const auto* found = app.get_option_no_throw (option);
    return found != nullptr && found->count() > 0;
}

size_t Subcommand::numFilesGiven() const
{
    return (given ("INPUT") ? 1u : 0u) + (given ("OUTPUT") ? 1u : 0u);
}

std::string Subcommand::firstGiven (std::initializer_list<const char*> options) const
{
    for (const auto* option : options)
        if (given (option))
            return option;

    return {};
}

void Subcommand::addJson (bool& json, const std::string& description)
{
    app.add_flag ("--json", json, description);
}

void Subcommand::excludeEachOther (CLI::Option* option, CLI::Option* other, const std::string& why)
{
    option->excludes (other);
    exclusions.push_back ({ option->get_name(), other->get_name(), why });
}

juce::File fileFromArgument (const juce::String& path)
{
    // An absolute path is taken as it stands.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File fileFromArgument (const std::string& path)
{
    return fileFromArgument (fromArgument (path));
}

juce::String fromArgument (const std::string& argument)
{
    // Decodes as UTF-8, so names with accents or other non-ASCII characters survive.
    return juce::String::fromUTF8 (argument.c_str());
}
