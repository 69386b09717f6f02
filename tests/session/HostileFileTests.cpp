#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/DocumentReader.h"
#include "session/FileCodec.h"
#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/RunFile.h"
#include "session/Settings.h"
#include "session/TrackFile.h"
#include "support/TestFolder.h"

// Files a user did not write with these programs, or wrote with an older one: the hostile ones
// are refused in one line naming the file and the fault without a crash or a long wait, the
// older ones open with what they lack at its default.

namespace fs = std::filesystem;
using nlohmann::json;

namespace
{
class HostileFileTest : public ::testing::Test
{
protected:
    const TestFolder folder{"hostile-files"};

    std::string Write(const char* name, const std::string& bytes) const
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
};

std::string Nested(size_t depth, const std::string& open, const std::string& inside, const std::string& close)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += open;
    text += inside;
    for (size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

std::string Cbor(const json& document)
{
    const std::vector<std::uint8_t> bytes = json::to_cbor(document);
    return std::string(bytes.begin(), bytes.end());
}

const std::string kOlderFiles = std::string(WORKBENCH_SOURCE_DIR) + "/tests/session/older-files/";

std::string ReadFixture(const char* name)
{
    std::ifstream in(kOlderFiles + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ExpectOneLineNaming(const std::string& error, const std::string& path, const std::string& fault)
{
    EXPECT_NE(error.find('"' + path + '"'), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find(fault), std::string::npos) << error;
}
} // namespace

TEST_F(HostileFileTest, HostileRunFilesAreRefusedInOneLine)
{
    json good;
    ASSERT_EQ(ParseCborDocument(ReadFixture("flappy-before-best-steps.run"), good), "");
    json seedZero = good;
    seedZero["seed"] = 0;
    // The evolver's engine with every one of its 624 state words 0: it draws only zeros, and
    // resuming from it used to spin for ever in the first normal draw.
    json zeroEngine = good;
    {
        std::istringstream words(good["engine"].get<std::string>());
        std::string word;
        std::string zeroed;
        for (int i = 0; words >> word; ++i)
            zeroed += (i == 0 ? "" : " ") + (i < 624 ? std::string("0") : word);
        zeroEngine["engine"] = zeroed;
    }
    // A block name a file brings is shown escaped, not sent raw to the terminal.
    json controlName = good;
    controlName["optimizer"] = {{"sigma\n\x1b[2J", 1}};
    std::string duplicate = Cbor({{"format", "neuroevolution-run"}, {"formaT", 1}});
    duplicate[duplicate.find("formaT") + 5] = 't'; // two keys "format" in one map

    const struct
    {
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        // 150,000 one-entry arrays around an empty map: the reader used to overflow its stack.
        {"deep nesting", std::string(150000, '\x81') + '\x80', "nested deeper"},
        // An array header that declares 2^60 entries.
        {"huge declared array", std::string("\x9b\x10\0\0\0\0\0\0\0\0", 10), "declares"},
        {"huge declared map", std::string("\xbb\x10\0\0\0\0\0\0\0\0", 10), "declares"},
        {"duplicate key", duplicate, "appears twice"},
        {"bytes after a NUL", Cbor(good) + std::string("\0 trailing", 10), "damaged at byte"},
        {"seed 0", Cbor(seedZero), "\"seed\""},
        {"an engine of all zeros", Cbor(zeroEngine), "\"engine\" is damaged: a random engine state of all zeros"},
        {"a control character in a block name", Cbor(controlName), "block \"sigma\\x0a\\x1b[2J\" has no type"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = Write("hostile.run", test.bytes);
        RunSnapshot snapshot;
        snapshot.generation = 4242;
        ExpectOneLineNaming(LoadRunFile(path, snapshot), path, test.fault);
        EXPECT_EQ(snapshot.generation, 4242u);
    }
}

TEST_F(HostileFileTest, HostileJsonFilesAreRefusedInOneLine)
{
    const std::string organism = ReadFixture("flappy-before-episodes.json");
    const std::string track = R"({"format": "neuroevolution-track", "version": 1, "radius": 8,
        "anchors": [[0, 50], [40, 0], [0, -50], [-40, 0]]})";
    std::string deepWeight = organism;
    deepWeight.insert(deepWeight.find("\"weights\": [") + 12, Nested(200000, "[", "", "]") + ",");
    std::string deepAnchor = track;
    deepAnchor.replace(deepAnchor.find("[[0, 50]"), 8, "[[" + Nested(200000, "[", "0", "]") + ", 50]");

    std::string manyAnchors = R"({"format": "neuroevolution-track", "version": 1, "radius": 8, "anchors": [)";
    for (int i = 0; i < 101; ++i)
        manyAnchors += (i == 0 ? "[" : ", [") + std::to_string(200.0 * std::cos(i / 16.0)) + ", " +
                       std::to_string(200.0 * std::sin(i / 16.0)) + "]";
    manyAnchors += "]}";

    const struct
    {
        const char* name;
        bool isTrack;
        std::string text;
        const char* fault;
    } cases[] = {
        {"a weight nested 200,000 deep", false, deepWeight, "nested deeper"},
        {"an anchor nested 200,000 deep", true, deepAnchor, "nested deeper"},
        {"organism: text after a NUL", false, organism + std::string("\0 not JSON {{", 13), "NUL"},
        {"track: text after a NUL", true, track + std::string("\0", 1) + "x", "NUL"},
        {"track: text after the object", true, track + " {}", "damaged at byte"},
        {"track: a key twice", true, R"({"format": "neuroevolution-track", "version": 1, "radius": 8, "radius": 9,
            "anchors": [[0, 50], [40, 0], [0, -50]]})", "\"radius\" appears twice"},
        // Tracks that took minutes to check: the track limits refuse them before any work.
        {"track: 101 anchors", true, manyAnchors, "3 to 100 points"},
        {"track: the default track scaled x1000", true, R"({"format": "neuroevolution-track", "version": 1,
            "radius": 8, "anchors": [[0, 50000], [38057, 42715], [13676, 5450], [51536, -29435], [0, -50000],
            [-93161, -495], [-83448, 20515], [-27353, -4856]]})", "outside the track limits"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = Write("hostile.json", test.text);
        std::string error;
        if (test.isTrack)
        {
            TrackShape shape;
            error = LoadTrackFile(path, shape);
            EXPECT_TRUE(shape.anchors.empty());
        }
        else
        {
            OrganismRecord record;
            error = LoadOrganismFile(path, record);
            EXPECT_TRUE(record.weights.empty());
        }
        ExpectOneLineNaming(error, path, test.fault);
    }
}

// A file over a reader's limit is refused from its size alone, before a byte is read: a sparse
// file of 2 GiB costs its maker nothing and used to cost the reader seconds and gigabytes.
TEST_F(HostileFileTest, OversizedFilesAreRefusedBeforeAnythingIsRead)
{
    const std::string path = (folder / "sparse").string();
    std::ofstream(path, std::ios::binary).put('x');
    const struct
    {
        const char* name;
        uintmax_t size;
        std::function<std::string()> load;
    } cases[] = {
        {"run file", kMaxSavedFileBytes + 1,
         [&] {
             RunSnapshot snapshot;
             return LoadRunFile(path, snapshot);
         }},
        {"organism file", (uintmax_t{256} << 20) + 1,
         [&] {
             OrganismRecord record;
             return LoadOrganismFile(path, record);
         }},
        {"track file", (uintmax_t{16} << 20) + 1,
         [&] {
             TrackShape shape;
             return LoadTrackFile(path, shape);
         }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        fs::resize_file(path, test.size);
        ExpectOneLineNaming(test.load(), path, "larger than");
    }
    // The reader itself: nothing was read into the caller's bytes.
    fs::resize_file(path, (uintmax_t{1} << 20) + 1);
    std::string bytes = "kept";
    EXPECT_EQ(ReadWholeFile(path, size_t{1} << 20, bytes), "larger than 1048576 bytes");
    EXPECT_EQ(bytes, "kept");
    // At the limit the file is read whole.
    fs::resize_file(path, uintmax_t{1} << 20);
    EXPECT_EQ(ReadWholeFile(path, size_t{1} << 20, bytes), "");
    EXPECT_EQ(bytes.size(), size_t{1} << 20);
}

// A document as deep as the limit still reads: the limit is on depth, not on the formats.
TEST_F(HostileFileTest, NestingUpToTheLimitIsRead)
{
    json document;
    const size_t depth = static_cast<size_t>(kMaxDocumentDepth);
    EXPECT_EQ(ParseJsonDocument(Nested(depth, "[", "1", "]"), document), "");
    EXPECT_NE(ParseJsonDocument(Nested(depth + 1, "[", "1", "]"), document), "");
    EXPECT_EQ(ParseCborDocument(std::string(depth - 1, '\x81') + '\x80', document), "");
    EXPECT_NE(ParseCborDocument(std::string(depth, '\x81') + '\x80', document), "");
}

TEST_F(HostileFileTest, RunFileFromBeforeBestStepsAndEpisodesOpens)
{
    RunSnapshot snapshot;
    ASSERT_EQ(LoadRunFile(kOlderFiles + "flappy-before-best-steps.run", snapshot), "");
    EXPECT_EQ(snapshot.seed, 7u);
    EXPECT_EQ(snapshot.settings.gameIndex, FindGame("FlappyBird")->index);
    EXPECT_EQ(snapshot.settings.episodes, DefaultSettings().episodes);
    EXPECT_EQ(snapshot.settings.testEpisodes, DefaultSettings().testEpisodes);
    // Written before there was more than one algorithm: the GA's run, every strategy row at its
    // default.
    EXPECT_EQ(snapshot.settings.algorithm, static_cast<int>(Algorithm::GA));
    for (const SettingRow& row : SettingsTable())
    {
        if (row.algorithm != kEveryAlgorithm && row.algorithm != static_cast<int>(Algorithm::GA))
        {
            EXPECT_EQ(RowValue(row, snapshot.settings), RowValue(row, DefaultSettings())) << row.label;
        }
    }
    ASSERT_EQ(snapshot.history.size(), 2u);
    for (const GenerationRecord& record : snapshot.history)
    {
        EXPECT_EQ(record.bestSteps, 0u); // not known
        EXPECT_FALSE(record.tested);
    }
    // The maximum evolve printed for generation 2 when the file was written.
    EXPECT_EQ(snapshot.history[1].maximum, 0.61199975f);
}

// A strategy's run saved when all its noise came from one engine: this version draws it
// otherwise, so the run cannot go on into the same numbers and is refused, saying why.
TEST_F(HostileFileTest, StrategyRunFileFromBeforeRowEnginesIsRefusedAsOlder)
{
    RunSnapshot snapshot;
    snapshot.generation = 4242;
    const std::string path = kOlderFiles + "poles-snes-one-engine.run";
    ExpectOneLineNaming(LoadRunFile(path, snapshot), path, "SNES state: saved by an older version");
    EXPECT_EQ(snapshot.generation, 4242u);
}

TEST_F(HostileFileTest, OrganismFileFromBeforeEpisodesOpensAndReplays)
{
    OrganismRecord record;
    ASSERT_EQ(LoadOrganismFile(kOlderFiles + "flappy-before-episodes.json", record), "");
    EXPECT_EQ(record.settings.episodes, DefaultSettings().episodes);
    EXPECT_EQ(record.settings.testEpisodes, DefaultSettings().testEpisodes);
    EXPECT_EQ(ReplayOrganism(record), record.fitness);
}
