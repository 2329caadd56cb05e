/*
 * Opens FFmpeg's four libraries with dlopen and fills one shared table of function pointers.
 * preloadFfmpeg and loadFfmpeg go through the same once flag, so whichever comes second waits for
 * the load or finds it done. The outcome is kept for the whole run: a failed load is not tried
 * again.
 */
#include "audio/ffmpeg_api.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace orva_audio {
namespace {

// The major version comes from the headers compiled in, so a library with a different binary
// interface is not picked up.
#define ORVA_SONAME(lib, major) ("lib" #lib ".so." + std::to_string(major))

FfmpegApi g_api;
bool g_loaded = false;
std::once_flag g_once;
std::atomic<int> g_preloads{0};  // preload threads not yet returned

void load() {
  // Dependencies first, so that each library finds what it needs already there.
  const std::string names[] = {ORVA_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
                               ORVA_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
                               ORVA_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
                               ORVA_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
  void* handles[4] = {};
  for (int k = 0; k < 4; ++k)
    if (!(handles[k] = dlopen(names[k].c_str(), RTLD_NOW | RTLD_LOCAL))) return;
  auto handle = [&](const char* lib) {
    const std::string l = lib;
    return l == "avutil" ? handles[0] : l == "swresample" ? handles[1] : l == "avcodec" ? handles[2] : handles[3];
  };
  bool all = true;
#define ORVA_FFMPEG_LOOKUP(lib, name)                                                        \
  g_api.name = reinterpret_cast<decltype(g_api.name)>(dlsym(handle(#lib), #name)); \
  all = all && g_api.name;
  ORVA_FFMPEG_FUNCTIONS(ORVA_FFMPEG_LOOKUP)
#undef ORVA_FFMPEG_LOOKUP
  if (!all) return;
  // The engine reports through its error codes; FFmpeg's own messages on request.
  const char* debug = getenv("ORVA_AUDIO_DEBUG");
  g_api.av_log_set_level(debug && *debug ? AV_LOG_INFO : AV_LOG_QUIET);
  g_loaded = true;
}

}  // namespace

void preloadFfmpeg() {
  static std::atomic<bool> begun{false};
  if (begun.exchange(true)) return;
  // Counted before the thread starts, so awaitPreload cannot miss one that has yet to run.
  ++g_preloads;
  std::thread([] {
    std::call_once(g_once, load);
    --g_preloads;
  }).detach();
}

bool awaitPreload(std::chrono::steady_clock::time_point deadline) {
  while (g_preloads.load() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

const FfmpegApi* loadFfmpeg() {
  std::call_once(g_once, load);
  return g_loaded ? &g_api : nullptr;
}

const FfmpegApi& ff() { return g_api; }

}  // namespace orva_audio
