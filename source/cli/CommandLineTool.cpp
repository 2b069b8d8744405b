#include "cli/CommandLineTool.h"

#include "cli/BankCommand.h"
#include "cli/BatchCommand.h"
#include "cli/DetectCommand.h"
#include "cli/PreviewCommand.h"
#include "cli/RenderCommand.h"
#include "cli/UsageErrors.h"

#include <memory>

namespace
{
/** The root and its commands, each with the options it reads. */
struct CommandLine
{
    CommandLine()
        : root ("Turns engine recordings into seamless loops, as the Growlsmith app does,\n"
                "without a window. INPUT is any recording the app opens.",
                "growlsmith-cli")
    {
        root.set_version_flag ("--version", "growlsmith-cli " GROWLSMITH_VERSION_STRING);
        // Options are --long and -s on every system. CLI11 would read "/x"
        // as an option on Windows, where it is also a path from the drive's root.
        root.allow_windows_style_options (false);
        root.require_subcommand (1);
        root.footer ("growlsmith-cli COMMAND --help describes each command.\n"
                     "Exit codes: 0 done, 1 the input cannot be used or the output not written,\n"
                     "2 a usage error, 3 (preview --fail-on-issues) a score over its goal.\n"
                     "Errors are one line on stderr.");
        commands.push_back (std::make_unique<DetectCommand> (root));
        commands.push_back (std::make_unique<RenderCommand> (root));
        commands.push_back (std::make_unique<BatchCommand> (root));
        commands.push_back (std::make_unique<BankCommand> (root));
        commands.push_back (std::make_unique<PreviewCommand> (root));
    }

    Subcommand* find (const juce::String& name) const
    {
        for (const auto& command : commands)
            if (command->app.get_name() == name.toStdString())
                return command.get();

        return nullptr;
    }

    CLI::App root;
    std::vector<std::unique_ptr<Subcommand>> commands;
};

bool asksForHelp (const std::vector<std::string>& arguments)
{
    return std::find_if (arguments.begin(), arguments.end(), [] (const std::string& argument) { return argument == "--help" || argument == "-h"; }) != arguments.end();
}

int usageError (std::ostream& err, const juce::String& message)
{
    err << "growlsmith-cli: " << message << "\n";
    return toInt (ExitCode::usageError);
}

juce::String unknownCommand (const juce::String& name)
{
    return "unknown command \"" + name + "\"; try --help";
}

/** Reads the arguments into the command's options; an exit code when that
    is all there is to do (help, the version, or a usage error). */
std::optional<int> parse (CommandLine& commandLine,
                          Subcommand* command,
                          const juce::StringArray& arguments,
                          const std::vector<std::string>& commandArguments,
                          std::ostream& out,
                          std::ostream& err)
{
    std::vector<std::string> reversed; // CLI11 takes the arguments last first

    for (int i = arguments.size(); --i >= 0;)
        reversed.push_back (arguments[i].toStdString());

    try
    {
        commandLine.root.parse (reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        out << commandLine.root.help();
        return toInt (ExitCode::succeeded);
    }
    catch (const CLI::CallForVersion& version)
    {
        out << version.what() << "\n";
        return toInt (ExitCode::succeeded);
    }
    catch (const CLI::ParseError& error)
    {
        return usageError (err, command == nullptr ? unknownCommand (arguments[0]) : juce::String (describeUsageError (error, *command, commandArguments)));
    }

    return std::nullopt;
}
} // namespace

int runCommandLineTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    CommandLine commandLine;

    if (arguments.isEmpty())
    {
        err << commandLine.root.help();
        return toInt (ExitCode::usageError);
    }

    auto* command = commandLine.find (arguments[0]);

    if (command == nullptr && ! arguments[0].startsWith ("-"))
        return usageError (err, unknownCommand (arguments[0]));

    // Help comes first, whatever else the line holds.
    std::vector<std::string> commandArguments;

    for (int i = 1; i < arguments.size(); ++i)
        commandArguments.push_back (arguments[i].toStdString());

    if (command != nullptr && asksForHelp (commandArguments))
    {
        out << command->app.help ("growlsmith-cli");
        return toInt (ExitCode::succeeded);
    }

    if (const auto parsed = parse (commandLine, command, arguments, commandArguments, out, err); parsed.has_value())
        return *parsed;

    if (const auto related = command->checkRelatedOptions(); related.failed())
        return usageError (err, related.getErrorMessage());

    return toInt (command->run (out, err, errIsTerminal));
}

bool canRewriteLines (bool isATerminal, const char* term)
{
    return isATerminal && term != nullptr && *term != 0 && juce::String (term) != "dumb";
}
