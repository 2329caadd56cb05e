#pragma once
// The engine's settings (BASS_SetConfig, BASS_SetConfigPtr) and the output BASS_Init chose.
#include <atomic>
#include <mutex>
#include <string>

#include "audio/bass.h"

namespace orva_audio {

struct EngineConfig {
  std::atomic<DWORD> bufferMs{1024};
  std::atomic<DWORD> gvol{10000};
  std::atomic<DWORD> netTimeout{5000};
  std::atomic<DWORD> prebuf{75};
  std::atomic<DWORD> playlist{0};
  std::atomic<DWORD> outputMode{0};
  std::atomic<bool> nullOutput{false};
  std::mutex textMx;
  std::string agent, proxy;  // under textMx
};

// Never destroyed: the engine's threads may read it while static objects are destroyed.
inline EngineConfig& config() {
  static EngineConfig* c = new EngineConfig;
  return *c;
}

}  // namespace orva_audio
