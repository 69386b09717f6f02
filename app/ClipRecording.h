#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "session/OrganismFile.h"
#include "video/OrganismClip.h"

// The "Record" part of the "Test" window: the previewed organism's episode, or a stretch of
// manual play, filmed into a clip on a worker thread so that the window keeps drawing.
//
// Threads. The GUI thread owns everything here but progress and done. It starts the worker
// (which reads only organism, controls and settings, never the game or the preview, and
// builds a game of its own), reads progress every frame, sets progress.stop to end it, and
// joins it once done is set (or at shut-down), after which result is the GUI thread's again.
struct ClipRecording
{
    static constexpr const char* kDefaultPath = "runs/clip.mp4";
    char path[512] = "runs/clip.mp4"; // the text field; .mp4, .webm or .gif
    std::string message;               // the last recording's outcome or refusal; GUI thread

    // Manual play being logged: one set of the game's outputs per step since "Record".
    bool loggingManual = false;
    std::vector<float> controls;

    OrganismRecord organism;           // what the worker films; set before it starts
    ClipSettings settings = DefaultClipSettings(); // size, rate and speed of the clips
    std::thread worker;                // GUI thread only (start, join)
    ClipProgress progress;             // steps filmed and the stop request; shared with the worker
    std::atomic<bool> done{false};     // set by the worker when result is final
    ClipResult result;                 // written by the worker before done, read after the join

    bool Busy() const { return worker.joinable(); }
    // Starts the worker filming organism (with the logged controls when manual) into path.
    // GUI thread, while not Busy.
    void StartFilming(bool manual);
    // Once per frame: joins a finished worker and puts its outcome in message. GUI thread.
    void Check();
};
