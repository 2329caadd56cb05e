#pragma once
// FFmpeg's functions as the engine calls them, taken from its libraries when they are
// first needed: a program that links the engine starts without mapping FFmpeg and the
// hundred-odd codec libraries behind it, which takes some 50 ms.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <chrono>

namespace orva_audio {

#define ORVA_FFMPEG_FUNCTIONS(X)                                                                           \
  X(avformat, av_find_best_stream) X(avformat, av_find_input_format) X(avformat, av_read_frame)              \
  X(avformat, av_seek_frame) X(avformat, avformat_alloc_context) X(avformat, avformat_close_input)          \
  X(avformat, avformat_find_stream_info) X(avformat, avformat_open_input) X(avformat, avio_alloc_context)   \
  X(avformat, avio_context_free) X(avformat, avio_size) X(avcodec, av_packet_alloc)                       \
  X(avcodec, av_packet_free) X(avcodec, av_packet_unref) X(avcodec, avcodec_alloc_context3)                \
  X(avcodec, avcodec_find_decoder) X(avcodec, avcodec_flush_buffers) X(avcodec, avcodec_free_context)      \
  X(avcodec, avcodec_open2) X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_receive_frame)    \
  X(avcodec, avcodec_send_packet) X(swresample, swr_alloc_set_opts2) X(swresample, swr_convert)            \
  X(swresample, swr_free) X(swresample, swr_get_out_samples) X(swresample, swr_init)                       \
  X(avutil, av_channel_layout_compare) X(avutil, av_channel_layout_copy) X(avutil, av_channel_layout_default) \
  X(avutil, av_channel_layout_uninit) X(avutil, av_dict_free) X(avutil, av_dict_get) X(avutil, av_dict_set) \
  X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_free) X(avutil, av_freep)                 \
  X(avutil, av_log_set_level) X(avutil, av_malloc)

struct FfmpegApi {
#define ORVA_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
  ORVA_FFMPEG_FUNCTIONS(ORVA_FFMPEG_POINTER)
#undef ORVA_FFMPEG_POINTER
};

// Starts loading the libraries on a thread of its own, so that a first stream finds them.
void preloadFfmpeg();
// The engine's end: waits until deadline for preload threads; false when one still runs.
bool awaitPreload(std::chrono::steady_clock::time_point deadline);
// The functions once the libraries are loaded (waiting for a load under way); null when
// they cannot be loaded.
const FfmpegApi* loadFfmpeg();
// Only after loadFfmpeg gave the functions.
const FfmpegApi& ff();

}  // namespace orva_audio
