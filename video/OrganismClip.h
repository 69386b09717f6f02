#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "session/OrganismFile.h"
#include "video/ClipEncoder.h"

// How an episode is filmed. DefaultClipSettings() is what evolve and the workbench start from.
struct ClipSettings
{
    int width = 800;       // pixels, 1 to 4096 (even for .mp4 and .webm)
    int height = 600;
    int fps = 50;          // clip frames per second, 1 to 1000; 50 shows every step at speed 1
    float speed = 1.0f;    // game seconds per clip second, 0.01 to 100
    bool overlay = true;   // game, generation, step and fitness in the top-left corner
};
ClipSettings DefaultClipSettings();

// Shared between the thread that records and one that watches it (the workbench's window).
struct ClipProgress
{
    std::atomic<uint32_t> step{0};      // episode steps filmed so far; written by the recorder
    std::atomic<uint32_t> stepLimit{0}; // the episode's step limit; written by the recorder at its start
    std::atomic<bool> stop{false};      // set by the watcher: the recording ends at its next frame,
                                        // and no file is left
};

struct ClipResult
{
    std::string error;   // one line naming the file and the reason; empty on success or stop
    bool stopped = false; // ended by ClipProgress::stop; no file was written
    uint32_t frames = 0;  // frames in the clip written
    uint32_t steps = 0;   // episode steps it shows
};

// Everything about a clip that can be refused before any work: the extension, the size, the
// frame rate, the speed, the libraries' encoder and a destination that cannot be sought in (a
// folder, a pipe, a device, the standard output's file). One line, or "".
std::string CheckClipRequest(const std::string& path, const ClipSettings& settings);

// Films record's episode, from its start state to its end, into the file at path (through the
// one output writer: temporary file, renamed when whole). The racer's camera follows the car.
// Frame k shows the game after floor(k x 50 x speed / fps) steps; the clip ends with the frame
// of the episode's last state. A GIF's palette is made by a first pass over the episode. Frames
// are drawn and encoded one at a time; memory does not grow with the clip's length. Any thread.
// manualControls: manual play's outputs, GetOutputCount() floats per step, played in place of the
// network (whose weights are then unused) until they run out; null: the network plays.
ClipResult RecordOrganismClip(const OrganismRecord& record, const ClipSettings& settings, const std::string& path,
                              ClipProgress* progress = nullptr, const std::vector<float>* manualControls = nullptr);

class CairoCanvas;
// Draws frame number frame of record's clip into canvas (settings' size) exactly as
// RecordOrganismClip draws it; for a frame past the episode's end the canvas is left as it was.
void DrawClipFrame(const OrganismRecord& record, const ClipSettings& settings, uint32_t frame, CairoCanvas& canvas);

// The number of frames a clip of an episode of steps steps has under settings.
uint32_t ClipFrameCount(uint32_t steps, const ClipSettings& settings);
