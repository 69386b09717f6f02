/*
 * Saves a run of evolution as one CBOR document and loads it back so that the run resumes from the
 * same state. CaptureRun copies a session into a RunSnapshot, SaveRunFile turns that into named
 * fields with the float arrays as raw byte blocks, and LoadRunFile reads each field in turn
 * against what earlier fields fixed (the generation count, the population, the game's topology).
 * For a strategy's run, LoadRunFile also has a StrategyBridge try the saved state. RestoreRun
 * rebuilds a session only from a snapshot that LoadRunFile accepted, and UnsoundGeneration finds
 * numbers not worth saving before CaptureRun is called.
 */
#include "session/RunFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>

#include "session/DocumentReader.h"
#include "session/FileCodec.h"
#include "session/GameTable.h"
#include "session/StrategyBridge.h"

using nlohmann::json;

namespace
{
// The float blocks are copied byte for byte in native order, so a big-endian build, which would
// read every value of a file written here with its bytes swapped, does not compile.
static_assert(std::endian::native == std::endian::little, "the float blocks are written as in memory");

// Each value takes four bytes in the block, so three floats make a 12-byte string; the empty check
// keeps memcpy from being called with the null data pointer an empty vector may have.
json FloatBlock(std::span<const float> values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return json::binary(std::move(bytes));
}

// count float32 values from the byte string at key, each finite (or, with gaps, a quiet
// not-a-number that stands for "no value": a generation without a test or a centre).
std::string ReadFloatBlock(const json& document, const char* key, size_t count, std::vector<float>& values,
                           bool gaps = false)
{
    const auto found = document.find(key);
    if (found == document.end() || !found->is_binary())
        return "\"" + std::string(key) + "\" is missing or not a block of numbers";
    const std::vector<std::uint8_t>& bytes = found->get_binary();
    // The size must match exactly before anything is copied: a header of 50 generations needs 200
    // bytes, and a longer or shorter block is refused, so the memcpy below never runs past either
    // buffer.
    if (bytes.size() != count * sizeof(float))
        return "\"" + std::string(key) + "\" holds " + std::to_string(bytes.size()) + " bytes, the header says " +
               std::to_string(count * sizeof(float));
    values.resize(count);
    if (count != 0)
        std::memcpy(values.data(), bytes.data(), bytes.size());
    // With gaps, a not-a-number is accepted but an infinity is still refused.
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]) && !(gaps && std::isnan(values[i])))
            return "\"" + std::string(key) + "\" value " + std::to_string(i) + " is not a finite number";
    return "";
}

// is_number_unsigned refuses negative and fractional numbers, and the bounds are compared as 64
// bits before narrowing, so 2^32 is refused rather than wrapping to 0; value is untouched on
// error.
std::string ReadUnsigned(const json& document, const char* key, uint32_t low, uint32_t high, uint32_t& value)
{
    const auto found = document.find(key);
    if (found == document.end() || !found->is_number_unsigned() || found->get<uint64_t>() < low ||
        found->get<uint64_t>() > high)
        return "\"" + std::string(key) + "\" is missing or not a whole number from " + std::to_string(low) +
               " to " + std::to_string(high);
    value = found->get<uint32_t>();
    return "";
}

std::string ReadBool(const json& document, const char* key, bool& value)
{
    const auto found = document.find(key);
    if (found == document.end() || !found->is_boolean())
        return "\"" + std::string(key) + "\" is missing or not true or false";
    value = found->get<bool>();
    return "";
}

// An MT19937 state as text, or an empty string with the fault.
std::string ReadEngineText(const json& document, const char* key, std::string& text)
{
    const auto found = document.find(key);
    if (found == document.end() || !found->is_string())
        return "\"" + std::string(key) + "\" is missing or not a random engine state";
    // The text is parsed into a throwaway engine only to prove that it is a whole state with
    // nothing after it but white space.
    std::istringstream stream(found->get<std::string>());
    std::mt19937 engine;
    stream >> engine;
    if (stream.fail() || !(stream >> std::ws).eof())
        return "\"" + std::string(key) + "\" is missing or not a random engine state";
    // A state whose 19937 bits are all zero draws nothing but zeros, and a draw that refuses a
    // value until another comes would wait forever. The next 624 outputs are all zero exactly
    // when the state is: the engine's step is a bijection, and 624 outputs are the next state.
    bool drawsOtherThanZero = false;
    // engine() stands first in the condition so that it runs on every pass: with the flag first,
    // the first nonzero draw would stop the draws, which does no harm to the answer but shows the
    // intent less plainly.
    for (int i = 0; i < 624; ++i)
        drawsOtherThanZero = engine() != 0 || drawsOtherThanZero;
    if (!drawsOtherThanZero)
        return "\"" + std::string(key) + "\" is damaged: a random engine state of all zeros";
    // The text is kept as it was stored, not written back from the parsed engine; RestoreRun
    // parses it again.
    text = found->get<std::string>();
    return "";
}

// count whole numbers of 32 bits from the array at key of object.
std::string ReadCounts(const json& object, const char* key, size_t count, std::vector<uint32_t>& values)
{
    const auto found = object.find(key);
    // The array must hold exactly count entries, each from 0 to 2^32 − 1.
    if (found == object.end() || !found->is_array() || found->size() != count)
        return "\"" + std::string(key) + "\" is missing or does not hold " + std::to_string(count) + " counts";
    values.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const json& value = (*found)[i];
        if (!value.is_number_unsigned() || value.get<uint64_t>() > 0xffffffffu)
            return "\"" + std::string(key) + "\" value " + std::to_string(i) + " is not a whole number";
        values[i] = value.get<uint32_t>();
    }
    return "";
}

// format, version, settings, seed and generation.
std::string ReadHeader(const json& document, RunSnapshot& read)
{
    // Format and version come first, so a file of another kind is named as such before any of its
    // fields is judged.
    if (std::string error = CheckFormat(document, kRunFormat, kRunVersion); !error.empty())
        return error;
    if (std::string error = ReadDocumentSettings(document, read.settings); !error.empty())
        return error;
    // ReadPopulation later dereferences FindGame's result without a check; this refusal is what
    // keeps that call from meeting a null game.
    if (FindGame(read.settings.gameIndex) == nullptr)
        return "the game is not one of this program";
    // Seed 0 is refused as --seed 0 is: no run is started from it.
    if (std::string error = ReadUnsigned(document, "seed", 1, 0xffffffffu, read.seed); !error.empty())
        return error;
    // Generation 0 is accepted: the history then holds no records and every block of the history
    // is empty.
    return ReadUnsigned(document, "generation", 0, 0xffffffffu, read.generation);
}

// The pieces of the history that came later than the fitness statistics: a file without them
// reads as steps not known (0), generations without a test and without a centre.
std::string ReadLaterHistory(const json& history, RunSnapshot& read)
{
    // ReadHistory has already sized read.history to this count, so the loops below index within
    // it.
    const size_t generations = read.generation;
    std::vector<uint32_t> counts;
    // A key that is absent leaves the fields as ReadHistory set them; a key that is present must
    // be whole.
    if (history.contains("bestSteps"))
    {
        if (std::string error = ReadCounts(history, "bestSteps", generations, counts); !error.empty())
            return error;
        for (size_t i = 0; i < generations; ++i)
            read.history[i].bestSteps = counts[i];
    }
    std::vector<float> values;
    if (history.contains("bestTest"))
    {
        if (std::string error = ReadFloatBlock(history, "bestTest", generations, values, true); !error.empty())
            return error;
        for (size_t i = 0; i < generations; ++i)
        {
            // A not-a-number marks a generation without a test; the value is still stored so the
            // record keeps what the file held.
            read.history[i].tested = !std::isnan(values[i]);
            read.history[i].bestTest = values[i];
        }
    }
    // The centre's values and step counts are read as a pair: a file with either key must hold
    // both, or it is refused.
    if (history.contains("centre") || history.contains("centreSteps"))
    {
        if (std::string error = ReadFloatBlock(history, "centre", generations, values, true); !error.empty())
            return error;
        if (std::string error = ReadCounts(history, "centreSteps", generations, counts); !error.empty())
            return error;
        for (size_t i = 0; i < generations; ++i)
        {
            read.history[i].hasCentre = !std::isnan(values[i]);
            read.history[i].centre = values[i];
            read.history[i].centreSteps = counts[i];
        }
    }
    return "";
}

std::string ReadHistory(const json& document, RunSnapshot& read)
{
    const auto history = document.find("history");
    if (history == document.end() || !history->is_object())
        return "\"history\" is missing";
    std::vector<float> average;
    std::vector<float> maximum;
    std::vector<float> minimum;
    // The three statistics are read the same way, and each error is prefixed with "history " so
    // the message places the field.
    for (auto [key, values] : {std::pair{"average", &average}, {"maximum", &maximum}, {"minimum", &minimum}})
        if (std::string error = ReadFloatBlock(*history, key, read.generation, *values); !error.empty())
            return "history " + error;
    read.history.resize(read.generation);
    // Records are numbered from 1: record 0 is generation 1, so a header of 3 generations gives
    // records 1, 2 and 3.
    for (size_t i = 0; i < read.generation; ++i)
        read.history[i] = {.generation = static_cast<uint32_t>(i + 1), .average = average[i], .maximum = maximum[i],
                           .minimum = minimum[i]};
    if (std::string error = ReadLaterHistory(*history, read); !error.empty())
        return "history " + error;
    return "";
}

std::string ReadRanking(const json& document, size_t population, std::vector<uint32_t>& ranking)
{
    const auto found = document.find("ranking");
    if (found == document.end() || !found->is_array() || found->size() != population)
        return "\"ranking\" is missing or does not hold one index per organism";
    // The ranking must be an order of 0 to population − 1 with each index once: for a population
    // of 3, [2, 0, 2] is refused at its third entry, which ranked shows as seen. The bound is
    // checked before ranked is indexed.
    std::vector<bool> ranked(population, false);
    ranking.resize(population);
    for (size_t i = 0; i < population; ++i)
    {
        const json& index = (*found)[i];
        if (!index.is_number_unsigned() || index.get<uint64_t>() >= population || ranked[index.get<size_t>()])
            return "\"ranking\" is not an order of the organisms";
        ranked[index.get<size_t>()] = true;
        ranking[i] = index.get<uint32_t>();
    }
    return "";
}

// The topology, the organisms and the evolver's ranking.
std::string ReadPopulation(const json& document, RunSnapshot& read)
{
    // The game decides the topology's ends and whether there is a track.
    if (std::string error = ReadGameShape(document, *FindGame(read.settings.gameIndex), read.settings.hiddenLayerSizes,
                                          read.hasTrack, read.track, read.layers);
        !error.empty())
        return error;
    // The topology is rebuilt from the ends ReadGameShape read and the settings' hidden layers,
    // and weightCount must equal its count exactly (low and high are the same).
    const NeuralNetwork topology(read.layers.front(), read.settings.hiddenLayerSizes, read.layers.back());
    if (std::string error = ReadUnsigned(document, "weightCount", topology.weightCount, topology.weightCount,
                                         read.weightCount);
        !error.empty())
        return error;

    // The weights are population × weightCount floats in organism order: 1000 organisms of 50
    // weights need a block of 200,000 bytes.
    const size_t population = static_cast<size_t>(read.settings.population);
    if (std::string error = ReadFloatBlock(document, "weights", population * read.weightCount, read.weights);
        !error.empty())
        return error;
    if (std::string error = ReadFloatBlock(document, "fitness", population, read.fitness); !error.empty())
        return error;
    if (std::string error = ReadCounts(document, "steps", population, read.steps); !error.empty())
        return error;
    const auto running = document.find("running");
    // Each organism's flag is one byte of a binary block, and only 0 and 1 are taken.
    if (running == document.end() || !running->is_binary() || running->get_binary().size() != population)
        return "\"running\" is missing or does not hold one flag per organism";
    read.running.assign(running->get_binary().begin(), running->get_binary().end());
    for (const uint8_t flag : read.running)
        if (flag > 1)
            return "\"running\" holds a flag other than 0 or 1";
    return ReadRanking(document, population, read.ranking);
}

// The evolver's and the game's engines and the elites' kept fitness.
std::string ReadEngines(const json& document, RunSnapshot& read)
{
    if (std::string error = ReadEngineText(document, "engine", read.engine); !error.empty())
        return error;
    const auto normal = document.find("normal");
    if (normal == document.end() || !normal->is_object())
        return "\"normal\" is missing";
    if (std::string error = ReadFloat(*normal, "cached", read.normalCached); !error.empty())
        return "normal " + error;
    if (std::string error = ReadBool(*normal, "hasCached", read.normalHasCached); !error.empty())
        return "normal " + error;
    if (std::string error = ReadBool(document, "keepEliteFitness", read.keepEliteFitness); !error.empty())
        return error;
    if (std::string error = ReadBool(document, "keepEliteFitnessPending", read.keepEliteFitnessPending);
        !error.empty())
        return error;
    // Both game engines take states from 1 to kModulus − 1; a value outside that range refuses the
    // file.
    const uint32_t lastState = MinStdRandom::kModulus - 1;
    if (std::string error = ReadUnsigned(document, "gameRandom", 1, lastState, read.gameRandom); !error.empty())
        return error;
    if (std::string error = ReadUnsigned(document, "startStateRandom", 1, lastState, read.startStateRandom);
        !error.empty())
        return error;
    // A file without the key reads as false, which RestoreRun answers by forgetting the elites'
    // kept fitness; SaveRunFile always writes true.
    read.ownStartEngines = false;
    if (document.contains("ownStartEngines"))
        return ReadBool(document, "ownStartEngines", read.ownStartEngines);
    return "";
}

// The blocks of "optimizer", as they are: whether the strategy takes them is its own check.
std::string ReadOptimizerBlocks(const json& document, std::vector<OptimizerBlock>& blocks)
{
    const auto optimizer = document.find("optimizer");
    // An absent "optimizer" is no error here; CheckOptimizer decides whether the run may lack it.
    if (optimizer == document.end())
        return "";
    if (!optimizer->is_object())
        return "\"optimizer\" is not a set of named blocks";
    for (const auto& [name, block] : optimizer->items())
    {
        // PrintableKey makes the block's own name fit to quote in the message.
        const std::string head = "optimizer block \"" + PrintableKey(name) + "\" ";
        if (!block.is_object() || !block.contains("type") || !block["type"].is_string())
            return head + "has no type";
        OptimizerBlock read;
        read.name = name;
        if (!ReadStateType(block["type"].get<std::string>(), read.type))
            return head + "has a type other than float32, float64 or uint32";
        const auto values = block.find("values");
        // The value count is derived from the byte length: a float64 block of 24 bytes holds 3
        // values, one of 20 bytes is refused.
        const size_t size = StateValueBytes(read.type);
        if (values == block.end() || !values->is_binary() || values->get_binary().size() % size != 0)
            return head + "does not hold a whole number of values";
        read.bytes.assign(values->get_binary().begin(), values->get_binary().end());
        read.count = read.bytes.size() / size;
        blocks.push_back(std::move(read));
    }
    return "";
}

std::string ReadSnapshot(const json& document, RunSnapshot& read)
{
    // The order is needed: ReadHistory uses the generation and ReadPopulation the settings and
    // game that ReadHeader read, and the first error stops the rest.
    for (const auto part : {ReadHeader, ReadHistory, ReadPopulation, ReadEngines})
        if (std::string error = part(document, read); !error.empty())
            return error;
    return ReadOptimizerBlocks(document, read.optimizer);
}

// A strategy's run is saved with its state from its second generation on, and only then.
std::string CheckOptimizer(const RunSnapshot& read)
{
    const Algorithm algorithm = static_cast<Algorithm>(read.settings.algorithm);
    if (algorithm == Algorithm::GA)
        return read.optimizer.empty() ? "" : "\"optimizer\" is a strategy's state, but the run is the genetic algorithm's";
    // Before its second generation a strategy has no state to save, so a file that holds one is
    // refused.
    if (read.generation < 2)
        return read.optimizer.empty() ? "" : "\"optimizer\" is a state that the strategy does not have yet";
    if (read.optimizer.empty())
        return "the evolution strategy's state (\"optimizer\") is missing";
    // The bridge builds a strategy from the run's settings and seed and tries to resume it on the
    // saved weights, so a state the strategy would refuse stops the load here, before any session
    // is touched; the bridge is then dropped.
    StrategyBridge bridge(read.settings, read.seed);
    const std::vector<StateBlock> views = OptimizerViews(read.optimizer);
    if (std::string error = bridge.Resume(static_cast<uint32_t>(read.settings.population), read.weightCount, read.weights,
                                          views);
        !error.empty())
        return "optimizer: " + error;
    return "";
}
} // namespace

// Each view points into its block's own name string and bytes, so the views are valid only while
// blocks stays alive and unchanged.
std::vector<StateBlock> OptimizerViews(std::span<const OptimizerBlock> blocks)
{
    std::vector<StateBlock> views;
    for (const OptimizerBlock& block : blocks)
        views.push_back({block.name.c_str(), block.type, block.count, block.bytes.data()});
    return views;
}

RunSnapshot CaptureRun(const EvolutionSession& session, std::span<const GenerationRecord> history)
{
    RunSnapshot snapshot;
    snapshot.settings = session.settings;
    snapshot.seed = session.seed;
    const NetworkEvolver& evolver = session.evolver;
    snapshot.generation = evolver.generation;
    snapshot.history.assign(history.begin(), history.end());
    if (const RacerSystem* racer = session.game->EditableTrack())
    {
        snapshot.hasTrack = true;
        snapshot.track = TrackOf(*racer);
    }
    // The layers run inputs, hidden layers, outputs: 4 inputs, hidden {16} and 2 outputs give [4,
    // 16, 2], the shape ReadGameShape checks on loading.
    snapshot.layers.push_back(session.game->GetInputCount());
    for (const int nodes : session.settings.hiddenLayerSizes)
        snapshot.layers.push_back(nodes);
    snapshot.layers.push_back(session.game->GetOutputCount());
    // The weights are appended organism by organism, so organism i's weights start at i ×
    // weightCount, the offset RestoreRun copies from.
    snapshot.weightCount = evolver.organisms[0].network.weightCount;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const Organism& organism = evolver.organisms[i];
        snapshot.weights.insert(snapshot.weights.end(), organism.network.weights,
                                organism.network.weights + organism.network.weightCount);
        snapshot.fitness.push_back(organism.fitness);
        snapshot.steps.push_back(organism.steps);
        snapshot.running.push_back(organism.running ? 1 : 0);
    }
    snapshot.ranking.assign(evolver.ranking, evolver.ranking + evolver.generationSize);
    // The engine is kept as the text that operator<< writes, which ReadEngineText parses back.
    std::ostringstream engine;
    engine << evolver.randomEngine;
    snapshot.engine = engine.str();
    snapshot.normalCached = evolver.normalDistribution.cachedValue;
    snapshot.normalHasCached = evolver.normalDistribution.hasCachedValue;
    snapshot.keepEliteFitness = evolver.config.keepEliteFitness;
    snapshot.keepEliteFitnessPending = evolver.keepEliteFitnessPending;
    snapshot.gameRandom = session.gameRandom.state;
    snapshot.startStateRandom = session.startStateRandom.state;
    if (session.optimizer != nullptr)
        for (const StateBlock& block : session.optimizer->SavedState())
        {
            // Each optimizer block is copied as count × the size of its value type in bytes, so
            // the snapshot owns its state apart from the strategy.
            const auto* data = static_cast<const std::uint8_t*>(block.data);
            snapshot.optimizer.push_back(
                {block.name, block.type, block.count, {data, data + block.count * StateValueBytes(block.type)}});
        }
    return snapshot;
}

// Returns the first fault found, or an empty string: every organism's weights and fitness, then
// the last history row, then the strategy's own check.
std::string UnsoundGeneration(const EvolutionSession& session, std::span<const GenerationRecord> history)
{
    const NetworkEvolver& evolver = session.evolver;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const NeuralNetwork& network = evolver.organisms[i].network;
        for (uint32_t w = 0; w < network.weightCount; ++w)
            if (!std::isfinite(network.weights[w]))
                return "organism " + std::to_string(i) + " has a weight that is not a finite number";
        if (!std::isfinite(evolver.organisms[i].fitness))
            return "organism " + std::to_string(i) + " has a fitness that is not a finite number";
    }
    if (!history.empty())
    {
        const GenerationRecord& row = history.back();
        const bool statistics = std::isfinite(row.average) && std::isfinite(row.maximum) && std::isfinite(row.minimum);
        // A test or a centre that is marked absent may hold any value; only one marked present
        // must be finite.
        if (!statistics || (row.tested && !std::isfinite(row.bestTest)) || (row.hasCentre && !std::isfinite(row.centre)))
            return "the generation's fitness statistics are not finite numbers";
    }
    if (session.optimizer != nullptr)
        if (const Strategy* strategy = session.optimizer->StrategyInUse())
            return strategy->StateFault();
    return "";
}

namespace
{
// What a run of an evolution strategy adds to the document.
void AddStrategyFields(const RunSnapshot& snapshot, json& document)
{
    std::vector<float> centre;
    std::vector<uint32_t> centreSteps;
    for (const GenerationRecord& record : snapshot.history)
    {
        // A generation without a centre is stored as a not-a-number, the gap ReadLaterHistory
        // turns back into hasCentre false.
        centre.push_back(record.hasCentre ? record.centre : NAN);
        centreSteps.push_back(record.centreSteps);
    }
    document["history"]["centre"] = FloatBlock(centre);
    document["history"]["centreSteps"] = centreSteps;
    // The centre's history is written even when there is no optimizer state yet, matching
    // CheckOptimizer, which refuses a state before the second generation.
    if (snapshot.optimizer.empty())
        return;
    json& optimizer = document["optimizer"] = json::object();
    for (const OptimizerBlock& block : snapshot.optimizer)
        optimizer[block.name] = {{"type", StateTypeName(block.type)}, {"values", json::binary(block.bytes)}};
}
} // namespace

std::string SaveRunFile(const std::string& path, const RunSnapshot& snapshot)
{
    std::vector<float> average;
    std::vector<float> maximum;
    std::vector<float> minimum;
    std::vector<uint32_t> bestSteps;
    std::vector<float> bestTest;
    for (const GenerationRecord& record : snapshot.history)
    {
        // An untested generation is stored as a not-a-number, the gap that ReadLaterHistory reads
        // as tested false.
        bestTest.push_back(record.tested ? record.bestTest : NAN);
        average.push_back(record.average);
        maximum.push_back(record.maximum);
        minimum.push_back(record.minimum);
        bestSteps.push_back(record.bestSteps);
    }
    json document = {
        {"format", kRunFormat},
        {"version", kRunVersion},
        {"settings", SettingsToJson(snapshot.settings)},
        {"seed", snapshot.seed},
        {"generation", snapshot.generation},
        {"history",
         {{"average", FloatBlock(average)},
          {"maximum", FloatBlock(maximum)},
          {"minimum", FloatBlock(minimum)},
          {"bestSteps", bestSteps},
          {"bestTest", FloatBlock(bestTest)}}},
        {"layers", snapshot.layers},
        {"weightCount", snapshot.weightCount},
        {"weights", FloatBlock(snapshot.weights)},
        {"fitness", FloatBlock(snapshot.fitness)},
        {"steps", snapshot.steps},
        {"running", json::binary(std::vector<std::uint8_t>(snapshot.running.begin(), snapshot.running.end()))},
        {"ranking", snapshot.ranking},
        {"engine", snapshot.engine},
        {"normal", {{"cached", snapshot.normalCached}, {"hasCached", snapshot.normalHasCached}}},
        {"keepEliteFitness", snapshot.keepEliteFitness},
        {"keepEliteFitnessPending", snapshot.keepEliteFitnessPending},
        {"gameRandom", snapshot.gameRandom},
        {"startStateRandom", snapshot.startStateRandom},
        {"ownStartEngines", true},
    };
    if (snapshot.hasTrack)
        document["track"] = TrackToJson(snapshot.track);
    // Strategy fields go only into a strategy's run, since CheckOptimizer refuses an optimizer
    // block in the genetic algorithm's.
    if (snapshot.settings.algorithm != static_cast<int>(Algorithm::GA))
        AddStrategyFields(snapshot, document);
    // CBOR keeps the binary blocks as byte strings, where the text form of JSON has no binary
    // type.
    const std::vector<std::uint8_t> bytes = json::to_cbor(document);
    const std::string error =
        WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return error.empty() ? "" : "cannot save the run: " + error;
}

// The result is assigned to snapshot only after every check has passed, so on error the caller's
// snapshot is left as it was.
std::string LoadRunFile(const std::string& path, RunSnapshot& snapshot)
{
    std::string bytes;
    if (std::string error = ReadWholeFile(path, kMaxSavedFileBytes, bytes); !error.empty())
        return "\"" + path + "\": " + error;
    json document;
    if (std::string error = ParseCborDocument(bytes, document); !error.empty())
        return "\"" + path + "\": not a readable run file: " + error.substr(error.find(": ") + 2);
    RunSnapshot read;
    // The reading stops at the first fault, and each message is prefixed with the path so it names
    // the file.
    if (std::string error = ReadSnapshot(document, read); !error.empty())
        return "\"" + path + "\": " + error;
    if (std::string error = CheckOptimizer(read); !error.empty())
        return "\"" + path + "\": " + error;
    snapshot = std::move(read);
    return "";
}

namespace
{
// The strategy of a snapshot that LoadRunFile checked, and the centre's last result.
void RestoreStrategy(EvolutionSession& session, const RunSnapshot& snapshot)
{
    // A genetic algorithm's session has no optimizer, and nothing is restored for it here.
    if (session.optimizer == nullptr)
        return;
    if (!snapshot.optimizer.empty())
        if (const std::string error = session.optimizer->Resume(static_cast<uint32_t>(snapshot.settings.population),
                                                                snapshot.weightCount, snapshot.weights,
                                                                OptimizerViews(snapshot.optimizer));
            !error.empty())
            throw std::invalid_argument(error);
    // The centre's last result comes from the last history record, not from a field of its own.
    if (!snapshot.history.empty() && snapshot.history.back().hasCentre)
        session.optimizer->centre = {true, snapshot.history.back().centre, snapshot.history.back().centreSteps};
}
} // namespace

void RestoreRun(EvolutionSession& session, const RunSnapshot& snapshot)
{
    // The game is selected first and then the track is applied, because the track belongs to the
    // game instance that SelectGame makes.
    session.SelectGame(snapshot.settings.gameIndex);
    if (RacerSystem* racer = session.game->EditableTrack(); racer != nullptr && snapshot.hasTrack)
        ApplyTrack(*racer, snapshot.track);
    session.ChangeSettings(snapshot.settings);
    session.seed = snapshot.seed;
    // BuildPopulation makes organisms of the restored settings' size, which the saved weights,
    // fitness and flags then overwrite.
    session.BuildPopulation();

    NetworkEvolver& evolver = session.evolver;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        Organism& organism = evolver.organisms[i];
        std::memcpy(organism.network.weights, snapshot.weights.data() + size_t{i} * snapshot.weightCount,
                    sizeof(float) * snapshot.weightCount);
        organism.fitness = snapshot.fitness[i];
        organism.steps = snapshot.steps[i];
        organism.running = snapshot.running[i] != 0;
    }
    // The ranking was checked on loading to hold one index per organism, so this copy fills
    // exactly the evolver's ranking.
    std::copy(snapshot.ranking.begin(), snapshot.ranking.end(), evolver.ranking);
    std::istringstream engine(snapshot.engine);
    engine >> evolver.randomEngine;
    evolver.normalDistribution.cachedValue = snapshot.normalCached;
    evolver.normalDistribution.hasCachedValue = snapshot.normalHasCached;
    evolver.config.keepEliteFitness = snapshot.keepEliteFitness;
    evolver.keepEliteFitnessPending = snapshot.keepEliteFitnessPending;
    // The evolver is moved to the saved generation only after its organisms and engines hold the
    // saved state.
    evolver.ResumeAt(snapshot.generation);

    // The start state is drawn again from the engine state that drew it; that leaves the engine
    // where the saved one was.
    session.startStateRandom.state = snapshot.startStateRandom;
    // gameRandom starts as a copy of the start engine, which draws the start state again; the
    // saved gameRandom state is put back only afterwards, so those draws do not leave it moved.
    session.gameRandom = session.startStateRandom;
    session.game->ResetStartState(session.gameRandom);
    // With a constant seed and at least one finished generation, the kept start states are drawn
    // again before gameRandom is restored.
    if (session.settings.constantSeed && session.evolver.generation > 0)
        session.RedrawKeptStartStates();
    session.gameRandom.state = snapshot.gameRandom;
    session.completedGenerations.store(snapshot.generation);
    // Only a file without ownStartEngines, with a constant seed and more than one episode, forgets
    // the elites' kept fitness.
    if (!snapshot.ownStartEngines && session.settings.constantSeed && session.settings.episodes > 1)
        session.ForgetEliteFitness();
    // The strategy is restored last, on the population that BuildPopulation just made.
    RestoreStrategy(session, snapshot);
}
