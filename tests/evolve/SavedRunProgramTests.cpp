/*
 * Runs the evolve program as a child shell process inside the fixture's folder and checks what it
 * leaves behind: printed tables, CSV files, run files and best organisms. The helpers reduce
 * output to what a run decides, dropping headers, padding and timing columns. That lets an
 * uninterrupted run and a saved-then-resumed one be compared row by row. The other tests check
 * refusals. A bad file, a fixed setting changed on resume, or an output that names an input must
 * end with status 2, one stderr line, nothing on stdout and no file written.
 */
#include <gtest/gtest.h>

#include "evolve/ProcessSupport.h"
#include "session/RunFile.h"
#include "support/TestFolder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

// evolve with the workbench's files, run as a process: --save, --resume, --save-best, --play
// and --track.

namespace fs = std::filesystem;
using ProcessSupport::Outcome;
using ProcessSupport::Quote;
using ProcessSupport::Read;
using ProcessSupport::EvolveCommand;
using ProcessSupport::RunInShell;

namespace
{
// The first four comma-separated fields of every line after the header: what a run decides.
std::vector<std::string> CsvFitness(const fs::path& path)
{
    std::istringstream in(Read(path));
    std::string line;
    // The header is read and dropped, so rows holds data lines only.
    std::getline(in, line);
    std::vector<std::string> rows;
    while (std::getline(in, line))
    {
        size_t end = 0;
        // Each pass moves end to the next comma; the first search starts at 0 and later ones just
        // past the comma found before. After four passes end sits on the fourth comma, so
        // "3,1.5,4,-1,0.500,6000" keeps "3,1.5,4,-1". A line with fewer than four commas leaves
        // end at npos and is kept whole.
        for (int field = 0; field < 4 && end != std::string::npos; ++field)
            end = line.find(',', end + (field == 0 ? 0 : 1));
        rows.push_back(line.substr(0, end));
    }
    return rows;
}

// The printed table's rows: generation, average, maximum, minimum.
std::vector<std::string> TableFitness(const std::string& out)
{
    std::istringstream in(out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string generation, average, maximum, minimum;
        // Skips lines with fewer than four whitespace-separated fields and lines whose first field
        // does not start with a digit, such as the header and the "# best fitness" line.
        if (!(fields >> generation >> average >> maximum >> minimum) || generation[0] < '0' || generation[0] > '9')
            continue;
        // Rejoining with single spaces makes the comparison blind to the table's column padding.
        rows.push_back(generation + " " + average + " " + maximum + " " + minimum);
    }
    return rows;
}

// Every run in a test works in the same folder, so later runs read the files that earlier runs
// wrote there.
class SavedRunProgramTest : public ::testing::Test
{
protected:
    const TestFolder folder{"evolve-saved"};

    // Names may hold subfolders and . or .. parts, which the tests use to spell one file in
    // several ways.
    std::string PathOf(const char* name) const { return (folder / name).string(); }

    Outcome Evolve(const std::vector<std::string>& arguments) const
    {
        // Outcome carries the exit status and the captured stdout and stderr, which the tests
        // check as status, out and err.
        return RunInShell(EvolveCommand(arguments), folder);
    }
};

// A short seeded run that most tests build on; the fixed --seed is what makes two runs with the
// same arguments comparable row by row.
const std::vector<std::string> kSmallRun = {"--population", "100", "--max-time", "10", "--threads", "2",
                                            "--seed", "5"};

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more)
{
    // The base list arrives by value, so kSmallRun and other shared lists are never changed by
    // appending.
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}
} // namespace

TEST_F(SavedRunProgramTest, ResumedRunPrintsTheGenerationsOfAnUninterruptedOne)
{
    for (const char* game : {"Snake", "Racer"})
    {
        for (const char* constantSeed : {"on", "off"})
        {
            SCOPED_TRACE(std::string(game) + ", constant seed " + constantSeed);
            const std::vector<std::string> run = With(kSmallRun, {"--game", game, "--constant-seed", constantSeed});
            // The reference: all four generations in one process.
            const Outcome whole = Evolve(With(run, {"--generations", "4", "--csv", PathOf("whole.csv")}));
            ASSERT_EQ(whole.status, 0) << whole.err;
            const Outcome first = Evolve(With(run, {"--generations", "2", "--save", PathOf("runs/r.run")}));
            ASSERT_EQ(first.status, 0) << first.err;
            // The resumed run names no game, seed or population; those must come from the run
            // file, and only the generation count and CSV path are new.
            const Outcome second =
                Evolve({"--resume", PathOf("runs/r.run"), "--generations", "2", "--csv", PathOf("part.csv")});
            ASSERT_EQ(second.status, 0) << second.err;

            const std::vector<std::string> all = CsvFitness(PathOf("whole.csv"));
            ASSERT_EQ(all.size(), 4u);
            // Generations 3 and 4 of the whole run: the resumed run continues the numbering and
            // reproduces the same fitness values.
            EXPECT_EQ(CsvFitness(PathOf("part.csv")), std::vector<std::string>(all.begin() + 2, all.end()));
            const std::vector<std::string> table = TableFitness(whole.out);
            const std::vector<std::string> continued = TableFitness(second.out);
            // The same must hold for the printed table once its header and comment lines are
            // stripped.
            EXPECT_EQ(continued, std::vector<std::string>(table.begin() + 2, table.end()));
            EXPECT_NE(second.out.find("# best fitness"), std::string::npos);
        }
    }
}

// Every column of a CSV but the timing ones (seconds, steps per second): the centre included.
std::vector<std::string> CsvDecided(const fs::path& path)
{
    // Unlike CsvFitness this keeps the header, so the set of columns is compared too.
    std::istringstream in(Read(path));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
    {
        std::string kept;
        std::istringstream fields(line);
        int column = 0;
        // Each kept field gets a trailing comma, so
        // "generation,average,maximum,minimum,seconds,steps_per_second,best_steps,centre" becomes
        // "generation,average,maximum,minimum,best_steps,centre,".
        for (std::string field; std::getline(fields, field, ','); ++column)
            if (column != 4 && column != 5)
                kept += field + ",";
        rows.push_back(kept);
    }
    return rows;
}

// An evolution strategy's run saved after generations 1 and 3 and resumed gives the
// uninterrupted run's rows, centre included, and the thread count changes nothing.
TEST_F(SavedRunProgramTest, EachStrategyResumesAndRunsOnAnyThreadCountAsTheUninterruptedRun)
{
    for (const char* algorithm : {"cma-es", "openai-es", "snes"})
    {
        const std::vector<std::string> run = {"--game", "FlappyBird", "--algorithm", algorithm, "--population",
                                              "101", "--max-time", "10", "--episodes", "2", "--seed", "6"};
        // One thread gives the reference: a header and five rows.
        const Outcome whole = Evolve(With(run, {"--generations", "5", "--threads", "1", "--csv", PathOf("whole.csv")}));
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::vector<std::string> all = CsvDecided(PathOf("whole.csv"));
        ASSERT_EQ(all.size(), 6u);
        // Strategies add the centre column, and its values are part of what must match.
        EXPECT_TRUE(all[0].ends_with(",centre,")) << all[0];

        // Four threads must give the same decided columns as one.
        const Outcome pooled = Evolve(With(run, {"--generations", "5", "--threads", "4", "--csv", PathOf("pool.csv")}));
        ASSERT_EQ(pooled.status, 0) << pooled.err;
        EXPECT_EQ(CsvDecided(PathOf("pool.csv")), all) << algorithm << " on four threads";

        for (const int saved : {1, 3})
        {
            SCOPED_TRACE(std::string(algorithm) + " saved after generation " + std::to_string(saved));
            const Outcome first = Evolve(
                With(run, {"--generations", std::to_string(saved), "--threads", "2", "--save", PathOf("r.run")}));
            ASSERT_EQ(first.status, 0) << first.err;
            // 5 - saved makes the two parts add up to the whole run's five generations.
            const Outcome second = Evolve({"--resume", PathOf("r.run"), "--generations", std::to_string(5 - saved),
                                           "--csv", PathOf("part.csv")});
            ASSERT_EQ(second.status, 0) << second.err;
            std::vector<std::string> expected = {all[0]};
            // The header, then the rows after the saved ones: for saved = 3 that is all[0], all[4]
            // and all[5], generations 4 and 5.
            expected.insert(expected.end(), all.begin() + 1 + saved, all.end());
            EXPECT_EQ(CsvDecided(PathOf("part.csv")), expected);
        }
    }
}

TEST_F(SavedRunProgramTest, ResumeTakesOnlyLiveSettingsFromTheCommandLine)
{
    // With no --algorithm the saved run is the GA's, which is why --mutation-rate is accepted on
    // resume below.
    ASSERT_EQ(Evolve(With(kSmallRun, {"--game", "FlappyBird", "--generations", "1", "--save", PathOf("r.run")})).status,
              0);
    const Outcome live = Evolve({"--resume", PathOf("r.run"), "--mutation-rate", "0.5", "--max-time", "12"});
    EXPECT_EQ(live.status, 0) << live.err;
    // The new --max-time is used: at 0.02 s a step, 12 s gives 600 steps.
    EXPECT_NE(live.out.find("600 steps per episode"), std::string::npos) << live.out;
    const Outcome fixed = Evolve({"--resume", PathOf("r.run"), "--population", "200"});
    // Status 2 marks a refused command line, and the message names the setting that cannot change.
    EXPECT_EQ(fixed.status, 2);
    EXPECT_NE(fixed.err.find("--population"), std::string::npos) << fixed.err;
}

// The algorithm is the run file's: an operator of the GA given to a strategy's run, or a
// strategy's row given at all, is refused with one line before anything runs.
TEST_F(SavedRunProgramTest, ResumeRefusesAnotherAlgorithmsSettings)
{
    ASSERT_EQ(Evolve(With(kSmallRun, {"--game", "FlappyBird", "--algorithm", "snes", "--generations", "1", "--save",
                                      PathOf("s.run")})).status,
              0);
    // The snes run refuses the GA's operator and also both strategies' own settings, its own
    // --snes-sigma included, because a strategy's settings are fixed by the run file.
    const struct
    {
        std::vector<std::string> arguments;
        const char* fragment;
    } cases[] = {
        {{"--resume", PathOf("s.run"), "--mutation-rate", "0.5"}, "--mutation-rate belongs to GA"},
        {{"--resume", PathOf("s.run"), "--snes-sigma", "0.5"}, "--snes-sigma"},
        {{"--resume", PathOf("s.run"), "--openai-es-learning-rate", "0.5"}, "--openai-es-learning-rate"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fragment);
        const Outcome refused = Evolve(c.arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(c.fragment), std::string::npos) << refused.err;
        // The only newline must be the last character, so the error is one line.
        EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "one line";
        // The refusal comes before the run starts, so nothing is printed.
        EXPECT_EQ(refused.out, "");
    }
    // A live setting on the same file still succeeds, so the refusals above come from the options,
    // not from the file.
    EXPECT_EQ(Evolve({"--resume", PathOf("s.run"), "--max-time", "12"}).status, 0);
}

TEST_F(SavedRunProgramTest, AShorterMaxTimeOnResumePlaysTheKeptElitesAgain)
{
    // With constant seed on the elites keep their fitness; a best that lived longer than the new
    // limit allows can only be an elite scored under the old one.
    const auto bestSteps = [](const fs::path& csv) {
        std::istringstream in(Read(csv));
        std::string line;
        std::getline(in, line);
        size_t column = 0;
        // Counts the fields before best_steps: each pass jumps just past the next comma until at
        // reaches the name. For
        // "generation,average,maximum,minimum,seconds,steps_per_second,best_steps" that is six
        // passes, column 6.
        for (size_t at = 0; at < line.find("best_steps"); at = line.find(',', at) + 1)
            ++column;
        std::vector<unsigned long> values;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string field;
            // Reads fields 0 to column, leaving the best_steps value in field.
            for (size_t i = 0; i <= column; ++i)
                std::getline(fields, field, ',');
            values.push_back(std::stoul(field));
        }
        return values;
    };
    // A 60 s limit allows up to 3000 steps of 0.02 s.
    const Outcome first = Evolve({"--game", "PoleBalancer", "--population", "100", "--max-time", "60", "--threads",
                                  "2", "--seed", "5", "--constant-seed", "on", "--generations", "3", "--csv",
                                  PathOf("first.csv"), "--save", PathOf("r.run")});
    ASSERT_EQ(first.status, 0) << first.err;
    // A precondition of the fixture, not a result under test.
    ASSERT_GT(bestSteps(PathOf("first.csv")).back(), 500u) << "the fixture needs a best that outlives the new limit";
    const Outcome resumed =
        Evolve({"--resume", PathOf("r.run"), "--max-time", "10", "--generations", "2", "--csv", PathOf("after.csv")});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::vector<unsigned long> after = bestSteps(PathOf("after.csv"));
    ASSERT_EQ(after.size(), 2u);
    for (const unsigned long steps : after)
        EXPECT_LE(steps, 500u); // 10 s of 0.02 s steps
}

TEST_F(SavedRunProgramTest, SavedBestReplaysToItsRecordedFitness)
{
    for (const char* game : {"FlappyBird", "PoleBalancer", "Snake", "Racer"})
    {
        SCOPED_TRACE(game);
        const Outcome run =
            Evolve(With(kSmallRun, {"--game", game, "--generations", "2", "--save-best", PathOf("best.json")}));
        ASSERT_EQ(run.status, 0) << run.err;
        // --play replays the saved best and prints both the fitness stored in the file and the one
        // it scores now.
        const Outcome play = Evolve({"--play", PathOf("best.json")});
        ASSERT_EQ(play.status, 0) << play.err;
        const size_t recorded = play.out.find("recorded fitness ");
        const size_t replayed = play.out.find("\nfitness ");
        ASSERT_NE(recorded, std::string::npos);
        ASSERT_NE(replayed, std::string::npos);
        // 17 is the length of "recorded fitness "; the number runs to the next space.
        const std::string recordedText = play.out.substr(recorded + 17, play.out.find(' ', recorded + 17) - recorded - 17);
        // 9 is the length of "\nfitness "; the number runs to the end of its line. The two are
        // compared as text, so they must agree to the last printed digit.
        const std::string replayedText = play.out.substr(replayed + 9, play.out.find('\n', replayed + 1) - replayed - 9);
        EXPECT_EQ(recordedText, replayedText) << play.out;
        // The best of the last generation is the maximum of the last printed row.
        const std::vector<std::string> table = TableFitness(run.out);
        // Table rows are joined with single spaces, so " X " matches a field inside the row, which
        // the maximum, third of four fields, always is.
        EXPECT_NE(table.back().find(" " + recordedText + " "), std::string::npos) << table.back();
    }
}

TEST_F(SavedRunProgramTest, BadFilesAreOneLineWithStatusTwoAndNoOutput)
{
    // Builds the valid files that the bad cases refer to.
    ASSERT_EQ(Evolve(With(kSmallRun, {"--game", "Snake", "--generations", "1", "--save", PathOf("snake.run"),
                                      "--save-best", PathOf("best.json")}))
                  .status,
              0);
    const std::string run = Read(PathOf("snake.run"));
    // The run file cut to its first half.
    std::ofstream(PathOf("truncated.run"), std::ios::binary) << run.substr(0, run.size() / 2);
    // A track with four anchors; the last step of this test shows Racer accepts it, so the cases
    // that use it fail on the game or the option, not on the file.
    std::ofstream(PathOf("track.json")) << R"({"format": "neuroevolution-track", "version": 1, "radius": 8,
        "anchors": [[0, 50], [40, 0], [0, -50], [-40, 0]]})";
    // Both outputs lie in out, a subfolder that does not exist and must still not exist after each
    // refusal.
    const std::string csv = PathOf("out/a.csv");
    const std::string saved = PathOf("out/b.run");
    struct Case
    {
        std::vector<std::string> arguments;
        const char* mentions;
    };
    // Missing, truncated or wrong-kind inputs; settings the run file fixes; options --play does
    // not take; a track of the wrong format or for the wrong game; and an output naming the same
    // file as the appended --save or --csv, directly or as out/../out/b.run or out/./a.csv.
    const Case cases[] = {
        {{"--resume", PathOf("none.run")}, "No such file"},
        {{"--resume", PathOf("truncated.run")}, "truncated"},
        {{"--resume", PathOf("best.json")}, "--resume"},
        {{"--resume", PathOf("snake.run"), "--game", "Racer"}, "Snake"},
        {{"--resume", PathOf("snake.run"), "--seed", "3"}, "--seed"},
        {{"--play", PathOf("snake.run")}, "--play"},
        {{"--play", PathOf("best.json"), "--csv", csv}, "--play"},
        {{"--game", "Racer", "--track", PathOf("best.json")}, "format"},
        {{"--game", "Snake", "--track", PathOf("track.json")}, "Racer"},
        {{"--resume", PathOf("snake.run"), "--track", PathOf("track.json")}, "--track"},
        {{"--game", "Snake", "--save-best", saved}, "different files"},
        {{"--game", "Snake", "--save-best", PathOf("out/../out/b.run")}, "different files"},
        {{"--game", "Snake", "--plot", PathOf("out/./a.csv")}, "different files"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mentions);
        std::vector<std::string> arguments = c.arguments;
        // --play cases get no outputs; all others get --csv and --save into out, so any write
        // before the refusal would create that folder.
        if (arguments.front() != "--play")
            arguments.insert(arguments.end(), {"--csv", csv, "--save", saved});
        const Outcome outcome = Evolve(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << outcome.err;
        // No out folder means the refusal came before anything was written.
        EXPECT_FALSE(fs::exists(PathOf("out"))) << outcome.err;
    }
    // A good track file is taken.
    EXPECT_EQ(Evolve(With(kSmallRun, {"--game", "Racer", "--track", PathOf("track.json"), "--generations", "1"})).status, 0);
}

// An output that names a file the run reads is refused before anything is written, whatever
// name it goes by: the same path, another spelling of it, a link to it, a hard link. The file
// read is left as it was, and no other file appears.
TEST_F(SavedRunProgramTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept)
{
    // copy.gif holds the saved best organism, the file that --play reads.
    ASSERT_EQ(Evolve(With(kSmallRun, {"--game", "Snake", "--generations", "1", "--save", PathOf("snake.run"),
                                      "--save-best", PathOf("copy.gif")}))
                  .status,
              0);
    std::ofstream(PathOf("track.json")) << R"({"format": "neuroevolution-track", "version": 1, "radius": 8,
        "anchors": [[0, 50], [40, 0], [0, -50], [-40, 0]]})";
    fs::create_directory(folder / "sub");
    // The link's target is relative, so it resolves to copy.gif in the same folder.
    fs::create_symlink("copy.gif", folder / "link.gif");
    fs::create_hard_link(folder / "snake.run", folder / "hard.run");
    const std::string run = PathOf("snake.run");
    const std::string organism = PathOf("copy.gif");
    const std::string track = PathOf("track.json");
    struct Case
    {
        std::vector<std::string> arguments;
        const char* output; // the option refused
        const char* input;  // the one it would destroy
    };
    // Each case names an output option and the input option whose file it would overwrite; the
    // error must start with "evolve: " and the output option, and must mention the input option.
    const Case cases[] = {
        {{"--play", organism, "--video", organism}, "--video", "--play"},
        {{"--play", organism, "--video", PathOf("sub/../copy.gif")}, "--video", "--play"},
        {{"--play", organism, "--video", PathOf("link.gif")}, "--video", "--play"},
        {{"--resume", run, "--csv", PathOf("./snake.run")}, "--csv", "--resume"},
        {{"--resume", run, "--plot", run}, "--plot", "--resume"},
        {{"--resume", run, "--save-best", run}, "--save-best", "--resume"},
        {{"--resume", run, "--record-best", run}, "--record-best", "--resume"},
        {{"--game", "Racer", "--track", track, "--save-best", track}, "--save-best", "--track"},
        {{"--game", "Racer", "--track", track, "--csv", track}, "--csv", "--track"},
    };
    // The inputs' bytes and the folder's entry count, taken before the cases, are what every
    // refused case must leave unchanged.
    const std::string runBytes = Read(run);
    const std::string organismBytes = Read(organism);
    const std::string trackBytes = Read(track);
    // directory_iterator does not descend, so only the folder's top-level entries are counted, sub
    // included.
    const size_t entries = static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.back());
        std::vector<std::string> arguments = c.arguments;
        // Non-play cases get a one-generation, one-thread run, so any case that was not refused
        // would run and write.
        if (arguments.front() != "--play")
            arguments.insert(arguments.end(), {"--generations", "1", "--threads", "1"});
        const Outcome outcome = Evolve(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_TRUE(outcome.err.starts_with(std::string("evolve: ") + c.output + " ")) << outcome.err;
        EXPECT_NE(outcome.err.find(c.input), std::string::npos) << outcome.err;
        EXPECT_EQ(Read(run), runBytes);
        EXPECT_EQ(Read(organism), organismBytes);
        EXPECT_EQ(Read(track), trackBytes);
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), entries);
    }
    // The one output that may be the input: a run continued in place, under any of its names.
    for (const std::string& name : {run, PathOf("sub/../snake.run")})
    {
        // The run file holds generation 1, and each of these two resumes saves one more generation
        // into it.
        const Outcome outcome = Evolve({"--resume", run, "--save", name, "--generations", "1", "--threads", "1"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
    RunSnapshot continued;
    // An empty message from LoadRunFile is taken as a successful load.
    ASSERT_EQ(LoadRunFile(run, continued), "");
    // 1 + 1 + 1 = 3, so both spellings wrote to the same file.
    EXPECT_EQ(continued.generation, 3u);
}

// A run file can hold finite weights whose offspring are not (3e38 everywhere: the arithmetic
// crossover's sum overflows). The resumed run stops at that generation with one line and a
// failure, and saves nothing of it: the run file it was resumed from, written to again by
// --save, is the last good one, and no best organism is written that could not be read back.
TEST_F(SavedRunProgramTest, AGenerationThatGoesNonFiniteStopsTheRunAndKeepsTheLastGoodFile)
{
    ASSERT_EQ(Evolve(With(kSmallRun, {"--game", "FlappyBird", "--generations", "1", "--save", PathOf("good.run")})).status,
              0);
    const std::string saved = Read(PathOf("good.run"));
    // The run file is CBOR, and its "weights" entry is a byte string of packed floats.
    nlohmann::json document = nlohmann::json::from_cbor(std::vector<uint8_t>(saved.begin(), saved.end()));
    std::vector<uint8_t>& weights = document["weights"].get_binary();
    const float huge = 3e38f;
    // Writes 3e38f over every whole 4-byte slot. 3e38 is finite, but 3e38 + 3e38 = 6e38 exceeds
    // the float maximum of about 3.4e38 and becomes infinity.
    for (size_t at = 0; at + sizeof huge <= weights.size(); at += sizeof huge)
        std::memcpy(weights.data() + at, &huge, sizeof huge);
    // Re-encodes the edited document and writes it as huge.run.
    const std::vector<uint8_t> bytes = nlohmann::json::to_cbor(document);
    std::ofstream(PathOf("huge.run"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    const std::string before = Read(PathOf("huge.run"));

    // --crossover arithmetic is given on resume so that the overflowing crossover runs; huge.run
    // is both the input and the --save output.
    const Outcome run = Evolve({"--resume", PathOf("huge.run"), "--generations", "3", "--crossover", "arithmetic",
                                "--save", PathOf("huge.run"), "--save-best", PathOf("best.json"), "--csv",
                                PathOf("table.csv")});
    // Status 1 is a failure during the run, unlike the 2 of a refused command line.
    EXPECT_EQ(run.status, 1) << run.err;
    // The file holds generation 1, so the first resumed generation, 2, is the one that fails.
    EXPECT_NE(run.err.find("evolve: generation 2 is not finite (organism "), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // --save did not overwrite the input with the failed generation.
    EXPECT_EQ(Read(PathOf("huge.run")), before);
    EXPECT_FALSE(fs::exists(PathOf("best.json")));
    // Not even the CSV of the failed run is left behind.
    EXPECT_FALSE(fs::exists(PathOf("table.csv")));
}
