// How long the largest track the limits allow takes to load: from a track file, an organism
// file and a run file, each read and then built as the programs build it (the racer samples the
// edges, files them on its grid and checks them for crossings). The limits are chosen so that
// this stays well under a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "games/RacerSystem.h"
#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/RunFile.h"
#include "session/TrackFile.h"

namespace
{
// The most anchors, at the corners of the allowed square: shape 0 goes back and forth along one
// diagonal (every pass over the same cells), shape 1 visits the four corners in turn.
TrackShape LargestTrack(int shape)
{
    TrackShape track;
    const float e = RacerSystem::kMaxTrackExtent;
    const Vec2 corners[2][4] = {{{-e, -e}, {e, e}, {-e, -e}, {e, e}}, {{-e, -e}, {e, e}, {-e, e}, {e, -e}}};
    for (size_t i = 0; i < RacerSystem::kMaxTrackAnchors; ++i)
        track.anchors.push_back(corners[shape][i % 4]);
    track.radius = RacerSystem::kMaxTrackRadius;
    return track;
}

std::string PathOf(const char* name)
{
    return (std::filesystem::temp_directory_path() / ("largest-track-" + std::to_string(getpid()) + name)).string();
}

void LoadTrackFileBench(benchmark::State& state)
{
    const std::string path = PathOf(".json");
    if (!SaveTrackFile(path, LargestTrack(static_cast<int>(state.range(0)))).empty())
        state.SkipWithError("cannot write the track file");
    RacerSystem racer;
    for (auto _ : state)
    {
        TrackShape shape;
        if (!LoadTrackFile(path, shape).empty() || !ApplyTrack(racer, shape).empty())
            state.SkipWithError("the largest track was refused");
    }
    std::filesystem::remove(path);
}

// A racer session at the smallest population, its track the largest.
void BuildRacerSession(EvolutionSession& session, int shape)
{
    session.SelectGame(FindGame("Racer")->index);
    ApplyTrack(static_cast<RacerSystem&>(*session.game), LargestTrack(shape));
    session.settings.population = 100;
    session.BuildPopulation();
}

void LoadOrganismFileBench(benchmark::State& state)
{
    const std::string path = PathOf("-organism.json");
    EvolutionSession session(1);
    BuildRacerSession(session, static_cast<int>(state.range(0)));
    if (!SaveOrganismFile(path, CaptureBestOrganism(session)).empty())
        state.SkipWithError("cannot write the organism file");
    RacerSystem racer;
    for (auto _ : state)
    {
        OrganismRecord record;
        if (!LoadOrganismFile(path, record).empty() || !ApplyTrack(racer, record.track).empty())
            state.SkipWithError("the organism was refused");
    }
    std::filesystem::remove(path);
}

void LoadRunFileBench(benchmark::State& state)
{
    const std::string path = PathOf(".run");
    {
        EvolutionSession session(1);
        BuildRacerSession(session, static_cast<int>(state.range(0)));
        if (!SaveRunFile(path, CaptureRun(session, {})).empty())
            state.SkipWithError("cannot write the run file");
    }
    for (auto _ : state)
    {
        RunSnapshot snapshot;
        if (!LoadRunFile(path, snapshot).empty())
            state.SkipWithError("the run was refused");
        EvolutionSession session(snapshot.seed);
        RestoreRun(session, snapshot);
    }
    std::filesystem::remove(path);
}
} // namespace

BENCHMARK(LoadTrackFileBench)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadOrganismFileBench)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadRunFileBench)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
