#include "evolve/HeadlessRun.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace
{
// The one thread a run's generations take turns on while the calling thread draws the progress
// bar and talks to the other processes (MPI is called from the main thread only). A thread per
// generation would start as many threads as there are generations.
class GenerationThread
{
public:
    GenerationThread() : thread([this] { Serve(); }) {}

    ~GenerationThread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        woken.notify_one();
        thread.join();
    }

    GenerationThread(const GenerationThread&) = delete;
    GenerationThread& operator=(const GenerationThread&) = delete;

    // Hands generation to the thread; the caller waits on the future before handing another.
    std::future<void> Launch(std::function<void()> generation)
    {
        std::packaged_task<void()> task(std::move(generation));
        std::future<void> done = task.get_future();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            pending = std::move(task);
        }
        woken.notify_one();
        return done;
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (true)
        {
            woken.wait(lock, [this] { return stopping || pending.valid(); });
            if (!pending.valid())
                return;
            std::packaged_task<void()> task = std::move(pending);
            lock.unlock();
            task(); // what the generation throws reaches the future
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable woken;
    std::packaged_task<void()> pending; // guarded by mutex
    bool stopping = false;              // guarded by mutex
    std::thread thread;                 // last: started once the members it uses exist
};
} // namespace

void BuildSession(EvolutionSession& session, const EvolveOptions& options, const TrackShape* track)
{
    session.SelectGame(options.settings.gameIndex);
    if (RacerSystem* racer = session.game->EditableTrack(); racer != nullptr && track != nullptr)
        ApplyTrack(*racer, *track);
    // Every setting at once, so that a new row of the settings table reaches the session too.
    Settings settings = options.settings;
    if (settings.hiddenLayerSizes.empty())
        settings.hiddenLayerSizes = session.settings.hiddenLayerSizes;
    settings.hiddenLayerCount = static_cast<int>(settings.hiddenLayerSizes.size());
    settings.multithreadEpisodes = options.threads > 0;
    session.ChangeSettings(settings);
    session.BuildPopulation();
    if (options.threads > 0)
        session.evolver.config.threadCount = static_cast<uint32_t>(options.threads);
}

int RunGenerations(EvolutionSession& session, const Cluster& cluster, uint32_t generations,
                   std::vector<GenerationRecord>& history, ProgressLine* progress, const AfterGeneration& after)
{
    history.reserve(history.size() + generations);
    // The workbench marks the game as evolving for the whole of a run.
    session.game->SetEvolving(true);
    int status = 0;
    std::optional<GenerationThread> kept;
    LaunchGeneration launch;
    if (progress != nullptr)
    {
        kept.emplace();
        launch = [&kept](std::function<void()> generation) { return kept->Launch(std::move(generation)); };
    }
    for (uint32_t generation = 1; generation <= generations && status == 0; ++generation)
    {
        // Without a progress line the generation runs on this thread; with one, on the kept
        // thread while this one draws the bar.
        WaitCallback wait;
        if (progress != nullptr)
        {
            progress->Show(generation, generations, 0.0f, 0.0);
            wait = [&](float fraction, double seconds) { progress->Show(generation, generations, fraction, seconds); };
        }
        ExchangeReport exchange;
        history.push_back(RunNextGeneration(
            session, wait, [&](double seconds) { exchange = ExchangeResults(cluster, session, seconds); }, launch));
        if (progress != nullptr)
            progress->Clear();
        if (after)
            status = after(history.back(), exchange);
    }
    session.game->SetEvolving(false);
    return status;
}
