#pragma once

#include <span>
#include <vector>

#include "games/GameCanvas.h"
#include "games/GameInput.h"
#include "games/MinStdRandom.h"
#include "maths/Maths.h"

// Seconds of game time per Step, for every game, the preview's pacing and the episode length.
inline constexpr float kFixedStep = 0.02f;

// A game that networks can be trained on. The system holds what stays fixed while a game is
// played (rules, constants, the track, the start state); everything that changes during one
// episode lives in a pack derived from DataPack. Episodes of one generation run in parallel on
// different packs against one system. A game is simulation only: it draws through a GameCanvas
// and hears the window's events as GameKey, KeyAction and GameMouseButton, so it can be made,
// stepped and drawn without a window.
//
// The episode contract, which a game may rely on and on nothing else:
//  - start of a generation (the thread that runs it, before any episode): ResetStartState
//    unless the start state is kept, then for every organism CopyPack(pack, GetStartPack())
//    and WriteInputs(pack, inputs);
//  - one step (possibly on several worker threads at once, each with its own pack): the network
//    is evaluated, then Step(pack, outputs, fitness, running) and WriteInputs(pack, inputs);
//  - preview / manual play on the GUI thread: CopyPack from the start pack, then BeginPlay last;
//    manual steps pass manualControls as the outputs and call ResetControls after each step.
class RacerSystem;

class GameSystem
{
public:
    // Per-episode state. Created only by CreatePack, copied only by CopyPack, destroyed through
    // the virtual destructor by its owner.
    struct DataPack
    {
        virtual ~DataPack() = default;
    };

    // One element per network output; 0 at construction. Manual play passes it to Step in place
    // of the network's outputs. GUI thread only.
    std::vector<float> manualControls;

    virtual ~GameSystem() = default;

    // Rebuilds the start pack. Games with a random start draw from rng and copy its state into the
    // start pack's own engine. Thread that runs the generation, before its episodes.
    virtual void ResetStartState(MinStdRandom& rng) = 0;

    // Advances the pack by one fixed step of kFixedStep seconds of game time under outputs
    // (GetOutputCount() floats), updates fitness and clears running when the episode is over
    // (never sets it). May run on several worker threads at once for different packs: writes only
    // the pack, fitness and running, and allocates nothing.
    virtual void Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const = 0;
    // Writes GetInputCount() network inputs describing the pack. Same threading as Step.
    virtual void WriteInputs(const DataPack& pack, float* inputs) const = 0;

    // A network preview (manual false) or manual play (manual true) has just started on the
    // preview pack, after its running flag was set. GUI thread.
    virtual void BeginPlay(bool manual) { (void)manual; }
    // Puts manualControls back to the game's neutral values.
    virtual void ResetControls() {}

    // Window events, GUI thread. manual is false while a network preview is active.
    virtual void OnKey(GameKey key, KeyAction action, bool manual) = 0;
    // cursor: where the button went down or up, in world units under the scene's camera.
    virtual void OnMouseButton(GameMouseButton button, KeyAction action, Vec2 cursor, bool manual)
    {
        (void)button; (void)action; (void)cursor; (void)manual;
    }
    // yOffset: wheel notches, positive away from the user.
    virtual void OnScroll(float yOffset, bool manual) { (void)yOffset; (void)manual; }

    // The game's own score of the episode in pack so far, in the unit ScoreName() names (the
    // pipes a bird has passed): the result in a player's terms, beside the fitness, which also
    // pays for time alive and charges for effort. 0 for a game that keeps no score of its own.
    // Same threading as Step.
    virtual float Score(const DataPack& pack) const { (void)pack; return 0.0f; }
    // What Score counts, plural and lower case ("pipes"), or null when the game keeps no score.
    virtual const char* ScoreName() const { return nullptr; }

    // Draws the pack's scene on canvas and changes nothing of the game. GUI thread.
    virtual void Draw(const DataPack& pack, const GameCanvas& canvas) const = 0;

    // True just before one or more generations run, false when they are done; called on the
    // thread that runs them.
    virtual void SetEvolving(bool evolving) { (void)evolving; }

    virtual const DataPack& GetStartPack() const = 0;
    virtual DataPack* CreatePack() const = 0;
    // Copies the whole game state, random engine and growable arrays included; destination and
    // source are both of the game's pack type.
    virtual void CopyPack(DataPack& destination, const DataPack& source) const = 0;

    virtual int GetInputCount() const = 0;
    virtual int GetOutputCount() const = 0;
    // What each network input measures, in the order WriteInputs writes them (GetInputCount()
    // names), and the action each output drives (GetOutputCount() names): short labels for the
    // "Network" window. Empty when the game names none (the window then numbers them).
    std::span<const char* const> InputNames() const { return inputNames; }
    std::span<const char* const> OutputNames() const { return outputNames; }
    // The game's editable track, or null when it has none (only the racer has one): files keep
    // it, the window offers its editor.
    virtual RacerSystem* EditableTrack() { return nullptr; }
    virtual const RacerSystem* EditableTrack() const { return nullptr; }
    virtual int GetDefaultHiddenNodes() const = 0;
    // Game time per real second when a preview or manual play runs on screen.
    virtual float GetTimeScale() const = 0;

protected:
    GameSystem() = default;
    // A game that names its inputs and outputs passes its own constant arrays (they outlive it).
    GameSystem(std::span<const char* const> inputs, std::span<const char* const> outputs)
        : inputNames(inputs), outputNames(outputs)
    {
    }

private:
    std::span<const char* const> inputNames;  // InputNames; static storage of the game's file
    std::span<const char* const> outputNames; // OutputNames
};
