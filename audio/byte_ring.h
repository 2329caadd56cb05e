/*
 * Bytes live in one vector described by a start index and a fill count, and each copy is split in
 * two where it passes the vector's end.
 */
#pragma once
// A fixed ring of bytes (grown only by reserve); the caller locks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orva_audio {

class ByteRing {
 public:
  void reserve(size_t cap) {
    if (cap <= buf_.size()) return;
    std::vector<uint8_t> nb(cap);
    size_t n = fill_;
    // read unwraps the held bytes to the front of the new vector but empties the ring, so the
    // count is kept in n and restored.
    read(nb.data(), n);
    buf_.swap(nb);
    head_ = 0;
    fill_ = n;
  }
  size_t capacity() const { return buf_.size(); }
  size_t size() const { return fill_; }
  size_t space() const { return buf_.size() - fill_; }
  size_t write(const uint8_t* p, size_t n) {
    n = std::min(n, space());
    // Needs a reserve first, as the remainder is by capacity. With capacity 8, head_ 6 and fill_
    // 1, three bytes go to index 7, 0 and 1.
    size_t tail = (head_ + fill_) % buf_.size();
    size_t first = std::min(n, buf_.size() - tail);
    memcpy(buf_.data() + tail, p, first);
    memcpy(buf_.data(), p + first, n - first);
    fill_ += n;
    return n;
  }
  size_t read(uint8_t* p, size_t n) {
    n = std::min(n, fill_);
    if (!n) return 0;
    size_t first = std::min(n, buf_.size() - head_);
    memcpy(p, buf_.data() + head_, first);
    memcpy(p + first, buf_.data(), n - first);
    head_ = (head_ + n) % buf_.size();
    fill_ -= n;
    return n;
  }
  void clear() { head_ = fill_ = 0; }

 private:
  std::vector<uint8_t> buf_;
  size_t head_ = 0, fill_ = 0;
};

}  // namespace orva_audio
