/*
 * Reads the workbench's arguments, which may only be --help or -h and --version, and builds the
 * --help text from the option list. Parsing stops at the first other argument and records an
 * error. Usage pads each option name to a fixed column so that the help texts line up.
 */
#include "app/CommandLine.h"

WorkbenchCommandLine ParseWorkbenchCommandLine(std::span<const std::string> arguments)
{
    WorkbenchCommandLine result;
    for (const std::string& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
            result.showHelp = true;
        else if (argument == "--version")
            result.showVersion = true;
        else
        {
            result.error = "unexpected argument \"" + argument +
                           "\": the workbench takes only --help and --version (for runs without a window use "
                           "`evolve`)";
            // Stops at the first unknown argument, so any flags set before it stay set and later
            // arguments are never read.
            return result;
        }
    }
    return result;
}

std::vector<OptionSummary> WorkbenchOptionList()
{
    return {
        {"version", "", "print the version and exit", {}, false},
        {"help", "", "show this text and exit", {}, false},
    };
}

std::string WorkbenchUsage()
{
    std::string usage = "Usage: workbench [options]\n"
                        "Opens the neuroevolution workbench window: choose a game and settings in \"Configure\",\n"
                        "evolve its players and watch the best of each generation play.\n"
                        "\n";
    for (const OptionSummary& option : WorkbenchOptionList())
    {
        std::string line = "  --" + option.name;
        // Pads "  --help" to 24 characters so each help text starts in the same column; resize
        // would cut a longer name.
        line.resize(24, ' ');
        usage += line + option.help + "\n";
    }
    return usage;
}
