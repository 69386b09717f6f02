#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "evolver/NeuralNetwork.h"
#include "games/GameSystem.h"
#include "games/MinStdRandom.h"

// What the window shows and steps: one organism's network playing the current game (an AI
// preview) or the user playing it by hand. GUI thread only; the run thread asks for a restart
// through Application::RequestPreview instead of touching it.
struct PreviewState
{
    int speed = 0;                 // index in kPreviewSpeeds: 0 "Pause", 1 "Play", 2 ">", 3 ">>"
    bool isAI = false;             // true: network plays; false: manual play
    int organismIndex = 0;         // organism whose network was copied into network
    std::string organismFile;      // the organism file network came from ("Open organism"), or
                                   // empty when it is organismIndex of the population
    bool centre = false;           // network is an evolution strategy's centre ("Centre"), not
                                   // organismIndex's
    NeuralNetwork network;         // own copy, so stepping never reads the population
    std::unique_ptr<GameSystem::DataPack> pack; // the game state shown, of the current game's type
    float fitness = 0.0f;          // accumulated by the preview's steps
    float stepTimer = 0.0f;        // scaled game time since the last step, seconds
    uint32_t step = 0;             // steps since the preview or manual play started
    uint32_t stepShown = 0;        // step as "Test" showed it this frame, before the frame's step:
                                   // "Network", built after the step, names the same one
    std::vector<float> inputs;     // GetInputCount() network inputs
    // Draws the start states of "New start": the preview's own engine, so that looking at other
    // start states never moves the training's.
    MinStdRandom startRandom;
    bool running = false;          // the frame loop steps the preview only while true
};

// The speed cells of the "Test" window: label and factor on game time.
struct PreviewSpeed
{
    const char* label;
    float factor;
};

inline constexpr PreviewSpeed kPreviewSpeeds[] = {
    {"Pause", 0.0f},
    {"Play", 1.0f},
    {">", 5.0f},
    {">>", 15.0f},
};
inline constexpr int kPreviewSpeedCount = 4;
