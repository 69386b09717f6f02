#pragma once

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
