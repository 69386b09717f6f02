#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "games/GameSystem.h"

// A small game for the workbench's own tests. It counts what the workbench asks of it, and its
// episodes depend on the network: fitness adds the first output every step, so organisms with
// different weights score differently, and any state shared between packs would show.
class CountingGame : public GameSystem
{
public:
    struct CountingPack : DataPack
    {
        static inline std::atomic<int> liveCount{0}; // packs in existence, all games

        int counter = 0;        // steps taken since the start state
        float startValue = 0.0f; // drawn by ResetStartState

        CountingPack() { ++liveCount; }
        ~CountingPack() override { --liveCount; }
    };

    int episodeLength = 0;      // steps after which Step ends the episode; 0 never ends it
    float timeScale = 1.0f;     // GetTimeScale
    std::chrono::microseconds stepDelay{0}; // a slow game, for runs that must be caught midway

    // Counted on the thread that calls them (the run thread for ResetStartState and
    // SetEvolving, the GUI thread for the rest).
    std::atomic<int> resetStartStateCalls{0};
    std::atomic<int> setEvolvingCalls{0};
    mutable std::atomic<long> stepCalls{0}; // all packs, all threads
    int keyEvents = 0;
    int mouseButtonEvents = 0;
    int scrollEvents = 0;
    bool lastManual = false;
    GameKey lastKey = GameKey::Other;      // of the last OnKey
    KeyAction lastAction = KeyAction::Release; // of the last OnKey or OnMouseButton
    GameMouseButton lastButton = GameMouseButton::Other;
    mutable int drawCalls = 0;
    int beginPlayCalls = 0;
    int resetControlsCalls = 0;

    CountingGame() { manualControls.assign(1, 0.0f); }

    void ResetStartState(MinStdRandom& rng) override
    {
        ++resetStartStateCalls;
        startPack.counter = 0;
        startPack.startValue = static_cast<float>(rng.Next() % 1000u);
    }

    void Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const override
    {
        auto& counting = static_cast<CountingPack&>(pack);
        ++stepCalls;
        if (stepDelay.count() > 0)
            std::this_thread::sleep_for(stepDelay);
        ++counting.counter;
        fitness += outputs[0];
        if (episodeLength > 0 && counting.counter >= episodeLength)
            running = false;
    }

    void WriteInputs(const DataPack& pack, float* inputs) const override
    {
        const auto& counting = static_cast<const CountingPack&>(pack);
        inputs[0] = static_cast<float>(counting.counter) * 0.01f;
        inputs[1] = counting.startValue * 0.001f;
    }

    void BeginPlay(bool manual) override
    {
        (void)manual;
        ++beginPlayCalls;
    }
    void ResetControls() override { ++resetControlsCalls; }

    void OnKey(GameKey key, KeyAction action, bool manual) override
    {
        lastKey = key;
        lastAction = action;
        ++keyEvents;
        lastManual = manual;
    }
    void OnMouseButton(GameMouseButton button, KeyAction action, Vec2 cursor, bool manual) override
    {
        (void)cursor;
        lastButton = button;
        lastAction = action;
        ++mouseButtonEvents;
        lastManual = manual;
    }
    void OnScroll(float yOffset, bool manual) override
    {
        (void)yOffset;
        ++scrollEvents;
        lastManual = manual;
    }

    void Draw(const DataPack& pack, const GameCanvas& canvas) const override
    {
        (void)pack;
        (void)canvas;
        ++drawCalls;
    }

    void SetEvolving(bool evolving) override
    {
        (void)evolving;
        ++setEvolvingCalls;
    }

    const DataPack& GetStartPack() const override { return startPack; }
    DataPack* CreatePack() const override { return new CountingPack(); }
    void CopyPack(DataPack& destination, const DataPack& source) const override
    {
        auto& to = static_cast<CountingPack&>(destination);
        const auto& from = static_cast<const CountingPack&>(source);
        to.counter = from.counter;
        to.startValue = from.startValue;
    }

    int GetInputCount() const override { return 2; }
    int GetOutputCount() const override { return 1; }
    int GetDefaultHiddenNodes() const override { return 3; }
    float GetTimeScale() const override { return timeScale; }

private:
    CountingPack startPack;
};
