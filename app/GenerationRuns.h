#pragma once

class Application;

// The run procedures of "Run Generation" and "Run Generations", which Application::StartRun runs
// on the run thread. They record a generation's statistics and ask for the preview of organism 0
// only for a generation run to its end. After a failed generation the population is whole (every
// network can be previewed) but its fitness is that of an evaluation cut short
// (NetworkEvolver.h), so it is neither recorded nor plotted. What a generation throws leaves them
// at once: the run thread records it as the run's failure (app/RunControl.h).
namespace GenerationRuns
{
    // One generation, when the population is initiated.
    void RunOneGeneration(Application& app);
    // Generation after generation while the run state stays RunningMany ("Running..." and
    // shut-down move it on to Stopping; the generation in progress ends first).
    void RunGenerationsUntilStopped(Application& app);
}
