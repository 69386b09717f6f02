// The keys of manual play, for every game of the game table: what each key does to the game's
// controls, what a manual step hands on to the next, and that a network preview ignores them.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/MinStdRandom.h"
#include "session/GameTable.h"

namespace
{
constexpr GameKey kSpace = GameKey::Space, kLeft = GameKey::Left, kRight = GameKey::Right, kUp = GameKey::Up;
constexpr KeyAction kPress = KeyAction::Press, kRelease = KeyAction::Release, kRepeat = KeyAction::Repeat;
constexpr bool kManual = true, kPreview = false;
constexpr bool kThenStep = true;
constexpr float kUntouched = 0.25f; // a control value no key writes

struct KeyEvent
{
    GameKey key;
    KeyAction action;
    bool thenStep = false; // a manual step ends after this key (the controls are reset for the next)
};

struct KeyCase
{
    const char* game;
    const char* what;
    bool manual;                  // manual play; otherwise a network preview is running
    std::vector<float> start;     // written over the controls before the keys; empty: as play starts
    std::vector<KeyEvent> keys;
    std::vector<float> controls;  // the controls the step after the keys plays
    std::vector<float> nextStep;  // what is left of them for the step after that
};

// FlappyBird: {flap}. PoleBalancer: {push right}. Snake: {turn left, ahead, turn right}.
// Racer: {throttle, steering 0 left .. 0.5 straight .. 1 right}.
const KeyCase kKeyCases[] = {
    {"FlappyBird", "space flaps for one step", kManual, {}, {{kSpace, kPress}}, {1.0f}, {0.0f}},
    {"FlappyBird", "a repeat of space does not flap again", kManual, {}, {{kSpace, kRepeat}}, {0.0f}, {0.0f}},
    {"FlappyBird", "releasing space", kManual, {}, {{kSpace, kRelease}}, {0.0f}, {0.0f}},
    {"FlappyBird", "other keys", kManual, {}, {{kUp, kPress}}, {0.0f}, {0.0f}},
    {"FlappyBird", "a preview", kPreview, {}, {{kSpace, kPress}}, {0.0f}, {0.0f}},

    // The push has no neutral value: it lasts as long as the key is held.
    {"PoleBalancer", "the right arrow pushes", kManual, {}, {{kRight, kPress}}, {1.0f}, {1.0f}},
    {"PoleBalancer", "releasing it stops", kManual, {}, {{kRight, kPress, kThenStep}, {kRight, kRelease}},
     {0.0f}, {0.0f}},
    {"PoleBalancer", "its repeat still pushes", kManual, {}, {{kRight, kRepeat}}, {1.0f}, {1.0f}},
    {"PoleBalancer", "other keys", kManual, {kUntouched}, {{kLeft, kPress}, {kUp, kPress}, {kSpace, kPress}},
     {kUntouched}, {kUntouched}},
    {"PoleBalancer", "a preview", kPreview, {kUntouched}, {{kRight, kPress}, {kRight, kRelease}}, {kUntouched},
     {kUntouched}},

    {"Snake", "left turns left for one step", kManual, {}, {{kLeft, kPress}}, {1.0f, 0.0f, 0.0f},
     {0.0f, 1.0f, 0.0f}},
    {"Snake", "right turns right for one step", kManual, {}, {{kRight, kPress}}, {0.0f, 0.0f, 1.0f},
     {0.0f, 1.0f, 0.0f}},
    {"Snake", "both before one step", kManual, {}, {{kLeft, kPress}, {kRight, kPress}}, {1.0f, 0.0f, 1.0f},
     {0.0f, 1.0f, 0.0f}},
    {"Snake", "releasing left", kManual, {}, {{kLeft, kRelease}}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {"Snake", "a repeat of right does not turn again", kManual, {}, {{kRight, kRepeat}}, {0.0f, 1.0f, 0.0f},
     {0.0f, 1.0f, 0.0f}},
    {"Snake", "other keys", kManual, {}, {{kSpace, kPress}, {kUp, kPress}}, {0.0f, 1.0f, 0.0f},
     {0.0f, 1.0f, 0.0f}},
    {"Snake", "a preview", kPreview, {}, {{kLeft, kPress}}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},

    // Throttle and steering follow the keys held, from step to step.
    {"Racer", "play starts idling straight", kManual, {}, {}, {0.0f, 0.5f}, {0.0f, 0.5f}},
    {"Racer", "up drives while held", kManual, {}, {{kUp, kPress}}, {1.0f, 0.5f}, {1.0f, 0.5f}},
    {"Racer", "right steers while held", kManual, {}, {{kUp, kPress, kThenStep}, {kRight, kPress, kThenStep},
     {kRight, kRepeat}}, {1.0f, 1.0f}, {1.0f, 1.0f}},
    {"Racer", "left over right", kManual, {}, {{kRight, kPress, kThenStep}, {kLeft, kPress}}, {0.0f, 0.0f},
     {0.0f, 0.0f}},
    {"Racer", "releasing left while right is held centres the wheel", kManual, {},
     {{kUp, kPress, kThenStep}, {kRight, kPress, kThenStep}, {kLeft, kPress, kThenStep}, {kLeft, kRelease}},
     {1.0f, 0.5f}, {1.0f, 0.5f}},
    {"Racer", "releasing up", kManual, {}, {{kUp, kPress, kThenStep}, {kUp, kRelease}}, {0.0f, 0.5f},
     {0.0f, 0.5f}},
    {"Racer", "releasing right", kManual, {}, {{kRight, kPress, kThenStep}, {kRight, kRelease}},
     {0.0f, 0.5f}, {0.0f, 0.5f}},
    {"Racer", "space", kManual, {}, {{kSpace, kPress}}, {0.0f, 0.5f}, {0.0f, 0.5f}},
    {"Racer", "a preview", kPreview, {kUntouched, kUntouched}, {{kUp, kPress}, {kLeft, kPress}},
     {kUntouched, kUntouched}, {kUntouched, kUntouched}},
};
} // namespace

TEST(ManualKeys, EachKeySetsTheControlsOfTheNextStep)
{
    for (const KeyCase& c : kKeyCases)
    {
        SCOPED_TRACE(std::string(c.game) + ": " + c.what);
        const GameEntry* entry = FindGame(c.game);
        ASSERT_NE(entry, nullptr);
        const std::unique_ptr<GameSystem> game = entry->create();
        MinStdRandom rng(1u);
        game->ResetStartState(rng);
        // As the workbench starts play.
        game->ResetControls();
        game->BeginPlay(c.manual);
        if (!c.start.empty())
            game->manualControls = c.start;
        for (const KeyEvent& event : c.keys)
        {
            game->OnKey(event.key, event.action, c.manual);
            if (event.thenStep)
                game->ResetControls();
        }
        EXPECT_EQ(game->manualControls, c.controls);
        game->ResetControls();
        EXPECT_EQ(game->manualControls, c.nextStep);
    }
}

TEST(ManualKeys, EveryGameOfTheTableHasCases)
{
    for (const GameEntry& entry : GameTable())
    {
        bool found = false;
        for (const KeyCase& c : kKeyCases)
            found = found || std::string(c.game) == entry.comboText;
        EXPECT_TRUE(found) << entry.comboText << " has no manual key cases";
    }
}
