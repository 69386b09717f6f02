#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/OutputFile.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct AVFilterGraph;
struct AVFilterContext;

// Who frees each of the libraries' objects, in one place: an owner holds them as FfmpegOwned and
// frees nothing by hand. A frame that only wraps a caller's pixels holds no reference to them, so
// freeing the frame leaves the pixels alone.
struct FfmpegDelete
{
    void operator()(AVCodecContext* encoder) const;
    void operator()(AVFormatContext* container) const; // not its stream, which the owner keeps
    void operator()(AVFrame* frame) const;
    void operator()(AVIOContext* io) const;             // with its buffer
    void operator()(AVPacket* packet) const;
    void operator()(AVFilterGraph* graph) const;        // with the filters in it
};
template <typename T>
using FfmpegOwned = std::unique_ptr<T, FfmpegDelete>;

// The kinds of clip, by the file's extension.
enum class ClipFormat
{
    Mp4,  // ".mp4": H.264 where the libraries have it, else MPEG-4 Visual (the "mpeg4" encoder)
    Webm, // ".webm": VP9, else VP8
    Gif,  // ".gif": 256 colours chosen for the clip (GifPalette)
};

// The format a clip's file name asks for, by its extension (any case). One line naming the file
// and the extensions accepted when it is none of them, else "".
std::string ClipFormatOf(const std::string& path, ClipFormat& format);
// The installed libraries' encoder for format, by name ("libx264", "mpeg4", "libvpx-vp9",
// "libvpx", "gif"); null when they have none, and the line to say so in missing.
const AVCodec* ClipCodec(ClipFormat format, std::string* missing = nullptr);
// Whether width x height can be encoded as format: 1 to 4096 pixels a side, and even for
// .mp4 and .webm, whose colour planes are half size. One line, or "".
std::string CheckClipSize(ClipFormat format, int width, int height);

// Frames of B, G, R, A bytes (CairoCanvas::Pixels) encoded one at a time, as they are drawn,
// into a file through the programs' one output writer: the container is written through a
// stream of the writer's temporary file, which Commit renames into place. Nothing of the clip
// is kept in memory beyond what the encoder holds.
// Destruction frees the libraries' state; an unfinished clip is left for the caller to Discard.
//
// A frame goes in two halves: PutFrame turns the picture into the encoder's own layout in one
// of the encoder's frame slots (the colour conversion, done by the thread that draws), and
// EncodeSlot encodes that slot (on a thread of its own, FramePipe): the picture is written once,
// into the planes the encoder reads, and never copied between the two.
//
// Threads. Open, Finish and Abandon on one thread with nothing else running; after Open,
// PutFrame and EncodeSlot may run at once on two threads as long as they work on different
// slots and each slot's PutFrame is ordered before its EncodeSlot and that before the slot's
// next PutFrame (FramePipe's hand-over does this). EncodeSlot calls come in the order of the
// frames.
class ClipEncoder
{
public:
    // Starts a clip of fps frames per second (1 to 1000) of width x height into file, which
    // the caller has opened and will Commit or Discard, with slotCount (1 or more) frame slots.
    // palette: for Gif, the 16x16 picture of 256 colours GifPalette made for the clip; ignored
    // for the others. One line, or "".
    std::string Open(OutputFile& file, ClipFormat format, int width, int height, int fps, int slotCount,
                     const AVFrame* palette = nullptr);
    // Puts the next frame (width x height pixels, rows stride bytes apart) into slot. One line,
    // or "".
    std::string PutFrame(int slot, const unsigned char* pixels, int stride);
    // Encodes the frame put into slot. One line, or "".
    std::string EncodeSlot(int slot);
    // Drains the encoder and writes the container's end. One line, or "". Then Commit the file.
    std::string Finish();
    // Gives up the clip before the caller Discards the file (still open: the container's end
    // goes into it), so that the libraries free all they hold.
    void Abandon();

    const char* CodecName() const; // the encoder in use after Open, "" before

private:
    OutputFile* output = nullptr;
    ClipFormat format = ClipFormat::Mp4;
    int width = 0;
    int height = 0;
    long long frameCount = 0;         // frames handed to the encoder (or the GIF filter) so far;
                                      // EncodeSlot's
    long long mappedCount = 0;        // GIF frames out of the filter so far: their time stamps
    // Freed in the reverse order: the container before the stream of bytes it writes into.
    FfmpegOwned<AVIOContext> io;
    FfmpegOwned<AVFormatContext> container;
    AVStream* stream = nullptr;        // the container's
    FfmpegOwned<AVCodecContext> encoder;
    // The slots: a picture each, in the encoder's 4:2:0 planes (.mp4, .webm) or as the canvas's
    // B, G, R, A (.gif, for its colour filter). Each is PutFrame's or EncodeSlot's in turn.
    std::vector<FfmpegOwned<AVFrame>> slots;
    FfmpegOwned<AVFrame> source;       // wraps a slot's pixels for the GIF's filter; EncodeSlot's
    FfmpegOwned<AVPacket> packet;
    FfmpegOwned<AVFilterGraph> graph;  // B, G, R, A through paletteuse to 256 colours (.gif)
    AVFilterContext* graphInput = nullptr;   // the three filters are graph's
    AVFilterContext* paletteInput = nullptr;
    AVFilterContext* graphOutput = nullptr;
    bool headerWritten = false;

    std::string Fail(const std::string& what, int error) const;
    std::string OpenContainer();
    std::string OpenPaletteGraph(const AVFrame* palette);
    std::string OpenSlots(int slotCount);
    std::string Encode(AVFrame* picture);
    std::string Drain();
    void Release();
};

// The 256 colours of a GIF, made by FFmpeg's palettegen from frames of the clip before it is
// encoded (a first pass over the episode, which replays exactly). One thread at a time.
class GifPalette
{
public:
    // Begins a palette for frames of width x height. One line, or "".
    std::string Open(int width, int height);
    // Counts the colours of one frame (B, G, R, A, rows stride bytes apart). One line, or "".
    std::string AddFrame(const unsigned char* pixels, int stride);
    // Makes the palette from the frames added; palette then holds it. One line, or "".
    std::string Finish();

    FfmpegOwned<AVFrame> palette; // 16x16 colours after Finish

private:
    int width = 0;
    int height = 0;
    long long frameCount = 0;
    FfmpegOwned<AVFilterGraph> graph;
    AVFilterContext* graphInput = nullptr;  // graph's
    AVFilterContext* graphOutput = nullptr; // graph's
    FfmpegOwned<AVFrame> source;            // wraps the caller's pixels
};
