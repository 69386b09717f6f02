#include "app/RacerEditorWindow.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/ControlHelp.h"
#include "app/WindowLayout.h"
#include "games/RacerSystem.h"
#include "render/Renderer.h"

namespace
{
Vec2 CursorPixels(const Renderer& renderer)
{
    double x = 0.0;
    double y = 0.0;
    if (renderer.window)
        glfwGetCursorPos(renderer.window, &x, &y);
    return Vec2{static_cast<float>(x), static_cast<float>(y)};
}

void DrawWindow(RacerSystem& racer, RacerView& view)
{
    PlaceToolWindow(ToolWindow::RacerEditor);
    // Its widgets have fixed widths, so the window can take exactly their size; text wraps at
    // the width of the "Radius" row, so that no message widens the window off the display.
    ImGui::Begin("Racer Editor", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    const float sliderWidth = 10.0f * ImGui::GetFontSize();
    const float rowWidth = sliderWidth + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize("Radius").x;
    const bool enabled = racer.editorEnabled;
    ControlHelp::GreyedSection section(enabled ? nullptr
                                               : "The cars of the generation in progress drive on this track: "
                                                 "stop the run to edit it");

    // The widgets edit copies: the racer's locked setters decide whether a change is taken.
    bool editingValue = racer.editing;
    if (ImGui::Checkbox("Editing", &editingValue))
        racer.SetEditing(editingValue);
    float radius = racer.trackRadius;
    ImGui::SetNextItemWidth(sliderWidth);
    if (ImGui::SliderFloat("Radius", &radius, RacerSystem::kMinTrackRadius, RacerSystem::kMaxTrackRadius, "%0.2f"))
        racer.SetTrackRadius(radius);
    // Such a track is kept (it may be on its way to a good one), but its cars crash at the mark.
    if (racer.edgesCross)
    {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + rowWidth);
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.3f, 0.3f, 1.0f));
        const Vec2 first = racer.crossings.front().at;
        if (racer.crossings.size() == 1)
            ImGui::TextWrapped("The edges cross at (%.0f, %.0f), marked in red: cars crash there",
                               static_cast<double>(first.x), static_cast<double>(first.y));
        else
            ImGui::TextWrapped("The edges cross at %s%zu places, marked in red (the first at (%.0f, %.0f)): cars "
                               "crash there",
                               racer.crossings.size() == RacerSystem::kMaxCrossings ? "at least " : "",
                               racer.crossings.size(), static_cast<double>(first.x), static_cast<double>(first.y));
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
    }
    ImGui::Checkbox("Show Debug", &view.showDebug);
    ImGui::Checkbox("Follow Car", &view.followCar);

    section.End();
    ImGui::End();
}
} // namespace

void RacerEditorWindow::Frame(RacerSystem& racer, Renderer& renderer)
{
    DrawWindow(racer, view);

    if (racer.editing)
    {
        const Vec2 cursor = renderer.CursorToWorld();
        view.editCursor = cursor;
        // Every frame while the button is held, whether or not the cursor moved.
        if (racer.dragging && racer.selectedPoint != -1)
            racer.DragSelectedTo(cursor);
        return;
    }
    // The press that started the pan was read before the GUI had seen it: when it turns out to
    // be the GUI's (it landed on a window, collapsed ones included), the window gets the drag.
    if (panning && ImGui::GetIO().WantCaptureMouse)
        panning = false;
    if (panning)
    {
        view.followCar = false;
        const Vec2 cursor = CursorPixels(renderer);
        renderer.cameraRotation = 0.0f;
        renderer.cameraPosition.x += (cursor.x - lastCursor.x) * kPanPerPixel * renderer.cameraZoom;
        renderer.cameraPosition.y += (-(cursor.y - lastCursor.y)) * kPanPerPixel * renderer.cameraZoom;
        lastCursor = cursor;
    }
}

void RacerEditorWindow::OnMouseButton(RacerSystem& racer, Renderer& renderer, GameMouseButton button,
                                      KeyAction action)
{
    if (racer.editing)
    {
        if (racer.EditMouseButton(button, action, renderer.CursorToWorld()))
            panning = false;
        return;
    }
    lastCursor = CursorPixels(renderer);
    panning = button == GameMouseButton::Left && action == KeyAction::Press;
}

void RacerEditorWindow::OnScroll(RacerSystem& racer, Renderer& renderer, float yOffset)
{
    if (racer.editing)
        return;
    float zoom = renderer.cameraZoom - yOffset * kZoomPerNotch;
    if (zoom < kMinZoom)
        zoom = kMinZoom;
    if (zoom > kMaxZoom)
        zoom = kMaxZoom;
    renderer.cameraZoom = zoom;
}
