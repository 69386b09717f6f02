#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "games/BezierPath.h"
#include "games/GameSystem.h"
#include "games/TrackGrid.h"
#include "maths/Maths.h"

// How the window wants the racer drawn: its view flags, kept by the window (the game keeps no
// state of the window's). Draw uses the defaults.
struct RacerView
{
    bool showDebug = false; // "Show Debug": the sensor rays and the nearest curve point
    bool followCar = false; // "Follow Car": the camera turned to follow the drawn car
    Vec2 editCursor;        // the mouse in world units, for the hover marks in edit mode
};

// A top-down car driving laps of a closed, editable track. The network sees the distances to
// the track edges along five sensor rays and the car's forward and sideways speed (7 inputs) and
// sets throttle and steering (2 outputs). The fitness is laps driven plus the fraction of the
// current lap. An episode ends when the car's body touches an edge or the car has been almost at
// rest for more than a second.
//
// The track can be edited: anchors added, dragged and removed, the road made wider or narrower.
// The editing operations here take world points and know no window; the application's
// "Racer Editor" window turns the mouse into them, pans and zooms the view and keeps the view
// flags (RacerView) that DrawView reads.
//
// Threads. Step and WriteInputs run on worker threads for different packs at once and only read
// the track. The GUI thread draws, handles input and edits the track; every edit and its Rebuild
// run under editMutex and are refused while generations run (SetEvolving), so no worker ever
// reads a track that is being rebuilt.
class RacerSystem : public GameSystem
{
public:
    struct RacerDataPack : public GameSystem::DataPack
    {
        Vec2 position;          // centre of the car, world units
        float angle = 0.0f;     // heading, radians counter-clockwise from +x
        Vec2 velocity;          // world units per second
        float stuckTime = 0.0f; // seconds spent without interruption at a speed below 1
    };

    static constexpr float kThrottleThreshold = 0.5f;   // output 0 strictly above: throttle on
    static constexpr float kSteeringDeadBand = 0.1f;    // on |output 1 - 0.5|
    static constexpr float kSteeringRange = 0.4f;
    static constexpr float kTurnRate = 2.8f;
    static constexpr float kFullTurnSpeed = 30.0f;      // forward speed for full turning
    static constexpr float kDrag = 3.0f;                // per second, throttle off
    static constexpr float kGrip = 10.0f;               // sideways, per second
    static constexpr float kAcceleration = 18.0f;       // units per second^2, throttle on
    static constexpr float kStuckSpeedSquared = 1.0f;   // below this the car counts as stuck
    static constexpr float kStuckLimit = 1.0f;          // seconds; more ends the episode
    static constexpr float kBodyLength = 6.0f;
    static constexpr float kBodyWidth = 3.0f;
    static constexpr float kSensorRange = 13.0f;
    static constexpr float kSensorAngle = 0.7853982f;   // 45 degrees
    static constexpr float kLapLow = 0.2f;              // lap-wrap thresholds of the progress
    static constexpr float kLapHigh = 0.8f;
    static constexpr float kSpriteLength = 7.2f;        // "car.png": 1.2 times the body
    static constexpr float kSpriteWidth = 3.6f;
    static constexpr float kRadiansToDegrees = 57.29578f;
    static constexpr float kDefaultTrackRadius = 8.0f;
    static constexpr float kMinTrackRadius = 5.0f;      // the "Radius" slider's range
    static constexpr float kMaxTrackRadius = 15.0f;
    // The largest track: at most kMaxTrackAnchors anchors, each coordinate within
    // +-kMaxTrackExtent world units. They bound the sampled edges and so the time a track takes
    // to build (well under a second for the largest); the editor keeps to them as files do.
    static constexpr size_t kMaxTrackAnchors = 100;
    static constexpr float kMaxTrackExtent = 250.0f;
    static constexpr float kSampleSpacing = 2.0f;         // world units between polyline points, roughly
    static constexpr float kPickDistanceSquared = 12.25f; // 3.5 units: picks, removes, hovers
    static constexpr float kCurvePickDistance = 3.5f;     // splits and hovers on the curve

    // manualControls (inherited): {throttle 0 or 1, steering 0 full left .. 0.5 straight .. 1
    // full right}; {0, 0} at construction. GUI thread.

    // Where every episode starts. Written by ResetStartState (the thread that runs generations)
    // and by Rebuild (GUI thread, never during a run); read when packs are started.
    RacerDataPack startPack;

    // Editor state. The flags that SetEvolving writes come from the run thread while
    // the GUI thread reads them every frame, so they are atomic.
    std::atomic<bool> editorEnabled{true}; // false while generations run: the window is greyed out
    std::atomic<bool> editing{false};      // the "Editing" checkbox: mouse edits the track
    std::atomic<bool> dragging{false};     // the left button that went down in edit mode is held
    std::atomic<int> selectedPoint{-1};    // index into path.points being dragged, or -1

    // The track. Written only on the GUI thread under editMutex while no run is in progress;
    // read by every Step and WriteInputs.
    float trackRadius = kDefaultTrackRadius; // half the road width, 5 to 15
    BezierPath path;
    std::vector<Vec2> rightEdge;  // closed polylines (last point == first), points ~2 units apart
    std::vector<Vec2> leftEdge;
    std::vector<Vec2> centreLine;
    TrackGrid grid;               // the polylines filed for fast queries; rebuilt with them
    // Where the edges cross, as Rebuild last found it: an edge crossing itself (the inner edge of
    // a bend tighter than the road is wide) or the other edge (parts of the road overlapping).
    // Cars crash there at once; the editor shows the place rather than refusing the edit.
    struct EdgeCrossing
    {
        Vec2 at;              // where the two segments meet, world units
        Vec2 segments[2][2];  // the two edge segments, ends in polyline order
    };
    static constexpr size_t kMaxCrossings = 32; // kept and marked; a scan stops at this many
    bool edgesCross = false;                    // crossings is not empty
    std::vector<EdgeCrossing> crossings;        // in the order the scan meets them
    uint32_t trackVersion = 0;    // counts Rebuilds: tells whoever kept results from a track
                                  // that it has changed since; GUI thread

    // The default eight-anchor track, sampled once.
    RacerSystem();
    ~RacerSystem() override = default;

    // Episode (GameSystem).
    void ResetStartState(MinStdRandom& rng) override;
    void Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const override;
    void WriteInputs(const DataPack& pack, float* inputs) const override;

    // The car's body box after a move: its corners, and the unit vectors along it (rear to
    // front) and across it (left to right).
    struct CarBody
    {
        Vec2 rearLeft;
        Vec2 rearRight;
        Vec2 frontLeft;
        Vec2 frontRight;
        Vec2 along;
        Vec2 across;
    };
    // Origin and unit directions of the five sensor rays, in input order.
    struct Sensors
    {
        Vec2 origin;
        Vec2 directions[5];
    };
    // Step in its three parts, in order: Drive, then the body against the track, then LapFitness.
    // Drive moves the car by one time step under outputs and clears running once it has been at
    // rest too long; the body it returns stands at the new position with the heading of the
    // start of the step.
    static CarBody Drive(RacerDataPack& car, const float* outputs, bool& running);
    // The fitness after a step that ends nearest to centre-line point nearest.
    float LapFitness(int nearest, float fitness) const;
    static Sensors SensorsOf(const RacerDataPack& car);

    // Manual play and input (GUI thread). BeginPlay leaves edit mode and drops the selection;
    // in manual play the arrows steer (left, right) and accelerate (up) while held.
    void BeginPlay(bool manual) override;
    void ResetControls() override {}
    void OnKey(GameKey key, KeyAction action, bool manual) override;

    // Dashed centre line, edges and car ("car.png"); with view.showDebug the sensor rays and the
    // nearest curve point; in edit mode the anchors, control points and the hover marks at
    // view.editCursor; with view.followCar (outside edit mode) the camera set to follow the car.
    void DrawView(const DataPack& pack, const GameCanvas& canvas, const RacerView& view) const;
    // DrawView with the default view.
    void Draw(const DataPack& pack, const GameCanvas& canvas) const override { DrawView(pack, canvas, RacerView()); }

    // Locks (true) or unlocks (false) the editor; leaves edit mode either way. On return from
    // SetEvolving(true) no edit is under way and none starts until SetEvolving(false).
    void SetEvolving(bool evolving) override;

    const DataPack& GetStartPack() const override { return startPack; }
    DataPack* CreatePack() const override { return new RacerDataPack(); }
    void CopyPack(DataPack& destination, const DataPack& source) const override;

    int GetInputCount() const override { return 7; }
    int GetOutputCount() const override { return 2; }
    RacerSystem* EditableTrack() override { return this; }
    const RacerSystem* EditableTrack() const override { return this; }
    int GetDefaultHiddenNodes() const override { return 10; }
    float GetTimeScale() const override { return 1.0f; }

    // Track. Rebuild resamples the three polylines from path and trackRadius and moves the start
    // pack's position and angle to the start of the centre line. GUI thread (or construction);
    // the editor calls it under editMutex.
    void Rebuild();
    // Whether two segments of the edges cross, and where (fills edgesCross and crossings, up to
    // kMaxCrossings of them); segments of one edge less than a road's width apart along it are not
    // compared (the small fold of a tight bend's inner edge). Rebuild calls it.
    // The result is that of comparing every pair of segments in the order right-right,
    // right-left, left-left, each pair by ascending index (the crossings in that order);
    // the segments are filed on a grid first, so the time grows as n log n rather than n^2.
    bool FindEdgeCrossing();
    // Whether segments pq and rs cross strictly (each one's ends on opposite sides of the other;
    // touching and collinear pairs do not count), and where (at, on pq).
    static bool EdgeSegmentsCross(Vec2 p, Vec2 q, Vec2 r, Vec2 s, Vec2& at);
    // Whether the ray (unit direction) meets either edge within maxLength; distance gets the
    // nearest hit, or maxLength when there is none.
    bool RayCastTrack(Vec2 origin, Vec2 direction, float maxLength, float* distance = nullptr) const;
    // Whether any of the four sides of the body meets an edge.
    bool BodyTouchesTrack(const CarBody& body) const;
    // Index of the centre-line point nearest to position (the lowest index among equals).
    int NearestCentreIndex(Vec2 position) const;

    // Editing by world-space points (GUI thread). Each takes editMutex and refuses, returning
    // false, while generations run.
    // Ticks or unticks "Editing"; ticking clears the selection.
    bool SetEditing(bool on);
    // Moves "Radius" (clamped to 5 .. 15; NaN refused) and rebuilds the track.
    bool SetTrackRadius(float radius);
    // A button event in edit mode with the cursor at point (world units): a left press picks the
    // anchor within 3.5 units, or splits the curve there, and starts a drag; a right press removes
    // the anchor nearer than 3.5 units while more than 3 are left. Refused outside edit mode.
    bool EditMouseButton(GameMouseButton button, KeyAction action, Vec2 point);
    // One frame of a drag: the selected point moves to point (held within kMaxTrackExtent), then
    // controls and polylines follow. A split beyond kMaxTrackAnchors anchors is not made.
    bool DragSelectedTo(Vec2 point);
    // Replaces the whole track by the closed curve through anchors (at least 3, finite) with
    // half-width radius (5 to 15), as a track file describes it; leaves edit mode. Refused,
    // returning false and changing nothing, while generations run or for a track outside
    // those bounds or the track limits (kMaxTrackAnchors, kMaxTrackExtent).
    bool ReplaceTrack(const std::vector<Vec2>& anchors, float radius);

private:
    std::mutex editMutex;         // held by every edit with its Rebuild and by SetEvolving
    bool evolving = false;        // generations are running; guarded by editMutex

    // The first centre-line point and the heading towards the next distinct one.
    void TrackStart(Vec2& position, float& angle) const;

    void DrawEditorOverlay(const GameCanvas& canvas, Vec2 cursor) const;
};
