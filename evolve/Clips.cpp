/*
 * Films organisms into clip files. PlayOrganismClip loads an organism file, checks that the video
 * path can be written, then records the episode and prints what it filmed. For --record-best,
 * PrepareBestClipFolder runs once before a run and RecordBestClip runs for each filmed generation,
 * both naming clips by BestClipPath. IsBestClipName recognises those names, so leftovers of
 * earlier runs are found by name alone.
 */
#include "evolve/Clips.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "evolve/ExitStatus.h"

#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/OutputFile.h"

int PlayOrganismClip(const EvolveOptions& options)
{
    OrganismRecord record;
    // Both inputs are checked before RemoveOutputFilesOnInterrupt is armed, so a refused input
    // returns kExitBadInput before any output is started.
    if (const std::string error = LoadOrganismFile(options.playPath, record); !error.empty())
    {
        std::fprintf(stderr, "evolve: --play: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (const std::string error = CheckWritable(options.videoPath); !error.empty())
    {
        std::fprintf(stderr, "evolve: --video: %s\n", error.c_str());
        return kExitBadInput;
    }
    RemoveOutputFilesOnInterrupt();
    const ClipResult result = RecordOrganismClip(record, options.clip, options.videoPath);
    if (!result.error.empty())
    {
        std::fprintf(stderr, "evolve: --video: %s\n", result.error.c_str());
        return kExitFailure;
    }
    std::printf("# %s organism from generation %u, recorded fitness %.9g in %u steps\n",
                FindGame(record.settings.gameIndex)->comboText, record.generation,
                static_cast<double>(record.fitness), record.steps);
    std::printf("# %s: %u frames of %dx%d at %d per second, %u steps\n", options.videoPath.c_str(), result.frames,
                options.clip.width, options.clip.height, options.clip.fps, result.steps);
    return 0;
}

namespace
{
// "generation-000012.mp4", as BestClipPath names a clip.
bool IsBestClipName(std::string_view name)
{
    constexpr std::string_view kPrefix = "generation-";
    constexpr std::string_view kSuffix = ".mp4";
    // The length test refuses "generation-.mp4", whose number part would be empty;
    // find_first_not_of on an empty view returns npos and would accept it.
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) || name.size() <= kPrefix.size() + kSuffix.size())
        return false;
    const std::string_view number = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return number.find_first_not_of("0123456789") == std::string_view::npos;
}
} // namespace

std::string PrepareBestClipFolder(const std::string& folder)
{
    // Each generation's clip has a name of its own: a run killed while filming generation 7
    // leaves a temporary that no later clip's writer would look for.
    RemoveStaleTemporaries(folder, IsBestClipName);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable folder from throwing: the loop simply
    // ends, and the final CheckWritable gives the verdict.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (IsBestClipName(entry->path().filename().string()))
            if (std::string fault = CheckSeekable(entry->path().string()); !fault.empty())
                return fault;
    // Tries the path generation 1's clip would take, in the same folder as every later clip.
    return CheckWritable(BestClipPath(folder, 1));
}

std::string RecordBestClip(const EvolutionSession& session, const EvolveOptions& options, uint32_t generation)
{
    // Each generation gets its own file, so the clips of earlier generations are kept.
    const std::string path = BestClipPath(options.recordBestFolder, generation);
    const ClipResult result = RecordOrganismClip(CaptureBestOrganism(session), options.clip, path);
    return result.error;
}
