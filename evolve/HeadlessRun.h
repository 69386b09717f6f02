#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "evolve/Cluster.h"
#include "evolve/ProgressLine.h"
#include "session/EvolutionSession.h"
#include "session/GenerationRun.h"
#include "session/TrackFile.h"
#include "evolve/EvolveOptions.h"

// Builds a session from evolve's options the way the workbench builds one, without a window;
// its generations then run through RunNextGeneration (session/GenerationRun.h).

// Makes the options' game current, copies the options into the session's settings and builds
// a generation-0 population. threads 0 runs the episodes on the thread that runs the
// generation; otherwise on that many worker threads (the results do not depend on it).
// track (Racer only; may be null) replaces the default track before the population is built.
// Throws what the session throws for a rejected configuration.
void BuildSession(EvolutionSession& session, const EvolveOptions& options, const TrackShape* track = nullptr);

// What a run does after each generation: 0 to go on, or the exit status to stop the run with.
using AfterGeneration = std::function<int(const GenerationRecord& row, const ExchangeReport& exchange)>;

// Runs generations more generations of session, each one's episodes shared with cluster's
// other processes (session already shared), and appends each row to history. progress (may be
// null: none) shows the generation under way, while the generations run on one thread the run
// keeps for them (without progress they run on the calling thread); after (may be empty) is called with each row once
// it is in history. Returns 0, or the status after stopped the run with.
int RunGenerations(EvolutionSession& session, const Cluster& cluster, uint32_t generations,
                   std::vector<GenerationRecord>& history, ProgressLine* progress, const AfterGeneration& after);
