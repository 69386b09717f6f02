#pragma once

#include <functional>

#include "session/EvolutionSession.h"
#include "session/FitnessSummary.h"
#include "session/TrackFile.h"
#include "evolve/EvolveOptions.h"
#include "evolve/GenerationTable.h"

// Runs generations of a session the way the workbench's run thread does, without a window:
// the same build, the same callbacks, the same statistics, so that a seed and a set of
// settings give the same generations here and in the workbench.

// Makes the options' game current, copies the options into the session's settings and builds
// a generation-0 population. threads 0 runs the episodes on the thread that runs the
// generation; otherwise on that many worker threads (the results do not depend on it).
// track (Racer only; may be null) replaces the default track before the population is built.
// Throws what the session throws for a rejected configuration.
void BuildSession(EvolutionSession& session, const EvolveOptions& options, const TrackShape* track = nullptr);

// Called about ten times a second on the calling thread while a generation runs:
// progress is the share of the generation's episodes that have ended, seconds the time since
// the generation started.
using WaitCallback = std::function<void(float progress, double seconds)>;

// Called on the calling thread once the generation has run, before its statistics are taken,
// with the seconds it took: a run whose episodes are shared between processes fills in here the
// organisms that the others played (evolve/Cluster.h).
using ResultsCallback = std::function<void(double seconds)>;

// Runs the next generation on a helper thread and waits for it, calling wait meanwhile (may be
// empty), then results (may be empty), then, when the settings ask for one, the held-out test
// of its best organism (the row's bestTest; not part of its seconds). Rethrows on the calling
// thread whatever the generation threw. The game must be marked evolving by the caller, as the
// workbench does around a run.
GenerationRow RunNextGeneration(EvolutionSession& session, const WaitCallback& wait,
                                const ResultsCallback& results = {});
