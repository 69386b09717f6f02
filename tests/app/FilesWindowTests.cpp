#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/GenerationRun.h"
#include "tests/app/AppFixture.h"
#include "support/TestFolder.h"

// The "Files" operations: a run moves between evolve and the workbench and continues exactly,
// a champion opens into the preview, and a bad file changes nothing.

namespace fs = std::filesystem;

namespace
{
class FilesWindowTest : public AppTest
{
protected:
    fs::path folder;

    void SetUp() override
    {
        AppTest::SetUp();
        folder = FreshTestFolder("files-window");
    }
    void TearDown() override
    {
        AppTest::TearDown();
        fs::remove_all(folder);
    }

    std::string PathOf(const char* name) const { return (folder / name).string(); }

    int Evolve(const std::string& arguments) const
    {
        const std::string command = std::string(WORKBENCH_BINARY_DIR) + "/bin/evolve " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    std::string Lines(const char* csv, int from) const
    {
        std::ifstream in(PathOf(csv));
        std::string line;
        std::string rows;
        for (int i = 0; std::getline(in, line); ++i)
            if (i >= from)
                rows += line.substr(0, line.find(',', line.find(',', line.find(',', line.find(',') + 1) + 1))) + "\n";
        return rows;
    }
};

const std::string kRun = "--game Snake --population 100 --max-time 10 --threads 0 --seed 9 ";
} // namespace

TEST_F(FilesWindowTest, RunsMoveBetweenEvolveAndTheWorkbenchAndContinueExactly)
{
    ASSERT_EQ(Evolve(kRun + "--generations 4 --csv " + PathOf("whole.csv")), 0);
    ASSERT_EQ(Evolve(kRun + "--generations 2 --save " + PathOf("a.run")), 0);

    ASSERT_NE(app->OpenRun(PathOf("a.run")).find("Opened"), std::string::npos);
    EXPECT_EQ(FindGame(app->session.settings.gameIndex)->comboText, std::string("Snake"));
    EXPECT_TRUE(app->evolverConstructed);
    EXPECT_EQ(app->statistics.generations.size(), 2u);
    app->session.evolver.RunGeneration();
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    ASSERT_NE(app->SaveRun(PathOf("b.run")).find("Saved"), std::string::npos);

    ASSERT_EQ(Evolve("--resume " + PathOf("b.run") + " --generations 1 --threads 0 --csv " + PathOf("end.csv")), 0);
    const std::string whole = Lines("whole.csv", 4);
    EXPECT_EQ(Lines("end.csv", 1), whole);
    EXPECT_FALSE(whole.empty());
}

TEST_F(FilesWindowTest, BadRunFileChangesNothing)
{
    std::ofstream(PathOf("bad.run")) << "not a run";
    const int generation = static_cast<int>(app->session.evolver.generation);
    const int gameIndex = app->session.settings.gameIndex;
    const std::string message = app->OpenRun(PathOf("bad.run"));
    EXPECT_NE(message.find(PathOf("bad.run")), std::string::npos) << message;
    EXPECT_EQ(app->session.settings.gameIndex, gameIndex);
    EXPECT_EQ(static_cast<int>(app->session.evolver.generation), generation);
    EXPECT_TRUE(app->evolverConstructed);
}

TEST_F(FilesWindowTest, ChampionOpensIntoThePreviewOfAGameWithItsInputsAndOutputs)
{
    ASSERT_EQ(Evolve(kRun + "--generations 1 --save-best " + PathOf("best.json")), 0);
    // The counting game has other input and output counts.
    const std::string refused = app->OpenOrganism(PathOf("best.json"));
    EXPECT_NE(refused.find("inputs"), std::string::npos) << refused;

    app->SwitchGame(FindGame("Snake")->index);
    app->BuildEvolver();
    app->evolverConstructed = true;
    ASSERT_NE(app->OpenOrganism(PathOf("best.json")).find("Previewing"), std::string::npos);
    OrganismRecord record;
    ASSERT_EQ(LoadOrganismFile(PathOf("best.json"), record), "");
    EXPECT_TRUE(app->preview.isAI);
    EXPECT_TRUE(app->preview.running);
    EXPECT_TRUE(std::equal(record.weights.begin(), record.weights.end(), app->preview.network.weights));
    // "Test" names the file rather than an organism of the population, until one is previewed.
    EXPECT_EQ(app->preview.organismFile, PathOf("best.json"));
    app->StartPreview(3);
    EXPECT_TRUE(app->preview.organismFile.empty());
}

// A save to a folder goes to a new file in it named after what is saved; a file path is kept.
TEST_F(FilesWindowTest, SavesToAFolderGetANewFileName)
{
    std::ofstream(PathOf("Snake-generation-4.run")) << "taken";
    std::ofstream(PathOf("Snake-generation-4-2.run")) << "taken";
    const std::string slash = folder.string() + "/";
    struct Case
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {slash, PathOf("Snake-generation-4-3.run")},           // a folder with '/', names taken
        {folder.string(), PathOf("Snake-generation-4-3.run")}, // an existing folder without it
        {slash + "new/", slash + "new/Snake-generation-4.run"}, // a folder still to be made
        {PathOf("mine.run"), PathOf("mine.run")},
        {PathOf("Snake-generation-4.run"), PathOf("Snake-generation-4.run")}, // a file is replaced
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesWindow::SaveTarget(c.path, "Snake-generation-4", ".run"), c.expected) << c.path;

    // The default path, the folder runs/, saves instead of failing.
    app->session.evolver.RunGeneration();
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    const std::string target = FilesWindow::SaveTarget(slash, "Counting-generation-1", ".run");
    const std::string message = app->SaveRun(target);
    EXPECT_NE(message.find("Saved"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_regular_file(target));
}

// The held-out history travels with the run: a reopened run shows evolve's "best test" values
// as the "Test" series and keeps adding to it; a file without it shows no series.
TEST_F(FilesWindowTest, AReopenedRunShowsItsHeldOutTestSeries)
{
    ASSERT_EQ(Evolve("--game FlappyBird --population 100 --max-time 10 --threads 0 --seed 5 --test-episodes 5 "
                     "--generations 3 --csv " + PathOf("t.csv") + " --save " + PathOf("t.run")),
              0);
    std::vector<float> expected;
    std::ifstream csv(PathOf("t.csv"));
    std::string line;
    std::getline(csv, line);
    ASSERT_NE(line.find("best_test"), std::string::npos) << line;
    while (std::getline(csv, line))
        expected.push_back(std::strtof(line.c_str() + line.rfind(',') + 1, nullptr));
    ASSERT_EQ(expected.size(), 3u);

    ASSERT_NE(app->OpenRun(PathOf("t.run")).find("Opened"), std::string::npos);
    EXPECT_EQ(TestSeries(app->statistics.generations), expected);
    app->session.evolver.RunGeneration();
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    EXPECT_EQ(TestSeries(app->statistics.generations).size(), 4u);

    const std::string older = std::string(WORKBENCH_SOURCE_DIR) + "/tests/session/older-files/flappy-before-best-steps.run";
    ASSERT_NE(app->OpenRun(older).find("Opened"), std::string::npos);
    EXPECT_TRUE(TestSeries(app->statistics.generations).empty());
    EXPECT_EQ(app->statistics.generations.size(), 2u);
}
