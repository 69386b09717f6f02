/*
 * Moves a run's champion between memory and a JSON organism file, and replays it.
 * CaptureBestOrganism takes the fittest organism, or the played strategy centre, with settings,
 * layer sizes, weights and the start-state engine state. SaveOrganismFile writes those fields.
 * LoadOrganismFile checks them through ReadRecord into a scratch record, and NetworkOf and
 * ReplayOrganism rebuild the network and play the recorded episode on a fresh game.
 */
#include "session/OrganismFile.h"

#include <cmath>

#include "session/DocumentReader.h"
#include "session/Episode.h"
#include "session/FileCodec.h"
#include "session/GameTable.h"
#include "session/StrategyBridge.h"

using nlohmann::json;

namespace
{
// Checks the fields in a fixed order and returns the first fault as text, leaving read partly
// filled; the caller then discards it.
std::string ReadRecord(const json& document, OrganismRecord& read)
{
    if (std::string error = CheckFormat(document, kOrganismFormat, kOrganismVersion); !error.empty())
        return error;
    if (std::string error = ReadDocumentSettings(document, read.settings); !error.empty())
        return error;
    const auto gameName = document.find("game");
    const GameEntry* entry = gameName != document.end() && gameName->is_string()
                                 ? FindGame(gameName->get<std::string>())
                                 : nullptr;
    if (entry == nullptr)
        return "\"game\" is missing or names no game of this program";
    // The file holds both the game name and the settings' game index, and refuses a file where
    // they differ.
    if (entry->index != read.settings.gameIndex)
        return "\"game\" disagrees with the settings' game";

    if (std::string error =
            ReadGameShape(document, *entry, read.settings.hiddenLayerSizes, read.hasTrack, read.track, read.layers);
        !error.empty())
        return error;
    // Builds a network only to learn its weight count, which the weight list must match exactly;
    // it relies on ReadGameShape having filled read.layers.
    const NeuralNetwork topology(read.layers.front(), read.settings.hiddenLayerSizes, read.layers.back());
    const auto weights = document.find("weights");
    if (weights == document.end() || !weights->is_array() || weights->size() != topology.weightCount)
        return "\"weights\" is not a list of the topology's " + std::to_string(topology.weightCount) + " weights";
    read.weights.resize(weights->size());
    for (size_t i = 0; i < weights->size(); ++i)
    {
        if (std::string error = ReadFloatValue((*weights)[i], read.weights[i]); !error.empty())
            return "weight " + std::to_string(i) + " is not a finite 32-bit number";
    }

    if (std::string error = ReadFloat(document, "fitness", read.fitness); !error.empty())
        return error;
    // Each count must be a JSON unsigned integer no larger than 0xffffffff, so a negative,
    // fractional or oversized value is refused before the narrowing get<uint32_t>.
    for (auto [key, value] : {std::pair{"steps", &read.steps}, {"generation", &read.generation},
                              {"startStateRandom", &read.startStateRandom}})
    {
        const auto found = document.find(key);
        if (found == document.end() || !found->is_number_unsigned() || found->get<uint64_t>() > 0xffffffffu)
            return "\"" + std::string(key) + "\" is missing or not a whole number";
        *value = found->get<uint32_t>();
    }
    // Only states from 1 to kModulus - 1 pass.
    if (read.startStateRandom == 0 || read.startStateRandom >= MinStdRandom::kModulus)
        return "\"startStateRandom\" is not a state of the game's random engine";
    return "";
}
} // namespace

OrganismRecord CaptureBestOrganism(const EvolutionSession& session)
{
    const NetworkEvolver& evolver = session.evolver;
    // Scans from organism 1 and moves only on a strictly greater fitness, so the first of equals
    // wins.
    uint32_t best = 0;
    for (uint32_t i = 1; i < evolver.generationSize; ++i)
        if (evolver.organisms[i].fitness > evolver.organisms[best].fitness)
            best = i;
    const Organism& organism = evolver.organisms[best];

    OrganismRecord record;
    record.settings = session.settings;
    // The layers are rebuilt from the game and the settings: the input count, each hidden size,
    // then the output count.
    record.layers = {session.game->GetInputCount()};
    record.layers.insert(record.layers.end(), session.settings.hiddenLayerSizes.begin(), session.settings.hiddenLayerSizes.end());
    record.layers.push_back(session.game->GetOutputCount());
    record.weights.assign(organism.network.weights, organism.network.weights + organism.network.weightCount);
    record.fitness = organism.fitness;
    record.steps = organism.steps;
    // Only a centre that PlayCentre stored replaces the organism; the weight count still comes
    // from the organism's network.
    if (session.optimizer != nullptr && session.optimizer->centre.played)
    {
        // An evolution strategy's answer is its centre, played on the same start states.
        const float* centre = session.optimizer->CentreWeights(evolver);
        record.weights.assign(centre, centre + organism.network.weightCount);
        record.fitness = session.optimizer->centre.fitness;
        record.steps = session.optimizer->centre.steps;
    }
    record.generation = evolver.generation;
    if (const RacerSystem* racer = session.game->EditableTrack())
    {
        record.hasTrack = true;
        record.track = TrackOf(*racer);
    }
    record.startStateRandom = session.startStateRandom.state;
    return record;
}

std::string SaveOrganismFile(const std::string& path, const OrganismRecord& record)
{
    json weights = json::array();
    for (const float weight : record.weights)
        weights.push_back(ReadableNumber(weight));
    const GameEntry* game = FindGame(record.settings.gameIndex);
    json document = {
        {"format", kOrganismFormat},
        {"version", kOrganismVersion},
        {"game", game != nullptr ? game->comboText : ""},
        {"layers", record.layers},
        {"fitness", ReadableNumber(record.fitness)},
        {"steps", record.steps},
        {"generation", record.generation},
        {"startStateRandom", record.startStateRandom},
        {"settings", SettingsToJson(record.settings)},
        {"weights", std::move(weights)},
    };
    if (record.hasTrack)
        document["track"] = TrackToJson(record.track);
    const std::string error = WriteWholeFile(path, document.dump(2) + "\n");
    return error.empty() ? "" : "cannot save the organism: " + error;
}

std::string LoadOrganismFile(const std::string& path, OrganismRecord& record)
{
    std::string bytes;
    // The largest topology's weights as text stay far below this.
    if (std::string error = ReadWholeFile(path, size_t{256} << 20, bytes); !error.empty())
        return "\"" + path + "\": " + error;
    json document;
    if (std::string error = ParseJsonDocument(bytes, document); !error.empty())
        return "\"" + path + "\": " + error;
    OrganismRecord read;
    if (std::string error = ReadRecord(document, read); !error.empty())
        return "\"" + path + "\": " + error;
    // Only a record that passed every check is moved into the caller's, so a failed load leaves it
    // untouched.
    record = std::move(read);
    return "";
}

NeuralNetwork NetworkOf(const OrganismRecord& record)
{
    // The hidden sizes are the entries between the first and the last, so layers needs at least
    // the input and output counts.
    const std::vector<int> hidden(record.layers.begin() + 1, record.layers.end() - 1);
    NeuralNetwork network(record.layers.front(), hidden, record.layers.back());
    std::copy(record.weights.begin(), record.weights.end(), network.weights);
    return network;
}

float ReplayOrganism(const OrganismRecord& record)
{
    // The record's gameIndex must name a game of the table, since FindGame's result is used
    // directly.
    const std::unique_ptr<GameSystem> game = FindGame(record.settings.gameIndex)->create();
    if (RacerSystem* racer = game->EditableTrack(); racer != nullptr && record.hasTrack)
        ApplyTrack(*racer, record.track);
    MinStdRandom random;
    random.state = record.startStateRandom;
    // A fresh engine set to the recorded state draws the same start state, which GetStartPack then
    // holds.
    game->ResetStartState(random);
    const std::unique_ptr<GameSystem::DataPack> pack(game->CreatePack());
    NeuralNetwork network = NetworkOf(record);
    std::vector<float> inputs(static_cast<size_t>(game->GetInputCount()));
    // The training's episode, step for step: the same loop, the same limit.
    const int maxSteps = EvolutionSession::MaxStepsOf(record.settings.maxTime);
    // A max time giving 0 steps still plays one step, matching PlayNetworkEpisodes raising a limit
    // of 0 to 1.
    const uint32_t limit = maxSteps == 0 ? 1u : static_cast<uint32_t>(maxSteps);
    return PlayEpisode(*game, game->GetStartPack(), network, *pack, inputs.data(), limit).fitness;
}
