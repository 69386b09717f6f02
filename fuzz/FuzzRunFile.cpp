#include <cstdint>

#include "fuzz/FuzzInputFile.h"
#include "session/RunFile.h"

// A run file the reader accepts must also restore: the session rebuilds its population, track
// and random state from it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunSnapshot snapshot;
    if (LoadRunFile(WriteFuzzInput(data, size), snapshot).empty())
    {
        EvolutionSession session(snapshot.seed);
        RestoreRun(session, snapshot);
    }
    return 0;
}
