#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/GenerationRuns.h"
#include "session/FileKind.h"
#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/GenerationRun.h"
#include "session/TrackFile.h"
#include "tests/app/AppFixture.h"
#include "tests/app/GuiDriver.h"
#include "support/TestFolder.h"

// The "Files" operations: a run moves between evolve and the workbench and continues exactly,
// a champion opens into the preview, a bad file changes nothing, and no save loses a file.

namespace fs = std::filesystem;

namespace
{
class FilesWindowTest : public AppTest
{
protected:
    const TestFolder folder{"files-window"};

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

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file and folder under folder.
std::set<std::string> Contents(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().string());
    return names;
}

// A small track the racer accepts.
TrackShape Triangle()
{
    TrackShape shape;
    shape.anchors = {Vec2{0.0f, 50.0f}, Vec2{40.0f, -20.0f}, Vec2{-40.0f, -20.0f}};
    return shape;
}

// "Files" open and driven by clicks, its default folder the test's.
class FilesGui : public FilesWindowTest
{
protected:
    std::unique_ptr<GuiDriver> gui;

    void SetUp() override
    {
        FilesWindowTest::SetUp();
        app->files.folder = folder.string() + "/";
        gui = std::make_unique<GuiDriver>(*app);
        gui->drawFiles = true;
        gui->PlaceWindows();
        ImGui::SetWindowCollapsed("Files", false);
        gui->Frame();
        gui->Frame();
    }

    // As if typed into "Path".
    void Type(const std::string& text) { std::snprintf(app->files.path, sizeof app->files.path, "%s", text.c_str()); }

    static ImRect FilesRect()
    {
        const ImGuiWindow* window = ImGui::FindWindowByName("Files");
        return window == nullptr ? ImRect() : window->Rect();
    }
};
} // namespace

TEST_F(FilesWindowTest, RunsMoveBetweenEvolveAndTheWorkbenchAndContinueExactly)
{
    ASSERT_EQ(Evolve(kRun + "--generations 4 --csv " + PathOf("whole.csv")), 0);
    ASSERT_EQ(Evolve(kRun + "--generations 2 --save " + PathOf("a.run")), 0);

    ASSERT_NE(app->OpenRun(PathOf("a.run")).line.find("Opened"), std::string::npos);
    EXPECT_EQ(FindGame(app->session.settings.gameIndex)->comboText, std::string("Snake"));
    EXPECT_TRUE(app->evolverConstructed);
    EXPECT_EQ(app->statistics.generations.size(), 2u);
    app->session.evolver.RunGeneration();
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    ASSERT_NE(app->SaveRun(PathOf("b.run")).line.find("Saved"), std::string::npos);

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
    const std::string message = app->OpenRun(PathOf("bad.run")).line;
    EXPECT_NE(message.find(PathOf("bad.run")), std::string::npos) << message;
    EXPECT_EQ(app->session.settings.gameIndex, gameIndex);
    EXPECT_EQ(static_cast<int>(app->session.evolver.generation), generation);
    EXPECT_TRUE(app->evolverConstructed);
}

TEST_F(FilesWindowTest, ChampionOpensIntoThePreviewOfAGameWithItsInputsAndOutputs)
{
    ASSERT_EQ(Evolve(kRun + "--generations 1 --save-best " + PathOf("best.json")), 0);
    // The counting game has other input and output counts.
    const std::string refused = app->OpenOrganism(PathOf("best.json")).line;
    EXPECT_NE(refused.find("inputs"), std::string::npos) << refused;

    app->SwitchGame(FindGame("Snake")->index);
    app->BuildEvolver();
    app->evolverConstructed = true;
    ASSERT_NE(app->OpenOrganism(PathOf("best.json")).line.find("Previewing"), std::string::npos);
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

// Each save has its own name, extension and folder: a folder typed gets a new file in it; a name
// that ends as the save's files do is kept; any other (empty, another kind's) gets a new file
// in the save's own folder.
TEST_F(FilesWindowTest, EachSaveProposesItsOwnNameInItsOwnFolder)
{
    std::ofstream(PathOf("Snake-generation-4.run")) << "taken";
    std::ofstream(PathOf("Snake-generation-4-2.run")) << "taken";
    app->files.folder = folder.string() + "/";
    const std::string slash = folder.string() + "/";
    struct Case
    {
        std::string path;
        FileKind kind;
        std::string expected;
    } cases[] = {
        {slash, FileKind::Run, PathOf("Snake-generation-4-3.run")},           // a folder with '/', names taken
        {folder.string(), FileKind::Run, PathOf("Snake-generation-4-3.run")}, // an existing folder without it
        {slash + "new/", FileKind::Run, slash + "new/Snake-generation-4.run"}, // a folder still to be made
        {PathOf("mine.run"), FileKind::Run, PathOf("mine.run")},
        {PathOf("Snake-generation-4.run"), FileKind::Run, PathOf("Snake-generation-4.run")}, // asked before replacing
        {"", FileKind::Run, PathOf("Snake-generation-4-3.run")},
        {"", FileKind::Organism, slash + "organisms/Snake-generation-4.organism.json"},
        {"", FileKind::Track, slash + "tracks/Snake-generation-4.track.json"},
        {slash + "new/", FileKind::Track, slash + "new/Snake-generation-4.track.json"},
        {PathOf("mine.json"), FileKind::Organism, PathOf("mine.json")}, // as evolve names organisms
        {PathOf("mine.json"), FileKind::Track, PathOf("mine.json")},
        {PathOf("mine.track.json"), FileKind::Track, PathOf("mine.track.json")},
        // Another kind's name, or none the save knows.
        {PathOf("mine.track.json"), FileKind::Run, PathOf("Snake-generation-4-3.run")},
        {PathOf("mine.run"), FileKind::Organism, slash + "organisms/Snake-generation-4.organism.json"},
        {PathOf("mine.organism.json"), FileKind::Track, slash + "tracks/Snake-generation-4.track.json"},
        {PathOf("mine.track.json"), FileKind::Organism, slash + "organisms/Snake-generation-4.organism.json"},
        {PathOf("notes.txt"), FileKind::Run, PathOf("Snake-generation-4-3.run")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app->files.SaveTarget(c.path, c.kind, "Snake-generation-4"), c.expected)
            << c.path << " as " << FileKindName(c.kind);

    // The default, an empty path, saves instead of failing, and the folders are made.
    app->session.evolver.RunGeneration();
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    for (FileKind kind : {FileKind::Run, FileKind::Organism})
    {
        const std::string target = app->files.SaveTarget("", kind, "Counting-generation-1");
        const FileOutcome outcome =
            kind == FileKind::Run ? app->SaveRun(target) : app->ExportBestOrganism(target);
        EXPECT_FALSE(outcome.failed) << outcome.line;
        EXPECT_EQ(KindOfFile(target), kind) << target;
    }
}

// After a save the buttons stay where they were: a second click at the same place presses the
// same button, which asks before it replaces the file, and replaces it only when confirmed.
TEST_F(FilesGui, ASecondClickAtTheSamePlaceAsksBeforeReplacing)
{
    GenerationRuns::RunOneGeneration(*app);
    Type(folder.string() + "/");
    ImVec2 saveRun;
    ASSERT_TRUE(gui->Find("Files", "Save run", saveRun));
    const ImRect before = FilesRect();
    gui->ClickAt(saveRun);
    ASSERT_FALSE(app->files.message.failed) << app->files.message.line;
    const std::string saved = app->files.path;
    ASSERT_EQ(fs::path(saved).parent_path(), folder);
    ASSERT_EQ(KindOfFile(saved), FileKind::Run) << saved;
    gui->Frame();
    gui->Frame();
    const ImRect after = FilesRect();
    EXPECT_TRUE(before.Min.x == after.Min.x && before.Min.y == after.Min.y && before.Max.x == after.Max.x &&
                before.Max.y == after.Max.y)
        << "moved from (" << before.Min.x << ", " << before.Min.y << ")-(" << before.Max.x << ", " << before.Max.y
        << ") to (" << after.Min.x << ", " << after.Min.y << ")-(" << after.Max.x << ", " << after.Max.y << ")";

    const std::string bytes = ReadBytes(saved);
    const std::set<std::string> contents = Contents(folder);
    const ImGuiID question = GuiDriver::ItemId("Files", "Replace File?");
    GenerationRuns::RunOneGeneration(*app);
    struct Step
    {
        const char* answer;
        bool replaces;
    } steps[] = {{"Cancel", false}, {"Replace", true}};
    for (const Step& step : steps)
    {
        gui->ClickAt(saveRun);
        EXPECT_EQ(ReadBytes(saved), bytes) << "written before " << step.answer;
        EXPECT_EQ(Contents(folder), contents);
        ASSERT_EQ(GuiDriver::OpenPopupId(), question) << app->files.message.line;
        ImGuiWindow* popup = GuiDriver::OpenPopup();
        ASSERT_NE(popup, nullptr);
        ImVec2 answer;
        ASSERT_TRUE(gui->Find(popup->Name, popup->GetID(step.answer), answer)) << step.answer;
        gui->ClickAt(answer);
        EXPECT_EQ(GuiDriver::OpenPopupId(), 0u);
        EXPECT_FALSE(app->files.message.failed) << app->files.message.line;
        // The second generation's run differs from the first's.
        EXPECT_EQ(ReadBytes(saved) != bytes, step.replaces) << step.answer;
        EXPECT_EQ(KindOfFile(saved), FileKind::Run);
        EXPECT_EQ(Contents(folder), contents);
    }
}

// A save never writes over a file of another kind. A name that ends as another kind's files do
// gets the save's own new name in its own folder; a file whose content is another kind's, or
// nobody's, is refused in red whatever its name. The file named keeps its bytes either way.
TEST_F(FilesGui, ASaveNeverWritesOverAFileOfAnotherKind)
{
    GenerationRuns::RunOneGeneration(*app);
    ASSERT_FALSE(app->SaveRun(PathOf("source.run")).failed);
    ASSERT_FALSE(app->ExportBestOrganism(PathOf("source.organism.json")).failed);
    ASSERT_EQ(SaveTrackFile(PathOf("source.track.json"), Triangle()), "");
    const auto contentOf = [this](FileKind kind) {
        switch (kind)
        {
        case FileKind::Run:
            return ReadBytes(PathOf("source.run"));
        case FileKind::Organism:
            return ReadBytes(PathOf("source.organism.json"));
        case FileKind::Track:
            return ReadBytes(PathOf("source.track.json"));
        default:
            return std::string("notes of mine\n");
        }
    };

    struct Case
    {
        const char* name;   // the file typed into "Path"
        FileKind holds;     // what it holds
        const char* button;
        FileKind saves;     // what the button saves
        bool refused;
    } cases[] = {
        {"t.track.json", FileKind::Track, "Save run", FileKind::Run, false},
        {"r.run", FileKind::Run, "Export best organism", FileKind::Organism, false},
        {"t.run", FileKind::Track, "Save run", FileKind::Run, true},
        {"o.run", FileKind::Organism, "Save run", FileKind::Run, true},
        {"notes.run", FileKind::Other, "Save run", FileKind::Run, true},
        {"r.json", FileKind::Run, "Export best organism", FileKind::Organism, true},
        {"t.json", FileKind::Track, "Export best organism", FileKind::Organism, true},
        // The track's buttons are the racer's: these switch to it.
        {"o.organism.json", FileKind::Organism, "Save track", FileKind::Track, false},
        {"r.run", FileKind::Run, "Save track", FileKind::Track, false},
        {"o.json", FileKind::Organism, "Save track", FileKind::Track, true},
        {"r.track.json", FileKind::Run, "Save track", FileKind::Track, true},
    };
    for (const Case& c : cases)
    {
        if (c.saves == FileKind::Track && app->session.game->EditableTrack() == nullptr)
        {
            app->SwitchGame(FindGame("Racer")->index);
            gui->Frame();
            gui->Frame();
        }
        const std::string named = PathOf(c.name);
        const std::string content = contentOf(c.holds);
        WriteBytes(named, content);
        Type(named);
        const std::set<std::string> contents = Contents(folder);
        gui->Click("Files", c.button);
        EXPECT_EQ(ReadBytes(named), content) << c.button << " to " << c.name;
        EXPECT_EQ(app->files.message.failed, c.refused)
            << c.button << " to " << c.name << ": " << app->files.message.line;
        EXPECT_EQ(GuiDriver::OpenPopupId(), 0u) << c.name;
        if (c.refused)
        {
            EXPECT_EQ(Contents(folder), contents) << c.button << " to " << c.name;
            EXPECT_EQ(std::string(app->files.path), named);
        }
        else
        {
            EXPECT_NE(std::string(app->files.path), named);
            EXPECT_EQ(KindOfFile(app->files.path), c.saves) << app->files.path;
        }
    }
}

// The organism being previewed, the run and the track last opened are known under any of their
// names: a save over them asks, naming them, and a clip over them is refused.
TEST_F(FilesWindowTest, NoSaveOrClipGoesOverAFileTheSessionReadsUnasked)
{
    // A run and its champion, the champion with the odd name of a film, both open.
    const std::string run = PathOf("a.run");
    const std::string organism = PathOf("copy.gif");
    ASSERT_EQ(Evolve(kRun + "--generations 1 --save " + run + " --save-best " + organism), 0);
    ASSERT_FALSE(app->OpenRun(run).failed);
    ASSERT_FALSE(app->OpenOrganism(organism).failed);
    fs::create_directory(folder / "sub");
    fs::create_hard_link(organism, folder / "other-name.json");
    fs::create_symlink(run, folder / "link.run");
    const std::string organismBytes = ReadBytes(organism);
    const std::string runBytes = ReadBytes(run);

    // A save over a file the session opened asks, naming it, and writes only when confirmed.
    for (const std::string& name :
         {organism, PathOf("other-name.json"), (folder / "sub" / ".." / "copy.gif").string()})
    {
        const FileOutcome outcome = app->ExportBestOrganism(name);
        EXPECT_TRUE(outcome.asksToReplace) << name;
        EXPECT_NE(outcome.line.find("the organism being previewed"), std::string::npos) << outcome.line;
    }
    for (const std::string& name : {run, PathOf("link.run")})
    {
        const FileOutcome outcome = app->SaveRun(name);
        EXPECT_TRUE(outcome.asksToReplace) << name;
        EXPECT_NE(outcome.line.find("the run this session opened"), std::string::npos) << outcome.line;
    }
    std::snprintf(app->recording.path, sizeof app->recording.path, "%s", organism.c_str());
    app->StartRecording();
    EXPECT_FALSE(app->recording.Busy());
    EXPECT_NE(app->recording.message.find("the organism being previewed"), std::string::npos)
        << app->recording.message;
    EXPECT_EQ(ReadBytes(organism), organismBytes);
    EXPECT_EQ(ReadBytes(run), runBytes);

    app->SwitchGame(FindGame("Racer")->index);
    const std::string track = PathOf("t.track.json");
    ASSERT_EQ(SaveTrackFile(track, Triangle()), "");
    ASSERT_FALSE(app->OpenTrack(track).failed);
    const std::string trackBytes = ReadBytes(track);
    const FileOutcome asked = app->SaveTrack(track);
    EXPECT_TRUE(asked.asksToReplace);
    EXPECT_NE(asked.line.find("the track this session opened"), std::string::npos) << asked.line;
    EXPECT_EQ(ReadBytes(track), trackBytes);
    // Confirmed, the edited track goes back where it came from.
    EXPECT_FALSE(app->SaveTrack(track, true).failed);
    TrackShape reread;
    EXPECT_EQ(LoadTrackFile(track, reread), "");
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

    ASSERT_NE(app->OpenRun(PathOf("t.run")).line.find("Opened"), std::string::npos);
    EXPECT_EQ(TestSeries(app->statistics.generations), expected);
    app->session.evolver.RunGeneration();
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    EXPECT_EQ(TestSeries(app->statistics.generations).size(), 4u);

    const std::string older = std::string(WORKBENCH_SOURCE_DIR) + "/tests/session/older-files/flappy-before-best-steps.run";
    ASSERT_NE(app->OpenRun(older).line.find("Opened"), std::string::npos);
    EXPECT_TRUE(TestSeries(app->statistics.generations).empty());
    EXPECT_EQ(app->statistics.generations.size(), 2u);
}
