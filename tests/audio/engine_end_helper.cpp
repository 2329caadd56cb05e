// A program that ends with the engine still running, as a caller that never calls BASS_Free:
//   engine_end_helper URL return         plays URL, then returns from main
//   engine_end_helper URL exit-playing   a thread opens and plays URL and goes on using it;
//                                        the main thread calls exit()
//   engine_end_helper URL exit-opening   the main thread calls exit() while the thread opens
//   engine_end_helper URL prepared       returns from main while ORVA_PrepareInit's loading
//                                        of FFmpeg runs
//   engine_end_helper URL device-checked returns from main while the device check begun
//                                        ahead (on SDL's dummy device) answers and closes
// It prints "playing" once the null output has taken sound. Exit code 0 unless a step fails.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/bass.h"

namespace {

using namespace std::chrono_literals;

std::atomic<unsigned long> g_received{0};
std::atomic<int> g_syncs{0};
std::atomic<HSTREAM> g_opened{0};

void onData(const void*, DWORD length, void*) { g_received += length; }
void onSync(HSYNC, DWORD, DWORD, void*) { ++g_syncs; }

HSTREAM openAndPlay(const char* url) {
  HSTREAM h = BASS_StreamCreateURL(url, 0, BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE, &onData, nullptr);
  if (!h) return 0;
  BASS_ChannelSetSync(h, BASS_SYNC_META | BASS_SYNC_MIXTIME, 0, &onSync, nullptr);
  BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &onSync, nullptr);
  BASS_ChannelSetSync(h, BASS_SYNC_DOWNLOAD, 0, &onSync, nullptr);
  return BASS_ChannelPlay(h, FALSE) ? h : 0;
}

bool soundPlayed(HSTREAM h) {
  for (int i = 0; i < 500; ++i) {
    QWORD bytes = 0;
    if (ORVA_NullOutputStats(h, &bytes, nullptr) && bytes > 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string mode = argv[2];
  setenv("ORVA_AUDIO_OUTPUT", "null", 1);
  if (mode == "prepared") {
    ORVA_PrepareInit();
    return 0;
  }
  if (mode == "device-checked") {
    unsetenv("ORVA_AUDIO_OUTPUT");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ORVA_PrepareDevice();
    std::this_thread::sleep_for(5ms);  // into the check, its answer or its close
    return 0;
  }
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 3;
  const char* url = argv[1];
  if (mode == "return") {
    HSTREAM h = openAndPlay(url);
    if (!h || !soundPlayed(h)) return 4;
    std::puts("playing");
    std::fflush(stdout);
    return 0;
  }
  if (mode != "exit-playing" && mode != "exit-opening") return 2;
  // As the player's stream-open thread: detached, and it goes on calling the engine.
  std::thread([url] {
    HSTREAM h = openAndPlay(url);
    g_opened = h;
    while (true) {
      BASS_ChannelIsActive(h);
      BASS_ChannelGetTags(h, BASS_TAG_META);
      BASS_StreamGetFilePosition(h, BASS_FILEPOS_BUFFER);
      std::this_thread::sleep_for(1ms);
    }
  }).detach();
  if (mode == "exit-opening") {
    std::this_thread::sleep_for(50ms);
    std::exit(0);
  }
  for (int i = 0; i < 500 && !g_opened; ++i) std::this_thread::sleep_for(20ms);
  if (!g_opened || !soundPlayed(g_opened)) return 4;
  std::puts("playing");
  std::fflush(stdout);
  std::exit(0);
}
