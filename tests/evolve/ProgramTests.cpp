#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/Settings.h"

// The evolve program run as a process, as a user or a script runs it.

namespace fs = std::filesystem;

namespace
{
struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class ProgramTest : public ::testing::Test
{
protected:
    fs::path folder;

    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("evolve-program-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    Outcome Evolve(const std::vector<std::string>& arguments) const
    {
        std::string command = Quote(std::string(WORKBENCH_BINARY_DIR) + "/bin/evolve");
        for (const std::string& argument : arguments)
            command += " " + Quote(argument);
        command += " >" + Quote((folder / "out.txt").string()) + " 2>" + Quote((folder / "err.txt").string());
        const int raw = std::system(command.c_str());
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
    EXPECT_EQ(line, "generation,average,maximum,minimum,seconds,steps_per_second");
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
        EXPECT_FALSE(fs::exists(csv)) << c.mentions;
        EXPECT_FALSE(fs::exists(png)) << c.mentions;
        if (fs::exists(folder / "runs"))
        {
            EXPECT_TRUE(fs::is_empty(folder / "runs")) << "temporary files left by " << c.mentions;
        }
    }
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
            const Outcome outcome = Evolve({option, value, "--help"});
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
        bridge.population = 100;
        bridge.maxTime = 10.0f;
        bridge.ApplyMaxTime();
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

// SIGTERM rather than SIGINT: a shell starts background commands with SIGINT ignored.
TEST_F(ProgramTest, AnInterruptedRunLeavesNoFile)
{
    const fs::path csv = folder / "runs" / "long.csv";
    const std::string command = Quote(std::string(WORKBENCH_BINARY_DIR) + "/bin/evolve") +
                                " --game Racer --generations 1000 --seed 1 --csv " + Quote(csv.string()) +
                                " >/dev/null 2>&1 & pid=$!; sleep 1; kill -TERM $pid; wait $pid; echo $? >" +
                                Quote((folder / "status.txt").string());
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Read(folder / "status.txt"), "143\n") << "ended by the signal";
    EXPECT_TRUE(fs::exists(folder / "runs")) << "the folder is made before the run";
    EXPECT_TRUE(fs::is_empty(folder / "runs")) << "no table and no temporary file";
}
