#include "audio/output.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/library_functions.h"

namespace orva_audio {
namespace {

// Frames the null output takes at once, as a sound card's period.
constexpr int kDevicePeriodFrames = 2048;
// The sound device's period: a radio stream needs no low latency, and each period wakes
// SDL's thread and the sound server's client loop, so it is large (186 ms at 44.1 kHz).
constexpr int kSdlPeriodFrames = 8192;

class NullOutput : public Output {
 public:
  NullOutput(const PcmFormat& fmt, PullFn pull) : fmt_(fmt), pull_(std::move(pull)) {
    thread_ = std::thread([this] { run(); });
  }
  // The lock is free during a pull, so join waits for a pull in progress to return.
  ~NullOutput() override {
    {
      std::lock_guard<std::mutex> lk(mx_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool start() override {
    {
      std::lock_guard<std::mutex> lk(mx_);
      running_ = true;
    }
    cv_.notify_all();
    return true;
  }
  // Does not wait for a pull in progress, which may still finish after this returns.
  void pause() override {
    {
      std::lock_guard<std::mutex> lk(mx_);
      running_ = false;
    }
    cv_.notify_all();
  }
  bool stats(uint64_t& bytes, float& peak) override {
    bytes = bytes_.load();
    peak = peak_.load();
    return true;
  }

 private:
  // Like a sound card: one period at once when started, then one each period's time,
  // on a fixed schedule so that the rate does not drift.
  void run() {
    using Clock = std::chrono::steady_clock;
    // 2048 frames at 44100 Hz give about 46.4 ms.
    const auto periodTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kPeriodFrames) / fmt_.freq));
    std::vector<uint8_t> buf(kPeriodFrames * static_cast<size_t>(fmt_.bytesPerFrame()));
    std::unique_lock<std::mutex> lk(mx_);
    while (!quit_) {
      cv_.wait(lk, [&] { return quit_ || running_; });
      if (quit_) break;
      // Each start begins a new schedule, so time spent paused is not caught up.
      auto next = Clock::now();
      while (running_ && !quit_) {
        // Pulls without the lock, so that start and pause never wait for the pull function.
        lk.unlock();
        size_t got = pull_(buf.data(), buf.size());
        if (got) account(buf.data(), got);
        lk.lock();
        // Counts from the previous deadline, not from now: after a late pull the next wait is
        // shorter or returns at once.
        next += periodTime;
        cv_.wait_until(lk, next, [&] { return quit_ || !running_; });
      }
    }
  }
  void account(const uint8_t* p, size_t n) {
    bytes_ += n;
    // Load and store need no compare-exchange, as only the output's thread writes the peak.
    float peak = peak_.load();
    if (fmt_.isFloat) {
      const float* s = reinterpret_cast<const float*>(p);
      for (size_t i = 0; i < n / 4; ++i) peak = std::max(peak, std::fabs(s[i]));
    } else {
      const int16_t* s = reinterpret_cast<const int16_t*>(p);
      // abs works on int, so -32768 is handled without overflow and gives exactly 1.0.
      for (size_t i = 0; i < n / 2; ++i) peak = std::max(peak, std::abs(s[i]) / 32768.0f);
    }
    peak_ = peak;
  }

  static constexpr size_t kPeriodFrames = kDevicePeriodFrames;
  PcmFormat fmt_;
  PullFn pull_;
  std::mutex mx_;
  std::condition_variable cv_;
  bool running_ = false, quit_ = false;
  std::atomic<uint64_t> bytes_{0};
  std::atomic<float> peak_{0};
  std::thread thread_;
};

// SDL's functions, taken from its library when the device is first wanted: a process that
// plays to the null output, or has not played yet, starts without mapping SDL and the two
// dozen sound and display libraries behind it. Without the library there is no device.
struct SdlApi {
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&::SDL_TLSCleanup) TLSCleanup = nullptr;
};

const SdlApi* loadSdl() {
  static const SdlApi* api = []() -> const SdlApi* {
    static SdlApi a;
    platform::LibraryFunctions lib("libSDL2-2.0.so.0");
    lib.take(a.InitSubSystem, "SDL_InitSubSystem");
    lib.take(a.QuitSubSystem, "SDL_QuitSubSystem");
    lib.take(a.OpenAudioDevice, "SDL_OpenAudioDevice");
    lib.take(a.CloseAudioDevice, "SDL_CloseAudioDevice");
    lib.take(a.PauseAudioDevice, "SDL_PauseAudioDevice");
    lib.take(a.TLSCleanup, "SDL_TLSCleanup");
    return lib.complete() ? &a : nullptr;
  }();
  return api;
}

// Only once sdlAcquire succeeded.
const SdlApi& sdl() { return *loadSdl(); }

std::mutex g_sdlMx;
int g_sdlUsers = 0;

// Held while the device check opens and closes its device. Its answer is told before the
// close, which waits out a period or two, and the next open and the end of the sound system
// wait for the close instead. Never destroyed: a detached check may still close while static
// objects are destroyed.
std::mutex& checkDeviceMx() {
  static auto* m = new std::mutex;
  return *m;
}

bool sdlAcquire() {
  std::lock_guard<std::mutex> lk(g_sdlMx);
  if (g_sdlUsers == 0 && (!loadSdl() || sdl().InitSubSystem(SDL_INIT_AUDIO) != 0)) return false;
  ++g_sdlUsers;
  return true;
}
void sdlRelease() {
  std::lock_guard<std::mutex> check(checkDeviceMx());
  std::lock_guard<std::mutex> lk(g_sdlMx);
  if (g_sdlUsers > 0 && --g_sdlUsers == 0) sdl().QuitSubSystem(SDL_INIT_AUDIO);
}

class SdlOutput : public Output {
 public:
  SdlOutput(const PcmFormat& fmt, PullFn pull) : fmt_(fmt), pull_(std::move(pull)) {}
  ~SdlOutput() override {
    if (dev_) sdl().CloseAudioDevice(dev_);  // waits for a running callback
    if (acquired_) sdlRelease();
  }
  bool open() {
    if (!sdlAcquire()) return false;
    acquired_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = fmt_.freq;
    want.format = fmt_.isFloat ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(fmt_.chans);
    want.samples = kSdlPeriodFrames;
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    std::lock_guard<std::mutex> check(checkDeviceMx());
    dev_ = sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return dev_ != 0;
  }
  bool start() override {
    sdl().PauseAudioDevice(dev_, 0);
    return true;
  }
  void pause() override { sdl().PauseAudioDevice(dev_, 1); }

 private:
  static void callback(void* self, Uint8* stream, int len) {
    auto* o = static_cast<SdlOutput*>(self);
    size_t got = o->pull_(stream, static_cast<size_t>(len));
    // Zero bytes are silence in both sample formats.
    if (got < static_cast<size_t>(len)) memset(stream + got, 0, static_cast<size_t>(len) - got);
  }
  PcmFormat fmt_;
  PullFn pull_;
  SDL_AudioDeviceID dev_ = 0;
  bool acquired_ = false;
};

}  // namespace

std::unique_ptr<Output> makeOutput(bool nullOutput, const PcmFormat& fmt, PullFn pull) {
  if (nullOutput) return std::make_unique<NullOutput>(fmt, std::move(pull));
  auto o = std::make_unique<SdlOutput>(fmt, std::move(pull));
  if (!o->open()) return nullptr;
  return o;
}

size_t outputPeriodBytes(bool nullOutput, const PcmFormat& fmt) {
  return static_cast<size_t>(nullOutput ? kDevicePeriodFrames : kSdlPeriodFrames) * fmt.bytesPerFrame();
}

namespace {

// SDL keeps its error text per thread and frees it only for the threads it started: the
// check's thread gives its own back before its end can be waited for.
void dropSdlThreadState() {
  if (const SdlApi* api = loadSdl()) api->TLSCleanup();
}

// Opens and closes the device once, telling the answer as soon as the open gives it and
// then, after an open, that the close is over; on success the subsystem stays until
// releaseDevice.
bool probeDevice(const std::function<void(bool)>& tell, const std::function<void()>& closed) {
  if (!sdlAcquire()) {
    dropSdlThreadState();
    tell(false);
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  std::unique_lock<std::mutex> check(checkDeviceMx());
  SDL_AudioDeviceID dev = sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!dev) {
    check.unlock();
    sdlRelease();
    dropSdlThreadState();
    tell(false);
    return false;
  }
  tell(true);
  sdl().CloseAudioDevice(dev);
  dropSdlThreadState();
  closed();
  return true;
}

// A check started ahead; its answer is taken once.
struct DeviceProbe {
  std::mutex mx;
  std::condition_variable cv;
  bool started = false, done = false, answer = false;
  bool closing = false;  // the answer is told, the check's device not yet closed
};
DeviceProbe& aheadProbe() {
  static DeviceProbe* p = new DeviceProbe;  // a detached check may outlive static destructors
  return *p;
}

// Waits for a check started ahead; false when none was.
bool takeProbe(bool& answer) {
  DeviceProbe& p = aheadProbe();
  std::unique_lock<std::mutex> lk(p.mx);
  if (!p.started) return false;
  p.cv.wait(lk, [&] { return p.done; });
  p.started = p.done = false;
  answer = p.answer;
  return true;
}

}  // namespace

void probeDeviceAhead() {
  DeviceProbe& p = aheadProbe();
  {
    std::lock_guard<std::mutex> lk(p.mx);
    if (p.started) return;
    p.started = true;
  }
  std::thread([&p] {
    probeDevice(
        [&p](bool answer) {
          std::lock_guard<std::mutex> lk(p.mx);
          p.answer = answer;
          p.done = true;
          p.closing = answer;
          p.cv.notify_all();
        },
        [&p] {
          std::lock_guard<std::mutex> lk(p.mx);
          p.closing = false;
          p.cv.notify_all();
        });
  }).detach();
}

bool deviceAvailable() {
  bool answer = false;
  return takeProbe(answer) ? answer : probeDevice([](bool) {}, [] {});
}

void discardDeviceProbe() {
  bool answer = false;
  if (takeProbe(answer) && answer) sdlRelease();
}

bool awaitDeviceProbe(std::chrono::steady_clock::time_point deadline) {
  DeviceProbe& p = aheadProbe();
  std::unique_lock<std::mutex> lk(p.mx);
  return p.cv.wait_until(lk, deadline, [&] { return !p.started || (p.done && !p.closing); });
}

void releaseDevice() { sdlRelease(); }

}  // namespace orva_audio
