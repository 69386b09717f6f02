#include "video/OrganismClip.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "games/RacerSystem.h"
#include "session/GameTable.h"
#include "session/TrackFile.h"
#include "session/EvolutionSession.h"
#include "session/OutputFile.h"
#include "video/FramePipe.h"

namespace
{
constexpr double kStepsPerSecond = 1.0 / static_cast<double>(kFixedStep);
// The zoom every game starts with in the window.
constexpr float kGameZoom = 100.0f;
// Frames the GIF's palette is counted from, spread over the whole episode.
constexpr uint32_t kPaletteFrames = 60;
// Frames between the drawer and the encoder: with three, drawing can go on while the encoder
// holds one frame and the next is already waiting, so neither waits on the other's slow frames
// (the encoder's key frames, the drawer's busy scenes). Under 2 MB at 800x600.
constexpr int kFrameSlots = 3;

// The organism's episode, step by step, exactly as ReplayOrganism plays it.
class Episode
{
public:
    Episode(const OrganismRecord& organism, const std::vector<float>* manualControls)
        : record(organism), network(NetworkOf(organism)), controls(manualControls)
    {
        game = FindGame(record.settings.gameIndex)->create();
        if (RacerSystem* racer = game->EditableTrack(); racer != nullptr && record.hasTrack)
            ApplyTrack(*racer, record.track);
        MinStdRandom random;
        random.state = record.startStateRandom;
        game->ResetStartState(random);
        pack.reset(game->CreatePack());
        inputs.assign(static_cast<size_t>(game->GetInputCount()), 0.0f);
        const int maxSteps = EvolutionSession::MaxStepsOf(record.settings.maxTime);
        limit = maxSteps == 0 ? 1u : static_cast<uint32_t>(maxSteps);
        if (controls != nullptr)
            limit = static_cast<uint32_t>(controls->size() / static_cast<size_t>(game->GetOutputCount()));
    }

    void Restart()
    {
        game->CopyPack(*pack, game->GetStartPack());
        game->WriteInputs(*pack, inputs.data());
        fitness = 0.0f;
        running = true;
        step = 0;
    }

    bool Over() const { return !running || step >= limit; }

    // The pack's scene. On a track the film stays on the car ("Follow Car"), turned so that it
    // drives up the picture.
    void Draw(const GameCanvas& canvas) const
    {
        if (const RacerSystem* racer = game->EditableTrack())
            racer->DrawView(*pack, canvas, RacerView{.showDebug = false, .followCar = true, .editCursor = {}});
        else
            game->Draw(*pack, canvas);
    }

    void Advance()
    {
        const float* outputs = nullptr;
        if (controls != nullptr)
        {
            outputs = controls->data() + static_cast<size_t>(step) * static_cast<size_t>(game->GetOutputCount());
        }
        else
        {
            network.FeedForward(inputs.data(), game->GetInputCount());
            outputs = network.activations;
        }
        game->Step(*pack, outputs, fitness, running);
        game->WriteInputs(*pack, inputs.data());
        ++step;
    }

    const OrganismRecord& record;
    NeuralNetwork network;
    const std::vector<float>* controls; // manual play's outputs, step after step; null: the network plays
    std::unique_ptr<GameSystem> game;
    std::unique_ptr<GameSystem::DataPack> pack;
    std::vector<float> inputs;
    uint32_t limit = 1;
    uint32_t step = 0;
    float fitness = 0.0f;
    bool running = true;
};

// The step the frame shows.
double StepOfFrame(uint32_t frame, const ClipSettings& settings)
{
    return std::floor(static_cast<double>(frame) * kStepsPerSecond * static_cast<double>(settings.speed) /
                      static_cast<double>(settings.fps));
}

void DrawOverlay(cairo_t* cairo, int height, const char* text)
{
    const double size = std::max(10.0, height / 36.0);
    cairo_save(cairo);
    cairo_identity_matrix(cairo);
    cairo_select_font_face(cairo, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cairo, text, &extents);
    const double margin = size * 0.5;
    cairo_rectangle(cairo, 0.0, 0.0, extents.x_advance + 2.0 * margin, size * 1.6);
    cairo_set_source_rgba(cairo, 0.0, 0.0, 0.0, 0.6);
    cairo_fill(cairo);
    cairo_move_to(cairo, margin, size * 1.15);
    cairo_set_source_rgb(cairo, 1.0, 1.0, 1.0);
    cairo_show_text(cairo, text);
    cairo_restore(cairo);
}

// Draws the episode's current state as a frame.
void DrawFrame(CairoCanvas& canvas, const Episode& episode, const ClipSettings& settings)
{
    canvas.BeginFrame();
    episode.Draw(canvas.Canvas());
    canvas.EndFrame();
    if (settings.overlay)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s   generation %u   step %u   fitness %.2f",
                      FindGame(episode.record.settings.gameIndex)->comboText, episode.record.generation,
                      episode.step, static_cast<double>(episode.fitness));
        DrawOverlay(canvas.Cairo(), canvas.height, text);
    }
}

// Plays the episode from its start, calling frameSink(frame index) with the canvas drawn for
// each frame wanted (wanted(frame) true), the others skipped undrawn. False when stopped.
template <class Wanted, class Sink>
bool FilmEpisode(Episode& episode, CairoCanvas& canvas, const ClipSettings& settings, ClipProgress* progress,
                 uint32_t& frames, Wanted wanted, Sink frameSink)
{
    episode.Restart();
    canvas.camera = GameCamera{};
    canvas.camera.zoom = kGameZoom;
    // A camera a game sets while drawing is the next frame's: one undrawn look at the start
    // state puts a following camera where the first frame needs it.
    canvas.BeginFrame();
    episode.Draw(canvas.Canvas());
    frames = 0;
    for (;;)
    {
        while (StepOfFrame(frames, settings) <= static_cast<double>(episode.step))
        {
            if (progress != nullptr && progress->stop.load())
                return false;
            if (wanted(frames))
            {
                DrawFrame(canvas, episode, settings);
                if (!frameSink(frames))
                    return true;
            }
            ++frames;
        }
        if (episode.Over())
            return true;
        episode.Advance();
        if (progress != nullptr)
            progress->step.store(episode.step);
    }
}

// The GIF's colours, counted on frames spread over the whole episode (a first pass, which
// replays exactly): the palette fits the clip. False, with result saying why, when stopped or
// failed.
bool MakeGifPalette(Episode& episode, CairoCanvas& canvas, const ClipSettings& settings, const std::string& path,
                    ClipProgress* progress, GifPalette& palette, ClipResult& result)
{
    const uint32_t every = std::max(1u, ClipFrameCount(episode.limit, settings) / kPaletteFrames);
    if ((result.error = palette.Open(settings.width, settings.height)); !result.error.empty())
        return false;
    std::string error;
    uint32_t frames = 0;
    const bool whole = FilmEpisode(
        episode, canvas, settings, progress, frames, [every](uint32_t frame) { return frame % every == 0; },
        [&](uint32_t) {
            error = palette.AddFrame(canvas.Pixels(), canvas.Stride());
            return error.empty();
        });
    if (!whole)
    {
        result.stopped = true;
        return false;
    }
    if (error.empty())
        error = palette.Finish();
    if (!error.empty())
    {
        result.error = "cannot encode \"" + path + "\": " + error;
        return false;
    }
    return true;
}

// Films the episode into the opened encoder, which works on a thread of its own while the next
// frames are drawn here and converted straight into the slot it will read. whole: false when
// stopped. The first error, or "".
std::string FilmIntoEncoder(Episode& episode, CairoCanvas& canvas, const ClipSettings& settings, ClipProgress* progress,
                            ClipEncoder& encoder, uint32_t& frames, bool& whole)
{
    FramePipe pipe(kFrameSlots, [&encoder](int slot) { return encoder.EncodeSlot(slot); });
    std::string putError;
    whole = FilmEpisode(episode, canvas, settings, progress, frames, [](uint32_t) { return true; }, [&](uint32_t) {
        const int slot = pipe.NextFree();
        if (slot < 0)
            return false;
        if (putError = encoder.PutFrame(slot, canvas.Pixels(), canvas.Stride()); !putError.empty())
            return false;
        pipe.Queue();
        return true;
    });
    const std::string error = pipe.Finish();
    return error.empty() ? putError : error;
}
} // namespace

ClipSettings DefaultClipSettings()
{
    return ClipSettings{};
}

uint32_t ClipFrameCount(uint32_t steps, const ClipSettings& settings)
{
    uint32_t frames = 0;
    while (StepOfFrame(frames, settings) <= static_cast<double>(steps))
        ++frames;
    return frames;
}

void DrawClipFrame(const OrganismRecord& record, const ClipSettings& settings, uint32_t frame, CairoCanvas& canvas)
{
    Episode episode(record, nullptr);
    uint32_t frames = 0;
    FilmEpisode(
        episode, canvas, settings, nullptr, frames, [frame](uint32_t index) { return index == frame; },
        [](uint32_t) { return false; });
}

std::string CheckClipRequest(const std::string& path, const ClipSettings& settings)
{
    ClipFormat format;
    if (std::string error = ClipFormatOf(path, format); !error.empty())
        return error;
    if (std::string error = CheckClipSize(format, settings.width, settings.height); !error.empty())
        return error;
    if (settings.fps < 1 || settings.fps > 1000)
        return "a clip's frame rate must be 1 to 1000 frames per second";
    if (!(settings.speed >= 0.01f && settings.speed <= 100.0f))
        return "a clip's speed must be 0.01 to 100 times the game's";
    std::string missing;
    if (ClipCodec(format, &missing) == nullptr)
        return missing;
    // A pipe would block the first write until someone reads it, and a container written into
    // one cannot go back to fill in its index: the clip would hang or be unplayable.
    return CheckSeekable(path);
}

ClipResult RecordOrganismClip(const OrganismRecord& record, const ClipSettings& settings, const std::string& path,
                              ClipProgress* progress, const std::vector<float>* manualControls)
{
    ClipResult result;
    if ((result.error = CheckClipRequest(path, settings)); !result.error.empty())
        return result;
    ClipFormat format = ClipFormat::Mp4;
    ClipFormatOf(path, format);

    Episode episode(record, manualControls);
    CairoCanvas canvas(settings.width, settings.height);
    if (progress != nullptr)
    {
        progress->step.store(0);
        progress->stepLimit.store(episode.limit);
    }

    GifPalette palette;
    if (format == ClipFormat::Gif && !MakeGifPalette(episode, canvas, settings, path, progress, palette, result))
        return result;

    OutputFile file;
    if ((result.error = file.Open(path)); !result.error.empty())
        return result;
    ClipEncoder encoder;
    std::string error =
        encoder.Open(file, format, settings.width, settings.height, settings.fps, kFrameSlots, palette.palette.get());
    uint32_t frames = 0;
    bool whole = true;
    if (error.empty())
        error = FilmIntoEncoder(episode, canvas, settings, progress, encoder, frames, whole);
    if (!whole)
    {
        encoder.Abandon();
        file.Discard();
        result.stopped = true;
        return result;
    }
    if (error.empty())
        error = encoder.Finish();
    if (error.empty())
        error = file.Commit();
    else
    {
        encoder.Abandon();
        file.Discard();
    }
    result.error = error;
    result.frames = frames;
    result.steps = episode.step;
    return result;
}
