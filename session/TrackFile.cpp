/*
 * Moves the racer's track between RacerSystem, TrackShape and JSON, and reads and writes track
 * files. TrackOf and ApplyTrack move a shape to and from the racer; TrackToJson and TrackFromJson
 * convert a shape to and from a JSON object. SaveTrackFile puts the format and version before that
 * object, and LoadTrackFile reads the file, parses it, checks the format and then calls
 * TrackFromJson. Each function reports failure as a message string, empty on success, and the file
 * functions put the quoted path before it.
 */
#include "session/TrackFile.h"

#include <cmath>

#include "session/DocumentReader.h"
#include "session/FileCodec.h"

using nlohmann::json;

TrackShape TrackOf(const RacerSystem& racer)
{
    TrackShape shape;
    const int segments = racer.path.SegmentCount();
    for (int i = 0; i < segments; ++i)
        shape.anchors.push_back(racer.path.points[static_cast<size_t>(3 * i)]);
    shape.radius = racer.trackRadius;
    return shape;
}

std::string ApplyTrack(RacerSystem& racer, const TrackShape& shape)
{
    // ReplaceTrack's refusal is reported as text; the racer is left as it was.
    if (!racer.ReplaceTrack(shape.anchors, shape.radius))
        return "the track cannot change while generations run";
    return "";
}

json TrackToJson(const TrackShape& shape)
{
    json anchors = json::array();
    for (const Vec2 anchor : shape.anchors)
        anchors.push_back({ReadableNumber(anchor.x), ReadableNumber(anchor.y)});
    return {{"radius", ReadableNumber(shape.radius)}, {"anchors", std::move(anchors)}};
}

std::string TrackFromJson(const json& object, TrackShape& shape)
{
    if (!object.is_object())
        return "no track";
    TrackShape read;
    if (std::string error = ReadFloat(object, "radius", read.radius); !error.empty())
        return "track " + error;
    // Written as a negated range so that a NaN radius, which fails both comparisons, is refused
    // too.
    if (!(read.radius >= RacerSystem::kMinTrackRadius && read.radius <= RacerSystem::kMaxTrackRadius))
        return "track radius is not from 5 to 15";
    const auto anchors = object.find("anchors");
    if (anchors == object.end() || !anchors->is_array() || anchors->size() < 3 ||
        anchors->size() > RacerSystem::kMaxTrackAnchors)
        return "track anchors are not a list of 3 to " + std::to_string(RacerSystem::kMaxTrackAnchors) + " points";
    // Each point must be a pair, and both coordinates must read as floats within the extent limit,
    // before it is kept.
    for (const json& point : *anchors)
    {
        if (!point.is_array() || point.size() != 2)
            return "a track anchor is not a pair [x, y]";
        Vec2 anchor;
        if (std::string error = ReadFloatValue(point[0], anchor.x); !error.empty())
            return "a track anchor's \"x\" is " + error;
        if (std::string error = ReadFloatValue(point[1], anchor.y); !error.empty())
            return "a track anchor's \"y\" is " + error;
        if (std::fabs(anchor.x) > RacerSystem::kMaxTrackExtent || std::fabs(anchor.y) > RacerSystem::kMaxTrackExtent)
            return "a track anchor lies outside the track limits (each coordinate within +-" +
                   std::to_string(static_cast<int>(RacerSystem::kMaxTrackExtent)) + ")";
        read.anchors.push_back(anchor);
    }
    // The caller's shape is assigned only after every check has passed, so any error leaves it
    // untouched.
    shape = std::move(read);
    return "";
}

std::string SaveTrackFile(const std::string& path, const TrackShape& shape)
{
    json document = {{"format", kTrackFormat}, {"version", kTrackVersion}};
    // The track's keys are merged into the document after format and version, giving one flat
    // object.
    document.update(TrackToJson(shape));
    return WriteWholeFile(path, document.dump(2) + "\n");
}

std::string LoadTrackFile(const std::string& path, TrackShape& shape)
{
    std::string bytes;
    // A track of the most anchors is well under a megabyte.
    if (std::string error = ReadWholeFile(path, size_t{16} << 20, bytes); !error.empty())
        return "\"" + path + "\": " + error;
    json document;
    std::string error = ParseJsonDocument(bytes, document);
    // Each step runs only when the one before it succeeded, so the first fault is the one
    // reported.
    if (error.empty())
        error = CheckFormat(document, kTrackFormat, kTrackVersion);
    if (error.empty())
        error = TrackFromJson(document, shape);
    return error.empty() ? "" : "\"" + path + "\": " + error;
}
