/*
 * Starts evolve as a child process, either alone or under mpirun, and compares what each run
 * leaves behind. FitnessColumns and TableFitness cut a CSV or the printed table down to the
 * columns that a seed fixes, so timing columns never spoil a comparison. ClusterTest::Evolve and
 * EvolveApps build the shell command: the mpirun prefix, or mpirun's colon-separated form, before
 * EvolveCommand's words. Most tests make their single-process reference runs first in the same
 * TestFolder, then compare file by file. Tests needing mpirun skip through SKIP_WITHOUT_MPIRUN,
 * while the sweep and comparison tests skip only their mpirun cases, and the SweepOptions tests
 * call the option parser directly.
 */
#include <gtest/gtest.h>

#include "evolve/ProcessSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "evolve/EvolveOptions.h"
#include "evolve/Sweep.h"
#include "session/GameTable.h"
#include "support/TestFolder.h"

// Runs shared between the processes of an mpirun job, and sweeps over seeds: both must give
// exactly what one process gives with the same seed.

namespace fs = std::filesystem;
using ProcessSupport::Outcome;
using ProcessSupport::Quote;
using ProcessSupport::Read;
using ProcessSupport::EvolveCommand;
using ProcessSupport::RunInShell;

namespace
{
// The generation and fitness columns of a CSV, the ones that a seed fixes.
std::string FitnessColumns(const fs::path& path)
{
    // Keeps each line up to, but not including, its fourth comma. The header is kept as well, so
    // both the column names and the row count must match.
    std::istringstream in(Read(path));
    std::string line;
    std::string columns;
    while (std::getline(in, line))
    {
        // The first search starts at 0 and each later one starts just past the previous comma. For
        // "3,0.5,0.9,0.1,2.4,800" the fourth search stops on the comma after "0.1", which keeps
        // "3,0.5,0.9,0.1". With fewer than four commas, end becomes npos, the loop stops, and
        // substr keeps the whole line.
        size_t end = 0;
        for (int comma = 0; comma < 4 && end != std::string::npos; ++comma)
            end = line.find(',', end + (comma == 0 ? 0 : 1));
        // Every line, the last included, gets a newline, so a missing row shows up as a
        // difference.
        columns += line.substr(0, end) + "\n";
    }
    return columns;
}

// The same, from the printed table: every line but the seconds and steps-per-second columns.
std::string TableFitness(const std::string& out)
{
    // Takes the first four whitespace-separated fields of each row, which are generation, average,
    // maximum and minimum, and joins them with single spaces. This makes column widths and later
    // columns irrelevant.
    std::istringstream in(out);
    std::string line;
    std::string table;
    while (std::getline(in, line))
    {
        // Header and note lines such as "# busy:" or "# seed" are skipped.
        if (line.starts_with("#"))
            continue;
        std::istringstream fields(line);
        std::string generation, average, maximum, minimum;
        // A row with fewer than four fields leaves the missing ones empty, so it still yields a
        // line and the line count is kept.
        fields >> generation >> average >> maximum >> minimum;
        table += generation + " " + average + " " + maximum + " " + minimum + "\n";
    }
    return table;
}

bool HaveMpirun()
{
    // command -v succeeds only when the shell finds mpirun on the path. Its output is discarded,
    // and only the exit status is used.
    return std::system("command -v mpirun >/dev/null 2>&1") == 0;
}

// Each test gets its own TestFolder named "evolve-cluster", and every command is run through
// RunInShell with that folder.
class ClusterTest : public ::testing::Test
{
protected:
    const TestFolder folder{"evolve-cluster"};

    // processes 0: evolve started alone; otherwise under mpirun with that many processes.
    Outcome Evolve(int processes, const std::vector<std::string>& arguments) const
    {
        // With processes 0 the prefix stays empty and evolve is started directly. The two
        // variables let Open MPI start as root, and --oversubscribe lets it start more processes
        // than there are cores.
        std::string command;
        if (processes > 0)
            command = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 mpirun --oversubscribe -np " +
                      std::to_string(processes) + " ";
        return RunInShell(command + EvolveCommand(arguments), folder);
    }

    // A job whose processes get command lines of their own: apps holds each group's process
    // count and arguments. The bound only ends a job that hangs, so that the test reports it
    // (status kHung) instead of hanging too.
    Outcome EvolveApps(const std::vector<std::pair<int, std::vector<std::string>>>& apps) const
    {
        // timeout sends TERM after 300 seconds and KILL 10 seconds after that, and then exits with
        // kHung. As an example, apps {{1, A}, {2, B}} becomes "mpirun --oversubscribe -np 1 A :
        // -np 2 B".
        std::string command = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 timeout -k 10 300 "
                              "mpirun --oversubscribe";
        for (size_t app = 0; app < apps.size(); ++app)
        {
            // The first group has no separator, and each later group is preceded by " :".
            command += std::string(app == 0 ? "" : " :") + " -np " + std::to_string(apps[app].first) + " " +
                       EvolveCommand(apps[app].second);
        }
        return RunInShell(command, folder);
    }
};

// timeout's status for a command it had to end.
constexpr int kHung = 124;

// Open MPI's own allocations outlive the program and its shared-memory transport races by
// design, so the sanitizer builds do not start jobs; the normal build runs these.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
// When kSanitized is true, every job under mpirun is skipped, including the individual cases of
// the sweep and comparison tests.
constexpr bool kSanitized = false;
#endif

// GTEST_SKIP returns from the test body, so the macro must come before anything the test does. The
// caller's semicolon ends the statement.
#define SKIP_WITHOUT_MPIRUN()                                                                                          \
    if (kSanitized || !HaveMpirun())                                                                                   \
    GTEST_SKIP() << (kSanitized ? "mpirun jobs run in the normal build only" : "mpirun is not installed")
} // namespace

// The test runs each game from GameTable with the same settings, once alone and once on three
// processes. Population 101 is not a multiple of 3.
TEST_F(ClusterTest, ThreeProcessesGiveOneProcesssTableAndCsvForEveryGame)
{
    SKIP_WITHOUT_MPIRUN();
    for (const GameEntry& game : GameTable())
    {
        SCOPED_TRACE(game.comboText);
        // Kept elite fitness for one game: those elites are played by no process at all.
        const bool keepElites = &game == &GameTable().front();
        const std::vector<std::string> settings = {
            "--game", game.comboText, "--population", "101", "--generations", "3", "--max-time", "10",
            "--seed", "11", "--elite", "0.1", "--constant-seed", keepElites ? "on" : "off", "--threads", "2"};
        std::vector<std::string> alone = settings;
        alone.insert(alone.end(), {"--csv", (folder / "one.csv").string()});
        std::vector<std::string> shared = settings;
        // Only the shared run gets --verbose, and its busy lines are counted, then left out before
        // the tables are compared.
        shared.insert(shared.end(), {"--csv", (folder / "three.csv").string(), "--verbose"});

        const Outcome one = Evolve(0, alone);
        const Outcome three = Evolve(3, shared);
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(three.status, 0) << three.err;
        EXPECT_EQ(FitnessColumns(folder / "three.csv"), FitnessColumns(folder / "one.csv"));
        // The CSV must be longer than 60 bytes. Otherwise two empty or header-only files would
        // compare equal.
        EXPECT_GT(FitnessColumns(folder / "one.csv").size(), 60u) << "a header and three rows";
        // One table: only the first process prints, and it prints one process's rows.
        // --verbose: a line per generation with every process's busy time.
        std::string table;
        int busyLines = 0;
        // Each busy line must name "process 2 ", the third process when counting from 0. The count
        // of 3 matches --generations 3.
        for (std::istringstream lines(three.out); std::getline(lines, table);)
        {
            if (table.starts_with("# busy:"))
            {
                ++busyLines;
                EXPECT_NE(table.find("process 2 "), std::string::npos) << table;
            }
        }
        EXPECT_EQ(busyLines, 3);
        std::string rows;
        // The second pass over the output rebuilds it without the busy lines, which leaves the
        // table rows and the other lines.
        for (std::istringstream lines(three.out); std::getline(lines, table);)
            if (!table.starts_with("# busy:"))
                rows += table + "\n";
        EXPECT_EQ(TableFitness(rows), TableFitness(one.out));
    }
}

// Only fitnesses travel: every process tells its own strategy the same fitnesses, asks the same
// candidates and plays the same centre, so the job's CSV is one process's, centre included.
TEST_F(ClusterTest, ThreeProcessesGiveOneProcesssRunForEachStrategy)
{
    SKIP_WITHOUT_MPIRUN();
    // Each of the three strategies gets its own pair of runs, alone and on three processes, with
    // the same seed.
    for (const char* algorithm : {"cma-es", "openai-es", "snes"})
    {
        SCOPED_TRACE(algorithm);
        const std::vector<std::string> settings = {"--game", "FlappyBird", "--algorithm", algorithm, "--population",
                                                   "101", "--generations", "4", "--max-time", "10", "--episodes",
                                                   "2", "--seed", "17", "--threads", "1"};
        std::vector<std::string> alone = settings;
        alone.insert(alone.end(), {"--csv", (folder / "one.csv").string()});
        std::vector<std::string> shared = settings;
        shared.insert(shared.end(), {"--csv", (folder / "three.csv").string()});
        const Outcome one = Evolve(0, alone);
        const Outcome three = Evolve(3, shared);
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(three.status, 0) << three.err;
        // Every column but the timing ones (seconds, steps per second).
        const auto decided = [](const fs::path& path) {
            std::istringstream in(Read(path));
            std::string rows;
            for (std::string line; std::getline(in, line);)
            {
                std::istringstream fields(line);
                int column = 0;
                for (std::string field; std::getline(fields, field, ','); ++column)
                    if (column != 4 && column != 5)
                        rows += field + ",";
                rows += "\n";
            }
            return rows;
        };
        EXPECT_EQ(decided(folder / "three.csv"), decided(folder / "one.csv"));
        // A line ending in ",centre" must be present, so the comparison above covers the centre
        // column too.
        EXPECT_NE(Read(folder / "one.csv").find(",centre\n"), std::string::npos);
    }
}

// A regular file named "file" is created, so the --csv path beneath it cannot be made. The job
// must fail, with stderr naming --csv and without a single generation printed.
TEST_F(ClusterTest, AProcessThatCannotWriteStopsTheJobWithItsMessage)
{
    SKIP_WITHOUT_MPIRUN();
    std::ofstream(folder / "file") << "x";
    const Outcome outcome = Evolve(2, {"--game", GameTable().front().comboText, "--population", "100",
                                       "--generations", "2", "--seed", "3", "--csv",
                                       (folder / "file" / "out.csv").string()});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("--csv"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("generation"), std::string::npos) << "no generation may run";
}

TEST_F(ClusterTest, AJobWithAKilledProcessResumesFromItsRunFileToTheSameGenerations)
{
    SKIP_WITHOUT_MPIRUN();
    // This test uses the last game in GameTable.
    const std::string game = GameTable().back().comboText;
    const std::string runFile = (folder / "run.file").string();
    // exec replaces the shell with mpirun, so the forked pid is mpirun itself and pgrep -P below
    // lists the job's processes. A million generations keep the job running until one process is
    // killed. stdout is dropped, and stderr goes to killed.txt for the failure messages.
    const std::string command =
        "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 exec mpirun --oversubscribe -np 3 " +
        Quote(std::string(WORKBENCH_BINARY_DIR) + "/bin/evolve") + " --game " + Quote(game) +
        " --population 100 --max-time 10 --seed 4 --threads 1 --generations 1000000 --save " + Quote(runFile) +
        " >/dev/null 2>" + Quote((folder / "killed.txt").string());
    // The child runs the command through /bin/sh, and exits with 127 only if execl returns.
    const pid_t job = fork();
    ASSERT_NE(job, -1);
    if (job == 0)
    {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once a generation or two are saved, one of the job's processes dies as a crashed host would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(runFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string children = (folder / "children.txt").string();
    // pgrep writes the pids of the job's direct children to children.txt, one per line.
    std::system(("pgrep -P " + std::to_string(job) + " >" + Quote(children)).c_str());
    std::vector<pid_t> processes;
    // Each pid that reads is collected, and a failed read at the end of the file adds nothing.
    for (std::istringstream lines(Read(children)); !lines.eof();)
    {
        pid_t pid = 0;
        if (lines >> pid)
            processes.push_back(pid);
    }
    // The last listed child is killed. With no children, the job itself is killed, so waitpid
    // returns and the assertion after it reports the empty list.
    if (!processes.empty())
        kill(processes.back(), SIGKILL);
    else
        kill(job, SIGKILL);
    int raw = 0;
    ASSERT_EQ(waitpid(job, &raw, 0), job);
    ASSERT_FALSE(processes.empty()) << "the job had no processes to kill: " << Read(folder / "killed.txt");
    // Any exit other than a normal status 0 passes, including the job being ended by a signal.
    EXPECT_FALSE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "a job that lost a process must fail";
    ASSERT_TRUE(fs::exists(runFile)) << Read(folder / "killed.txt");

    // The resumed job runs three more generations and prints "after generation N". The offset 17
    // is the length of "after generation ", so atoi reads N.
    const Outcome resumed = Evolve(3, {"--resume", runFile, "--generations", "3", "--threads", "1", "--csv",
                                       (folder / "resumed.csv").string()});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const size_t after = resumed.out.find("after generation ");
    ASSERT_NE(after, std::string::npos) << resumed.out;
    const int saved = std::atoi(resumed.out.c_str() + after + 17);
    ASSERT_GE(saved, 1);

    // The run uninterrupted, on one process, to the same last generation.
    const Outcome whole = Evolve(0, {"--game", game, "--population", "100", "--max-time", "10", "--seed", "4",
                                     "--threads", "1", "--generations", std::to_string(saved + 3), "--csv",
                                     (folder / "whole.csv").string()});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::istringstream lines(FitnessColumns(folder / "whole.csv"));
    std::string line;
    std::string header;
    std::getline(lines, header);
    std::string last;
    for (int row = 0; std::getline(lines, line); ++row)
        if (row >= saved)
            last += line + "\n";
    EXPECT_EQ(FitnessColumns(folder / "resumed.csv"), header + "\n" + last) << "resumed after generation " << saved;
}

TEST_F(ClusterTest, ASweepLeavesEachSeedsRunASummaryAndABandPlot)
{
    // Reference runs for seeds 2, 3, 5 and 6 are written to alone-<seed>.csv before any sweep.
    const std::string game = GameTable().front().comboText;
    const std::vector<std::string> settings = {"--game", game, "--population", "100", "--generations", "3",
                                               "--max-time", "10", "--threads", "2"};
    // Each seed alone, as the reference.
    for (const uint32_t seed : {2u, 3u, 5u, 6u})
    {
        std::vector<std::string> alone = settings;
        alone.insert(alone.end(), {"--seed", std::to_string(seed), "--csv",
                                   (folder / ("alone-" + std::to_string(seed) + ".csv")).string()});
        ASSERT_EQ(Evolve(0, alone).status, 0);
    }
    struct Case
    {
        int processes; // 0: no mpirun
        std::string seeds;
        std::vector<uint32_t> expected;
    };
    // 3 processes and 4 seeds: whole runs to processes; 3 processes and 2 seeds: each run shared.
    const Case cases[] = {{0, "2-3,5-6", {2, 3, 5, 6}}, {3, "2,3,5,6", {2, 3, 5, 6}}, {3, "5,2", {5, 2}}};
    for (const Case& test : cases)
    {
        // Only this case is skipped when mpirun is unusable, so the single-process sweep still
        // runs.
        if (test.processes > 0 && (kSanitized || !HaveMpirun()))
            continue;
        SCOPED_TRACE(test.seeds + " on " + std::to_string(test.processes) + " processes");
        // Each case writes into its own subfolder, for example "sweep3-5,2", so files from one
        // case cannot satisfy another.
        const fs::path sweep = folder / ("sweep" + std::to_string(test.processes) + "-" + test.seeds);
        std::vector<std::string> arguments = settings;
        arguments.insert(arguments.end(), {"--seeds", test.seeds, "--csv", (sweep / "runs.csv").string(), "--plot",
                                           (sweep / "best.png").string()});
        const Outcome outcome = Evolve(test.processes, arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        for (const uint32_t seed : test.expected)
        {
            // The per-seed file puts "-seed<N>" before the extension, so runs.csv becomes
            // runs-seed5.csv.
            const fs::path csv = sweep / ("runs-seed" + std::to_string(seed) + ".csv");
            ASSERT_TRUE(fs::exists(csv)) << csv;
            EXPECT_EQ(FitnessColumns(csv), FitnessColumns(folder / ("alone-" + std::to_string(seed) + ".csv")))
                << "seed " << seed;
            EXPECT_NE(outcome.out.find("# seed " + std::to_string(seed) + ": best fitness"), std::string::npos);
        }
        // The summary holds its header and then exactly one row per seed, in the given order, each
        // beginning with that seed.
        std::istringstream summary(Read(sweep / "runs-summary.csv"));
        std::string line;
        std::getline(summary, line);
        // The first six columns as sweeps have always written them, the later ones after.
        EXPECT_EQ(line, "seed,best_fitness,best_generation,last_average,last_maximum,last_minimum,"
                        "solved_generation,best_steps,best_test,last_test,best_test_score,last_test_score,last_test_whole");
        for (const uint32_t seed : test.expected)
        {
            ASSERT_TRUE(std::getline(summary, line));
            EXPECT_TRUE(line.starts_with(std::to_string(seed) + ",")) << line;
        }
        EXPECT_FALSE(std::getline(summary, line)) << "one line per seed";
        // Bytes 1 to 3 of a PNG file's signature read "PNG".
        EXPECT_EQ(Read(sweep / "best.png").substr(1, 3), "PNG");
    }
}

// Seeds are listed as comma-separated values and ranges, and the list keeps the order given.
// 4294967295, the largest uint32_t, is accepted. Refused inputs include a descending range, seed
// 0, a duplicate, an empty item, an open range, a range of 100000 seeds, and --seeds combined with
// --seed.
TEST(SweepOptions, SeedListsAreRangesAndCommasEachSeedOnce)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<uint32_t> seeds; // empty: refused
    };
    const Case cases[] = {
        {{"--seeds", "1-8"}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{"--seeds", "1,5,9"}, {1, 5, 9}},
        {{"--seeds=9,1-2"}, {9, 1, 2}},
        {{"--seeds", "4294967295"}, {4294967295u}},
        {{"--seeds", "3-1"}, {}},
        {{"--seeds", "0-2"}, {}},
        {{"--seeds", "1,2,1"}, {}},
        {{"--seeds", "1,,2"}, {}},
        {{"--seeds", "1-"}, {}},
        {{"--seeds", "1-100000"}, {}},
        {{"--seeds", "1-3", "--seed", "4"}, {}},
    };
    for (const Case& test : cases)
    {
        const ParsedOptions parsed = ParseEvolveOptions(test.arguments);
        SCOPED_TRACE(test.arguments.back());
        if (test.seeds.empty())
        {
            // A refusal only has to mention "--seed", which "--seeds" also matches.
            EXPECT_NE(parsed.error.find("--seed"), std::string::npos) << parsed.error;
            continue;
        }
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.seeds, test.seeds);
    }
}

// Every algorithm with every seed, in the order given: each run's rows are the rows of that
// algorithm and seed run alone, whether the runs go one by one or whole to processes.
TEST_F(ClusterTest, AComparisonRunsEachAlgorithmWithEachSeedAsThatRunAlone)
{
    // Reference runs for each algorithm and seed pair are written to alone-<algorithm><seed>.csv,
    // for example alone-snes4.csv.
    const std::vector<std::string> settings = {"--game", "FlappyBird", "--population", "100", "--generations", "3",
                                               "--max-time", "10", "--threads", "2", "--test-episodes", "2"};
    const std::vector<std::string> algorithms = {"snes", "ga"};
    for (const std::string& algorithm : algorithms)
        for (const uint32_t seed : {4u, 9u})
        {
            std::vector<std::string> alone = settings;
            alone.insert(alone.end(), {"--algorithm", algorithm, "--seed", std::to_string(seed), "--csv",
                                       (folder / ("alone-" + algorithm + std::to_string(seed) + ".csv")).string()});
            ASSERT_EQ(Evolve(0, alone).status, 0);
        }
    for (const int processes : {0, 3})
    {
        if (processes > 0 && (kSanitized || !HaveMpirun()))
            continue;
        SCOPED_TRACE(std::to_string(processes) + " processes");
        const fs::path compare = folder / ("compare" + std::to_string(processes));
        std::vector<std::string> arguments = settings;
        arguments.insert(arguments.end(), {"--compare", "snes,ga", "--seeds", "4,9", "--csv",
                                           (compare / "runs.csv").string(), "--plot", (compare / "best.png").string()});
        const Outcome outcome = Evolve(processes, arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        std::istringstream summary(Read(compare / "runs-summary.csv"));
        std::string line;
        std::getline(summary, line);
        // The comparison summary has an algorithm column first and otherwise the sweep summary's
        // columns.
        EXPECT_EQ(line, "algorithm,seed,best_fitness,best_generation,last_average,last_maximum,last_minimum,"
                        "solved_generation,best_steps,best_test,last_test,best_test_score,last_test_score,last_test_whole");
        // Algorithms form the outer loop and seeds the inner one, which is the order the summary
        // rows must follow.
        for (const std::string& algorithm : algorithms)
            for (const uint32_t seed : {4u, 9u})
            {
                const std::string run = algorithm + std::to_string(seed);
                EXPECT_EQ(FitnessColumns(compare / ("runs-" + algorithm + "-seed" + std::to_string(seed) + ".csv")),
                          FitnessColumns(folder / ("alone-" + run + ".csv")))
                    << run;
                EXPECT_NE(outcome.out.find("# " + algorithm + " seed " + std::to_string(seed) + ": best fitness"),
                          std::string::npos)
                    << outcome.out;
                ASSERT_TRUE(std::getline(summary, line));
                EXPECT_TRUE(line.starts_with(algorithm + "," + std::to_string(seed) + ",")) << line;
                // Held-out tests ran: the best and the last generation's are filled in.
                EXPECT_FALSE(line.ends_with(",")) << line;
                EXPECT_EQ(line.find(",,,"), std::string::npos) << line;
            }
        EXPECT_FALSE(std::getline(summary, line)) << "one line per run";
        EXPECT_EQ(Read(compare / "best.png").substr(1, 3), "PNG");
    }
}

// A comparison that cannot run is refused before any work: status 2, one line, no file.
TEST_F(ClusterTest, ABadComparisonIsRefusedWithOneLineAndLeavesNoFile)
{
    // The refused cases are: an unknown name, a duplicate, an empty list, an empty item,
    // --algorithm with --compare in either order, and --compare without --seeds.
    const std::vector<std::vector<std::string>> cases = {
        {"--compare", "ga,hill-climbing", "--seeds", "1-2"},
        {"--compare", "ga,cma-es,ga", "--seeds", "1-2"},
        {"--compare", "", "--seeds", "1-2"},
        {"--compare", "ga,", "--seeds", "1-2"},
        {"--compare", "ga,cma-es", "--algorithm", "snes", "--seeds", "1-2"},
        {"--algorithm", "snes", "--compare", "ga,cma-es", "--seeds", "1-2"},
        {"--compare", "ga,cma-es"},
    };
    for (const std::vector<std::string>& test : cases)
    {
        std::vector<std::string> arguments = {"--game", "FlappyBird", "--population", "100", "--generations", "1",
                                              "--csv", (folder / "out" / "runs.csv").string(), "--plot",
                                              (folder / "out" / "best.png").string()};
        arguments.insert(arguments.end(), test.begin(), test.end());
        const Outcome outcome = Evolve(0, arguments);
        SCOPED_TRACE(outcome.err);
        EXPECT_EQ(outcome.status, 2);
        // stderr must start with "evolve: ", mention --compare, and contain exactly one newline,
        // so it is a single line.
        EXPECT_TRUE(outcome.err.starts_with("evolve: ") && outcome.err.find("--compare") != std::string::npos);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
}

TEST(SweepOptions, CompareNamesEachAlgorithmOnceInAnyCase)
{
    // Names are matched in any case and stored as indices in the order given. The assertions tie
    // index 0 to ga, 1 to cma-es and 2 to openai-es.
    const ParsedOptions parsed = ParseEvolveOptions(std::vector<std::string>{"--compare", "GA,openai-es,Cma-Es",
                                                                             "--seeds", "1-5"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.compare, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(AlgorithmOptionName(2), "openai-es");
    EXPECT_EQ(CompareCsvPath("out/runs.csv", 1, 3), "out/runs-cma-es-seed3.csv");
}

TEST(SweepOptions, EachSeedsCsvCarriesTheSeedBeforeTheExtension)
{
    // Only the file name's extension counts, so "out.d/runs" just gets the suffix appended. A name
    // starting with a dot, such as ".hidden" or ".csv", is treated as having no extension.
    const std::pair<std::string, std::string> cases[] = {
        {"runs.csv", "runs-seed7.csv"},
        {"out/runs.csv", "out/runs-seed7.csv"},
        {"out.d/runs", "out.d/runs-seed7"},
        {".hidden", ".hidden-seed7"},
        {"a/.csv", "a/.csv-seed7"},
    };
    for (const auto& [path, seeded] : cases)
        EXPECT_EQ(SeedCsvPath(path, 7), seeded) << path;
    EXPECT_EQ(SummaryCsvPath("out/runs.csv"), "out/runs-summary.csv");
    EXPECT_EQ(SummaryCsvPath("out.d/runs"), "out.d/runs-summary");
}

// A process that cannot start (a bad option on its command line, a run file its host lacks,
// other options than the first process's) ends the whole job before any generation, with one
// line naming it, however the others fared. Each process gets its own command line through
// mpirun's "A : B" form, as hosts with different files would.
TEST_F(ClusterTest, AProcessThatCannotStartEndsTheJobWithOneLineNamingIt)
{
    SKIP_WITHOUT_MPIRUN();
    const std::string game = GameTable().front().comboText;
    const std::vector<std::string> run = {"--game", game, "--population", "100", "--max-time", "10",
                                          "--generations", "2", "--threads", "1"};
    std::vector<std::string> saving = run;
    saving.insert(saving.end(), {"--seed", "3", "--save", (folder / "r.run").string()});
    // A seed-3 run saved to r.run gives the cases that resume from "present" a real file.
    ASSERT_EQ(Evolve(0, saving).status, 0);
    const std::string present = (folder / "r.run").string();
    const std::string missing = (folder / "absent.run").string();
    // with() puts the shared run arguments in front of each case's own.
    const auto with = [&run](std::vector<std::string> more) {
        more.insert(more.begin(), run.begin(), run.end());
        return more;
    };

    struct Case
    {
        const char* what;
        std::vector<std::pair<int, std::vector<std::string>>> apps; // processes, their arguments
        const char* process;                                      // who the line names
        const char* mentions;
    };
    // Processes are counted from 0 out of the job's total. Groups of 2 and 1 make three processes,
    // so the one with the bad --elite is "process 2 of 3".
    const Case cases[] = {
        {"a bad option on the second process",
         {{1, with({"--seed", "3"})}, {1, with({"--seed", "x"})}}, "process 1 of 2", "--seed"},
        {"a bad option on the last of three",
         {{2, with({"--seed", "3"})}, {1, with({"--seed", "3", "--elite", "2"})}}, "process 2 of 3", "--elite"},
        {"a run file the second process lacks",
         {{1, {"--resume", present, "--generations", "2"}}, {1, {"--resume", missing, "--generations", "2"}}},
         "process 1 of 2", "absent.run"},
        {"a run file the first process lacks",
         {{1, {"--resume", missing, "--generations", "2"}}, {2, {"--resume", present, "--generations", "2"}}},
         "process 0 of 3", "absent.run"},
        {"another seed on the second process",
         {{1, with({"--seed", "3"})}, {1, with({"--seed", "4"})}}, "process 1 of 2", "differ"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const Outcome outcome = EvolveApps(test.apps);
        ASSERT_NE(outcome.status, kHung) << "the job did not end: " << outcome.err;
        EXPECT_NE(outcome.status, 0);
        // Our one line; mpirun may add its own report of the failed processes.
        std::vector<std::string> ours;
        std::istringstream lines(outcome.err);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("evolve"))
                ours.push_back(line);
        ASSERT_EQ(ours.size(), 1u) << outcome.err;
        EXPECT_NE(ours[0].find(test.process), std::string::npos) << ours[0];
        EXPECT_NE(ours[0].find(test.mentions), std::string::npos) << ours[0];
        EXPECT_EQ(outcome.out.find("generation"), std::string::npos) << "no generation may run: " << outcome.out;
    }
}

// A sweep names each run's file after --csv: a folder there is refused before any run, rather
// than filled with files of no extension beside it.
TEST_F(ClusterTest, ASweepRefusesAFolderAsItsCsv)
{
    // A folder that exists, the same path with a trailing slash, and a trailing-slash path that
    // does not exist are all refused. The folder afterwards must hold only "runs", so "new" was
    // never created.
    fs::create_directory(folder / "runs");
    for (const std::string& csv : {(folder / "runs").string(), (folder / "runs").string() + "/",
                                   (folder / "new").string() + "/"})
    {
        SCOPED_TRACE(csv);
        const Outcome outcome = Evolve(0, {"--game", "FlappyBird", "--population", "100", "--generations", "1",
                                           "--seeds", "1-2", "--csv", csv});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with("evolve: --csv: ") && outcome.err.find("folder") != std::string::npos)
            << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"runs"}));
    }
}
