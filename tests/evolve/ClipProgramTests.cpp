// evolve's clips, run as a process: --play with --video in each format, and --record-best
// during a run; the files read back with FFmpeg's libraries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <cstdio>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "canvas/CairoCanvas.h"
#include "evolve/ProcessSupport.h"
#include "games/RacerSystem.h"
#include "session/OrganismFile.h"
#include "session/OutputFile.h"
#include "session/TrackFile.h"
#include "support/TestFolder.h"
#include "video/OrganismClip.h"

namespace fs = std::filesystem;
using ProcessSupport::Outcome;
using ProcessSupport::Quote;
using ProcessSupport::Read;
using ProcessSupport::EvolveCommand;
using ProcessSupport::RunInShell;

namespace
{
// A clip read back: what a player sees. firstFrame: B, G, R, A rows of the first picture.
struct Probe
{
    std::string error;
    std::string codec;
    int width = 0;
    int height = 0;
    int frames = 0;           // frames decoded
    double seconds = 0.0;     // the container's duration
    std::vector<uint8_t> firstFrame;
};

Probe ProbeClip(const std::string& path)
{
    Probe probe;
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0)
    {
        probe.error = "cannot open";
        return probe;
    }
    avformat_find_stream_info(container, nullptr);
    const AVStream* stream = container->streams[0];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    probe.codec = codec->name;
    probe.width = stream->codecpar->width;
    probe.height = stream->codecpar->height;
    probe.seconds = static_cast<double>(container->duration) / AV_TIME_BASE;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0)
        {
            if (probe.frames++ == 0)
            {
                probe.firstFrame.resize(static_cast<size_t>(frame->width) * frame->height * 4);
                SwsContext* converter =
                    sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t* planes[1] = {probe.firstFrame.data()};
                const int strides[1] = {frame->width * 4};
                sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
                sws_freeContext(converter);
            }
        }
    };
    while (av_read_frame(container, packet) >= 0)
    {
        avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(decoder, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&container);
    return probe;
}

class ClipProgramTest : public ::testing::Test
{
protected:
    const TestFolder folder{"evolve-clip"};

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    // prefix: shell words before the program (limits for it).
    Outcome Evolve(const std::vector<std::string>& arguments, const std::string& prefix = "") const
    {
        return RunInShell(prefix + EvolveCommand(arguments), folder);
    }

    // A seeded champion of game, episodes of 10 seconds (500 steps).
    std::string Champion(const char* game) const
    {
        const std::string path = PathOf(std::string(game) + ".json");
        const Outcome run = Evolve({"--game", game, "--population", "100", "--max-time", "10", "--threads", "2",
                                    "--seed", "5", "--generations", "2", "--save-best", path});
        EXPECT_EQ(run.status, 0) << run.err;
        return path;
    }

    // Every file in the folder, temporary ones included.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
};
} // namespace

TEST_F(ClipProgramTest, EachFormatHoldsTheEpisodesFramesAtTheSizeAndRateAsked)
{
    struct Case
    {
        const char* game;
        const char* file;
        const char* codec; // what the installed libraries encode it with
        std::vector<std::string> options;
        ClipSettings settings;
    };
    const Case cases[] = {
        {"Racer", "racer.mp4", "h264", {"--fps", "25", "--size", "160x120", "--speed", "2"}, {160, 120, 25, 2.0f, true}},
        {"Snake", "snake.webm", "vp9", {"--size", "96x64"}, {96, 64, 50, 1.0f, true}},
        {"FlappyBird", "flappy.gif", "gif", {"--fps", "10", "--size", "101x75", "--no-overlay"}, {101, 75, 10, 1.0f, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string champion = Champion(c.game);
        OrganismRecord record;
        ASSERT_EQ(LoadOrganismFile(champion, record), "");
        std::vector<std::string> arguments = {"--play", champion, "--video", PathOf(c.file)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome outcome = Evolve(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;

        const uint32_t frames = ClipFrameCount(record.steps, c.settings);
        EXPECT_EQ(frames, static_cast<uint32_t>(std::floor(record.steps * c.settings.fps / (50.0 * c.settings.speed))) + 1);
        const Probe probe = ProbeClip(PathOf(c.file));
        ASSERT_EQ(probe.error, "");
        EXPECT_EQ(probe.codec, c.codec);
        EXPECT_EQ(probe.width, c.settings.width);
        EXPECT_EQ(probe.height, c.settings.height);
        EXPECT_EQ(probe.frames, static_cast<int>(frames));
        EXPECT_NEAR(probe.seconds, static_cast<double>(frames) / c.settings.fps, 1.0 / c.settings.fps);
        EXPECT_NE(outcome.out.find(std::to_string(frames) + " frames"), std::string::npos) << outcome.out;

        if (std::string(c.codec) == "gif")
        {
            // The first frame, decoded, is the canvas's first frame in the clip's 256 colours.
            CairoCanvas canvas(c.settings.width, c.settings.height);
            DrawClipFrame(record, c.settings, 0, canvas);
            double total = 0.0;
            for (int y = 0; y < canvas.height; ++y)
                for (int x = 0; x < canvas.width * 4; ++x)
                    if (x % 4 != 3)
                        total += std::abs(probe.firstFrame[static_cast<size_t>(y * canvas.width * 4 + x)] -
                                          canvas.Pixels()[static_cast<size_t>(y) * canvas.Stride() + x]);
            // Dithering to the palette moves each channel a few levels at most on average.
            EXPECT_LE(total / (canvas.width * canvas.height * 3.0), 4.0);
        }
    }
}

// A film of the racer stays on the car, turned so that it drives up the picture, as "Follow
// Car" does in the window; a game without a track keeps the still camera it starts with.
TEST_F(ClipProgramTest, OnlyATrackFilmFollowsTheCar)
{
    const ClipSettings settings = DefaultClipSettings();
    for (const char* game : {"Racer", "Snake"})
    {
        SCOPED_TRACE(game);
        OrganismRecord record;
        ASSERT_EQ(LoadOrganismFile(Champion(game), record), "");
        CairoCanvas canvas(64, 48);
        DrawClipFrame(record, settings, 0, canvas);
        if (std::string(game) == "Racer")
        {
            RacerSystem racer;
            ASSERT_TRUE(record.hasTrack);
            ASSERT_EQ(ApplyTrack(racer, record.track), "");
            const RacerSystem::RacerDataPack& start = racer.startPack;
            EXPECT_EQ(canvas.camera.position.x, -start.position.x);
            EXPECT_EQ(canvas.camera.position.y, -start.position.y);
            // Else a still camera would pass too.
            ASSERT_TRUE(start.position.x != 0.0f || start.position.y != 0.0f);
        }
        else
        {
            EXPECT_EQ(canvas.camera.position.x, 0.0f);
            EXPECT_EQ(canvas.camera.position.y, 0.0f);
            EXPECT_EQ(canvas.camera.rotation, 0.0f);
        }
    }
}

TEST_F(ClipProgramTest, RecordBestFilmsEveryNthGenerationNamedByGeneration)
{
    const Outcome run = Evolve({"--game", "Snake", "--population", "100", "--max-time", "10", "--seed", "5",
                                "--generations", "4", "--record-best", PathOf("films"), "--every", "2", "--size",
                                "64x64", "--fps", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names = Files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"films", "generation-000002.mp4", "generation-000004.mp4"}));
    EXPECT_GT(ProbeClip(PathOf("films/generation-000004.mp4")).frames, 0);
}

// Bad input is refused before any work, in one line, with exit status 2 and no file.
TEST_F(ClipProgramTest, BadInputIsRefusedInOneLineBeforeAnyWork)
{
    const std::string champion = Champion("Snake");
    fs::remove(PathOf("out.txt"));
    // An organism file whose layers are not the game's: another topology.
    std::string foreign = Read(champion);
    const size_t layers = foreign.find("\"layers\"");
    ASSERT_NE(layers, std::string::npos);
    foreign.insert(foreign.find('[', layers) + 1, "3,");
    {
        std::FILE* file = std::fopen(PathOf("foreign.json").c_str(), "w");
        std::fputs(foreign.c_str(), file);
        std::fclose(file);
    }
    const std::string clip = PathOf("clips/out.mp4");
    struct Case
    {
        std::vector<std::string> arguments;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--play", champion, "--video", PathOf("clips/out.avi")}, ".mp4, .webm or .gif"},
        {{"--play", champion, "--video", clip, "--size", "0x600"}, "--size"},
        {{"--play", champion, "--video", clip, "--size", "4097x600"}, "--size"},
        {{"--play", champion, "--video", clip, "--size", "801x600"}, "--size: a .mp4 clip must be an even"},
        {{"--play", champion, "--video", PathOf("clips/out.webm"), "--size", "800x599"}, "--size: a .webm clip"},
        {{"--play", champion, "--video", clip, "--fps", "0"}, "--fps"},
        {{"--play", champion, "--video", clip, "--speed", "0"}, "--speed"},
        {{"--play", PathOf("none.json"), "--video", clip}, "No such file"},
        {{"--play", PathOf("foreign.json"), "--video", clip}, "--play"},
        {{"--game", "Snake", "--video", clip}, "--play"},
        {{"--play", champion, "--fps", "25"}, "--video"},
        {{"--game", "Snake", "--every", "3"}, "--record-best"},
        {{"--play", champion, "--record-best", PathOf("clips")}, "--record-best"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mentions);
        const Outcome outcome = Evolve(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(PathOf("clips"))) << outcome.err;
    }
}

// A write that fails halfway (the file size limit standing in for a full disk) ends the run
// with status 1 and a line naming the file and the reason, and leaves no part of the clip.
TEST_F(ClipProgramTest, AFailureWhileEncodingLeavesNoPartialFile)
{
    const std::string champion = Champion("Racer");
    for (const char* name : {"racer.mp4", "racer.gif"})
    {
        SCOPED_TRACE(name);
        // Ignored, the limit's signal turns into a failed write, as a full disk's would.
        const Outcome outcome =
            Evolve({"--play", champion, "--video", PathOf(std::string("clips/") + name), "--size", "320x240"},
                   "trap '' XFSZ; ulimit -f 8; exec ");
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find(name), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("File too large"), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(PathOf("clips"))) << "no clip, no temporary file, no folder made for them";
    }
}

// A clip can only be finished in a file it can seek back into: a pipe (which would also hold
// the first write until someone reads it) or a folder is refused before any frame is drawn,
// and the run ends at once. The bound only ends a run that hangs, so that the test reports it.
TEST_F(ClipProgramTest, ADestinationThatCannotBeSoughtInIsRefusedBeforeFilming)
{
    const std::string champion = Champion("Snake");
    for (const char* name : {"pipe.gif", "pipe.mp4", "pipe.webm"})
        ASSERT_EQ(mkfifo(PathOf(name).c_str(), 0600), 0);
    fs::create_directories(folder / "folder.mp4");
    fs::create_directories(folder / "films");
    ASSERT_EQ(mkfifo(PathOf("films/generation-000002.mp4").c_str(), 0600), 0);
    struct Case
    {
        std::vector<std::string> arguments;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--play", champion, "--video", PathOf("pipe.gif")}, "--video: "},
        {{"--play", champion, "--video", PathOf("pipe.mp4")}, "--video: "},
        {{"--play", champion, "--video", PathOf("pipe.webm")}, "--video: "},
        {{"--play", champion, "--video", PathOf("folder.mp4")}, "is a folder"},
        {{"--game", "Snake", "--population", "100", "--max-time", "10", "--generations", "2", "--record-best",
          PathOf("films"), "--size", "64x64"},
         "--record-best: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.back());
        const Outcome outcome = Evolve(c.arguments, "timeout -k 10 300 ");
        ASSERT_NE(outcome.status, 124) << "the clip hung on its destination";
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << outcome.err;
    }
    std::vector<std::string> names = Files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Snake.json", "films", "folder.mp4", "generation-000002.mp4",
                                               "pipe.gif", "pipe.mp4", "pipe.webm"}))
        << "nothing written beside them";
}

// A run killed outright while filming leaves the hidden temporary of that generation's clip;
// the next run into the folder removes it, whichever generation it was, but keeps the one of a
// process that lives and a file of another name.
TEST_F(ClipProgramTest, ClipTemporariesOfAKilledRunAreRemovedByTheNextRun)
{
    fs::create_directories(folder / "films");
    const std::string interrupted = PathOf("films/generation-000007.mp4");
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0)
    {
        OutputFile file;
        if (file.Open(interrupted).empty())
            std::fputs("half a clip", file.stream), std::fflush(file.stream);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const auto temporaries = [this] {
        std::vector<std::string> found;
        for (const std::string& name : Files())
            if (name.starts_with("."))
                found.push_back(name);
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_EQ(temporaries().size(), 1u) << "the killed run left no temporary to clear";
    const std::string living = ".generation-000009.mp4." + std::to_string(getpid()) + ".0";
    const std::string other = ".notes.mp4." + std::to_string(killed) + ".0";
    for (const std::string& name : {living, other})
        std::ofstream(folder / "films" / name) << "kept";

    const Outcome run = Evolve({"--game", "Snake", "--population", "100", "--max-time", "10", "--seed", "5",
                                "--generations", "1", "--record-best", PathOf("films"), "--size", "64x64",
                                "--fps", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {living, other};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(temporaries(), expected);
    EXPECT_TRUE(fs::exists(folder / "films" / "generation-000001.mp4"));
}
