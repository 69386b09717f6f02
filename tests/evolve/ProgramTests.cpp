#include <gtest/gtest.h>

#include "evolve/ProcessSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include "evolve/DeviceNode.h"
#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/Settings.h"
#include "support/TestFolder.h"
#include "tests/support/SettingChange.h"

// The evolve program run as a process, as a user or a script runs it.

namespace fs = std::filesystem;
using ProcessSupport::Outcome;
using ProcessSupport::Quote;
using ProcessSupport::Read;

extern char** environ;

namespace
{
class ProgramTest : public ::testing::Test
{
protected:
    const TestFolder folder{"evolve-program"};

    static std::string Program() { return std::string(WORKBENCH_BINARY_DIR) + "/bin/evolve"; }

    static std::string Command(const std::vector<std::string>& arguments)
    {
        std::string command = Quote(Program());
        for (const std::string& argument : arguments)
            command += " " + Quote(argument);
        return command;
    }

    Outcome Evolve(const std::vector<std::string>& arguments) const
    {
        return Shell(Command(arguments), ">" + Quote((folder / "out.txt").string()));
    }

    // Runs a shell command with standard error in err.txt, then the redirections given, which
    // may take it over.
    Outcome Shell(const std::string& command, const std::string& redirections) const
    {
        const std::string line = command + " 2>" + Quote((folder / "err.txt").string()) + " " + redirections;
        const int raw = std::system(line.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = Read(folder / "out.txt");
        outcome.err = Read(folder / "err.txt");
        fs::remove(folder / "out.txt");
        fs::remove(folder / "err.txt");
        return outcome;
    }

    // Everything in the folder, recursively, but the folder itself.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
        return names;
    }
};

struct CsvRow
{
    uint32_t generation = 0;
    float average = 0.0f;
    float maximum = 0.0f;
    float minimum = 0.0f;
};

std::vector<CsvRow> ReadCsv(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // Columns are only ever added at the end.
    EXPECT_EQ(line.rfind("generation,average,maximum,minimum,seconds,steps_per_second,best_steps", 0), 0u) << line;
    std::vector<CsvRow> rows;
    while (std::getline(in, line))
    {
        CsvRow row;
        char* end = nullptr;
        row.generation = static_cast<uint32_t>(std::strtoul(line.c_str(), &end, 10));
        row.average = std::strtof(end + 1, &end);
        row.maximum = std::strtof(end + 1, &end);
        row.minimum = std::strtof(end + 1, &end);
        rows.push_back(row);
    }
    return rows;
}

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const GameEntry& AnyGame()
{
    return GameTable().front();
}
} // namespace

TEST_F(ProgramTest, BadInputIsOneLineWithStatusTwoAndNoFile)
{
    const std::string csv = (folder / "runs" / "out.csv").string();
    const std::string png = (folder / "runs" / "out.png").string();
    std::ofstream(folder / "file") << "x";
    const std::string underFile = (folder / "file" / "out.csv").string();
    struct Case
    {
        std::vector<std::string> arguments;
        std::string mentions; // the option the message must name
    };
    const Case cases[] = {
        {{"--game", "Pong"}, "--game"},
        {{"--population", "50"}, "--population"},
        {{"--max-time", "200"}, "--max-time"},
        {{"--elite", "2"}, "--elite"},
        {{"--mutation-rate", "-1"}, "--mutation-rate"},
        {{"--hidden", "10,0"}, "--hidden"},
        {{"--crossover", "single"}, "--crossover"},
        {{"--seed", "zero"}, "--seed"},
        {{"--threads", "1000"}, "--threads"},
        {{"--generations", "0"}, "--generations"},
        {{"--loud"}, "--loud"},
        {{"--csv", underFile}, "--csv"},
        {{"--plot", folder.string()}, "--plot"},
        {{"--csv", csv, "--plot", underFile}, "--plot"},
        {{"--csv", (folder / "new" / "sub" / "a.csv").string(), "--plot", "/proc/x.png"}, "--plot"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        if (c.mentions != "--csv" && c.mentions != "--plot")
        {
            arguments.insert(arguments.end(), {"--csv", csv, "--plot", png});
        }
        const Outcome outcome = Evolve(arguments);
        EXPECT_EQ(outcome.status, 2) << c.mentions;
        EXPECT_EQ(outcome.out, "") << c.mentions;
        ASSERT_FALSE(outcome.err.empty()) << c.mentions;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << outcome.err;
        EXPECT_EQ(Entries(), std::vector<std::string>{"file"}) << "no file, folder or temporary file left by "
                                                               << c.mentions << " " << c.arguments.back();
    }
}

// Every seed's table of a sweep is checked before the first generation: a file that cannot be
// written stops the sweep at once, not after all of its runs.
TEST_F(ProgramTest, ASweepRefusesAnUnwritableSeedTableBeforeItRuns)
{
    fs::create_directory(folder / "s-seed2.csv");
    const Outcome outcome = Evolve({"--game", "FlappyBird", "--population", "100", "--max-time", "10", "--seeds",
                                    "1-3", "--generations", "1", "--threads", "0", "--csv",
                                    (folder / "s.csv").string()});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_NE(outcome.err.find("s-seed2.csv"), std::string::npos) << outcome.err;
    EXPECT_EQ(Entries(), std::vector<std::string>{"s-seed2.csv"});
}

TEST_F(ProgramTest, HelpDescribesEveryOption)
{
    const Outcome outcome = Evolve({"--help"});
    EXPECT_EQ(outcome.status, 0);
    for (const char* option : {"--game", "--population", "--generations", "--seed", "--max-time", "--elite",
                               "--mutation-rate", "--mutation", "--crossover", "--selection", "--hidden",
                               "--threads", "--constant-seed", "--csv", "--plot"})
        EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
}

// Parsing comes before --help, so "--option value --help" tells whether the value is taken
// without running a generation.
TEST_F(ProgramTest, EachSettingsRangeEndIsTakenAndJustBeyondItStatusTwo)
{
    for (const SettingRow& row : SettingsTable())
    {
        if ((row.surfaces & kOnCommandLine) == 0 || (row.kind != SettingKind::Int && row.kind != SettingKind::Float))
            continue;
        const std::string option = std::string("--") + row.option;
        const double beyond = row.kind == SettingKind::Int ? 1.0 : (row.max - row.min) / 1000.0;
        struct Case
        {
            double value;
            int status;
        };
        for (const Case& c : {Case{row.min, 0}, Case{row.max, 0}, Case{row.min - beyond, 2}, Case{row.max + beyond, 2}})
        {
            const std::string value = row.kind == SettingKind::Int
                                          ? std::to_string(static_cast<long long>(c.value))
                                          : std::to_string(c.value);
            // A row of one algorithm is given with that algorithm chosen.
            std::vector<std::string> arguments = {option, value, "--help"};
            if (row.algorithm != kEveryAlgorithm)
                arguments.insert(arguments.begin(), {"--algorithm", AlgorithmName(row.algorithm)});
            const Outcome outcome = Evolve(arguments);
            EXPECT_EQ(outcome.status, c.status) << option << " " << value << ": " << outcome.err;
            if (c.status == 2)
            {
                EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
                EXPECT_NE(outcome.err.find(option), std::string::npos) << outcome.err;
            }
        }
    }
}

// The workbench's bridge, driven as the workbench drives it: seeded session, game switch,
// one build, then a run of generations bracketed by SetEvolving, with the statistics recorded
// after each generation the way the "Data" window's series are.
TEST_F(ProgramTest, ARunMatchesTheWorkbenchBridgeWithTheSameSeedAndSettings)
{
    constexpr uint32_t kSeed = 12345; // the bridge tests' seed
    constexpr int kGenerations = 3;
    for (const GameEntry& game : GameTable())
    {
        EvolutionSession bridge(kSeed);
        bridge.SelectGame(game.index);
        bridge.settings.population = 100;
        ChangeSetting(bridge, &Settings::maxTime, 10.0f);
        bridge.BuildPopulation();
        std::vector<CsvRow> expected;
        bridge.game->SetEvolving(true);
        for (int generation = 1; generation <= kGenerations; ++generation)
        {
            bridge.evolver.RunGeneration();
            float minimum = 1e10f, maximum = -1e10f, sum = 0.0f;
            for (uint32_t i = 0; i < bridge.evolver.generationSize; ++i)
            {
                const float f = bridge.evolver.organisms[i].fitness;
                if (!(f > minimum))
                    minimum = f;
                if (!(maximum > f))
                    maximum = f;
                sum = f + sum;
            }
            expected.push_back({static_cast<uint32_t>(generation),
                                sum / static_cast<float>(bridge.evolver.generationSize), maximum, minimum});
        }
        bridge.game->SetEvolving(false);

        const fs::path csv = folder / (std::string(game.comboText) + ".csv");
        const Outcome outcome =
            Evolve({"--game", game.comboText, "--seed", std::to_string(kSeed), "--population", "100", "--max-time",
                    "10", "--generations", std::to_string(kGenerations), "--csv", csv.string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("--seed 12345"), std::string::npos) << "the seed is printed";
        const std::vector<CsvRow> rows = ReadCsv(csv);
        ASSERT_EQ(rows.size(), expected.size()) << game.comboText;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].generation, expected[i].generation);
            EXPECT_EQ(Bits(rows[i].average), Bits(expected[i].average)) << game.comboText << " " << i;
            EXPECT_EQ(Bits(rows[i].maximum), Bits(expected[i].maximum)) << game.comboText << " " << i;
            EXPECT_EQ(Bits(rows[i].minimum), Bits(expected[i].minimum)) << game.comboText << " " << i;
        }
    }
}

TEST_F(ProgramTest, WritesTheTableAndAPictureIntoNewFolders)
{
    const fs::path csv = folder / "runs" / "a.csv";
    const fs::path png = folder / "runs" / "plots" / "a.png";
    const Outcome outcome = Evolve({"--game", AnyGame().comboText, "--seed", "3", "--population", "100",
                                    "--max-time", "10", "--generations", "4", "--threads", "0", "--csv",
                                    csv.string(), "--plot", png.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadCsv(csv).size(), 4u);
    int width = 0, height = 0, channels = 0;
    ASSERT_EQ(stbi_info(png.string().c_str(), &width, &height, &channels), 1);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // The table on standard output: two comment lines, the header, one line per generation,
    // the summary; no progress bar, since the output is not a terminal.
    int lines = 0;
    for (char c : outcome.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 2 + 1 + 4 + 1) << outcome.out;
    EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
    EXPECT_EQ(outcome.err, "");
    const std::vector<std::string> entries = Entries();
    EXPECT_EQ(entries.size(), 4u) << "only runs/, runs/a.csv, runs/plots/, runs/plots/a.png";
}

// Started as a shell starts a command: the signal given ignored (SIGHUP under nohup, SIGINT in a
// script's background job), every other at its default.
// Whether the running process pid ignores signal now, as its kernel status says: a signal it
// ignores is discarded when sent, so nothing about it then depends on timing.
bool IgnoresSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("SigIgn:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u) != 0;
    }
    ADD_FAILURE() << "no signal status for process " << pid;
    return false;
}

pid_t Start(const std::vector<std::string>& arguments, int ignoredSignal)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        if (signalNumber != ignoredSignal)
            sigaddset(&defaults, signalNumber);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // An ignored signal is inherited.
    const auto previous = std::signal(ignoredSignal, SIG_IGN);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        child = -1;
    std::signal(ignoredSignal, previous);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return child;
}

TEST_F(ProgramTest, AStopSignalLeavesNoFileAndAnIgnoredOneIsStillIgnored)
{
    struct Case
    {
        int ignored;    // at start, as the shell leaves it
        int sent;
        bool survives;  // the run goes on, until SIGTERM
    };
    const Case cases[] = {
        {SIGHUP, SIGTERM, false}, {SIGHUP, SIGINT, false}, {SIGINT, SIGHUP, false},
        {SIGHUP, SIGHUP, true},   {SIGINT, SIGINT, true},
    };
    for (const Case& c : cases)
    {
        const std::string name = std::string("sent ") + strsignal(c.sent) + ", ignored " + strsignal(c.ignored);
        const fs::path runs = folder / "runs";
        const pid_t child = Start({Program(), "--game", "Racer", "--generations", "1000", "--seed", "1", "--csv",
                                   (runs / "long" / "long.csv").string()},
                                  c.ignored);
        ASSERT_GT(child, 0) << name;
        // The temporary file is made after the handlers are in place.
        for (int wait = 0; wait < 500 && (!fs::exists(runs / "long") || fs::is_empty(runs / "long")); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(fs::is_empty(runs / "long")) << name;
        // The handlers are in place: a signal ignored at start is still ignored, every other
        // one of the three is caught. An ignored signal is discarded by kill() itself, so the
        // SIGTERM after it is the first the run receives, and ends it.
        EXPECT_EQ(IgnoresSignal(child, c.sent), c.survives) << name;
        kill(child, c.sent);
        int status = 0;
        if (c.survives)
            kill(child, SIGTERM);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << name;
        EXPECT_EQ(WTERMSIG(status), c.survives ? SIGTERM : c.sent) << name << ": ended by the signal";
        EXPECT_EQ(Entries(), std::vector<std::string>{}) << name << ": no table, no temporary file and no folder made for them";
    }
}

// A closed standard stream must not be handed to an output file: the table printed would land
// in it.
TEST_F(ProgramTest, ClosedStandardStreamsLeaveTheFilesIntact)
{
    const fs::path csv = folder / "a.csv";
    const fs::path png = folder / "a.png";
    for (const char* closed : {">&-", "<&- >/dev/null", "2>&- >/dev/null", "<&- >&- 2>&-"})
    {
        const Outcome outcome =
            Shell(Command({"--game", AnyGame().comboText, "--seed", "3", "--population", "100", "--max-time", "10",
                           "--generations", "2", "--csv", csv.string(), "--plot", png.string()}),
                  closed);
        EXPECT_EQ(outcome.status, 0) << closed << ": " << outcome.err;
        EXPECT_EQ(ReadCsv(csv).size(), 2u) << closed;
        int width = 0, height = 0, channels = 0;
        EXPECT_EQ(stbi_info(png.string().c_str(), &width, &height, &channels), 1) << closed << ": a whole picture";
        fs::remove(csv);
        fs::remove(png);
    }
}

// As the standard tools do: output that could not be written is a failure, with the reason.
TEST_F(ProgramTest, StandardOutputThatCannotBeWrittenFailsTheRun)
{
    const std::vector<std::string> runs[] = {
        {"--game", AnyGame().comboText, "--seed", "3", "--population", "100", "--max-time", "10", "--generations",
         "2"},
        {"--help"},
    };
    for (const std::vector<std::string>& arguments : runs)
    {
        const Outcome outcome = Shell(Command(arguments), ">/dev/full");
        EXPECT_EQ(outcome.status, 1) << arguments.front();
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find("standard output"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(std::strerror(ENOSPC)), std::string::npos) << outcome.err;
    }
}

// /dev/stdout is whatever the shell made standard output; it stays that, and the table comes
// after what was printed there.
TEST_F(ProgramTest, TheTableCanGoToStandardOutput)
{
    const fs::path out = folder / "out.txt";
    for (const std::string& redirection : {">" + Quote(out.string()), "| cat >" + Quote(out.string())})
    {
        const Outcome outcome =
            Shell(Command({"--game", AnyGame().comboText, "--seed", "3", "--population", "100", "--max-time", "10",
                           "--generations", "2", "--csv", "/dev/stdout"}),
                  redirection);
        ASSERT_EQ(outcome.status, 0) << redirection << ": " << outcome.err;
        EXPECT_EQ(outcome.out.rfind("# seed 3", 0), 0u) << outcome.out;
        const size_t header = outcome.out.find("generation,average");
        ASSERT_NE(header, std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.rfind("# best fitness", header), std::string::npos) << "printed first";
        std::ofstream(folder / "table.csv") << outcome.out.substr(header);
        EXPECT_EQ(ReadCsv(folder / "table.csv").size(), 2u) << outcome.out;
        EXPECT_TRUE(fs::is_character_file("/dev/stdout") || fs::is_symlink("/dev/stdout"));
    }
}

// A full disk is the file system's fault, not the picture's; the reason is the system's.
TEST_F(ProgramTest, APictureThatCannotBeWrittenSaysWhy)
{
    struct Case
    {
        std::string target;
        std::string limit; // shell commands run first
        int reason;
    };
    const fs::path fullDevice = DeviceNode("/dev/full", folder);
    const Case cases[] = {
        {fullDevice.string(), "", ENOSPC},
        // Writes past 8 blocks fail with EFBIG; ignoring SIGXFSZ keeps the process alive to say so.
        {(folder / "plots" / "a.png").string(), "ulimit -f 8; trap '' XFSZ; ", EFBIG},
    };
    for (const Case& c : cases)
    {
        if (c.target.empty())
            continue; // no device node could be made
        const Outcome outcome =
            Shell("(" + c.limit + "exec " +
                      Command({"--game", AnyGame().comboText, "--seed", "3", "--population", "100", "--max-time", "10",
                               "--generations", "2", "--plot", c.target}) +
                      ")",
                  ">/dev/null");
        EXPECT_EQ(outcome.status, 1) << c.target;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find("--plot: cannot write \"" + c.target + "\": " + std::strerror(c.reason)),
                  std::string::npos)
            << outcome.err;
        std::vector<std::string> expected;
        if (fullDevice.parent_path() == folder)
            expected.push_back(fullDevice.filename().string());
        EXPECT_EQ(Entries(), expected) << c.target << ": no picture, temporary file or folder left";
    }
    if (!fullDevice.empty())
    {
        EXPECT_TRUE(fs::is_character_file(fullDevice));
    }
}
