#include <cstdint>

#include "fuzz/FuzzInputFile.h"
#include "games/RacerSystem.h"
#include "session/OrganismFile.h"

// An accepted organism file must give a network and, for the racer, a track the game takes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OrganismRecord record;
    if (LoadOrganismFile(WriteFuzzInput(data, size), record).empty())
    {
        const NeuralNetwork network = NetworkOf(record);
        if (record.hasTrack)
        {
            RacerSystem racer;
            if (!ApplyTrack(racer, record.track).empty())
                __builtin_trap();
        }
    }
    return 0;
}
