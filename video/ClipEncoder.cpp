#include "video/ClipEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}
#include <libyuv/convert.h>

namespace
{
constexpr int kIoBufferSize = 1 << 16;
// The canvas's pixels: B, G, R, A in memory.
constexpr AVPixelFormat kCanvasFormat = AV_PIX_FMT_BGRA;

struct FormatRow
{
    ClipFormat format;
    const char* extension;
    const char* muxer;
    const char* encoders[2]; // the first the libraries have is used
    const char* encoderText; // for the message when they have neither
};
constexpr FormatRow kFormats[] = {
    {ClipFormat::Mp4, ".mp4", "mp4", {"libx264", "mpeg4"}, "H.264 or MPEG-4 Visual"},
    {ClipFormat::Webm, ".webm", "webm", {"libvpx-vp9", "libvpx"}, "VP9 or VP8"},
    {ClipFormat::Gif, ".gif", "gif", {"gif", nullptr}, "GIF"},
};

const FormatRow& RowOf(ClipFormat format)
{
    for (const FormatRow& row : kFormats)
        if (row.format == format)
            return row;
    return kFormats[0];
}

std::string ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The AVIOContext's sink: the writer's stream, whose first failed write it remembers.
int WritePacket(void* opaque, uint8_t* bytes, int size)
{
    OutputFile& file = *static_cast<OutputFile*>(opaque);
    if (std::fwrite(bytes, 1, static_cast<size_t>(size), file.stream) != static_cast<size_t>(size))
        return AVERROR(file.writeError != 0 ? file.writeError : EIO);
    return size;
}

int64_t SeekStream(void* opaque, int64_t offset, int whence)
{
    OutputFile& file = *static_cast<OutputFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return -1; // unknown: the muxers do not need it
    if (std::fflush(file.stream) != 0)
        return AVERROR(file.writeError != 0 ? file.writeError : EIO);
    if (fseeko(file.stream, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    return ftello(file.stream);
}

// A filter graph from sources named in order ("in", "pal") through description to one sink.
std::string BuildGraph(AVFilterGraph* graph, const char* description, AVFilterContext** sources,
                       const char* const* names, int sourceCount, AVFilterContext* sink)
{
    AVFilterInOut* outputs = nullptr;
    for (int i = sourceCount - 1; i >= 0; --i)
    {
        AVFilterInOut* link = avfilter_inout_alloc();
        link->name = av_strdup(names[i]);
        link->filter_ctx = sources[i];
        link->pad_idx = 0;
        link->next = outputs;
        outputs = link;
    }
    AVFilterInOut* inputs = avfilter_inout_alloc();
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    int error = avfilter_graph_parse_ptr(graph, description, &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (error >= 0)
        error = avfilter_graph_config(graph, nullptr);
    return error < 0 ? "cannot set up the colour filter: " + ErrorText(error) : "";
}

// A buffer source of frames in pixelFormat.
AVFilterContext* MakeSource(AVFilterGraph* graph, const char* name, int width, int height, AVPixelFormat pixelFormat)
{
    char arguments[160];
    std::snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=1/1000:pixel_aspect=1/1", width,
                  height, static_cast<int>(pixelFormat));
    AVFilterContext* source = nullptr;
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), name, arguments, nullptr, graph) < 0)
        return nullptr;
    return source;
}

AVFilterContext* MakeSink(AVFilterGraph* graph, AVPixelFormat pixelFormat)
{
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0)
        return nullptr;
    const AVPixelFormat formats[] = {pixelFormat, AV_PIX_FMT_NONE};
    if (av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0)
        return nullptr;
    return sink;
}

// The libraries' own chatter (the encoder's settings and statistics) stays off the terminal;
// their faults come back as errors and are reported in one line.
void QuietLibraries()
{
    av_log_set_level(AV_LOG_QUIET);
}

// Points frame at the caller's pixels without copying them or taking a reference to them.
void WrapPixels(AVFrame* frame, const unsigned char* pixels, int stride, int width, int height, int64_t pts)
{
    frame->format = kCanvasFormat;
    frame->width = width;
    frame->height = height;
    frame->data[0] = const_cast<uint8_t*>(pixels);
    frame->linesize[0] = stride;
    frame->pts = pts;
}

// Each encoder's settings for sharp-edged game scenes at a quality where the lines stay clean,
// at encoding speeds that keep a minute's clip to a few seconds.
void TuneEncoder(AVCodecContext& encoder)
{
    const std::string name = encoder.codec->name;
    if (name == "libx264")
    {
        av_opt_set(encoder.priv_data, "preset", "veryfast", 0);
        // Lines one pixel wide on black look the same at 26 as at 23, and the fewer bits cost
        // less to code: the racer's minute takes about a tenth less CPU, in 5.9 MB, not 8.9.
        av_opt_set(encoder.priv_data, "crf", "26", 0);
        // Flat colours on black move by whole objects: the cheapest motion search and sub-pixel
        // refinement find them as well as the preset's do, and psychovisual tuning, made for
        // film grain, only costs time here (about a tenth less CPU for a file a few per cent
        // larger). No B-frames: between two pictures of a scene that mostly stands still they
        // save little, while choosing and encoding them cost about an eighth of the clip's CPU;
        // without them the file is about a fifth larger and looks the same. The look-ahead
        // and macroblock tree stay: they spend the bits on what stays (the track) once, and
        // without them the file nearly doubles for a tenth less CPU at most.
        av_opt_set(encoder.priv_data, "x264-params", "me=dia:subme=1:psy=0:bframes=0", 0);
    }
    else if (name == "mpeg4")
    {
        encoder.flags |= AV_CODEC_FLAG_QSCALE;
        encoder.global_quality = FF_QP2LAMBDA * 4;
        encoder.max_b_frames = 0;
    }
    else if (name == "libvpx-vp9" || name == "libvpx")
    {
        av_opt_set(encoder.priv_data, "deadline", "realtime", 0);
        av_opt_set(encoder.priv_data, "cpu-used", "8", 0);
        av_opt_set(encoder.priv_data, "crf", "32", 0);
        encoder.bit_rate = 0;
        if (name == "libvpx-vp9")
            av_opt_set(encoder.priv_data, "row-mt", "1", 0);
    }
}
} // namespace

void FfmpegDelete::operator()(AVCodecContext* encoder) const
{
    avcodec_free_context(&encoder);
}

void FfmpegDelete::operator()(AVFormatContext* container) const
{
    container->pb = nullptr; // the owner's io, freed on its own
    avformat_free_context(container);
}

void FfmpegDelete::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void FfmpegDelete::operator()(AVIOContext* io) const
{
    av_freep(&io->buffer);
    avio_context_free(&io);
}

void FfmpegDelete::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

void FfmpegDelete::operator()(AVFilterGraph* graph) const
{
    avfilter_graph_free(&graph);
}

std::string ClipFormatOf(const std::string& path, ClipFormat& format)
{
    for (const FormatRow& row : kFormats)
    {
        const size_t length = std::strlen(row.extension);
        if (path.size() > length && strcasecmp(path.c_str() + path.size() - length, row.extension) == 0)
        {
            format = row.format;
            return "";
        }
    }
    return "\"" + path + "\" must end in .mp4, .webm or .gif";
}

const AVCodec* ClipCodec(ClipFormat format, std::string* missing)
{
    const FormatRow& row = RowOf(format);
    for (const char* name : row.encoders)
        if (name != nullptr)
            if (const AVCodec* codec = avcodec_find_encoder_by_name(name); codec != nullptr)
                return codec;
    if (missing != nullptr)
        *missing = std::string("the installed FFmpeg libraries have no ") + row.encoderText + " encoder for " +
                   row.extension + " files";
    return nullptr;
}

std::string CheckClipSize(ClipFormat format, int width, int height)
{
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        return "a clip must be 1 to 4096 pixels on each side";
    if (format != ClipFormat::Gif && (width % 2 != 0 || height % 2 != 0))
        return std::string("a ") + RowOf(format).extension + " clip must be an even number of pixels on each side";
    return "";
}

const char* ClipEncoder::CodecName() const
{
    return encoder != nullptr ? encoder->codec->name : "";
}

std::string ClipEncoder::Fail(const std::string& what, int error) const
{
    // A write that failed says why in the writer's own words (a full disk).
    if (output != nullptr && output->writeError != 0)
        return "cannot write \"" + output->path + "\": " + std::strerror(output->writeError);
    return "cannot encode \"" + (output != nullptr ? output->path : std::string()) + "\": " + what +
           (error != 0 ? ": " + ErrorText(error) : "");
}

std::string ClipEncoder::Open(OutputFile& file, ClipFormat clipFormat, int clipWidth, int clipHeight, int fps,
                              int slotCount, const AVFrame* palette)
{
    Release();
    QuietLibraries();
    output = &file;
    format = clipFormat;
    width = clipWidth;
    height = clipHeight;
    frameCount = 0;
    mappedCount = 0;
    if (const std::string error = CheckClipSize(format, width, height); !error.empty())
        return Fail(error, 0);
    std::string missing;
    const AVCodec* codec = ClipCodec(format, &missing);
    if (codec == nullptr)
        return Fail(missing, 0);
    if (format == ClipFormat::Gif && palette == nullptr)
        return Fail("a GIF needs its palette first", 0);

    if (std::string error = OpenContainer(); !error.empty())
        return error;
    encoder.reset(avcodec_alloc_context3(codec));
    stream = avformat_new_stream(container.get(), nullptr);
    source.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (encoder == nullptr || stream == nullptr || source == nullptr || packet == nullptr)
        return Fail("out of memory", 0);
    encoder->width = width;
    encoder->height = height;
    encoder->time_base = AVRational{1, fps};
    encoder->framerate = AVRational{fps, 1};
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->pix_fmt = format == ClipFormat::Gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    encoder->gop_size = fps * 2; // a key frame every two seconds: seeking stays quick
    TuneEncoder(*encoder);
    if (container->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    encoder->thread_count = 0; // as many as the machine has

    int error = avcodec_open2(encoder.get(), codec, nullptr);
    if (error < 0)
        return Fail(std::string("cannot start the ") + codec->name + " encoder", error);
    if ((error = avcodec_parameters_from_context(stream->codecpar, encoder.get())) < 0)
        return Fail("no stream parameters", error);
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;

    if (format == ClipFormat::Gif)
        if (const std::string graphError = OpenPaletteGraph(palette); !graphError.empty())
            return Fail(graphError, 0);
    if (std::string slotError = OpenSlots(slotCount); !slotError.empty())
        return slotError;

    if ((error = avformat_write_header(container.get(), nullptr)) < 0)
        return Fail("cannot write the container's header", error);
    headerWritten = true;
    return "";
}

std::string ClipEncoder::OpenContainer()
{
    AVFormatContext* made = nullptr;
    int error = avformat_alloc_output_context2(&made, nullptr, RowOf(format).muxer, nullptr);
    container.reset(made);
    if (error < 0)
        return Fail("no container", error);
    // The buffer is io's once io exists.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer != nullptr)
        io.reset(avio_alloc_context(buffer, kIoBufferSize, 1, output, nullptr, WritePacket, SeekStream));
    if (io == nullptr)
    {
        av_free(buffer);
        return Fail("out of memory", 0);
    }
    container->pb = io.get();
    container->flags |= AVFMT_FLAG_CUSTOM_IO;
    return "";
}

std::string ClipEncoder::OpenPaletteGraph(const AVFrame* palette)
{
    graph.reset(avfilter_graph_alloc());
    if (graph == nullptr)
        return "out of memory";
    // Ordered dithering keeps still parts still from frame to frame, and only the changed
    // rectangle of each frame is worked on: small files, fast.
    graphInput = MakeSource(graph.get(), "in", width, height, kCanvasFormat);
    paletteInput =
        MakeSource(graph.get(), "pal", palette->width, palette->height, static_cast<AVPixelFormat>(palette->format));
    graphOutput = MakeSink(graph.get(), AV_PIX_FMT_PAL8);
    if (graphInput == nullptr || paletteInput == nullptr || graphOutput == nullptr)
        return "cannot set up the colour filter";
    AVFilterContext* sources[] = {graphInput, paletteInput};
    const char* const names[] = {"in", "pal"};
    if (std::string error =
            BuildGraph(graph.get(), "[in][pal]paletteuse=dither=bayer:bayer_scale=4:diff_mode=rectangle[out]", sources,
                       names, 2, graphOutput);
        !error.empty())
        return error;
    // The one palette, then the end of that input: every frame is mapped to it.
    const FfmpegOwned<AVFrame> copy(av_frame_clone(palette));
    if (copy == nullptr)
        return "out of memory";
    copy->pts = 0;
    int error = av_buffersrc_add_frame(paletteInput, copy.get());
    if (error >= 0)
        error = av_buffersrc_close(paletteInput, 0, 0);
    return error < 0 ? "cannot hand over the palette: " + ErrorText(error) : "";
}

std::string ClipEncoder::OpenSlots(int slotCount)
{
    for (int i = 0; i < std::max(1, slotCount); ++i)
    {
        AVFrame* slot = av_frame_alloc();
        if (slot == nullptr)
            return Fail("out of memory", 0);
        slots.emplace_back(slot);
        slot->format = format == ClipFormat::Gif ? kCanvasFormat : encoder->pix_fmt;
        slot->width = width;
        slot->height = height;
        if (const int error = av_frame_get_buffer(slot, 0); error < 0)
            return Fail("out of memory", error);
    }
    return "";
}

std::string ClipEncoder::PutFrame(int slotIndex, const unsigned char* pixels, int stride)
{
    if (!headerWritten || slotIndex < 0 || slotIndex >= static_cast<int>(slots.size()))
        return Fail("the clip was not opened", 0);
    AVFrame* slot = slots[static_cast<size_t>(slotIndex)].get();
    // An encoder that works on several frames at once (MPEG-4's threads) may still hold the
    // last picture put here: this one then goes into fresh planes rather than over that one.
    if (!av_frame_is_writable(slot))
    {
        const AVFrame layout = *slot;
        av_frame_unref(slot);
        slot->format = layout.format;
        slot->width = layout.width;
        slot->height = layout.height;
        if (const int error = av_frame_get_buffer(slot, 0); error < 0)
            return Fail("out of memory", error);
    }
    if (format == ClipFormat::Gif)
    {
        // The colour filter takes B, G, R, A as they are.
        for (int y = 0; y < height; ++y)
            std::memcpy(slot->data[0] + static_cast<ptrdiff_t>(y) * slot->linesize[0],
                        pixels + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
        return "";
    }
    // libyuv's "ARGB" is the canvas's B, G, R, A in memory; its 4:2:0 is the encoder's, with
    // the same studio-range BT.601 colours, at a tenth of swscale's time for this one case.
    if (libyuv::ARGBToI420(pixels, stride, slot->data[0], slot->linesize[0], slot->data[1], slot->linesize[1],
                           slot->data[2], slot->linesize[2], width, height) != 0)
        return Fail("cannot convert a frame's colours", 0);
    return "";
}

std::string ClipEncoder::EncodeSlot(int slotIndex)
{
    if (!headerWritten || slotIndex < 0 || slotIndex >= static_cast<int>(slots.size()))
        return Fail("the clip was not opened", 0);
    AVFrame* slot = slots[static_cast<size_t>(slotIndex)].get();
    if (format == ClipFormat::Gif)
    {
        // Handed over as plain pixels, which the filter copies (it keeps the last frame to find
        // what changed), so the slot is free again at once. Any rising time stamps do for the
        // filter: its output is stamped afresh (mappedCount).
        WrapPixels(source.get(), slot->data[0], slot->linesize[0], width, height, frameCount);
        int error = av_buffersrc_write_frame(graphInput, source.get());
        if (error < 0)
            return Fail("cannot map the colours", error);
        ++frameCount;
        return Drain();
    }
    slot->pts = frameCount++;
    return Encode(slot);
}

// The GIF filter's finished frames to the encoder; a frame may come out later than it went in.
std::string ClipEncoder::Drain()
{
    for (;;)
    {
        const FfmpegOwned<AVFrame> mapped(av_frame_alloc());
        if (mapped == nullptr)
            return Fail("out of memory", 0);
        const int error = av_buffersink_get_frame(graphOutput, mapped.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return "";
        if (error < 0)
            return Fail("cannot map the colours", error);
        mapped->pts = mappedCount++;
        mapped->pict_type = AV_PICTURE_TYPE_NONE;
        if (const std::string encodeError = Encode(mapped.get()); !encodeError.empty())
            return encodeError;
    }
}

std::string ClipEncoder::Encode(AVFrame* picture)
{
    int error = avcodec_send_frame(encoder.get(), picture);
    if (error < 0)
        return Fail("the encoder refused a frame", error);
    for (;;)
    {
        error = avcodec_receive_packet(encoder.get(), packet.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return "";
        if (error < 0)
            return Fail("the encoder failed", error);
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        error = av_interleaved_write_frame(container.get(), packet.get());
        if (error < 0)
            return Fail("cannot write a frame", error);
    }
}

std::string ClipEncoder::Finish()
{
    if (!headerWritten)
        return Fail("the clip was not opened", 0);
    if (format == ClipFormat::Gif)
    {
        int error = av_buffersrc_close(graphInput, frameCount, 0);
        if (error < 0)
            return Fail("cannot map the colours", error);
        if (std::string drained = Drain(); !drained.empty())
            return drained;
    }
    if (std::string drained = Encode(nullptr); !drained.empty())
        return drained;
    int error = av_write_trailer(container.get());
    headerWritten = false;
    if (error < 0)
        return Fail("cannot write the container's end", error);
    avio_flush(io.get());
    if (io->error < 0)
        return Fail("cannot write", io->error);
    return "";
}

void ClipEncoder::Abandon()
{
    // Some muxers free their own state only when the container ends (GIF's keeps the previous
    // packet to time it), so a clip given up after its header still ends it.
    if (headerWritten && container != nullptr)
        av_write_trailer(container.get());
    headerWritten = false;
    Release();
}

void ClipEncoder::Release()
{
    graph.reset();
    graphInput = paletteInput = graphOutput = nullptr;
    packet.reset();
    slots.clear();
    source.reset();
    encoder.reset();
    container.reset();
    stream = nullptr;
    io.reset();
    headerWritten = false;
}

std::string GifPalette::Open(int paletteWidth, int paletteHeight)
{
    QuietLibraries();
    width = paletteWidth;
    height = paletteHeight;
    frameCount = 0;
    palette.reset();
    graph.reset(avfilter_graph_alloc());
    if (source == nullptr)
        source.reset(av_frame_alloc());
    if (graph == nullptr || source == nullptr)
        return "out of memory";
    graphInput = MakeSource(graph.get(), "in", width, height, kCanvasFormat);
    graphOutput = MakeSink(graph.get(), AV_PIX_FMT_RGB32);
    if (graphInput == nullptr || graphOutput == nullptr)
        return "cannot set up the palette filter";
    AVFilterContext* sources[] = {graphInput};
    const char* const names[] = {"in"};
    // Colours counted over every frame given, not only the last one's.
    return BuildGraph(graph.get(), "[in]palettegen=stats_mode=full[out]", sources, names, 1, graphOutput);
}

std::string GifPalette::AddFrame(const unsigned char* pixels, int stride)
{
    WrapPixels(source.get(), pixels, stride, width, height, frameCount++);
    const int error = av_buffersrc_write_frame(graphInput, source.get());
    return error < 0 ? "cannot count a frame's colours: " + ErrorText(error) : "";
}

std::string GifPalette::Finish()
{
    int error = av_buffersrc_close(graphInput, frameCount, 0);
    palette.reset(av_frame_alloc());
    if (error >= 0 && palette == nullptr)
        error = AVERROR(ENOMEM);
    if (error >= 0)
        error = av_buffersink_get_frame(graphOutput, palette.get());
    if (error < 0)
    {
        palette.reset();
        return "cannot make the palette: " + ErrorText(error);
    }
    return "";
}
