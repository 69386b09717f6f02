#include "app/PreviewPacing.h"

#include "session/Episode.h"

namespace
{
float SpeedFactor(int speed)
{
    if (speed < 0 || speed >= kPreviewSpeedCount)
        return 1.0f;
    return kPreviewSpeeds[speed].factor;
}
} // namespace

void PreviewPacing::StepPreview(PreviewState& preview, GameSystem& game, float frameSeconds, int maxSteps,
                                 ClipRecording& recording)
{
    if (!preview.running)
        return;

    const float factor = game.GetTimeScale() * SpeedFactor(preview.speed);
    preview.stepTimer = factor * frameSeconds + preview.stepTimer;
    // Written as "not at least" so that a not-a-number timer never steps.
    if (!(preview.stepTimer >= kFixedStep))
        return;
    // The excess is dropped: at most one step per frame, whatever the frame time.
    preview.stepTimer = 0.0f;

    if (preview.isAI)
    {
        StepEpisode(game, preview.network, *preview.pack, preview.inputs.data(), preview.fitness, preview.running);
        ++preview.step;
        // Stops one short of maxSteps: the preview shows maxSteps - 1 steps at most.
        if (preview.step >= static_cast<uint32_t>(maxSteps) - 1u)
            preview.running = false;
    }
    else
    {
        // The controls of each step are kept while manual play is recorded: the clip replays them.
        if (recording.loggingManual)
            recording.controls.insert(recording.controls.end(), game.manualControls.begin(),
                                      game.manualControls.end());
        game.Step(*preview.pack, game.manualControls.data(), preview.fitness, preview.running);
        game.ResetControls();
        ++preview.step;
    }
}
