#pragma once

#include <cstdint>

class Application;

// The "Data" window: starts one generation or a series on the run
// thread, shows the progress and timing of the last generation (and, after a failed run, one
// line saying why: "Generation failed: <message>"), and plots the average, maximum
// and minimum fitness of every finished generation, and "Test", the best organism's mean on
// the held-out start states, once a generation has run with "Test episodes". The run procedures themselves are in
// app/GenerationRuns.cpp. GUI thread only.
namespace DataWindow
{
    // Builds the window for this frame, inside a GUI frame.
    void Draw(Application& app);

    // Limits of the "Generation Fitness" plot.
    struct PlotLimits
    {
        bool given = false; // false: the plot fits its data (no generation yet)
        double xMin = 0.0;  // generations
        double xMax = 0.0;
        double yMin = 0.0;  // fitness
        double yMax = 0.0;
    };
    // x from 1 to generation; y from plotMinFitness x 1.1 - 1 to plotMaxFitness x 1.1, in
    // 32-bit floats. Not given while generation is 0.
    PlotLimits FitnessPlotLimits(uint32_t generation, float plotMinFitness, float plotMaxFitness);

    // The run buttons are greyed out: no evolver is constructed, or a run is in progress (from
    // the click until the run thread is done, preview request included).
    bool RunButtonsLocked(const Application& app);
}
