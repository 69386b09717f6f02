#pragma once

#include <string>

#include "evolve/EvolveOptions.h"
#include "session/EvolutionSession.h"

// evolve's clips: --play with --video, and --record-best during a run.

// Replays the organism file options.playPath, prints its fitness as --play does, and films the
// episode into options.videoPath. Returns the exit status: 0; 2 for a bad organism file or an
// output that cannot be written (nothing done, no file); 1 for a failure while encoding (the
// line names the file and the reason, and no partial file is left).
int PlayOrganismClip(const EvolveOptions& options);

// Readies --record-best's folder before a run: removes the clip temporaries that runs killed
// outright left there, refuses a clip name that is not a regular file (a pipe would stop the
// run at its generation) and tries a first clip's path. One line, or "".
std::string PrepareBestClipFolder(const std::string& folder);
// Films the session's best organism of its last generation into BestClipPath. One line, or "".
std::string RecordBestClip(const EvolutionSession& session, const EvolveOptions& options, uint32_t generation);
