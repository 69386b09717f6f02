#pragma once

#include "games/GameCanvas.h"

class Renderer;

// A GameCanvas that draws with renderer: sprites at once with the image's texture (loaded on
// first use), lines into the renderer's batch, the line width into the OpenGL state, the camera
// from and to the renderer's camera members. Valid while renderer lives; GUI thread.
GameCanvas CanvasFor(Renderer& renderer);
