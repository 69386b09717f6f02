/*
 * Checks the generated manual pages, --help text, bash completion script, README paragraph and
 * workbench argument parsing against the program's own tables. Expectations come from
 * EvolveOptionList, WorkbenchOptionList, SettingsTable and the Algorithm setting's choices, so an
 * option, setting or algorithm left undocumented fails a test. Words flattens line breaks and
 * OptionTag spells an option the way roff marks it, so wrapped or formatted output can be searched
 * with Contains.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "evolve/EvolveOptions.h"
#include "packaging/Completion.h"
#include "packaging/ManualPages.h"
#include "session/Settings.h"

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// text's words separated by single spaces, wherever its lines broke.
std::string Words(const std::string& text)
{
    std::string words;
    for (const char c : text)
    {
        // A newline counts as a space. A space is kept only after a non-space character, so
        // leading spaces are dropped and runs collapse: "a\n  b" becomes "a b".
        const char space = c == '\n' ? ' ' : c;
        if (space != ' ' || (!words.empty() && words.back() != ' '))
            words += space;
    }
    return words;
}

// The --name=... entry of the manual page, as roff spells it.
std::string OptionTag(const std::string& name)
{
    std::string tag = "\\fB";
    // Each dash is escaped, so "seed" gives \fB\-\-seed\fR.
    for (const char c : "--" + name)
        tag += c == '-' ? std::string("\\-") : std::string(1, c);
    return tag + "\\fR";
}
} // namespace

TEST(ManualPages, TextIsEscapedSoThatRoffPrintsItAsWritten)
{
    struct Case
    {
        const char* text;
        const char* roff;
    };
    // Each case pairs the text with the roff that RoffText must produce for it.
    const Case cases[] = {
        {"plain words", "plain words"},
        {"--seed=7", "\\-\\-seed=7"},                  // typed from the page, the option still works
        {"C:\\runs", "C:\\eruns"},                     // a backslash is not an escape
        {".hidden file", "\\&.hidden file"},           // not a request
        {"one\n'two'\nthree.", "one\n\\&'two'\nthree."}, // nor after a line break
        {"a.b 'c'", "a.b 'c'"},                        // only at the start of a line
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoffText(c.text), c.roff) << c.text;
}

TEST(ManualPages, EvolvesPageDescribesEveryOptionInTheUsualSections)
{
    const std::string page = EvolveManualPage();
    // Section names that contain a space are quoted, as roff needs for a single argument.
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH FILES",
                                ".SH \"EXIT STATUS\"", ".SH EXAMPLES", ".SH \"RUNNING UNDER MPI\""})
        EXPECT_TRUE(Contains(page, section)) << section;
    for (const OptionSummary& option : EvolveOptionList())
    {
        // ".TP\n" just before the tag makes each option begin a tagged paragraph of its own.
        EXPECT_TRUE(Contains(page, ".TP\n" + OptionTag(option.name))) << option.name;
        // The help with its range and default follows the tag.
        EXPECT_TRUE(Contains(page, RoffText(option.help))) << option.name;
    }
}

// Both the page and --help say what each algorithm --algorithm offers does, each in its own
// words; none is described as the only one.
TEST(ManualPages, EvolvesPageAndHelpDescribeEveryAlgorithm)
{
    const std::string page = EvolveManualPage();
    const std::string usage = EvolveUsage();
    const SettingRow& algorithms = *FindSetting("Algorithm");
    std::vector<std::string> descriptions;
    // The index into the Algorithm setting's choices is the number passed to AlgorithmDescription.
    for (size_t algorithm = 0; algorithm < algorithms.choices.size(); ++algorithm)
    {
        const std::string description = AlgorithmDescription(static_cast<int>(algorithm));
        SCOPED_TRACE(algorithms.choices[algorithm]);
        // A description opens with its choice's name and a comma, e.g. a choice "X" must start "X,
        // ".
        EXPECT_TRUE(description.starts_with(std::string(algorithms.choices[algorithm]) + ", ")) << description;
        EXPECT_GT(description.size(), 40u) << "a sentence on what it does";
        // Descriptions gathered so far are kept, so two algorithms that share a text fail here.
        EXPECT_EQ(std::count(descriptions.begin(), descriptions.end(), description), 0);
        descriptions.push_back(description);
        EXPECT_TRUE(Contains(page, RoffText(description))) << description;
        // --help wraps it: word for word, line breaks aside.
        EXPECT_TRUE(Contains(Words(usage), Words(description))) << description;
    }
    EXPECT_FALSE(Contains(page, "generations of a genetic algorithm"));
    EXPECT_FALSE(Contains(WorkbenchManualPage("share/neuroworkbench"), "window in which a genetic algorithm evolves"));
}

// The README's list of the setting labels in run and organism files is the settings table's:
// every row's label, and nothing else quoted there.
TEST(Readme, ListsEverySettingLabelOfTheFiles)
{
    // The whole file is read. A missing file leaves readme empty, so the ASSERT below fails.
    std::ifstream in(std::string(WORKBENCH_SOURCE_DIR) + "/docs/files.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string start = "- **Settings** (in run and organism files)";
    const size_t begin = readme.find(start);
    ASSERT_NE(begin, std::string::npos) << "the files page's paragraph on the settings in files";
    // The paragraph ends at the next list item or blank line; its line breaks are spaces.
    const size_t end = std::min(readme.find("\n- ", begin + 1), readme.find("\n\n", begin));
    std::string paragraph;
    for (size_t i = begin; i < end && i < readme.size(); ++i)
    {
        if (readme[i] == '\n')
        {
            paragraph += ' ';
            // The line's indentation is skipped, so "a\n  \"B\"" reads as "a \"B\"".
            while (i + 1 < end && readme[i + 1] == ' ')
                ++i;
        }
        else
            paragraph += readme[i];
    }
    std::set<std::string> quoted;
    // Quotes are taken in pairs: open jumps to the closing quote, so the next search starts past
    // it, and an unmatched quote fails the ASSERT.
    for (size_t open = paragraph.find('"'); open != std::string::npos; open = paragraph.find('"', open + 1))
    {
        const size_t close = paragraph.find('"', open + 1);
        ASSERT_NE(close, std::string::npos) << paragraph;
        quoted.insert(paragraph.substr(open + 1, close - open - 1));
        open = close;
    }
    std::set<std::string> labels;
    for (const SettingRow& row : SettingsTable())
        labels.insert(row.label);
    // Comparing sets ignores order and repeated labels, but any extra or missing label fails.
    EXPECT_EQ(quoted, labels) << paragraph;
}

TEST(ManualPages, WorkbenchsPageListsEveryWindowSettingAndOption)
{
    const std::string page = WorkbenchManualPage("share/neuroworkbench");
    for (const SettingRow& row : SettingsTable())
    {
        // Only rows flagged kInWindow are required on the workbench page.
        if ((row.surfaces & kInWindow) != 0)
        {
            // The label must stand alone on the tag line of a .TP entry.
            EXPECT_TRUE(Contains(page, ".TP\n\\fB" + RoffText(row.label) + "\\fR\n")) << row.label;
        }
    }
    for (const OptionSummary& option : WorkbenchOptionList())
        EXPECT_TRUE(Contains(page, OptionTag(option.name))) << option.name;
    // The share directory passed in appears on the page between slashes.
    EXPECT_TRUE(Contains(page, RoffText("/share/neuroworkbench/")));
}

TEST(BashCompletion, OffersEveryOptionAndTheWordsOfEachValue)
{
    // The last field is true only for csv, the one value the script completes with _filedir.
    const std::vector<OptionSummary> options = {
        {"game", "NAME", "the game", {"FlappyBird", "Racer"}, false},
        {"csv", "FILE", "a table", {}, true},
        {"seed", "N", "a number", {}, false},
        {"verbose", "", "more lines", {}, false},
        {"it's", "X", "a quote", {"a'b"}, false},
    };
    const std::string script = BashCompletion("my-tool", options);
    // The quote in "it's" leaves the single-quoted word, is escaped, then reopens it: '\''.
    EXPECT_TRUE(Contains(script, "compgen -W '--game --csv --seed --verbose --it'\\''s'"));
    EXPECT_TRUE(Contains(script, "--game)\n            COMPREPLY=($(compgen -W 'FlappyBird Racer' -- \"$cur\"))"));
    EXPECT_TRUE(Contains(script, "--csv)\n            _filedir"));
    // A number has no words to offer: nothing, rather than file names.
    EXPECT_TRUE(Contains(script, "--seed)\n            return"));
    // An option with no value placeholder gets no case branch.
    EXPECT_FALSE(Contains(script, "--verbose)"));
    // The function name is the tool's, dashes turned to underscores, behind a leading underscore.
    EXPECT_TRUE(Contains(script, "complete -F _my_tool my-tool\n"));
}

TEST(WorkbenchCommandLine, AnswersHelpAndVersionAndRefusesAnythingElse)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool help;
        bool version;
        bool refused;
    };
    // An unknown argument is refused even beside --help, while --help and --version together set
    // both flags.
    const Case cases[] = {
        {{}, false, false, false},
        {{"--help"}, true, false, false},
        {{"-h"}, true, false, false},
        {{"--version"}, false, true, false},
        {{"--version", "--help"}, true, true, false},
        {{"--game"}, false, false, true},
        {{"run.json"}, false, false, true},
        {{"--help", "--bogus"}, true, false, true},
    };
    for (const Case& c : cases)
    {
        const WorkbenchCommandLine parsed = ParseWorkbenchCommandLine(c.arguments);
        // The last argument is the one reported, which in every refused case is the offending one.
        const std::string given = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(parsed.error.empty(), !c.refused) << given;
        if (c.refused)
        {
            EXPECT_TRUE(Contains(parsed.error, "\"" + c.arguments.back() + "\"")) << parsed.error;
            // A refused line has no flags worth checking.
            continue;
        }
        EXPECT_EQ(parsed.showHelp, c.help) << given;
        EXPECT_EQ(parsed.showVersion, c.version) << given;
    }
    for (const OptionSummary& option : WorkbenchOptionList())
        EXPECT_TRUE(Contains(WorkbenchUsage(), "--" + option.name)) << option.name;
}
