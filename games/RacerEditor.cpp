// The racer's track editor: the "Racer Editor" window, mouse editing and its overlay.

#include <cmath>

#include <imgui.h>

#include "games/RacerSystem.h"
#include "render/Renderer.h"

namespace
{
constexpr int kMouseLeft = 0;
constexpr int kMouseRight = 1;
constexpr int kPress = 1;

const Vec3 kWhite{1.0f, 1.0f, 1.0f};
const Vec3 kBlue{0.0f, 0.0f, 1.0f};
const Vec3 kGreen{0.0f, 1.0f, 0.0f};
const Vec3 kCyan{0.0f, 1.0f, 1.0f};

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

bool RacerSystem::EditMouseButton(int button, int action, Vec2 point)
{
    std::lock_guard<std::mutex> lock(editMutex);
    if (evolving || !editing)
        return false;
    panning = false;

    if (button == kMouseLeft)
    {
        dragging = action == kPress;
        if (action != kPress)
            return true;
        const int nearest = path.NearestAnchor(point);
        selectedPoint = nearest;
        if (SquaredDistance(path.points[nearest], point) <= kPickDistanceSquared)
            return true; // the anchor is picked and the drag begins
        if (IsFinite(point) && path.DistanceTo(point) < kCurvePickDistance)
        {
            selectedPoint = path.InsertAnchor(point);
            Rebuild(); // the polylines never lag behind the path
            return true;
        }
        selectedPoint = -1;
        return true;
    }

    if (button == kMouseRight && action == kPress)
    {
        if (path.SegmentCount() <= 3)
            return true; // a track keeps at least 3 anchors
        const int nearest = path.NearestAnchor(point);
        selectedPoint = nearest;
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
    const int selected = selectedPoint;
    if (evolving || !editing || selected < 0 || selected >= static_cast<int>(path.points.size()) ||
        !IsFinite(point))
        return false;
    path.points[selected] = point;
    path.AutoSetControls();
    Rebuild();
    return true;
}

void RacerSystem::DrawEditorWindow()
{
    if (!ImGui::GetCurrentContext())
        return; // drawn without a GUI (scene checks): no window
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x - 10.0f, display.y - 10.0f), ImGuiCond_FirstUseEver,
                            ImVec2(1.0f, 1.0f));
    ImGui::Begin("Racer Editor");
    const bool enabled = editorEnabled;
    if (!enabled)
        ImGui::BeginDisabled();

    // The widgets edit copies: the locked setters decide whether a change is taken.
    bool editingValue = editing;
    if (ImGui::Checkbox("Editing", &editingValue))
        SetEditing(editingValue);
    float radius = trackRadius;
    if (ImGui::SliderFloat("Radius", &radius, kMinTrackRadius, kMaxTrackRadius, "%0.2f"))
        SetTrackRadius(radius);
    ImGui::Checkbox("Show Debug", &showDebug);
    ImGui::Checkbox("Follow Car", &followCar);

    if (!enabled)
        ImGui::EndDisabled();
    ImGui::End();
}

void RacerSystem::DrawEditorOverlay(Renderer& renderer)
{
    const std::vector<Vec2>& points = path.points;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i % 3 == 0)
        {
            renderer.DrawSprite(nullptr, points[i], 2.0f, 2.0f, 0.0f, kWhite);
            continue;
        }
        const Vec2 anchor = i % 3 == 1 ? points[i - 1] : points[i + 1];
        renderer.DrawLine(points[i], anchor, kBlue);
        renderer.DrawSprite(nullptr, points[i], 2.0f, 2.0f, 0.0f, kBlue);
    }

    const Vec2 cursor = renderer.CursorToWorld();
    const int nearest = path.NearestAnchor(cursor);
    const int selected = selectedPoint;
    if (dragging && selected != -1)
    {
        if (selected < static_cast<int>(points.size()))
            renderer.DrawSprite(nullptr, points[selected], 3.0f, 3.0f, 0.0f, kGreen);
        // Every frame while the button is held, whether or not the cursor moved.
        DragSelectedTo(cursor);
        return;
    }
    if (SquaredDistance(points[nearest], cursor) < kPickDistanceSquared)
    {
        renderer.DrawSprite(nullptr, points[nearest], 3.0f, 3.0f, 0.0f, kCyan);
        return;
    }
    Vec2 onCurve;
    if (IsFinite(cursor) && path.DistanceTo(cursor, &onCurve) < kCurvePickDistance)
        renderer.DrawSprite(nullptr, onCurve, 1.0f, 1.0f, 0.0f, kCyan);
}
