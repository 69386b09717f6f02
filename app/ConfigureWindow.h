#pragma once

class Application;
struct Settings;

// The "Configure" window: what is built (game, hidden layers,
// population) and the genetic-algorithm settings that a constructed evolver takes over at once.
// Its widgets are the settings table's window rows (session/Settings.h), in the table's order:
// the rows that need a rebuild above the buttons, the live rows below them; each row gives the
// label, range, format and help text (each widget's tooltip). A greyed-out widget's tooltip also
// says why it is greyed out.
// Its handlers are plain functions so that tests can run them without clicking. GUI thread only,
// and never while a run or a build is in progress (the window locks every widget then).
namespace ConfigureWindow
{
    // Builds the window for this frame, inside a GUI frame.
    void Draw(Application& app);

    // How the window looks in the application's current state.
    struct Appearance
    {
        bool upperLocked = false;   // game, topology, population, "Reset to default" and "Suggested
                                    // settings" greyed out
        bool showConstruct = false; // "Construct" instead of "Restart and Reconfigure"
        bool lowerLocked = false;   // the button and every setting below it greyed out
        bool building = false;      // a population is being built: "Construct" shows how far it is
    };
    Appearance AppearanceOf(const Application& app);

    // ---- Typed values ----
    // Ctrl+click on a slider and the integer fields let the user type any number. These put a
    // typed value back in the widget's range before any handler sees it (integers are read as
    // 64-bit first, so that a number too large for int is clamped, not wrapped).
    // previous when value is not a number, otherwise value clamped to [min, max] and rounded to
    // the decimals the slider shows, two for most rows (so a typed 0.999999 mutation rate is 1,
    // never a rate just below 1 whose mutation runs would be endless in practice).
    float KeepTypedValue(float value, float previous, float min, float max, int decimals = 2);
    int KeepTypedValue(int value, int min, int max);

    // ---- Handlers, in the window's order ----
    // The handlers that drop or build a population do nothing while a run or a build is in
    // progress (the window greys them out then, and says why).
    // "Game" chose the game of gameIndex: the evolver is dropped and the game switched.
    void ChangeGame(Application& app, int gameIndex);
    // "Hidden layers" changed in settings: the count to its row's range (1 .. 5), the sizes
    // resized to it (new layers 0), then every size to the "Nodes per layer" range (1 .. 100).
    void ChangeHiddenLayerCount(Settings& settings);
    // A "Nodes per layer" field changed in settings: every size to the row's range (1 .. 100).
    void ChangeNodesPerLayer(Settings& settings);
    // "Reset to default": every setting but the game to DefaultSettings(), one hidden layer of
    // the game's default size, then a build on the run thread (Application::StartBuild) that
    // leaves the window unconstructed.
    void ResetToDefault(Application& app);
    // "Suggested settings": the game's suggested settings (session/Presets.h) over the present
    // ones, then a build that leaves the window unconstructed, as "Reset to default".
    void ApplySuggested(Application& app);
    // "Construct": every layer size to 1 .. 100 (a typed 250 is built as 100), then a build on
    // the run thread; the window is constructed once it is finished.
    void Construct(Application& app);
    // "Restart and Reconfigure": true when the user must confirm first (a generation has run);
    // otherwise the evolver is dropped at once and the result is false.
    bool RestartAndReconfigure(Application& app);
    // "Confirm" in "Reconfigure Evolver?".
    void ConfirmReconfigure(Application& app);

    // Every other widget edits a copy of the settings and hands it to
    // EvolutionSession::ChangeSettings, which passes the live rows to the running evolver.
}
