#pragma once

#include <functional>
#include <future>

#include "session/EvolutionSession.h"
#include "session/GenerationRecord.h"

// Runs one generation of a session and summarises it, the same way for the workbench's run
// thread and for evolve, so that a seed and a set of settings give the same records in both.

// Called about ten times a second on the calling thread while a generation runs:
// progress is the share of the generation's episodes that have ended, seconds the time since
// the generation started.
using WaitCallback = std::function<void(float progress, double seconds)>;

// Called on the calling thread once the generation has run, before its statistics are taken,
// with the seconds it took: a run whose episodes are shared between processes fills in here the
// organisms that the others played (evolve/Cluster.h).
using ResultsCallback = std::function<void(double seconds)>;

// Starts a generation (the function given) on a thread other than the calling one; the future
// ends with it and hands back what it threw.
using LaunchGeneration = std::function<std::future<void>(std::function<void()> generation)>;

// Runs the next generation and returns its record. With a wait callback the generation runs
// on a helper thread while the calling thread calls wait: the one launch starts it on, or a new
// thread for this generation when launch is empty; without one it runs on the calling thread.
// Then results (may be empty), then, when the settings ask for one and the generation
// was not abandoned (EvolutionSession::abandonGeneration), the held-out test of its champion
// (EvolutionSession::RunHeldOutTest: the record's bestTest; not part of its seconds). A
// generation abandoned part-way has no meaningful statistics: the caller checks
// abandonGeneration before keeping the record.
// Rethrows on the calling thread whatever the generation threw. The game must be marked
// evolving by the caller, as the workbench does around a run.
GenerationRecord RunNextGeneration(EvolutionSession& session, const WaitCallback& wait,
                                   const ResultsCallback& results = {}, const LaunchGeneration& launch = {});

// The record of the population as it stands, the generation taking seconds: its fitness
// statistics, the steps played (EvolutionSession::episodeSteps), the step limit and, when the
// generation was not abandoned, an evolution strategy's centre (PlayCentre) and, when the
// settings ask for one, the held-out test of its champion. RunNextGeneration ends with it.
GenerationRecord SummariseGeneration(EvolutionSession& session, double seconds);
