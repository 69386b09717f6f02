/*
 * Writes the roff source of the evolve and workbench manual pages, both in section 1. Each page is
 * one string built section by section from fixed text and from the program's own tables: the
 * option summaries, the choices of the Algorithm setting, the settings table and the game table.
 * RoffText escapes every piece of plain text. Bold and Italic wrap escaped text in a font change
 * and then return to roman. SettingDescription turns one settings row into the range or choices
 * and the default listed for it.
 */
#include "packaging/ManualPages.h"

#include <span>
#include <vector>

#include "app/CommandLine.h"
#include "evolve/EvolveOptions.h"
#include "session/GameTable.h"
#include "session/Settings.h"
#include "version/ProgramVersion.h"

namespace
{
std::string Bold(std::string_view text)
{
    // \fB switches to bold and \fR switches back to roman, so the font never spills into the
    // following text.
    return "\\fB" + RoffText(text) + "\\fR";
}

std::string Italic(std::string_view text)
{
    return "\\fI" + RoffText(text) + "\\fR";
}

std::string Header(const char* title)
{
    // The .TH fields are the title, section 1, an empty date, the source with the program version,
    // and the manual's name.
    return std::string(".TH ") + title + " 1 \"\" \"NeuroWorkbench " + kProgramVersion + "\" \"User Commands\"\n";
}

// One .TP entry per option: "--name ARGUMENT", then its help.
std::string OptionEntries(std::span<const OptionSummary> options)
{
    std::string text;
    for (const OptionSummary& option : options)
    {
        // An option named seed with argument N gives .TP, then \fB\-\-seed\fR \fIN\fR, then its
        // help ending in a full stop.
        text += ".TP\n" + Bold("--" + option.name);
        if (!option.argument.empty())
            text += " " + Italic(option.argument);
        text += "\n" + RoffText(option.help) + ".\n";
    }
    return text;
}

// One bulleted paragraph per algorithm, each saying what it does.
std::string AlgorithmEntries()
{
    std::string text;
    // The number of entries follows the length of the Algorithm setting's choice list, which is
    // looked up again on each pass, so FindSetting must find that name. The .IP \(bu 2 request
    // starts a paragraph with a bullet and an indent of 2.
    for (size_t algorithm = 0; algorithm < FindSetting("Algorithm")->choices.size(); ++algorithm)
        text += ".IP \\(bu 2\n" + RoffText(AlgorithmDescription(static_cast<int>(algorithm))) + ".\n";
    return text;
}

std::string Range(const SettingRow& row)
{
    std::string text = RangeText(row);
    // A row whose unit is empty gets the range alone; otherwise the unit follows the range after a
    // space.
    return row.unit[0] != '\0' ? text + " " + row.unit : text;
}

std::string List(const std::vector<std::string>& words)
{
    std::string text;
    // Words are separated by commas, with "or" before the last: {a, b, c} gives "a, b or c", {a,
    // b} gives "a or b", a single word stands alone and an empty list gives an empty string.
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

// What the "Configure" window offers for a row and what it starts at.
std::string SettingDescription(const SettingRow& row)
{
    std::string text = row.help;
    switch (row.kind)
    {
    case SettingKind::Int:
    case SettingKind::Float:
    case SettingKind::LayerCount:
        text += "; " + Range(row) + ", default " + SettingValueText(row, row.defaultValue);
        break;
    case SettingKind::Switch:
        text += std::string("; on or off, default ") + (row.defaultValue != 0.0 ? "on" : "off");
        break;
    case SettingKind::Choice:
    {
        std::vector<std::string> names;
        // Only the first windowChoices choices are listed, and never more than the list holds.
        for (int i = 0; i < row.windowChoices && static_cast<size_t>(i) < row.choices.size(); ++i)
            names.push_back(row.choices[static_cast<size_t>(i)]);
        // The default is looked up as choices[defaultValue], so defaultValue must be a valid
        // choice index.
        text += "; " + List(names) + ", default " + row.choices[static_cast<size_t>(row.defaultValue)];
        break;
    }
    case SettingKind::Game:
    {
        std::vector<std::string> names;
        for (const GameEntry& game : GameTable())
            names.push_back(game.comboText);
        const GameEntry* startup = FindGame(StartupGameIndex());
        // If FindGame cannot resolve the startup index, the default is written as "none".
        text += "; " + List(names) + ", default " + (startup != nullptr ? startup->comboText : "none");
        break;
    }
    case SettingKind::LayerSizes:
        // This replaces the row's help entirely instead of appending to it.
        text = "nodes in each hidden layer; " + Range(row) + ", default: the game's own";
        break;
    }
    // This note is added after every kind of row, LayerSizes included.
    if (row.live)
        text += "; may change between generations";
    return text;
}
} // namespace

std::string RoffText(std::string_view text)
{
    std::string roff;
    bool lineStart = true;
    for (const char c : text)
    {
        // A '.' or ''' at the start of a line would be read as a request, so \& is put in front of
        // it. For example, ".x" becomes "\&.x".
        if (lineStart && (c == '.' || c == '\''))
            roff += "\\&";
        // \e prints a backslash, and \- prints a minus sign instead of a hyphen that could be
        // broken, so "a-b\c" becomes "a\-b\ec".
        if (c == '\\')
            roff += "\\e";
        else if (c == '-')
            roff += "\\-";
        else
            roff += c;
        // lineStart is true only at the very start and after a newline, so a dot in the middle of
        // a line is left alone.
        lineStart = c == '\n';
    }
    return roff;
}

std::string EvolveManualPage()
{
    std::string page = Header("EVOLVE");
    // This line is already roff, with the dash written as \-, so it does not go through RoffText,
    // which would escape the backslash again.
    page += ".SH NAME\nevolve \\- evolve neural networks that play a game, with no window\n";
    // .br breaks the line so that the mpirun form starts on a line of its own.
    page += ".SH SYNOPSIS\n" + Bold("evolve") + " [" + Italic("OPTION") + "]...\n.br\n" + Bold("mpirun") + " " +
            Bold("-n") + " " + Italic("N") + " " + Bold("evolve") + " [" + Italic("OPTION") + "]...\n";
    page += ".SH DESCRIPTION\n" +
            RoffText("evolve evolves the weights of a population of feed-forward neural networks, each playing "
                     "one of the workbench's games, and prints one line per generation: the average, maximum "
                     "and minimum fitness, the time taken and the best organism's steps. It opens no window "
                     "and needs no display. The algorithm (--algorithm) is one of:") +
            "\n" + AlgorithmEntries() + ".PP\n" +
            RoffText("The first line names the seed and the command that repeats the run: the same seed and "
                     "settings give the same generations, bit for bit, on any number of threads or processes. "
                     "The settings are those of the workbench's \"Configure\" window, with the same ranges and "
                     "defaults.") +
            "\n";
    page += ".SH OPTIONS\n" +
            RoffText("Options take their value as the next argument or after an equals sign (--seed 7 or "
                     "--seed=7); a later repeat of an option wins. Names of games and operators are matched "
                     "without regard to case.") +
            "\n" + OptionEntries(EvolveOptionList());
    page += ".SH \"RUNNING UNDER MPI\"\n" +
            RoffText("Started by mpirun, evolve shares every generation's episodes between the processes, which "
                     "may be on several hosts; the first process prints the table and writes the files. The "
                     "results are the same as one process's. Started without mpirun it runs alone and never "
                     "calls MPI. Each process plays its share on --threads worker threads. Before the first "
                     "generation the processes check that every one of them could read its options and files "
                     "and holds the same run; a process that cannot start ends the job on every process with "
                     "one line naming it.") +
            "\n";
    page += ".SH FILES\n" +
            RoffText("evolve reads and writes only the files its options name: the table as CSV (--csv), the "
                     "fitness plot as PNG (--plot), run files (--save, --resume), organism files (--save-best, "
                     "--play) and track files (--track). Every file is written to a temporary name and renamed "
                     "into place, so an interrupted run leaves no half-written file. An output that is the same "
                     "file as an input is refused before anything is written.") +
            "\n";
    page += ".SH \"EXIT STATUS\"\n.TP\n.B 0\n" + RoffText("The run finished and every file was written.") +
            "\n.TP\n.B 1\n" + RoffText("The run or an output file failed.") + "\n.TP\n.B 2\n" +
            RoffText("Bad options, or an output path that cannot be written; no file was written.") + "\n";
    // .RS and .RE indent each example, and .EX and .EE set it in fixed width. The commands go
    // through RoffText so that their option dashes print as minus signs.
    page += ".SH EXAMPLES\n" + RoffText("Twenty generations of the pole balancer, repeatable, with a table and a plot:") +
            "\n.PP\n.RS\n.EX\n" + RoffText("evolve --game PoleBalancer --generations 20 --seed 7 --csv runs/pole.csv "
                                      "--plot runs/pole.png") +
            "\n.EE\n.RE\n.PP\n" + RoffText("A sweep over eight seeds:") + "\n.PP\n.RS\n.EX\n" +
            RoffText("evolve --game Snake --generations 50 --seeds 1-8 --csv runs/snake.csv") + "\n.EE\n.RE\n.PP\n" +
            RoffText("The same run on four processes, or across hosts with a host file:") + "\n.PP\n.RS\n.EX\n" +
            RoffText("mpirun -n 4 evolve --game Racer --generations 20 --seed 7 --threads 2") + "\n" +
            RoffText("mpirun --hostfile hosts evolve --game Racer --generations 20 --seed 7") + "\n.EE\n.RE\n";
    page += ".SH \"SEE ALSO\"\n" + Bold("workbench") + "(1), " + Bold("mpirun") + "(1)\n";
    return page;
}

std::string WorkbenchManualPage(std::string_view dataFolder)
{
    std::string page = Header("WORKBENCH");
    page += ".SH NAME\nworkbench \\- evolve neural networks that play games, and watch them play\n";
    page += ".SH SYNOPSIS\n" + Bold("workbench") + " [" + Italic("OPTION") + "]\n";
    page += ".SH DESCRIPTION\n" +
            RoffText("workbench opens a window in which an evolutionary algorithm (a genetic algorithm, CMA-ES, "
                     "the OpenAI evolution strategy or SNES) evolves feed-forward neural networks "
                     "that play a game: choose the game, the network and the algorithm in \"Configure\", press "
                     "\"Construct\", then run generations and watch the best organism play. It saves and loads "
                     "runs, organisms and racer tracks, and draws the fitness of every generation.") +
            "\n.PP\n" +
            RoffText("For runs without a window, on a server or a cluster, use evolve(1), which takes the same "
                     "settings.") +
            "\n";
    page += ".SH OPTIONS\n" + OptionEntries(WorkbenchOptionList());
    page += ".SH SETTINGS\n" +
            RoffText("The \"Configure\" window's settings, with their ranges and defaults:") + "\n";
    for (const SettingRow& row : SettingsTable())
    {
        // Only rows with the kInWindow bit set in surfaces are listed.
        if ((row.surfaces & kInWindow) == 0)
            continue;
        page += ".TP\n" + Bold(row.label) + "\n" + RoffText(SettingDescription(row)) + ".\n";
    }
    // The prefix is set in italic as a placeholder, and the data folder after it is escaped like
    // any other text.
    page += ".SH FILES\n.TP\n" + Italic("prefix") + RoffText("/" + std::string(dataFolder) + "/") + "\n" +
            RoffText("The images the games are drawn with; the prefix is /usr for the Debian package, and "
                     "/usr/local or the one given to cmake --install otherwise. A workbench run from its build "
                     "folder reads them from its own folder instead.") +
            "\n.TP\n" + Italic("$XDG_CONFIG_HOME/workbench/imgui.ini") + "\n" +
            RoffText("Where the windows were left, kept between sessions; ~/.config/workbench/imgui.ini when "
                     "XDG_CONFIG_HOME is not set.") +
            "\n";
    page += ".SH \"EXIT STATUS\"\n.TP\n.B 0\n" + RoffText("The window was closed.") + "\n.TP\n.B 1\n" +
            RoffText("No window could be opened, nearly always for want of a display.") + "\n.TP\n.B 2\n" +
            RoffText("An argument it does not understand.") + "\n";
    // "workbench" has no dash, backslash or leading dot, so it is written without RoffText.
    page += ".SH EXAMPLES\n" + RoffText("Start the workbench from a terminal:") + "\n.PP\n.RS\n.EX\nworkbench\n.EE\n.RE\n";
    page += ".SH \"SEE ALSO\"\n" + Bold("evolve") + "(1)\n";
    return page;
}
