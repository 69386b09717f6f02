/*
 * Checks the command-line parser of the evolve tool against the tables it is built from: the
 * settings rows, the game table, the option list used for the manual page and completion, and the
 * suggested presets. Most tests feed a word list to ParseEvolveOptions and read either the parsed
 * options or the one-line error. Others compare what --help prints, what a refusal names and what
 * the parser takes, so that a change to a range or a name in one place shows up as a failure in
 * another. RepeatCommand is checked by splitting its text back into words and parsing it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "session/GameTable.h"
#include "session/Presets.h"
#include "session/Settings.h"
#include "evolve/EvolveOptions.h"

namespace
{
// Takes the arguments by value so that callers can pass a braced list of literals.
ParsedOptions Parse(std::vector<std::string> arguments)
{
    return ParseEvolveOptions(arguments);
}

// The --help line of an option.
std::string HelpLine(const std::string& option)
{
    // The match needs two leading spaces and a trailing space, so "--seed" does not match inside a
    // longer name such as "--seeds" or inside another option's description.
    const std::string usage = EvolveUsage();
    const size_t start = usage.find("  --" + option + " ");
    if (start == std::string::npos)
        return "";
    // When the line is the last one and has no newline, find gives npos, the length becomes huge
    // and substr simply runs to the end of the text.
    return usage.substr(start, usage.find('\n', start) - start);
}

// The options of clips mean something only beside what they film: arguments, starting with the
// option, and what that option needs.
ParsedOptions ParseBesideWhatItNeeds(std::vector<std::string> arguments)
{
    // Copied rather than referenced, because the inserts below may reallocate the vector and leave
    // a reference to its front dangling.
    const std::string name = arguments.front();
    // The companions go after the option under test, so {"--fps", "30"} becomes {"--fps", "30",
    // "--play", "champion.json", "--video", "clip.mp4"}; any error left is then about the option
    // itself.
    if (name == "--video")
        arguments.insert(arguments.end(), {"--play", "champion.json"});
    if (name == "--fps" || name == "--size" || name == "--speed" || name == "--no-overlay")
        arguments.insert(arguments.end(), {"--play", "champion.json", "--video", "clip.mp4"});
    // --every makes sense only while best clips are being recorded, so a folder for them is
    // supplied.
    if (name == "--every")
        arguments.insert(arguments.end(), {"--record-best", "clips"});
    return Parse(arguments);
}

// Breaks a command line into words at whitespace, as a shell would for words without quotes.
std::vector<std::string> Split(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}
} // namespace

TEST(EvolveOptions, DefaultsAreTheWorkbenchStartUpSettings)
{
    // No arguments at all must give the same run the workbench starts with, not zeroed fields.
    const ParsedOptions parsed = Parse({});
    ASSERT_EQ(parsed.error, "");
    const EvolveOptions& o = parsed.options;
    EXPECT_EQ(o.settings.gameIndex, StartupGameIndex());
    EXPECT_EQ(o.settings.population, 1000);
    EXPECT_EQ(o.settings.maxTime, 60.0f);
    EXPECT_EQ(o.settings.elitePercent, 0.05f);
    EXPECT_EQ(o.settings.mutationRate, 0.2f);
    EXPECT_EQ(o.settings.mutationType, 0);
    EXPECT_EQ(o.settings.crossoverType, 0);
    EXPECT_EQ(o.settings.selectionType, 0);
    // An empty list means no layer sizes were given, so the game's own layout applies.
    EXPECT_TRUE(o.settings.hiddenLayerSizes.empty()); // the game's own default layer
    EXPECT_EQ(o.threads, 10);
    EXPECT_TRUE(o.settings.constantSeed);
    EXPECT_FALSE(o.seedGiven);
    EXPECT_TRUE(o.csvPath.empty());
    EXPECT_TRUE(o.plotPath.empty());
    EXPECT_FALSE(o.showHelp);
}

TEST(EvolveOptions, EverySettingOnTheCommandLineTakesItsRowsRangeAndNoMore)
{
    // Looked up once, because the layer-sizes case needs the allowed count of layers, which lives
    // on its own row.
    const SettingRow& layerCount = SettingOfKind(SettingKind::LayerCount);
    for (const SettingRow& row : SettingsTable())
    {
        // Rows that appear only in the window are skipped; surfaces is a bit set and
        // kOnCommandLine selects the ones the parser must take.
        if ((row.surfaces & kOnCommandLine) == 0)
            continue;
        const std::string option = std::string("--") + row.option;
        SCOPED_TRACE(option);
        // A row of one algorithm is given with that algorithm chosen.
        std::vector<std::string> chosen;
        // Without this, a row of SNES or CMA-ES would be refused as belonging to another algorithm
        // than the default GA, and its range would never be tested.
        if (row.algorithm != kEveryAlgorithm)
            chosen = {"--algorithm", AlgorithmName(row.algorithm)};
        const auto with = [&](const std::string& value) {
            std::vector<std::string> arguments = chosen;
            arguments.insert(arguments.end(), {option, value});
            return Parse(arguments);
        };
        const auto accepted = [&](const std::string& value) {
            const ParsedOptions parsed = with(value);
            EXPECT_EQ(parsed.error, "") << value;
            return parsed.options;
        };
        // A refusal must name the option, so that the user can see which of several arguments was
        // wrong.
        const auto refused = [&](const std::string& value) {
            const std::string error = with(value).error;
            EXPECT_NE(error.find(option), std::string::npos) << value << " -> " << error;
        };
        const std::string help = HelpLine(row.option);
        EXPECT_NE(help, "");
        switch (row.kind)
        {
        case SettingKind::Int:
            // The value is read back through the row's member pointer, proving the option lands in
            // the field the row describes and not only that it parses.
            EXPECT_EQ(accepted(SettingValueText(row, row.min)).settings.*row.intMember, static_cast<int>(row.min));
            EXPECT_EQ(accepted(SettingValueText(row, row.max)).settings.*row.intMember, static_cast<int>(row.max));
            // One past each bound must fail; since the values are integers, nothing lies between
            // max and max + 1.
            refused(SettingValueText(row, row.min - 1));
            refused(SettingValueText(row, row.max + 1));
            break;
        case SettingKind::Float:
        {
            EXPECT_EQ(accepted(SettingValueText(row, row.min)).settings.*row.floatMember, static_cast<float>(row.min));
            EXPECT_EQ(accepted(SettingValueText(row, row.max)).settings.*row.floatMember, static_cast<float>(row.max));
            // A thousandth of the range, e.g. 0.17 for a range of 10 to 180, so 9.83 and 180.17
            // are refused; a fixed small step could round back onto the bound for wide ranges.
            const double step = (row.max - row.min) / 1000.0;
            refused(SettingValueText(row, row.min - step));
            refused(SettingValueText(row, row.max + step));
            break;
        }
        case SettingKind::Switch:
            // "on" and "OFF" together show the words are matched without regard to case.
            EXPECT_TRUE(accepted("on").settings.*row.boolMember);
            EXPECT_FALSE(accepted("OFF").settings.*row.boolMember);
            // Numeric spellings of a switch are refused, so only the two words are ever valid.
            refused("1");
            // defaultValue is a double even for a switch, with zero meaning off.
            EXPECT_NE(help.find(row.defaultValue != 0.0 ? "(default on)" : "(default off)"), std::string::npos);
            break;
        case SettingKind::Choice:
            // Each name maps to its position in row.choices, which is the integer stored in the
            // settings.
            for (size_t i = 0; i < row.choices.size(); ++i)
                EXPECT_EQ(accepted(row.choices[i]).settings.*row.intMember, static_cast<int>(i)) << row.choices[i];
            // The number one past the last index is refused, showing a choice cannot be given as a
            // bare number out of range.
            refused(std::to_string(row.choices.size()));
            break;
        case SettingKind::Game:
            // The game row is only probed for an empty name here; names themselves are tested
            // against the game table further down.
            refused("");
            break;
        case SettingKind::LayerSizes:
        {
            // Builds the widest list allowed: layerCount.max copies of the largest size, e.g.
            // "100,100,100,100,100" for the 1 to 5 layers of 1 to 100 that the error cases below
            // expect.
            std::string most = SettingValueText(row, row.max);
            for (int i = 1; i < static_cast<int>(layerCount.max); ++i)
                most += "," + SettingValueText(row, row.max);
            const EvolveOptions widest = accepted(most);
            EXPECT_EQ((widest.settings.*row.listMember).size(), static_cast<size_t>(layerCount.max));
            // Giving the sizes must also set the layer count, or the two fields would disagree.
            EXPECT_EQ(widest.settings.hiddenLayerCount, static_cast<int>(layerCount.max));
            EXPECT_EQ(accepted(SettingValueText(row, row.min)).settings.*row.listMember, std::vector<int>{static_cast<int>(row.min)});
            // One layer more than the widest list is refused, as are a size below min and one
            // above max.
            refused(most + "," + SettingValueText(row, row.max));
            refused(SettingValueText(row, row.min - 1));
            refused(SettingValueText(row, row.max + 1));
            // The --hidden help line shows both ranges: how many layers and how large each is.
            EXPECT_NE(help.find(SettingValueText(layerCount, layerCount.min) + " to " + SettingValueText(layerCount, layerCount.max)),
                      std::string::npos);
            break;
        }
        case SettingKind::LayerCount:
            // The layer count follows from the length of --hidden, so a row of that kind marked
            // for the command line is itself a failure.
            ADD_FAILURE() << "the layer count comes with --hidden";
            break;
        }
        // --help shows the row's range and default.
        if (row.kind == SettingKind::Int || row.kind == SettingKind::Float || row.kind == SettingKind::LayerSizes)
        {
            // The range must be printed with the same SettingValueText formatting as the parser
            // accepts, so help and parser cannot drift apart.
            EXPECT_NE(help.find(SettingValueText(row, row.min) + " to " + SettingValueText(row, row.max)), std::string::npos) << help;
        }
        if (row.kind == SettingKind::Int || row.kind == SettingKind::Float)
        {
            // Switches print their default as on or off (checked above), so only numeric rows are
            // checked for a numeric default here.
            EXPECT_NE(help.find("(default " + SettingValueText(row, row.defaultValue) + ")"), std::string::npos) << help;
        }
    }
}

TEST(EvolveOptions, ReadsEveryOptionInBothSpellingsAndAnyCase)
{
    // Mixes "--name value" and "--name=value" and odd letter case in choice words in one call, so
    // each spelling is shown to work beside the other.
    const ParsedOptions parsed = Parse({"--population", "250", "--generations=7", "--seed", "4294967295",
                                        "--max-time=10", "--elite", "0.5", "--mutation-rate=1", "--mutation", "ADD",
                                        "--crossover=ArithmeticProportional", "--selection", "tournament",
                                        "--hidden=10,5,100", "--threads", "0", "--constant-seed", "Off", "--csv",
                                        "runs/a.csv", "--plot=runs/a.png"});
    ASSERT_EQ(parsed.error, "");
    const EvolveOptions& o = parsed.options;
    EXPECT_EQ(o.settings.population, 250);
    EXPECT_EQ(o.generations, 7);
    EXPECT_TRUE(o.seedGiven);
    // The largest 32-bit value must survive, so the seed cannot be passed through a signed 32-bit
    // int.
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.settings.maxTime, 10.0f);
    EXPECT_EQ(o.settings.elitePercent, 0.5f);
    EXPECT_EQ(o.settings.mutationRate, 1.0f);
    // "ADD" is the second mutation choice, "ArithmeticProportional" the fifth crossover and
    // "tournament" the third selection, counted from zero.
    EXPECT_EQ(o.settings.mutationType, 1);
    EXPECT_EQ(o.settings.crossoverType, 4);
    EXPECT_EQ(o.settings.selectionType, 2);
    EXPECT_EQ(o.settings.hiddenLayerSizes, (std::vector<int>{10, 5, 100}));
    // Zero threads is inside the range (0 to 256 in the error cases below), not a parse failure.
    EXPECT_EQ(o.threads, 0);
    EXPECT_FALSE(o.settings.constantSeed);
    EXPECT_EQ(o.csvPath, "runs/a.csv");
    EXPECT_EQ(o.plotPath, "runs/a.png");

    // A later repeat wins.
    EXPECT_EQ(Parse({"--population", "300", "--population", "400"}).options.settings.population, 400);
    // --help and --version only raise flags; the caller decides what to print.
    EXPECT_TRUE(Parse({"--help"}).options.showHelp);
    EXPECT_TRUE(Parse({"--version"}).options.showVersion);
}

// The list the manual page and the completion are written from offers only what the parser
// takes: every option is known, every word offered for a value is accepted, and a path option
// takes a path.
TEST(EvolveOptions, TheOptionListOffersOnlyWhatTheParserAccepts)
{
    const std::vector<OptionSummary> options = EvolveOptionList();
    const std::string usage = EvolveUsage();
    // Every option is parsed beside its companions, so one that needs --play or --record-best is
    // not refused for the wrong reason.
    const auto parseWith = ParseBesideWhatItNeeds;
    for (const OptionSummary& option : options)
    {
        const std::string name = "--" + option.name;
        // An option the list offers but --help omits would appear in the manual page and the
        // completion yet be missing from the tool's own help.
        EXPECT_NE(usage.find("  " + name + " "), std::string::npos) << name << " missing from --help";
        if (option.argument.empty())
        {
            EXPECT_EQ(parseWith({name}).error, "") << name;
            continue;
        }
        // An option with an argument given alone must fail with "needs a value", rather than
        // taking the following word or a default.
        EXPECT_NE(parseWith({name}).error, "") << name << " takes a value";
        for (const std::string& value : option.values)
            EXPECT_EQ(parseWith({name, value}).error, "") << name << " " << value;
        if (option.takesFile)
        {
            // Any path is acceptable for a file option; the extension here does not have to match
            // the option.
            EXPECT_EQ(parseWith({name, "runs/file.mp4"}).error, "") << name;
        }
    }
    // The words of a choice are all of its names, not only those the window offers.
    for (const char* option : {"--selection", "--crossover", "--game", "--constant-seed"})
    {
        const auto found = std::find_if(options.begin(), options.end(),
                                        [&](const OptionSummary& o) { return "--" + o.name == option; });
        ASSERT_NE(found, options.end()) << option;
        // At least two words each, so the list holds every name of a choice and not just the one
        // the window shows.
        EXPECT_GE(found->values.size(), 2u) << option;
    }
    const auto selection = std::find_if(options.begin(), options.end(),
                                        [](const OptionSummary& o) { return o.name == "selection"; });
    // Dereferenced without its own check, since the loop above has already stopped the test if
    // "selection" were missing.
    EXPECT_NE(std::find(selection->values.begin(), selection->values.end(), "tournament"), selection->values.end());
}

// Every option of evolve's own with a numeric range prints one range, in its --help line and in
// its refusal, and the parser takes exactly that range: both bounds, and not the nearest value
// past either. (The settings rows have a test of their own, against their table.)
TEST(EvolveOptions, EveryRangePrintedIsTheRangeTheParserTakes)
{
    // Characters that can be part of a printed bound: digits, a minus sign, a decimal point and
    // the e of an exponent.
    const std::string kNumber = "-0123456789.e";
    std::vector<std::string> checked;
    for (const OptionSummary& option : EvolveOptionList())
    {
        const std::string name = "--" + option.name;
        const std::span<const SettingRow> settings = SettingsTable();
        // Settings rows are left to the table-driven test above; this loop covers only evolve's
        // own options.
        if (std::any_of(settings.begin(), settings.end(),
                        [&](const SettingRow& row) { return row.option != nullptr && option.name == row.option; }))
            continue;
        // "x" is never a number, so the refusal always states the full range in one of the two
        // wordings below.
        const std::string refusal = ParseBesideWhatItNeeds({name, "x"}).error;
        const bool integer = refusal.find(name + " must be an integer from ") != std::string::npos;
        if (!integer && refusal.find(name + " must be a number from ") == std::string::npos)
            continue; // not a number
        const size_t to = refusal.find(" to ", refusal.find(" from "));
        ASSERT_NE(to, std::string::npos) << refusal;
        // Scans back from " to " over number characters to where the low bound starts, and forward
        // from after the four characters " to " to where the high bound ends. For "--generations
        // must be an integer from 1 to 1000000" the range is "1 to 1000000", low "1" and high
        // "1000000".
        const size_t lowStart = refusal.find_last_not_of(kNumber, to - 1) + 1;
        const size_t highEnd = refusal.find_first_not_of(kNumber, to + 4);
        const std::string range = refusal.substr(lowStart, highEnd == std::string::npos ? std::string::npos
                                                                                      : highEnd - lowStart);
        const std::string low = range.substr(0, range.find(' '));
        const std::string high = range.substr(range.rfind(' ') + 1);
        EXPECT_NE(HelpLine(option.name).find(range), std::string::npos) << name << ": " << HelpLine(option.name);

        std::vector<std::string> outside;
        if (integer)
        {
            // One step past each integer bound; stoll, being 64-bit, takes 4294967295 + 1 for
            // --seed without overflowing.
            outside = {std::to_string(std::stoll(low) - 1), std::to_string(std::stoll(high) + 1)};
        }
        else
        {
            // For a decimal range the nearest float beyond the bound is used, and to_chars prints
            // the shortest text that reads back as that float. So it is the tightest value that
            // must still be refused.
            const auto beyond = [](const std::string& bound, float direction) {
                char text[32];
                const float value = std::nextafter(std::stof(bound), direction);
                return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
            };
            // The directions only need to lie past any bound, so nextafter steps away from the
            // range and never back into it.
            outside = {beyond(low, -1e9f), beyond(high, 1e9f)};
        }
        for (const std::string& value : {low, high})
            EXPECT_EQ(ParseBesideWhatItNeeds({name, value}).error, "") << name << " " << value;
        for (const std::string& value : outside)
        {
            const std::string error = ParseBesideWhatItNeeds({name, value}).error;
            // The refusal of an outside value must quote the same range text that --help prints.
            EXPECT_NE(error.find(range), std::string::npos) << name << " " << value << " -> " << error;
        }
        checked.push_back(option.name);
    }
    // The options known to have a range must each have been checked, so a changed wording in their
    // refusal cannot skip them without anyone noticing.
    for (const char* name : {"generations", "seed", "threads", "every", "fps", "speed"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
}

TEST(EvolveOptions, GameNamesAreTheTableTextsInAnyCase)
{
    for (const GameEntry& entry : GameTable())
    {
        // Upper-cases the table text byte by byte; the cast to unsigned char keeps toupper defined
        // for bytes above 127.
        std::string upper = entry.comboText;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const ParsedOptions parsed = Parse({"--game", upper});
        ASSERT_EQ(parsed.error, "") << upper;
        EXPECT_EQ(parsed.options.settings.gameIndex, entry.index) << upper;
        // The "=" spelling is tested with the exact table text, beside the upper-case spelling
        // above.
        EXPECT_EQ(Parse({std::string("--game=") + entry.comboText}).options.settings.gameIndex, entry.index);
    }
}

TEST(EvolveOptions, BadInputNamesTheOptionAndWhatItAccepts)
{
    struct Case
    {
        std::vector<std::string> arguments;
        // Each fragment must appear somewhere in the error; their order is not checked.
        std::vector<std::string> expected; // fragments the one-line error must hold
    };
    // Quoted fragments such as "\"99\"" require the bad value to be echoed in quotes, so an empty
    // or spaced value stays visible.
    const Case cases[] = {
        {{"--game", "Tetris"}, {"--game", "Tetris"}},
        {{"--population", "99"}, {"--population", "100 to 5000", "\"99\""}},
        {{"--population", "5001"}, {"--population", "100 to 5000"}},
        {{"--population", "1e3"}, {"--population", "100 to 5000"}},
        {{"--population", "500x"}, {"--population", "100 to 5000"}},
        {{"--population", ""}, {"--population", "100 to 5000"}},
        {{"--generations", "0"}, {"--generations", "1 to 1000000"}},
        {{"--seed", "0"}, {"--seed", "1 to 4294967295"}},
        {{"--seed", "-1"}, {"--seed", "1 to 4294967295"}},
        {{"--seed", "4294967296"}, {"--seed", "1 to 4294967295"}},
        {{"--max-time", "9.99"}, {"--max-time", "10 to 180"}},
        {{"--max-time", "180.01"}, {"--max-time", "10 to 180"}},
        {{"--max-time", "nan"}, {"--max-time", "10 to 180"}},
        {{"--max-time", "inf"}, {"--max-time", "10 to 180"}},
        {{"--elite", "-0.1"}, {"--elite", "0 to 1"}},
        {{"--elite", "1.5"}, {"--elite", "0 to 1"}},
        {{"--mutation-rate", "2"}, {"--mutation-rate", "0 to 1"}},
        {{"--mutation", "flip"}, {"--mutation", "set or add"}},
        {{"--crossover", "three"}, {"--crossover", "uniform", "arithmeticproportional"}},
        {{"--selection", "custom"}, {"--selection", "proportional", "tournament"}},
        {{"--algorithm", "pgpe"}, {"--algorithm", "ga, cma-es, openai-es or snes", "\"pgpe\""}},
        // A setting of another algorithm than the one chosen, in either order.
        {{"--snes-sigma", "0.5"}, {"--snes-sigma", "belongs to SNES", "GA"}},
        {{"--cma-es-sigma", "0.5", "--algorithm", "snes"}, {"--cma-es-sigma", "belongs to CMA-ES", "SNES"}},
        {{"--algorithm", "openai-es", "--mutation-rate", "0.5"}, {"--mutation-rate", "belongs to GA", "OpenAI-ES"}},
        {{"--preset", "suggested", "--game", "FlappyBird", "--selection", "ranked"}, {"--selection", "belongs to GA"}},
        {{"--preset", "best"}, {"--preset", "suggested", "\"best\""}},
        {{"--preset", "suggested", "--resume", "a.run"}, {"--preset", "no --resume"}},
        {{"--resume", "a.run", "--snes-sigma", "0.5"}, {"--resume", "--snes-sigma"}},
        {{"--hidden", "0"}, {"--hidden", "1 to 5", "1 to 100"}},
        {{"--hidden", "101"}, {"--hidden", "1 to 100"}},
        {{"--hidden", "1,2,3,4,5,6"}, {"--hidden", "1 to 5"}},
        {{"--hidden", "10,,5"}, {"--hidden"}},
        {{"--hidden", "10,"}, {"--hidden"}},
        {{"--threads", "-1"}, {"--threads", "0 to 256"}},
        {{"--threads", "257"}, {"--threads", "0 to 256"}},
        {{"--constant-seed", "yes"}, {"--constant-seed", "off or on"}},
        {{"--csv", ""}, {"--csv", "file path"}},
        {{"--csv", "a.txt", "--plot", "a.txt"}, {"--csv", "--plot", "a.txt"}},
        {{"--population"}, {"--population", "needs a value", "100 to 5000"}},
        {{"--frobnicate", "3"}, {"unknown option", "--frobnicate"}},
        {{"-p", "3"}, {"\"-p\""}},
        {{"Racer"}, {"unexpected argument", "Racer"}},
        {{"--frob\nnicate"}, {"unknown option", "--frob\\x0anicate"}},
        // A replay uses nothing but its file.
        {{"--play", "racer.json", "--game", "Snake"}, {"--play", "no --game"}},
        {{"--play", "racer.json", "--population", "200"}, {"--play", "no --population"}},
        {{"--generations", "5", "--play", "racer.json"}, {"--play", "no --generations"}},
        {{"--play", "racer.json", "--threads", "2"}, {"--play", "no --threads"}},
        {{"--play", "racer.json", "--seed", "3"}, {"--play", "no --seed"}},
    };
    for (const Case& c : cases)
    {
        const std::string error = Parse(c.arguments).error;
        std::string call;
        for (const std::string& argument : c.arguments)
            call += argument + " ";
        ASSERT_FALSE(error.empty()) << call;
        // Errors must fit on one line; a newline inside an argument is printed escaped as \x0a, as
        // the --frob case expects.
        EXPECT_EQ(error.find('\n'), std::string::npos) << call;
        for (const std::string& fragment : c.expected)
            EXPECT_NE(error.find(fragment), std::string::npos) << call << "-> " << error;
    }
}

TEST(EvolveOptions, TheRepeatCommandParsesBackToTheSameRun)
{
    // Every kind of setting is given a value away from its default, so one the repeat command left
    // out would show up as a difference.
    ParsedOptions original = Parse({"--population", "321", "--generations", "4", "--seed", "77", "--max-time",
                                    "12.34", "--elite", "0.1", "--mutation-rate", "0.3", "--mutation", "add",
                                    "--crossover", "twopoint", "--selection", "ranked", "--hidden", "7,3",
                                    "--threads", "3", "--constant-seed", "off", "--episodes", "4", "--test-episodes", "9"});
    ASSERT_EQ(original.error, "");
    // The command begins with the program name, which is dropped before parsing, as the parser
    // takes only arguments.
    std::vector<std::string> words = Split(RepeatCommand(original.options));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), "evolve");
    words.erase(words.begin());
    const ParsedOptions again = ParseEvolveOptions(words);
    ASSERT_EQ(again.error, "");
    const EvolveOptions& a = original.options;
    const EvolveOptions& b = again.options;
    // Every setting, bit for bit (12.34 is not exact in binary), and what describes the run.
    EXPECT_EQ(a.settings, b.settings);
    EXPECT_EQ(a.generations, b.generations);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.threads, b.threads);
}

// A strategy's run repeats with its own rows and without the GA's operators, which it would refuse.
TEST(EvolveOptions, TheRepeatCommandOfAStrategyNamesOnlyItsOwnRows)
{
    // A strategy run carries its own sigma rows and must not carry GA rows, which the parser would
    // refuse with "belongs to GA".
    const ParsedOptions original = Parse({"--algorithm", "snes", "--snes-sigma", "0.25", "--snes-sigma-rate", "0.5",
                                          "--seed", "3"});
    ASSERT_EQ(original.error, "");
    const std::string command = RepeatCommand(original.options);
    EXPECT_NE(command.find("--snes-sigma 0.25"), std::string::npos) << command;
    EXPECT_EQ(command.find("--mutation-rate"), std::string::npos) << command;
    // No row of another strategy may appear either, or the command would be refused on parsing.
    EXPECT_EQ(command.find("--openai-es"), std::string::npos) << command;
    std::vector<std::string> words = Split(command);
    words.erase(words.begin());
    const ParsedOptions again = ParseEvolveOptions(words);
    ASSERT_EQ(again.error, "");
    EXPECT_EQ(again.options.settings, original.options.settings);
}

// --preset suggested sets the game's suggested rows; an option given wins over the preset,
// before or after it.
TEST(EvolveOptions, ThePresetSetsTheGamesSuggestionsUnderTheOptionsGiven)
{
    // SuggestedPresets lists one entry per game that has suggestions; each is applied the way the
    // parser does, then compared field by field.
    for (const GamePreset& preset : SuggestedPresets())
    {
        SCOPED_TRACE(preset.game);
        const ParsedOptions parsed = Parse({"--preset", "suggested", "--game", preset.game});
        ASSERT_EQ(parsed.error, "");
        // Built the way the parser should build it: defaults, then the game, then the game's
        // suggestions on top.
        Settings expected = DefaultSettings();
        expected.gameIndex = FindGame(std::string(preset.game))->index;
        ApplySuggestedSettings(expected);
        EXPECT_EQ(parsed.options.settings, expected);

        const ParsedOptions overridden =
            Parse({"--population", "150", "--game", preset.game, "--preset", "suggested", "--episodes", "3"});
        ASSERT_EQ(overridden.error, "");
        expected.population = 150;
        expected.episodes = 3;
        EXPECT_EQ(overridden.options.settings, expected);

        // The hidden layers given win over the preset's, with their count.
        const std::string game = preset.game;
        // Both orders must keep 7,3 and set the count to 2, so the preset's layer count never
        // survives beside explicit sizes.
        for (const std::vector<std::string>& order :
             {std::vector<std::string>{"--hidden", "7,3", "--preset", "suggested", "--game", game},
              std::vector<std::string>{"--preset", "suggested", "--game", game, "--hidden", "7,3"}})
        {
            const ParsedOptions layered = Parse(order);
            ASSERT_EQ(layered.error, "");
            EXPECT_EQ(layered.options.settings.hiddenLayerSizes, (std::vector<int>{7, 3}));
            EXPECT_EQ(layered.options.settings.hiddenLayerCount, 2);
        }
    }
    // Without the option nothing of a preset is used.
    EXPECT_EQ(Parse({"--game", "FlappyBird"}).options.settings.algorithm, static_cast<int>(Algorithm::GA));
}
