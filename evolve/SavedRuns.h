#pragma once

#include <string>

#include "session/EvolutionSession.h"
#include "session/RunFile.h"
#include "evolve/EvolveOptions.h"

// evolve's use of the workbench's files: resuming a run file, replaying an organism file.

// Loads options.resumePath into snapshot and makes options describe the resumed run: the
// file's settings and seed, with the live settings given on the command line over them. Refuses
// a --game other than the file's. Returns one line for the user, or "".
std::string LoadResumedRun(EvolveOptions& options, RunSnapshot& snapshot);
// Makes the session continue snapshot with the options' live settings and threads, as the
// workbench applies a live setting between generations.
void ResumeSession(EvolutionSession& session, const RunSnapshot& snapshot, const EvolveOptions& options);

// Replays the organism file at path and prints its recorded and replayed fitness. Returns the
// exit status: 0, or 2 for a bad file (with a line on standard error).
int PlayOrganismFile(const std::string& path);
