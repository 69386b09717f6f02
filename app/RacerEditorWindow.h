#pragma once

#include <cstdint>

#include "games/GameInput.h"
#include "games/RacerSystem.h"
#include "maths/Maths.h"

class Renderer;

// The racer's "Racer Editor" window and what the mouse does over the racer's scene: in edit mode
// it edits the track through the racer's editing operations; otherwise the left button drags the
// view and the wheel zooms it. GUI thread only, while the current game is the racer.
struct RacerEditorWindow
{
    static constexpr float kMinZoom = 1.0f;        // cameraZoom range of the wheel, world units
    static constexpr float kMaxZoom = 150.0f;
    static constexpr float kZoomPerNotch = 5.0f;
    static constexpr float kPanPerPixel = 0.001f;  // times cameraZoom, world units per pixel

    bool panning = false; // the left button went down outside edit mode and is held: the view follows
    Vec2 lastCursor;      // cursor in window pixels at the last pan step
    uint32_t evaluatedTrackVersion = 0; // the racer's trackVersion when the last run started
    RacerView view;       // "Show Debug", "Follow Car" and the cursor the scene is drawn with

    // One frame, before the scene is drawn, inside a GUI frame: the window (greyed out while
    // generations run); then, in edit mode, the dragged anchor follows the cursor and the hover
    // marks are aimed at it (view.editCursor); otherwise a held pan moves the camera (and stops
    // "Follow Car").
    void Frame(RacerSystem& racer, Renderer& renderer);
    // A button over the scene (not over a window).
    void OnMouseButton(RacerSystem& racer, Renderer& renderer, GameMouseButton button, KeyAction action);
    // The wheel over the scene: zooms outside edit mode.
    void OnScroll(RacerSystem& racer, Renderer& renderer, float yOffset);
};
