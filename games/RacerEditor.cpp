// The racer's track editing operations and the overlay that shows them.

#include <algorithm>
#include <cmath>

#include "games/RacerSystem.h"

namespace
{

// Overlay colours: white anchors, blue control points and their handle lines, green for the point
// being dragged, cyan for hover marks.
const Vec3 kWhite{1.0f, 1.0f, 1.0f};
const Vec3 kBlue{0.0f, 0.0f, 1.0f};
const Vec3 kGreen{0.0f, 1.0f, 0.0f};
const Vec3 kCyan{0.0f, 1.0f, 1.0f};

// Squared, so that it can be compared with kPickDistanceSquared (12.25, that is 3.5 units) without
// a square root.
float SquaredDistance(Vec2 a, Vec2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool IsFinite(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// True inside the square of half-side kMaxTrackExtent: (250, -250) passes, (250.5, 0) fails.
bool WithinExtent(Vec2 v)
{
    return std::fabs(v.x) <= RacerSystem::kMaxTrackExtent && std::fabs(v.y) <= RacerSystem::kMaxTrackExtent;
}
} // namespace

bool RacerSystem::SetEditing(bool on)
{
    std::lock_guard<std::mutex> lock(editMutex);
    if (evolving)
        return false;
    editing = on;
    if (on)
        selectedPoint = -1;
    return true;
}

bool RacerSystem::SetTrackRadius(float radius)
{
    std::lock_guard<std::mutex> lock(editMutex);
    // NaN must be refused here because both clamps below compare false for it and would let it
    // through.
    if (evolving || std::isnan(radius))
        return false;
    // The slider keeps to its range, but a typed value can leave it.
    if (radius < kMinTrackRadius)
        radius = kMinTrackRadius;
    if (radius > kMaxTrackRadius)
        radius = kMaxTrackRadius;
    trackRadius = radius;
    Rebuild();
    return true;
}

bool RacerSystem::EditMouseButton(GameMouseButton button, KeyAction action, Vec2 point)
{
    std::lock_guard<std::mutex> lock(editMutex);
    if (evolving || !editing)
        return false;

    if (button == GameMouseButton::Left)
    {
        // Every left event sets the drag flag, so any release ends a drag.
        dragging = action == KeyAction::Press;
        if (action != KeyAction::Press)
            return true;
        const int nearest = path.NearestAnchor(point);
        // The nearest anchor is selected before the distance test, so a press within 3.5 units
        // keeps it and DragSelectedTo then moves it.
        selectedPoint = nearest;
        if (SquaredDistance(path.points[nearest], point) <= kPickDistanceSquared)
            return true; // the anchor is picked and the drag begins
        // Splitting the curve needs a finite point inside the extent, room for another anchor and
        // the press within 3.5 units of the curve.
        if (IsFinite(point) && static_cast<size_t>(path.SegmentCount()) < kMaxTrackAnchors && WithinExtent(point) &&
            path.DistanceTo(point) < kCurvePickDistance)
        {
            // The new anchor's index becomes the selection, so the same press drags it.
            selectedPoint = path.InsertAnchor(point);
            Rebuild(); // the polylines never lag behind the path
            return true;
        }
        // A press far from anchors and curve still sets dragging, but with no selection
        // DragSelectedTo refuses.
        selectedPoint = -1;
        return true;
    }

    if (button == GameMouseButton::Right && action == KeyAction::Press)
    {
        if (path.SegmentCount() <= 3)
            return true; // a track keeps at least 3 anchors
        const int nearest = path.NearestAnchor(point);
        selectedPoint = nearest;
        // Strictly nearer here, whereas a left press also picks at exactly 3.5 units.
        if (SquaredDistance(path.points[nearest], point) < kPickDistanceSquared)
        {
            path.RemoveAnchor(nearest);
            Rebuild();
            selectedPoint = -1;
        }
    }
    return true;
}

bool RacerSystem::DragSelectedTo(Vec2 point)
{
    std::lock_guard<std::mutex> lock(editMutex);
    // Read once into a local; the index is checked against the current point count before use.
    const int selected = selectedPoint;
    if (evolving || !editing || selected < 0 || selected >= static_cast<int>(path.points.size()) ||
        !IsFinite(point))
        return false;
    // Clamped, not refused, so a drag past the edge pins the point to ±250. Every drag step then
    // recomputes the control points.
    path.points[selected] = {std::clamp(point.x, -kMaxTrackExtent, kMaxTrackExtent),
                             std::clamp(point.y, -kMaxTrackExtent, kMaxTrackExtent)};
    path.AutoSetControls();
    Rebuild();
    return true;
}

bool RacerSystem::ReplaceTrack(const std::vector<Vec2>& anchors, float radius)
{
    std::lock_guard<std::mutex> lock(editMutex);
    if (evolving || anchors.size() < 3 || anchors.size() > kMaxTrackAnchors ||
        !(radius >= kMinTrackRadius && radius <= kMaxTrackRadius))
        return false;
    // Everything is checked before anything changes, so a refusal leaves the old track whole.
    for (const Vec2 anchor : anchors)
        if (!IsFinite(anchor) || !WithinExtent(anchor))
            return false;
    // Built as the constructor builds the default track, so that the same anchors give the
    // same control points, polylines and episodes.
    BezierPath replacement(anchors[0]);
    for (size_t i = 1; i < anchors.size(); ++i)
        replacement.Append(anchors[i]);
    path = std::move(replacement);
    trackRadius = radius;
    // Indices into the old path mean nothing for the new one, so selection and drag are dropped.
    editing = false;
    dragging = false;
    selectedPoint = -1;
    Rebuild();
    return true;
}

void RacerSystem::DrawEditorOverlay(const GameCanvas& canvas, Vec2 cursor) const
{
    void* const context = canvas.context;
    const std::vector<Vec2>& points = path.points;
    // Points run anchor, control, control: each control's handle goes to its own anchor, e.g.
    // index 4 to points[3] and index 5 to points[6].
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i % 3 == 0)
        {
            canvas.DrawSprite(GameImage::White, points[i], 2.0f, 2.0f, 0.0f, kWhite, context);
            continue;
        }
        const Vec2 anchor = i % 3 == 1 ? points[i - 1] : points[i + 1];
        canvas.DrawLine(points[i], anchor, kBlue, context);
        canvas.DrawSprite(GameImage::White, points[i], 2.0f, 2.0f, 0.0f, kBlue, context);
    }

    const int nearest = path.NearestAnchor(cursor);
    const int selected = selectedPoint;
    // One mark at most, in this order: the dragged point, then a hovered anchor, then the hovered
    // curve point.
    if (dragging && selected != -1)
    {
        if (selected < static_cast<int>(points.size()))
            canvas.DrawSprite(GameImage::White, points[selected], 3.0f, 3.0f, 0.0f, kGreen, context);
        return;
    }
    if (SquaredDistance(points[nearest], cursor) < kPickDistanceSquared)
    {
        canvas.DrawSprite(GameImage::White, points[nearest], 3.0f, 3.0f, 0.0f, kCyan, context);
        return;
    }
    Vec2 onCurve;
    // Non-finite cursors skip the curve query, as the edit path does.
    if (IsFinite(cursor) && path.DistanceTo(cursor, &onCurve) < kCurvePickDistance)
        canvas.DrawSprite(GameImage::White, onCurve, 1.0f, 1.0f, 0.0f, kCyan, context);
}
