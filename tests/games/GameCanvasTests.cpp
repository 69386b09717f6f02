// Games draw through the drawing contract alone: no window, the images named by handle, the
// line width and the camera set through the canvas, and drawing leaves the game as it was.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "games/BalancerSystem.h"
#include "games/FlappyBirdSystem.h"
#include "games/RacerSystem.h"
#include "games/SnakeSystem.h"

namespace
{
// What one Draw asked of the canvas, in order.
struct Recording
{
    struct Sprite
    {
        GameImage image;
        Vec2 position;
        Vec3 colour;
    };
    std::vector<Sprite> sprites;
    int lines = 0;
    std::vector<float> lineWidths;
    GameCamera camera;       // what GetCamera answers
    int cameraSets = 0;
};

GameCanvas RecordingCanvas(Recording& recording)
{
    GameCanvas canvas = DefaultGameCanvas();
    canvas.context = &recording;
    canvas.DrawSprite = [](GameImage image, Vec2 position, float, float, float, Vec3 colour, void* context) {
        static_cast<Recording*>(context)->sprites.push_back({image, position, colour});
    };
    canvas.DrawLine = [](Vec2, Vec2, Vec3, void* context) { ++static_cast<Recording*>(context)->lines; };
    canvas.SetLineWidth = [](float width, void* context) {
        static_cast<Recording*>(context)->lineWidths.push_back(width);
    };
    canvas.GetCamera = [](void* context) { return static_cast<Recording*>(context)->camera; };
    canvas.SetCamera = [](const GameCamera& camera, void* context) {
        Recording& recording = *static_cast<Recording*>(context);
        recording.camera = camera;
        ++recording.cameraSets;
    };
    return canvas;
}

int CountImage(const Recording& recording, GameImage image)
{
    int count = 0;
    for (const Recording::Sprite& sprite : recording.sprites)
        count += sprite.image == image ? 1 : 0;
    return count;
}

bool SameRecording(const Recording& a, const Recording& b)
{
    if (a.sprites.size() != b.sprites.size() || a.lines != b.lines || a.lineWidths != b.lineWidths)
        return false;
    for (size_t i = 0; i < a.sprites.size(); ++i)
    {
        const Recording::Sprite& s = a.sprites[i];
        const Recording::Sprite& t = b.sprites[i];
        if (s.image != t.image || s.position.x != t.position.x || s.position.y != t.position.y)
            return false;
    }
    return true;
}

struct GameCase
{
    const char* name;
    std::function<std::unique_ptr<GameSystem>()> create;
    GameImage image;        // the game's own picture
    int imageSprites;       // how many sprites show it
    std::vector<float> lineWidths;
    bool drawsLines;
};
} // namespace

// Each game made without a window and drawn from its start state: the picture it names, the
// line width it sets as it did with OpenGL, and a second Draw that asks exactly the same.
TEST(GameCanvas, GamesDrawTheirStartStateWithoutAWindow)
{
    const GameCase cases[] = {
        {"flappy bird", [] { return std::make_unique<FlappyBirdSystem>(); }, GameImage::Bird, 1, {}, false},
        {"pole balancer", [] { return std::make_unique<BalancerSystem>(); }, GameImage::Minecart, 1, {3.0f}, true},
        {"snake", [] { return std::make_unique<SnakeSystem>(); }, GameImage::White, 16, {}, false}, // border, field, food, 4 markers, 3 cells, head, mouth, 2 eyes, 2 pupils
        {"racer", [] { return std::make_unique<RacerSystem>(); }, GameImage::Car, 1, {2.0f}, true},
    };
    for (const GameCase& c : cases)
    {
        std::unique_ptr<GameSystem> game = c.create();
        MinStdRandom rng(7);
        game->ResetStartState(rng);
        std::unique_ptr<GameSystem::DataPack> pack(game->CreatePack());
        game->CopyPack(*pack, game->GetStartPack());

        game->Draw(*pack, DefaultGameCanvas());
        Recording first;
        game->Draw(*pack, RecordingCanvas(first));
        EXPECT_EQ(CountImage(first, c.image), c.imageSprites) << c.name;
        EXPECT_EQ(first.lineWidths, c.lineWidths) << c.name;
        EXPECT_EQ(first.lines > 0, c.drawsLines) << c.name;
        EXPECT_EQ(first.cameraSets, 0) << c.name;

        Recording second;
        game->Draw(*pack, RecordingCanvas(second));
        EXPECT_TRUE(SameRecording(first, second)) << c.name;
    }
}

TEST(GameCanvas, DefaultCanvasAnswersTheDefaultCamera)
{
    const GameCanvas canvas = DefaultGameCanvas();
    GameCamera moved;
    moved.position = Vec2{3.0f, 4.0f};
    moved.zoom = 50.0f;
    canvas.SetCamera(moved, canvas.context);
    const GameCamera camera = canvas.GetCamera(canvas.context);
    EXPECT_EQ(camera.position.x, 0.0f);
    EXPECT_EQ(camera.rotation, 0.0f);
    EXPECT_EQ(camera.zoom, 10.0f);
}

// "Follow Car" turns the camera through the canvas so the car points up the screen, keeps the
// zoom, and gives way to edit mode.
TEST(GameCanvas, RacerFollowsTheCarThroughTheCamera)
{
    RacerSystem racer;
    RacerSystem::RacerDataPack car;
    car.position = Vec2{12.0f, -7.0f};
    car.angle = 0.5f;
    RacerView view;
    view.followCar = true;

    Recording recording;
    recording.camera.zoom = 42.0f;
    racer.DrawView(car, RecordingCanvas(recording), view);
    ASSERT_EQ(recording.cameraSets, 1);
    EXPECT_EQ(recording.camera.position.x, -12.0f);
    EXPECT_EQ(recording.camera.position.y, 7.0f);
    EXPECT_EQ(recording.camera.rotation, (90.0f - 0.5f * RacerSystem::kRadiansToDegrees) * 0.017453292f);
    EXPECT_EQ(recording.camera.zoom, 42.0f);

    ASSERT_TRUE(racer.SetEditing(true));
    Recording editing;
    racer.DrawView(car, RecordingCanvas(editing), view);
    EXPECT_EQ(editing.cameraSets, 0);
}

// In edit mode the overlay marks every anchor and control point, and the hover mark follows the
// cursor the application hands over: on an anchor, on the curve, or nowhere.
TEST(GameCanvas, RacerEditOverlayFollowsTheCursor)
{
    RacerSystem racer;
    ASSERT_TRUE(racer.SetEditing(true));
    const Vec3 cyan{0.0f, 1.0f, 1.0f};
    auto hoverMarks = [&](Vec2 cursor) {
        RacerView view;
        view.editCursor = cursor;
        Recording recording;
        racer.DrawView(racer.GetStartPack(), RecordingCanvas(recording), view);
        EXPECT_GE(CountImage(recording, GameImage::White), static_cast<int>(racer.path.points.size()));
        std::vector<Vec2> marks;
        for (const Recording::Sprite& sprite : recording.sprites)
        {
            if (sprite.colour.x == cyan.x && sprite.colour.y == cyan.y && sprite.colour.z == cyan.z)
                marks.push_back(sprite.position);
        }
        return marks;
    };

    const Vec2 anchor = racer.path.points[3];
    std::vector<Vec2> marks = hoverMarks(Vec2{anchor.x + 1.0f, anchor.y});
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].x, anchor.x);
    EXPECT_EQ(marks[0].y, anchor.y);

    const Vec2 onCurve = racer.path.PointAt(0.3f);
    marks = hoverMarks(onCurve);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_NEAR(marks[0].x, onCurve.x, 1e-2f);
    EXPECT_NEAR(marks[0].y, onCurve.y, 1e-2f);

    EXPECT_TRUE(hoverMarks(Vec2{300.0f, 300.0f}).empty());
}
