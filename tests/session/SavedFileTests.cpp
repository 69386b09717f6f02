/*
 * Builds small evolution sessions, runs a few generations, writes them out as run, organism or
 * track files and reads them back to check that nothing is lost. BuildSmallRun must come first: it
 * selects the game, changes the settings and only then builds the population, and RunGenerations
 * records one summary per generation, which CaptureRun stores as the file's history. Resumed runs
 * are compared with unbroken ones in two ways: SameSummaries compares the per-generation records
 * bit for bit, and PopulationHash covers every organism's raw bytes. Damaged files are made by
 * decoding a good file, editing one field and encoding it again, and every loader must refuse them
 * with one line that holds the path, leaving its output untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "session/EvolutionSession.h"
#include "session/FileKind.h"
#include "session/FitnessSummary.h"
#include "session/GenerationRun.h"
#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/RunFile.h"
#include "session/TrackFile.h"
#include "support/TestFolder.h"

// Run, organism and track files: a saved run continues exactly as if never stopped, a saved
// champion replays to its score, a saved track drives the same, and a damaged file is refused
// with one line and changes nothing.

namespace fs = std::filesystem;
using nlohmann::json;

namespace
{
// Gives each test a folder named "saved-files"; the tests save and load through the same name
// inside it.
class SavedFileTest : public ::testing::Test
{
protected:
    const TestFolder folder{"saved-files"};

    // Save and load are both called with the result of this, so they always meet at one file
    // inside the test folder.
    std::string PathOf(const char* name) const { return (folder / name).string(); }
};

std::string ReadBytes(const std::string& path)
{
    // Opened in binary so the CBOR of a run file comes back byte for byte, with no newline
    // translation.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Truncates on every write, so a short damaged case never keeps the tail of the longer case
    // written before it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The smallest run the settings allow, episodes on the calling thread.
void BuildSmallRun(EvolutionSession& session, int gameIndex, bool constantSeed, int episodes = 1)
{
    session.SelectGame(gameIndex);
    Settings settings = session.settings;
    settings.population = 100;
    settings.episodes = episodes;
    settings.maxTime = 10.0f;
    settings.constantSeed = constantSeed;
    settings.multithreadEpisodes = false;
    // ChangeSettings takes the whole edited copy, and BuildPopulation follows it, so the organisms
    // are made with the population and episode count just set.
    session.ChangeSettings(settings);
    session.BuildPopulation();
}

std::vector<GenerationRecord> RunGenerations(EvolutionSession& session, int count)
{
    std::vector<GenerationRecord> summaries;
    for (int i = 0; i < count; ++i)
    {
        session.evolver.RunGeneration();
        // Each generation is summarised right after it runs; summarising later would only describe
        // the last population.
        summaries.push_back(SummariseGeneration(session, 0.0));
    }
    return summaries;
}

// FNV-1a over every organism's weights, fitness, steps and running.
uint64_t PopulationHash(const NetworkEvolver& evolver)
{
    // The 64-bit FNV offset basis and prime. Bytes are mixed in organism order, so the same
    // organisms in another order give another hash.
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const Organism& organism = evolver.organisms[i];
        // Raw float bytes are hashed rather than values, so a weight that differs in its last bit,
        // or a 0 against a -0, changes the hash.
        mix(organism.network.weights, sizeof(float) * organism.network.weightCount);
        mix(&organism.fitness, sizeof organism.fitness);
        mix(&organism.steps, sizeof organism.steps);
        // Includes the running flag, so two populations with equal scores but organisms left in
        // different states do not match.
        mix(&organism.running, sizeof organism.running);
    }
    return hash;
}

bool SameSummaries(const std::vector<GenerationRecord>& a, const std::vector<GenerationRecord>& b)
{
    if (a.size() != b.size())
        return false;
    // Bit for bit, the fields a run file keeps.
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i].average, b[i].average) || !same(a[i].maximum, b[i].maximum) ||
            !same(a[i].minimum, b[i].minimum) || a[i].bestSteps != b[i].bestSteps || a[i].tested != b[i].tested ||
            (a[i].tested && !same(a[i].bestTest, b[i].bestTest)))
            return false;
    return true;
}

// A Racer track that is not the default one: the editor's kind of change.
TrackShape BentTrack()
{
    TrackShape shape;
    // Every coordinate is a float exactly, such as 45.5 and 40.25, so a saved and loaded track can
    // be compared with ==. The six anchors and the 6.5 radius are the values
    // ResumedRacerKeepsItsTrack checks after a resume.
    shape.anchors = {{0.0f, 50.0f}, {45.5f, 40.25f}, {20.0f, 0.0f}, {55.0f, -30.0f}, {0.0f, -55.0f}, {-80.0f, 0.0f}};
    shape.radius = 6.5f;
    return shape;
}
} // namespace

TEST_F(SavedFileTest, ResumedRunGivesTheSameGenerationsAsAnUninterruptedOne)
{
    constexpr int kBefore = 2;
    constexpr int kAfter = 3;
    for (const GameEntry& game : GameTable())
    {
        // Covers both seeding modes with one and with three episodes, because kept start states
        // and several episodes each add state to the file.
        for (const auto& [constantSeed, episodes] : {std::pair{false, 1}, {true, 1}, {false, 3}, {true, 3}})
        {
            SCOPED_TRACE(std::string(game.comboText) + (constantSeed ? ", constant seed" : ", new seed each time") +
                         ", episodes " + std::to_string(episodes));
            EvolutionSession whole(7);
            BuildSmallRun(whole, game.index, constantSeed, episodes);
            // The unbroken reference: five generations in one session, the same seed and settings
            // as the run that is saved.
            const std::vector<GenerationRecord> all = RunGenerations(whole, kBefore + kAfter);

            EvolutionSession first(7);
            BuildSmallRun(first, game.index, constantSeed, episodes);
            const std::vector<GenerationRecord> history = RunGenerations(first, kBefore);
            ASSERT_EQ(SaveRunFile(PathOf("run"), CaptureRun(first, history)), "");

            // Another seed and game before: everything must come from the file.
            EvolutionSession resumed(99);
            // The next game in the table, with the last wrapping to index 0, the other seeding
            // mode and a different seed, so anything RestoreRun fails to take from the file shows
            // up as a difference.
            BuildSmallRun(resumed, (game.index + 1) % static_cast<int>(GameTable().size()), !constantSeed);
            RunSnapshot snapshot;
            ASSERT_EQ(LoadRunFile(PathOf("run"), snapshot), "");
            // The history read back must be bit-equal to what CaptureRun was given.
            EXPECT_TRUE(SameSummaries(snapshot.history, history));
            RestoreRun(resumed, snapshot);
            EXPECT_EQ(resumed.evolver.generation, static_cast<uint32_t>(kBefore));
            const std::vector<GenerationRecord> after = RunGenerations(resumed, kAfter);

            // The resumed generations 2 to 4 must equal the reference's records at the same
            // indices.
            EXPECT_TRUE(SameSummaries(after, std::vector<GenerationRecord>(all.begin() + kBefore, all.end())));
            // Matching summaries could hide different organisms; the hash covers every weight,
            // fitness, step count and running flag.
            EXPECT_EQ(PopulationHash(resumed.evolver), PopulationHash(whole.evolver));
        }
    }
}

TEST_F(SavedFileTest, KeptStartStatesAddedMidRunResumeExactly)
{
    // With "Constant seed" on, raising "Episodes" adds start states after the first generation;
    // each is a function of the run's seed, its index and the engine state the file holds.
    const int flappy = FindGame("FlappyBird")->index;
    // Raises the episode count to 4 mid-run through ChangeSettings, as the window does; with a
    // constant seed this adds start states to the run.
    const auto raise = [](EvolutionSession& session) {
        Settings settings = session.settings;
        settings.episodes = 4;
        session.ChangeSettings(settings);
    };
    EvolutionSession whole(11);
    BuildSmallRun(whole, flappy, true, 2);
    std::vector<GenerationRecord> all = RunGenerations(whole, 2);
    // The reference: two generations at 2 episodes, then three at 4, five records in all.
    raise(whole);
    for (const GenerationRecord& summary : RunGenerations(whole, 3))
        all.push_back(summary);

    EvolutionSession first(11);
    BuildSmallRun(first, flappy, true, 2);
    std::vector<GenerationRecord> history = RunGenerations(first, 2);
    raise(first);
    // The saved run stops after the first generation at 4 episodes, so the file holds start states
    // added mid-run.
    history.push_back(RunGenerations(first, 1)[0]);
    ASSERT_EQ(SaveRunFile(PathOf("run"), CaptureRun(first, history)), "");

    // Not built with BuildSmallRun: RestoreRun alone must set up the game, the settings and the
    // population.
    EvolutionSession resumed(99);
    RunSnapshot snapshot;
    ASSERT_EQ(LoadRunFile(PathOf("run"), snapshot), "");
    EXPECT_TRUE(snapshot.ownStartEngines);
    RestoreRun(resumed, snapshot);
    // Two resumed generations must match the reference's records 3 and 4.
    EXPECT_TRUE(SameSummaries(RunGenerations(resumed, 2), std::vector<GenerationRecord>(all.begin() + 3, all.end())));
    EXPECT_EQ(PopulationHash(resumed.evolver), PopulationHash(whole.evolver));
}

TEST_F(SavedFileTest, ResumedRacerKeepsItsTrack)
{
    const int racer = FindGame("Racer")->index;
    EvolutionSession whole(3);
    whole.SelectGame(racer);
    // The cast relies on the selected game being the Racer. The track is applied before the
    // population is built, so the run starts on it.
    ASSERT_EQ(ApplyTrack(static_cast<RacerSystem&>(*whole.game), BentTrack()), "");
    Settings settings = whole.settings;
    settings.population = 100;
    settings.maxTime = 10.0f;
    settings.multithreadEpisodes = false;
    whole.ChangeSettings(settings);
    whole.BuildPopulation();
    const std::vector<GenerationRecord> history = RunGenerations(whole, 1);
    ASSERT_EQ(SaveRunFile(PathOf("run"), CaptureRun(whole, history)), "");
    // The reference runs one more generation after the save, so both sessions are compared at
    // generation 2.
    RunGenerations(whole, 1);

    EvolutionSession resumed(3);
    RunSnapshot snapshot;
    ASSERT_EQ(LoadRunFile(PathOf("run"), snapshot), "");
    RestoreRun(resumed, snapshot);
    const auto& track = static_cast<const RacerSystem&>(*resumed.game);
    // The restored game must carry the saved track, with BentTrack's radius and six segments, not
    // the default one.
    EXPECT_EQ(track.trackRadius, 6.5f);
    EXPECT_EQ(track.path.SegmentCount(), 6);
    RunGenerations(resumed, 1);
    EXPECT_EQ(PopulationHash(resumed.evolver), PopulationHash(whole.evolver));
}

TEST_F(SavedFileTest, RunFileTakesAboutFourBytesPerWeight)
{
    EvolutionSession session(5);
    BuildSmallRun(session, FindGame("Snake")->index, true);
    // The settings are edited directly and the population built again, so the organisms have two
    // hidden layers of 64 nodes.
    session.settings.hiddenLayerSizes = {64, 64};
    session.settings.hiddenLayerCount = 2;
    session.BuildPopulation();
    ASSERT_EQ(SaveRunFile(PathOf("run"), CaptureRun(session, RunGenerations(session, 1))), "");
    // Weight count of all 100 organisms. Staying under 4.5 bytes per weight means weights are
    // stored as packed 4-byte floats, with everything else taking less than half a byte per
    // weight.
    const double weights = 100.0 * session.evolver.organisms[0].network.weightCount;
    EXPECT_LT(static_cast<double>(fs::file_size(PathOf("run"))) / weights, 4.5);
}

TEST_F(SavedFileTest, ExportedChampionReplaysToItsRecordedFitness)
{
    for (const GameEntry& game : GameTable())
    {
        for (const bool constantSeed : {false, true})
        {
            SCOPED_TRACE(std::string(game.comboText) + (constantSeed ? ", constant seed" : ", new seed each time"));
            EvolutionSession session(11);
            BuildSmallRun(session, game.index, constantSeed);
            RunGenerations(session, 3);
            const OrganismRecord best = CaptureBestOrganism(session);
            // The captured champion is the organism with the generation's highest fitness.
            EXPECT_EQ(best.fitness, SummariseFitness(session.evolver).maximum);
            ASSERT_EQ(SaveOrganismFile(PathOf("best.json"), best), "");

            OrganismRecord loaded;
            ASSERT_EQ(LoadOrganismFile(PathOf("best.json"), loaded), "");
            EXPECT_EQ(loaded.weights, best.weights);
            EXPECT_EQ(loaded.fitness, best.fitness);
            // The replay must reproduce the recorded fitness exactly from the loaded record, with
            // either seeding mode.
            EXPECT_EQ(ReplayOrganism(loaded), best.fitness);
        }
    }
}

TEST_F(SavedFileTest, TrackRoundTripCastsTheSameRays)
{
    RacerSystem original;
    ASSERT_EQ(ApplyTrack(original, BentTrack()), "");
    // A drag in the editor, so that the saved anchors are not the ones given above.
    ASSERT_TRUE(original.SetEditing(true));
    // A press at (20, 0), which is one of BentTrack's anchors, selects it for the drag that
    // follows.
    ASSERT_TRUE(original.EditMouseButton(GameMouseButton::Left, KeyAction::Press, {20.0f, 0.0f}));
    ASSERT_TRUE(original.DragSelectedTo({24.75f, 3.5f}));
    ASSERT_EQ(SaveTrackFile(PathOf("track.json"), TrackOf(original)), "");

    TrackShape shape;
    ASSERT_EQ(LoadTrackFile(PathOf("track.json"), shape), "");
    RacerSystem loaded;
    ASSERT_EQ(ApplyTrack(loaded, shape), "");
    // The path built from the loaded anchors must match point for point, compared exactly.
    ASSERT_EQ(loaded.path.points.size(), original.path.points.size());
    for (size_t i = 0; i < original.path.points.size(); ++i)
    {
        EXPECT_EQ(loaded.path.points[i].x, original.path.points[i].x);
        EXPECT_EQ(loaded.path.points[i].y, original.path.points[i].y);
    }
    int hits = 0;
    for (const Vec2 origin : original.centreLine)
    {
        for (int k = 0; k < 8; ++k)
        {
            // 0.785398 is close to a quarter of pi, so k from 0 to 7 casts in eight directions 45
            // degrees apart.
            const float angle = 0.785398f * static_cast<float>(k);
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            float expected = 0.0f;
            float actual = 0.0f;
            const bool hit = original.RayCastTrack(origin, direction, RacerSystem::kSensorRange, &expected);
            EXPECT_EQ(loaded.RayCastTrack(origin, direction, RacerSystem::kSensorRange, &actual), hit);
            EXPECT_EQ(actual, expected);
            hits += hit ? 1 : 0;
        }
    }
    // At least one ray must hit; if every ray missed, equal results would prove nothing.
    EXPECT_GT(hits, 0);
    // The start position and angle are also built from the track, so they must survive the round
    // trip too.
    EXPECT_EQ(loaded.startPack.position.x, original.startPack.position.x);
    EXPECT_EQ(loaded.startPack.angle, original.startPack.angle);
}

TEST_F(SavedFileTest, TrackIsRefusedWhileGenerationsRun)
{
    RacerSystem racer;
    racer.SetEvolving(true);
    // A track cannot be applied while generations run; the refusal must leave the default radius
    // in place.
    EXPECT_NE(ApplyTrack(racer, BentTrack()), "");
    EXPECT_EQ(racer.trackRadius, RacerSystem::kDefaultTrackRadius);
    racer.SetEvolving(false);
}

namespace
{
// A run file edited as a document.
struct RunDamage
{
    const char* name;
    // A plain function pointer, so the table can hold captureless lambdas that edit the decoded
    // document in place.
    void (*edit)(json& document);
    const char* fault; // a word the message must hold
};

json DecodeRun(const std::string& bytes)
{
    // Used only on files this test just saved; json::from_cbor throws on bytes it cannot read.
    return json::from_cbor(bytes);
}

std::string EncodeRun(const json& document)
{
    const std::vector<std::uint8_t> bytes = json::to_cbor(document);
    return std::string(bytes.begin(), bytes.end());
}

void SetFloat(json& document, const char* key, size_t index, float value)
{
    // Float arrays are CBOR byte strings, so a value is written into the bytes at index times
    // four. The index must lie inside the array: "NaN weight" needs at least 18 weights, "infinite
    // fitness" at least 4 organisms.
    std::vector<std::uint8_t>& bytes = document[key].get_binary();
    std::memcpy(bytes.data() + index * sizeof(float), &value, sizeof value);
}

// Each entry breaks one thing in an otherwise good run: a field removed, a wrong value, or an
// array cut short. For example, "weights short" keeps 40 bytes, which is ten floats, far fewer
// than the population holds.
const RunDamage kRunDamages[] = {
    {"format removed", [](json& d) { d.erase("format"); }, "format"},
    {"another format", [](json& d) { d["format"] = "neuroevolution-organism"; }, "format"},
    {"newer version", [](json& d) { d["version"] = 2; }, "newer"},
    {"version removed", [](json& d) { d.erase("version"); }, "version"},
    {"unknown game", [](json& d) { d["settings"]["Game"] = "Chess"; }, "game"},
    {"population out of range", [](json& d) { d["settings"]["Population"] = 7; }, "Population"},
    {"layers of another game", [](json& d) { d["layers"] = {4, 10, 1}; }, "layers"},
    {"hidden layers disagree with layers", [](json& d) { d["settings"]["Nodes per layer"] = {3}; }, "layers"},
    {"weight count", [](json& d) { d["weightCount"] = 12; }, "weightCount"},
    {"NaN weight", [](json& d) { SetFloat(d, "weights", 17, std::numeric_limits<float>::quiet_NaN()); }, "finite"},
    {"infinite fitness", [](json& d) { SetFloat(d, "fitness", 3, std::numeric_limits<float>::infinity()); },
     "finite"},
    {"weights short", [](json& d) { d["weights"].get_binary().resize(40); }, "bytes"},
    {"weights removed", [](json& d) { d.erase("weights"); }, "weights"},
    {"steps short", [](json& d) { d["steps"].erase(0); }, "steps"},
    {"ranking repeats", [](json& d) { d["ranking"][1] = d["ranking"][0]; }, "ranking"},
    {"engine damaged", [](json& d) { d["engine"] = "12 34"; }, "engine"},
    {"game engine zero", [](json& d) { d["gameRandom"] = 0; }, "gameRandom"},
    {"history short", [](json& d) { d["history"]["maximum"].get_binary().resize(2); }, "history"},
    {"track removed", [](json& d) { d.erase("track"); }, "track"},
    {"track of two anchors", [](json& d) { d["track"]["anchors"] = {{0, 0}, {1, 1}}; }, "anchors"},
};
} // namespace

TEST_F(SavedFileTest, DamagedRunFilesAreRefusedWithOneLine)
{
    EvolutionSession session(13);
    // A Racer run with a constant seed, so the good file holds a track and kept start states that
    // the damages can reach.
    BuildSmallRun(session, FindGame("Racer")->index, true);
    const std::vector<GenerationRecord> history = RunGenerations(session, 1);
    ASSERT_EQ(SaveRunFile(PathOf("good.run"), CaptureRun(session, history)), "");
    const std::string good = ReadBytes(PathOf("good.run"));

    struct Case
    {
        std::string name;
        std::string bytes;
        std::string fault;
    };
    std::vector<Case> cases;
    // Cuts at 0, 1 and 10 bytes, at a third and a half of the file, and one byte short of whole;
    // each must be reported as truncated.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{10}, good.size() / 3, good.size() / 2, good.size() - 1})
        cases.push_back({"truncated to " + std::to_string(size), good.substr(0, size), "truncated"});
    // Byte 0 opens the document; byte 3 is inside the first key's name, "engine".
    const std::pair<size_t, const char*> flips[] = {{0, "not a readable run file"}, {3, "\"engine\""}};
    for (const auto& [at, fault] : flips)
    {
        std::string flipped = good;
        // XOR with 0xff flips all eight bits of the byte.
        flipped[at] = static_cast<char>(flipped[at] ^ 0xff);
        cases.push_back({"byte " + std::to_string(at) + " flipped", flipped, fault});
    }
    cases.push_back({"bytes after the run", good + std::string(4096, 'x'), "damaged"});
    // Valid JSON, but not CBOR, so the run loader must refuse it as unreadable rather than as a
    // run with missing fields.
    cases.push_back({"a JSON text", "{\"format\": \"neuroevolution-run\"}", "not a readable run file"});
    for (const RunDamage& damage : kRunDamages)
    {
        // Each damage starts from a fresh decode of the good file, so the edits never add up.
        json document = DecodeRun(good);
        damage.edit(document);
        cases.push_back({damage.name, EncodeRun(document), damage.fault});
    }

    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        WriteBytes(PathOf("bad.run"), test.bytes);
        RunSnapshot snapshot;
        // A sentinel: a refused load must leave the snapshot exactly as it was, with its
        // generation unchanged and no weights.
        snapshot.generation = 4242;
        const std::string error = LoadRunFile(PathOf("bad.run"), snapshot);
        EXPECT_NE(error.find(PathOf("bad.run")), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(test.fault), std::string::npos) << error;
        EXPECT_EQ(snapshot.generation, 4242u);
        EXPECT_TRUE(snapshot.weights.empty());
    }

    RunSnapshot snapshot;
    const std::string missing = LoadRunFile(PathOf("none.run"), snapshot);
    // A missing file is refused too, and the message carries the system's reason.
    EXPECT_NE(missing.find("No such file"), std::string::npos) << missing;
}

TEST_F(SavedFileTest, DamagedOrganismAndTrackFilesAreRefusedWithOneLine)
{
    EvolutionSession session(17);
    BuildSmallRun(session, FindGame("Racer")->index, true);
    RunGenerations(session, 1);
    ASSERT_EQ(SaveOrganismFile(PathOf("good.json"), CaptureBestOrganism(session)), "");
    const std::string good = ReadBytes(PathOf("good.json"));
    // Parsed once; edited copies this document for each case and writes it back as text.
    const json document = json::parse(good);

    struct Case
    {
        std::string name;
        std::string text;
        const char* fault;
    };
    const auto edited = [&document](void (*edit)(json&)) {
        json copy = document;
        edit(copy);
        return copy.dump();
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "JSON"},
        {"empty", "", "JSON"},
        {"a run file's format", edited([](json& d) { d["format"] = "neuroevolution-run"; }), "format"},
        {"newer version", edited([](json& d) { d["version"] = 9; }), "newer"},
        {"unknown game", edited([](json& d) { d["game"] = "Pong"; }), "game"},
        {"game and settings disagree", edited([](json& d) { d["game"] = "Snake"; }), "game"},
        {"weight not a number", edited([](json& d) { d["weights"][5] = nullptr; }), "weight 5"},
        {"weight too large", edited([](json& d) { d["weights"][2] = 1e300; }), "weight 2"},
        {"a weight missing", edited([](json& d) { d["weights"].erase(0); }), "weights"},
        {"wrong topology", edited([](json& d) { d["layers"] = {7, 11, 2}; }), "layers"},
        {"fitness removed", edited([](json& d) { d.erase("fitness"); }), "fitness"},
        {"start state zero", edited([](json& d) { d["startStateRandom"] = 0; }), "startStateRandom"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        WriteBytes(PathOf("bad.json"), test.text);
        OrganismRecord record;
        record.generation = 4242;
        const std::string error = LoadOrganismFile(PathOf("bad.json"), record);
        EXPECT_NE(error.find(PathOf("bad.json")), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(test.fault), std::string::npos) << error;
        // The record's generation must survive a refused load, as the run snapshot's does.
        EXPECT_EQ(record.generation, 4242u);
    }

    const Case trackCases[] = {
        {"truncated", "{\"format\": \"neuroevolution-track\", \"version\": 1, \"radius\"", "JSON"},
        {"an organism", good, "format"},
        {"radius out of range", R"({"format": "neuroevolution-track", "version": 1, "radius": 40,
            "anchors": [[0, 0], [10, 0], [0, 10]]})", "radius"},
        {"anchor not a pair", R"({"format": "neuroevolution-track", "version": 1, "radius": 8,
            "anchors": [[0, 0], [10], [0, 10]]})", "pair"},
        {"newer version", R"({"format": "neuroevolution-track", "version": 3, "radius": 8,
            "anchors": [[0, 0], [10, 0], [0, 10]]})", "newer"},
    };
    for (const Case& test : trackCases)
    {
        SCOPED_TRACE(test.name);
        WriteBytes(PathOf("bad.track"), test.text);
        TrackShape shape;
        const std::string error = LoadTrackFile(PathOf("bad.track"), shape);
        EXPECT_NE(error.find(PathOf("bad.track")), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(test.fault), std::string::npos) << error;
        EXPECT_TRUE(shape.anchors.empty());
    }
}

TEST_F(SavedFileTest, AnOlderRunKeepingSeveralStartStatesPlaysItsElitesAgain)
{
    // A file from before start states had engines of their own kept states drawn otherwise:
    // its elites' fitness was earned on them. One start state, or new ones each generation,
    // needs nothing forgotten.
    struct Case
    {
        bool constantSeed;
        int episodes;
        bool forgets;
    };
    // Only a constant seed with several episodes keeps start states that an older file drew
    // differently, so only that case forgets its elites' fitness.
    for (const Case c : {Case{true, 3, true}, Case{true, 1, false}, Case{false, 3, false}})
    {
        SCOPED_TRACE("constant seed " + std::to_string(c.constantSeed) + ", episodes " + std::to_string(c.episodes));
        EvolutionSession run(5);
        BuildSmallRun(run, FindGame("Snake")->index, c.constantSeed, c.episodes);
        const std::vector<GenerationRecord> history = RunGenerations(run, 2);
        ASSERT_EQ(SaveRunFile(PathOf("new.run"), CaptureRun(run, history)), "");
        json document = DecodeRun(ReadBytes(PathOf("new.run")));
        // The erase must remove exactly one key, which proves the new file had the field; without
        // it the document reads as an older file.
        ASSERT_EQ(document.erase("ownStartEngines"), 1u);
        WriteBytes(PathOf("old.run"), EncodeRun(document));

        RunSnapshot snapshot;
        ASSERT_EQ(LoadRunFile(PathOf("old.run"), snapshot), "");
        EXPECT_FALSE(snapshot.ownStartEngines);
        EvolutionSession resumed(99);
        RestoreRun(resumed, snapshot);
        // Elite fitness is kept only with a constant seed and nothing to forget, which here is the
        // single-episode case.
        EXPECT_EQ(resumed.evolver.config.keepEliteFitness, c.constantSeed && !c.forgets);
        // Whatever was pending in the run that saved the file stays pending, and forgetting makes
        // it pending as well.
        EXPECT_EQ(resumed.evolver.keepEliteFitnessPending, run.evolver.keepEliteFitnessPending || c.forgets);
    }
}

// A save asks what a file is by its content, never by its name: a run called "best.json" is a
// run, and a file that only looks like one of ours is nobody's.
TEST_F(SavedFileTest, AFileIsKnownByWhatItHoldsNotByItsName)
{
    EvolutionSession session(17);
    BuildSmallRun(session, FindGame("PoleBalancer")->index, false);
    const std::vector<GenerationRecord> history = RunGenerations(session, 1);
    // The names are chosen to mislead: a run under ".json", an organism under ".run", a track
    // under a name that holds both.
    ASSERT_EQ(SaveRunFile(PathOf("run.json"), CaptureRun(session, history)), "");
    ASSERT_EQ(SaveOrganismFile(PathOf("organism.run"), CaptureBestOrganism(session)), "");
    TrackShape triangle;
    triangle.anchors = {Vec2{0.0f, 50.0f}, Vec2{40.0f, -20.0f}, Vec2{-40.0f, -20.0f}};
    ASSERT_EQ(SaveTrackFile(PathOf("track.organism.json"), triangle), "");
    WriteBytes(PathOf("text.run"), "not a run\n");
    WriteBytes(PathOf("empty.run"), "");
    WriteBytes(PathOf("other.json"), R"({"format": "something-else", "version": 1})");
    WriteBytes(PathOf("no-format.json"), R"({"version": 1})");
    // A folder whose name ends in ".run" must not be taken for a run file.
    fs::create_directory(folder / "folder.run");

    struct Case
    {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"run.json", FileKind::Run},
        {"organism.run", FileKind::Organism},
        {"track.organism.json", FileKind::Track},
        {"text.run", FileKind::Other},
        {"empty.run", FileKind::Other},
        {"other.json", FileKind::Other},
        {"no-format.json", FileKind::Other},
        {"folder.run", FileKind::Other},
        {"missing.run", FileKind::Missing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindOfFile(PathOf(c.name)), c.kind) << c.name;
}
