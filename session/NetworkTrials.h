#pragma once

#include <memory>
#include <span>
#include <vector>

#include "evolver/NeuralNetwork.h"
#include "games/GameSystem.h"
#include "session/Episode.h"
#include "session/EvolutionSession.h"
#include "session/StrategyBridge.h"

// Networks played beside the population, on the evolver's worker pool: the held-out test of the
// best organism and an evolution strategy's centre. Each episode is one PlayEpisode on its own
// start state, so neither the thread count nor the timing changes a result. The thread that
// owns the session, between generations.

// Plays network once from each of starts, each episode of up to stepLimit steps (at least 1)
// and ended early by the session's abandonGeneration; result e is the episode from starts[e].
// Runs on the evolver's workers when the settings let episodes run on worker threads.
std::vector<EpisodeResult> PlayNetworkEpisodes(EvolutionSession& session, const NeuralNetwork& network,
                                               std::span<const std::unique_ptr<GameSystem::DataPack>> starts,
                                               uint32_t stepLimit);

// The centre of the session's strategy (StrategyBridge::CentreWeights) played as an organism of
// the generation just run is: on the same training start states, with the same step limit, its
// fitness the mean of the episodes' summed in order (one episode's own fitness for one), its
// steps those of all episodes. Kept in the bridge's centre, and returned. session.optimizer must
// exist and a generation must have run.
StrategyBridge::CentreResult PlayCentre(EvolutionSession& session);
