#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Follows the pages of an Ogg stream as its bytes arrive in pieces of any size, so that a
// recording can be cut where a new link (a new song of a chained stream) begins and a
// file that starts inside a link can be given that link's header pages.

namespace recording {

class OggPages {
 public:
  struct Page {
    uint64_t start = 0;   // offset of its first byte in what was fed
    bool firstOfLink = false;  // the beginning-of-stream flag
    bool header = false;  // the link's first page or one of its header pages after it
  };

  void reset();
  // Feeds bytes; each page that is now complete is added to done.
  void feed(const unsigned char* p, size_t n, std::vector<Page>& done);
  uint64_t fed() const { return fed_; }
  // The current link's first page and the header pages after it, as received.
  const std::vector<unsigned char>& linkHeaders() const { return headers_; }

  static bool startsLink(const unsigned char* p, size_t n);

 private:
  void pageDone(std::vector<Page>& done);
  std::vector<unsigned char> page_;
  size_t want_ = 27;  // bytes of the page known so far: its header, segment table, body
  int stage_ = 0;     // 0 header, 1 segment table, 2 body
  uint64_t start_ = 0, fed_ = 0;
  std::vector<unsigned char> headers_;
  bool inHeaders_ = false;
};

}  // namespace recording
