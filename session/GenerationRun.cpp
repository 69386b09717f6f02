/*
 * Runs one generation of an EvolutionSession and turns the population it leaves into a
 * GenerationRecord. RunNextGeneration times everything from one start point. It may run the
 * generation on a helper thread while polling its progress, then calls the results hook. It then
 * hands the elapsed time to SummariseGeneration, which reads the fitness summary and session
 * counters and, unless the generation was abandoned, plays the centre and the held-out test.
 */
#include "session/GenerationRun.h"

#include <chrono>
#include <future>

#include "session/FitnessSummary.h"
#include "session/NetworkTrials.h"

GenerationRecord RunNextGeneration(EvolutionSession& session, const WaitCallback& wait, const ResultsCallback& results,
                                   const LaunchGeneration& launch)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

    // Still 1 from the last generation until the episodes are prepared, after breeding.
    session.generationProgress.store(0.0f);
    if (wait)
    {
        // The generation runs on its own thread so that this one can show its progress; the
        // future hands back the end of the generation and anything it threw.
        const auto run = [&session] { session.evolver.RunGeneration(); };
        std::future<void> generation = launch ? launch(run) : std::async(std::launch::async, run);
        // Polling every 100 ms makes wait run about ten times a second; the last call may come up
        // to that long before the generation ends.
        while (generation.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            wait(session.generationProgress.load(), elapsed());
        // get() waits for the generation and rethrows here whatever RunGeneration threw, before
        // any statistics are read.
        generation.get();
    }
    else
    {
        session.evolver.RunGeneration();
    }
    if (results)
        results(elapsed());
    // elapsed() is read before SummariseGeneration runs, so seconds include the results callback
    // but not the centre or held-out test played inside it.
    return SummariseGeneration(session, elapsed());
}

GenerationRecord SummariseGeneration(EvolutionSession& session, double seconds)
{
    const FitnessSummary summary = SummariseFitness(session.evolver);
    GenerationRecord record;
    record.generation = session.evolver.generation;
    record.average = summary.average;
    record.maximum = summary.maximum;
    record.minimum = summary.minimum;
    record.seconds = static_cast<float>(seconds);
    record.organismSteps = session.episodeSteps.load();
    // With no measured time the rate stays 0 instead of dividing by zero.
    record.stepsPerSecond = seconds > 0.0 ? static_cast<double>(record.organismSteps) / seconds : 0.0;
    record.bestSteps = summary.bestSteps;
    record.stepLimit = session.OrganismStepLimit();
    if (session.optimizer != nullptr && !session.abandonGeneration.load())
    {
        const StrategyBridge::CentreResult centre = PlayCentre(session);
        record.hasCentre = centre.played;
        record.centre = centre.fitness;
        record.centreSteps = centre.steps;
    }
    if (session.settings.testEpisodes > 0 && !session.abandonGeneration.load())
    {
        const EvolutionSession::HeldOutResult test = session.RunHeldOutTest();
        record.tested = true;
        record.bestTest = test.fitness;
        record.testScore = test.score;
        record.testWholeEpisodes = test.wholeEpisodes;
    }
    return record;
}
