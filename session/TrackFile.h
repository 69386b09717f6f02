#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "games/RacerSystem.h"
#include "maths/Maths.h"

// The racer's track as the user shaped it: the anchors of its closed curve (the control points
// follow from them) and the road's half-width. A track file is readable JSON:
//   {"format": "neuroevolution-track", "version": 1,
//    "radius": 8, "anchors": [[0, 50], [38.057484, 42.71556], ...]}
// Run and organism files of the racer hold the same object under "track".
struct TrackShape
{
    std::vector<Vec2> anchors; // in driving order, at least 3, world units
    float radius = RacerSystem::kDefaultTrackRadius; // half the road width, 5 to 15
};

inline constexpr const char* kTrackFormat = "neuroevolution-track";
inline constexpr int kTrackVersion = 1;

// The racer's current track.
TrackShape TrackOf(const RacerSystem& racer);
// Makes shape the racer's track (RacerSystem::ReplaceTrack). Returns an error when the racer
// refuses it (generations are running).
std::string ApplyTrack(RacerSystem& racer, const TrackShape& shape);

nlohmann::json TrackToJson(const TrackShape& shape);
// Reads and checks a track object: 3 to RacerSystem::kMaxTrackAnchors anchors, each coordinate
// within +-RacerSystem::kMaxTrackExtent, radius 5 to 15.
std::string TrackFromJson(const nlohmann::json& object, TrackShape& shape);

// Track files. Load leaves shape untouched on an error; both return one line naming the file
// and the fault, or an empty string.
std::string SaveTrackFile(const std::string& path, const TrackShape& shape);
std::string LoadTrackFile(const std::string& path, TrackShape& shape);
