#include "cli/UsageErrors.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** CLI11's "NAME: rest" as "NAME rest": a check's message is the rest of a
    sentence that starts with the option's name. */
std::string joinNameAndCheck (const std::string& message)
{
    const auto colon = message.find (": ");
    return colon == std::string::npos ? message : message.substr (0, colon) + " " + message.substr (colon + 2);
}

/** The two names in CLI11's "A requires B" or "A excludes B". */
std::pair<std::string, std::string> namesAround (const std::string& message, const std::string& verb)
{
    const auto at = message.find (" " + verb + " ");

    if (at == std::string::npos)
        return {};

    return { message.substr (0, at), message.substr (at + verb.size() + 2) };
}

bool looksLikeNumber (const std::string& text)
{
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);
    return ! text.empty() && end == text.c_str() + text.size() && std::isfinite (value);
}

/** What CLI11 left over is an option no command here has, or a file too
    many (a negative number is a file too); empty when neither. */
std::string describeLeftOver (const Subcommand& subcommand)
{
    const auto leftOver = subcommand.app.remaining();

    for (const auto& extra : leftOver)
        if (extra.rfind ("-", 0) == 0 && ! looksLikeNumber (extra))
            return "unknown option " + extra.substr (0, extra.find ('='));

    return subcommand.checkFileCount (subcommand.numFilesGiven() + leftOver.size()).getErrorMessage().toStdString();
}

/** The value option a value is missing from: one given last, or right
    before another option. */
std::string optionMissingItsValue (const CLI::App& app, const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto* option = app.get_option_no_throw (arguments[i]);
        const auto nextIsOption = i + 1 < arguments.size() && arguments[i + 1].rfind ("--", 0) == 0;

        if (option != nullptr && option->get_expected_min() > 0 && (i + 1 == arguments.size() || nextIsOption))
            return arguments[i];
    }

    return {};
}
} // namespace

std::string describeUsageError (const CLI::ParseError& error, const Subcommand& subcommand, const std::vector<std::string>& arguments)
{
    const std::string message = error.what();

    if (dynamic_cast<const CLI::ValidationError*> (&error) != nullptr)
        return joinNameAndCheck (message);

    if (dynamic_cast<const CLI::RequiresError*> (&error) != nullptr)
    {
        const auto [option, other] = namesAround (message, "requires");
        return option + " needs " + other;
    }

    if (dynamic_cast<const CLI::ExcludesError*> (&error) != nullptr)
    {
        const auto [option, other] = namesAround (message, "excludes");
        return subcommand.whyExcluded (option, other);
    }

    if (dynamic_cast<const CLI::ExtrasError*> (&error) != nullptr)
        if (const auto leftOver = describeLeftOver (subcommand); ! leftOver.empty())
            return leftOver;

    if (dynamic_cast<const CLI::ArgumentMismatch*> (&error) != nullptr)
        if (const auto option = optionMissingItsValue (subcommand.app, arguments); ! option.empty())
            return option + " needs a value";

    return message;
}
