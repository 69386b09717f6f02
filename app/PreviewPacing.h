#pragma once

#include <cstdint>

#include "app/ClipRecording.h"
#include "app/PreviewState.h"
#include "games/GameSystem.h"

// How the preview keeps to game time: at most one fixed step (kFixedStep) per frame, once the
// frame times scaled by the game's time scale and the preview's speed add up to a step. GUI
// thread.
namespace PreviewPacing
{
    // Advances preview on game by at most one step for a frame of frameSeconds. An AI preview
    // plays its network (StepEpisode) and stops one short of maxSteps (>= 1); manual play steps
    // with the game's manual controls, logged into recording while it records manual play.
    void StepPreview(PreviewState& preview, GameSystem& game, float frameSeconds, int maxSteps,
                     ClipRecording& recording);
}
