#include <cstdint>

#include "fuzz/FuzzInputFile.h"
#include "games/RacerSystem.h"
#include "session/TrackFile.h"

// An accepted track is built as the racer builds it: sampled, filed on its grid and checked for
// crossing edges, all within the track limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TrackShape shape;
    if (LoadTrackFile(WriteFuzzInput(data, size), shape).empty())
    {
        static RacerSystem racer;
        if (!ApplyTrack(racer, shape).empty())
            __builtin_trap();
    }
    return 0;
}
