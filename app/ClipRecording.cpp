/*
 * Runs the "Record" worker: StartFilming resets the shared progress and starts a thread that films
 * into a copy of the path, and Check, called each frame, joins that thread once done is set and
 * turns its result into the message.
 */
#include "app/ClipRecording.h"

#include <functional>

namespace
{
// Films on the worker thread; touches only the recording's organism, controls and settings.
void Film(ClipRecording& recording, std::string path, bool manual)
{
    recording.result = RecordOrganismClip(recording.organism, recording.settings, path, &recording.progress,
                                          manual ? &recording.controls : nullptr);
    // Set only after result is written, so Check never reads a partial result.
    recording.done.store(true);
}
} // namespace

void ClipRecording::StartFilming(bool manual)
{
    // Copied, so the worker gets its own string and not the text field the GUI keeps editing.
    const std::string target = path;
    progress.stop.store(false);
    progress.step.store(0);
    done.store(false);
    message = "Filming " + target;
    worker = std::thread(Film, std::ref(*this), target, manual);
}

void ClipRecording::Check()
{
    if (!Busy() || !done.load())
        return;
    worker.join();
    if (result.stopped)
        message = "Stopped: no file written";
    else if (!result.error.empty())
        message = result.error;
    else
        message = "Wrote " + std::to_string(result.frames) + " frames to " + std::string(path);
}
