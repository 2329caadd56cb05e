// A network channel's download thread: the socket's bytes, ICY metadata taken out, to the
// download callback and the ring buffer.
#include <algorithm>

#include "audio/channel.h"

namespace orva_audio {

void Channel::pushAudio(const uint8_t* p, size_t n) {
  if (!n) return;
  if (dproc) dproc(p, static_cast<DWORD>(n), duser);
  downloaded += n;
  std::unique_lock<std::mutex> lk(mx);
  while (n && !stopAll) {
    if (ring.space() == 0) {
      waitingForRoom = true;
      cv.wait(lk, [&] { return stopAll || ring.space() > 0; });
      waitingForRoom = false;
      continue;
    }
    size_t w = ring.write(p, n);
    p += w;
    n -= w;
    if (waitingForBytes) cv.notify_all();
  }
}

void Channel::downloadLoop() {
  std::vector<uint8_t> buf(16384);
  long metaint = reply.metaint;
  long untilMeta = metaint;
  int metaLen = -1;  // -1: not inside a metadata block
  std::string meta;
  bool blockSet = false;
  while (true) {
    int block = 0;
    {
      std::lock_guard<std::mutex> lk(mx);
      if (stopAll) break;
      // Once playing, a read waits for a quarter of the buffer instead of each packet.
      if (!blockSet && prebuffered) {
        blockSet = true;
        block = static_cast<int>(std::clamp<size_t>(ring.capacity() / 4, 1024, 16384));
      }
    }
    if (block) conn->setReadBlock(block);
    long n = conn->read(reinterpret_cast<char*>(buf.data()), buf.size(), timeoutMs);
    if (n == -2) {
      std::lock_guard<std::mutex> lk(mx);
      openTimedOut = opening;  // a silent server while opening is a time-out, not a bad format
    }
    if (n <= 0) break;
    const uint8_t* p = buf.data();
    size_t left = static_cast<size_t>(n);
    while (left) {
      if (metaint <= 0) {
        pushAudio(p, left);
        break;
      }
      if (metaLen < 0 && untilMeta > 0) {
        size_t k = std::min(left, static_cast<size_t>(untilMeta));
        pushAudio(p, k);
        p += k;
        left -= k;
        untilMeta -= static_cast<long>(k);
        continue;
      }
      if (metaLen < 0) {  // the length byte
        metaLen = *p * 16;
        ++p;
        --left;
        meta.clear();
      }
      size_t k = std::min(left, static_cast<size_t>(metaLen) - meta.size());
      meta.append(reinterpret_cast<const char*>(p), k);
      p += k;
      left -= k;
      if (meta.size() == static_cast<size_t>(metaLen)) {
        if (metaLen > 0) {
          size_t end = meta.find('\0');
          if (end != std::string::npos) meta.resize(end);
          setTag(metaTag, meta);
          fireSyncs(BASS_SYNC_META);
        }
        metaLen = -1;
        untilMeta = metaint;
      }
    }
  }
  connected = false;
  bool stopping;
  {
    std::lock_guard<std::mutex> lk(mx);
    downloadEnded = true;
    stopping = stopAll;
  }
  cv.notify_all();
  if (stopping) return;
  if (dproc) dproc(nullptr, 0, duser);
  fireSyncs(BASS_SYNC_DOWNLOAD);
}

}  // namespace orva_audio
