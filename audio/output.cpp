#include "audio/output.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace orva_audio {
namespace {

class NullOutput : public Output {
 public:
  NullOutput(const PcmFormat& fmt, PullFn pull) : fmt_(fmt), pull_(std::move(pull)) {
    thread_ = std::thread([this] { run(); });
  }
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
  void pause() override {
    std::lock_guard<std::mutex> lk(mx_);
    running_ = false;
  }
  bool stats(uint64_t& bytes, float& peak) override {
    bytes = bytes_.load();
    peak = peak_.load();
    return true;
  }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    const double bytesPerMs = fmt_.freq * fmt_.bytesPerFrame() / 1000.0;
    const size_t frame = static_cast<size_t>(fmt_.bytesPerFrame());
    std::vector<uint8_t> buf;
    std::unique_lock<std::mutex> lk(mx_);
    while (!quit_) {
      cv_.wait(lk, [&] { return quit_ || running_; });
      if (quit_) break;
      auto t0 = Clock::now();
      uint64_t consumed = 0;
      while (running_ && !quit_) {
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        uint64_t due = static_cast<uint64_t>(ms * bytesPerMs);
        due -= due % frame;
        if (due > consumed) {
          size_t n = static_cast<size_t>(due - consumed);
          buf.resize(n);
          size_t got = pull_(buf.data(), n);
          if (got) account(buf.data(), got);
          consumed = due;
        }
        lk.lock();
      }
    }
  }
  void account(const uint8_t* p, size_t n) {
    bytes_ += n;
    float peak = peak_.load();
    if (fmt_.isFloat) {
      const float* s = reinterpret_cast<const float*>(p);
      for (size_t i = 0; i < n / 4; ++i) peak = std::max(peak, std::fabs(s[i]));
    } else {
      const int16_t* s = reinterpret_cast<const int16_t*>(p);
      for (size_t i = 0; i < n / 2; ++i) peak = std::max(peak, std::abs(s[i]) / 32768.0f);
    }
    peak_ = peak;
  }

  PcmFormat fmt_;
  PullFn pull_;
  std::mutex mx_;
  std::condition_variable cv_;
  bool running_ = false, quit_ = false;
  std::atomic<uint64_t> bytes_{0};
  std::atomic<float> peak_{0};
  std::thread thread_;
};

std::mutex g_sdlMx;
int g_sdlUsers = 0;

bool sdlAcquire() {
  std::lock_guard<std::mutex> lk(g_sdlMx);
  if (g_sdlUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  ++g_sdlUsers;
  return true;
}
void sdlRelease() {
  std::lock_guard<std::mutex> lk(g_sdlMx);
  if (g_sdlUsers > 0 && --g_sdlUsers == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class SdlOutput : public Output {
 public:
  SdlOutput(const PcmFormat& fmt, PullFn pull) : fmt_(fmt), pull_(std::move(pull)) {}
  ~SdlOutput() override {
    if (dev_) SDL_CloseAudioDevice(dev_);  // waits for a running callback
    if (acquired_) sdlRelease();
  }
  bool open() {
    if (!sdlAcquire()) return false;
    acquired_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = fmt_.freq;
    want.format = fmt_.isFloat ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(fmt_.chans);
    want.samples = 2048;
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return dev_ != 0;
  }
  bool start() override {
    SDL_PauseAudioDevice(dev_, 0);
    return true;
  }
  void pause() override { SDL_PauseAudioDevice(dev_, 1); }

 private:
  static void callback(void* self, Uint8* stream, int len) {
    auto* o = static_cast<SdlOutput*>(self);
    size_t got = o->pull_(stream, static_cast<size_t>(len));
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

bool deviceAvailable() {
  if (!sdlAcquire()) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev) SDL_CloseAudioDevice(dev);
  if (!dev) {
    sdlRelease();
    return false;
  }
  return true;  // keeps the subsystem until releaseDevice
}

void releaseDevice() { sdlRelease(); }

}  // namespace orva_audio
