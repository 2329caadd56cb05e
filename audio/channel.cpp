// A channel's life and its output side: syncs, the stop of its threads, play and stop, and
// the pull the output's thread makes.
#include "audio/channel.h"

#include <algorithm>
#include <cstring>

#include "audio/engine_config.h"
#include "audio/last_error.h"
#include "audio/sync_thread.h"

namespace orva_audio {

namespace {

// Each sample times g (below 1), cut toward zero, eight at a time: the same values as one
// at a time, for a fraction of the output thread's time.
void scaleSamples(int16_t* s, size_t n, float g) {
  using Shorts = int16_t __attribute__((vector_size(16)));
  using Ints = int32_t __attribute__((vector_size(32)));
  using Floats = float __attribute__((vector_size(32)));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Shorts v;
    std::memcpy(&v, s + i, sizeof v);
    v = __builtin_convertvector(__builtin_convertvector(__builtin_convertvector(v, Floats) * g, Ints), Shorts);
    std::memcpy(s + i, &v, sizeof v);
  }
  for (; i < n; ++i) s[i] = static_cast<int16_t>(s[i] * g);
}

}  // namespace

Channel::~Channel() {
  if (swr) ff().swr_free(&swr);
  ff().av_channel_layout_uninit(&swrInLayout);
  if (dec) ff().avcodec_free_context(&dec);
  if (fmt) ff().avformat_close_input(&fmt);
  if (avio) {
    ff().av_freep(&avio->buffer);
    ff().avio_context_free(&avio);
  }
  if (frame) ff().av_frame_free(&frame);
  if (pkt) ff().av_packet_free(&pkt);
}

bool Channel::ownThread() const {
  auto id = std::this_thread::get_id();
  return id == downloadThread.get_id() || id == decodeThread.get_id();
}

void Channel::fireSyncs(DWORD type, DWORD data) {
  std::vector<Sync> list;
  {
    std::lock_guard<std::mutex> lk(syncMx);
    for (auto& s : syncs)
      if (s.type == type) list.push_back(s);
  }
  for (auto& s : list) {
    if (s.mixtime) {
      s.proc(s.id, handle, data, s.user);
    } else {
      DWORD h = handle;
      syncThread().post([s, h, data] { s.proc(s.id, h, data, s.user); });
    }
  }
}

void Channel::shutdown() {
  wake();
  std::lock_guard<std::mutex> life(lifeMx);
  {
    std::lock_guard<std::mutex> lk(outMx);
    out.reset();
  }
  if (downloadThread.joinable()) downloadThread.join();
  if (decodeThread.joinable()) decodeThread.join();
}

void Channel::cancel() {
  cancelOpen = true;
  wake();
}

void Channel::wake() {
  {
    std::lock_guard<std::mutex> lk(mx);
    stopAll = true;
    if (conn) conn->shutdown();  // a blocked read returns
  }
  cv.notify_all();
}

bool Channel::adoptConnection(std::unique_ptr<Connection> c) {
  std::lock_guard<std::mutex> lk(mx);
  if (stopAll) return false;
  conn = std::move(c);
  return true;
}

void Channel::setTag(std::string& slot, std::string value) {
  std::lock_guard<std::mutex> lk(tagMx);
  slot = std::move(value);
}

size_t Channel::prebufferBytes() const { return ring.capacity() * config().prebuf.load() / 100; }

// A live stream arrives in real time: once the buffer holds the output's first period and
// a server's send block, it carries the sound without a stall, so the first start waits
// for that share (30 %, 307 ms of the usual 1024 ms buffer), not for the whole pre-buffer.
// A stall still resumes at the pre-buffer share.
size_t Channel::startBytes() const { return std::min(prebufferBytes(), ring.capacity() * 30 / 100); }

size_t Channel::pull(uint8_t* dst, size_t n) {
  size_t got;
  ORVA_TAPPROC* tapNow;
  void* tapArg;
  bool wake;
  {
    std::lock_guard<std::mutex> lk(mx);
    if (!playing) return 0;
    tapNow = tap;
    tapArg = tapUser;
    bool resumed = stalled && (ring.size() >= prebufferBytes() || downloadEnded);
    if (resumed) stalled = false;
    size_t whole = n - n % pcm.bytesPerFrame();
    got = stalled ? 0 : pcmQueue.read(dst, whole);
    played += got;
    if (got == whole) {
      soundFlowing = true;
    } else if (soundFlowing && isUrl && !downloadEnded && !decodeEof) {
      stalled = true;
      soundFlowing = false;
    }
    wake = resumed || (waitingForPcmRoom && pcmQueue.space() >= pcmRefill()) ||
           (waitingForDrain && pcmQueue.size() == 0);
  }
  if (wake) cv.notify_all();
  DWORD vol = config().gvol.load();
  if (vol < 10000 && got) {
    float g = vol / 10000.0f;
    if (pcm.isFloat) {
      auto* s = reinterpret_cast<float*>(dst);
      for (size_t i = 0; i < got / 4; ++i) s[i] *= g;
    } else {
      scaleSamples(reinterpret_cast<int16_t*>(dst), got / 2, g);
    }
  }
  if (tapNow) tapNow(dst, static_cast<DWORD>(got), static_cast<DWORD>(n), tapArg);
  return got;
}

bool Channel::play(bool restart) {
  std::lock_guard<std::mutex> life(lifeMx);
  {
    std::lock_guard<std::mutex> lk(mx);
    if (stopAll) return fail(BASS_ERROR_HANDLE, false);
  }
  soundWanted = true;
  {
    std::lock_guard<std::mutex> lk(outMx);
    if (!out && isUrl) {
      firstPeriodBytes = outputPeriodBytes(config().nullOutput.load(), pcm);
      outputDeferred = true;
    } else if (!out) {
      out = makeOutput(config().nullOutput.load(), pcm, [this](uint8_t* d, size_t n) { return pull(d, n); });
      if (!out) return fail(BASS_ERROR_START, false);
    }
  }
  std::unique_lock<std::mutex> lk(mx);
  if (stopAll) return fail(BASS_ERROR_HANDLE, false);
  if (isUrl && ended) return fail(BASS_ERROR_ENDED, false);
  if (!isUrl && (ended || restart)) {
    seekTarget = 0;
    seekPending = true;
    played = 0;
    pcmQueue.clear();
    ended = false;
  }
  playing = true;
  bool startDecoder = !decodeRunning;
  decodeRunning = true;
  lk.unlock();
  cv.notify_all();
  if (startDecoder) {
    if (decodeThread.joinable()) decodeThread.join();
    decodeThread = std::thread([this] { decodeThreadBody(); });
  }
  std::lock_guard<std::mutex> g(outMx);
  if (out) out->start();
  return ok(true);
}

void Channel::openDeferredOutput() {
  std::lock_guard<std::mutex> lk(outMx);
  if (!outputDeferred.exchange(false) || out) return;
  {
    std::lock_guard<std::mutex> g(mx);
    if (stopAll) return;  // shutdown has taken the output away, or is about to
  }
  out = makeOutput(config().nullOutput.load(), pcm, [this](uint8_t* d, size_t n) { return pull(d, n); });
  if (out && soundWanted) out->start();
}

void Channel::stop() {
  soundWanted = false;
  {
    std::lock_guard<std::mutex> lk(mx);
    playing = false;
  }
  std::lock_guard<std::mutex> lk(outMx);
  if (out) out->pause();
}

}  // namespace orva_audio
