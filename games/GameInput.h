#pragma once

// The input a game understands, in its own words: the application translates its window's
// events into these before they reach a game, so no game knows which window library is used.

// The keys a game may react to; every other key arrives as Other.
enum class GameKey
{
    Other,
    Space,
    Left,  // arrow keys
    Right,
    Up,
    Down,
};

// What happened to a key or a mouse button.
enum class KeyAction
{
    Release,
    Press,
    Repeat, // the key is held and the system repeats it; mouse buttons never repeat
};

// The mouse buttons a game may react to; every other button arrives as Other.
enum class GameMouseButton
{
    Left,
    Right,
    Middle,
    Other,
};
