#pragma once
// Where a channel's samples go: the sound device through SDL2, or a null output that
// consumes them in real time (machines without a sound device, tests, benchmarks).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orva_audio {

struct PcmFormat {
  int freq = 44100;
  int chans = 2;
  bool isFloat = false;
  int bytesPerFrame() const { return chans * (isFloat ? 4 : 2); }
};

// Fills dst with up to n bytes and returns how many it wrote; the output pads with silence.
using PullFn = std::function<size_t(uint8_t* dst, size_t n)>;

class Output {
 public:
  virtual ~Output() = default;
  virtual bool start() = 0;  // begin or resume pulling
  virtual void pause() = 0;
  // Null output figures: data bytes pulled and the largest magnitude seen.
  virtual bool stats(uint64_t&, float&) { return false; }
};

// nullOutput: the real-time null output instead of the device.
std::unique_ptr<Output> makeOutput(bool nullOutput, const PcmFormat& fmt, PullFn pull);
// The bytes the output takes at once: its first pull wants this much sound.
size_t outputPeriodBytes(bool nullOutput, const PcmFormat& fmt);
// Whether the sound device can be opened at all (for the engine's start); the answer of a
// check started ahead when there is one.
bool deviceAvailable();
// Starts that check on a thread of its own.
void probeDeviceAhead();
// Drops the answer of a check started ahead (the engine runs without the device).
void discardDeviceProbe();
// The process's end before BASS_Init: waits until deadline for a check started ahead to
// end; false when it still runs.
bool awaitDeviceProbe(std::chrono::steady_clock::time_point deadline);
void releaseDevice();

}  // namespace orva_audio
