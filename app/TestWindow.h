#pragma once

#include <cstddef>
#include <cstdint>

#include <imgui.h>

class Application;
class MinStdRandom;
struct Organism;

// The "Test" window: which organism the scene previews (a random
// one, the best one, or one chosen from a grid coloured by fitness) or manual play, the preview's
// speed, single steps and its status. The choices are plain functions so that tests can make
// them without clicking. GUI thread only.
namespace TestWindow
{
    // Builds the window for this frame, inside a GUI frame; its "Record" row is
    // Application::DrawRecordControls.
    void Draw(Application& app);

    constexpr int kCellsPerRow = 10;                  // "Choose Index" grid
    constexpr float kCellWidth = 50.0f;               // pixels
    constexpr float kCellHeight = 25.0f;

    // Every control is greyed out: no evolver is constructed, or a run is in progress.
    bool Locked(const Application& app);

    // "Random": a uniform draw over 0 .. count - 1 that advances random (count >= 1).
    int RandomOrganismIndex(MinStdRandom& random, uint32_t count);
    // "Best": the index of the highest fitness; the lowest index wins ties, and a not-a-number
    // fitness never wins (0 when every fitness is one).
    int BestOrganismIndex(const Organism* organisms, uint32_t count);

    // Text colour of a grid cell: red at plotMinFitness, green at plotMaxFitness, blended in
    // between. Equal bounds (after a build, before any generation) give the middle, yellow; a
    // fitness outside the bounds takes the nearer end, a not-a-number fitness red.
    ImVec4 CellColour(float fitness, float plotMinFitness, float plotMaxFitness);
    // A cell's label: the fitness with one decimal, then a line break ("12.3\n").
    void FormatCellLabel(float fitness, char* buffer, size_t bufferSize);
}
