#include "player/recording/ogg_pages.h"

#include <algorithm>
#include <cstring>

namespace recording {

static const unsigned char kCapture[4] = {'O', 'g', 'g', 'S'};

bool OggPages::startsLink(const unsigned char* p, size_t n) {
  return n >= 6 && std::memcmp(p, kCapture, 4) == 0 && p[4] == 0 && (p[5] & 0x02) != 0;
}

void OggPages::reset() {
  page_.clear();
  want_ = 27;
  stage_ = 0;
  start_ = fed_ = 0;
  headers_.clear();
  inHeaders_ = false;
}

void OggPages::feed(const unsigned char* p, size_t n, std::vector<Page>& done) {
  while (n > 0) {
    if (page_.size() < 4) {  // the capture pattern; anything else is skipped
      unsigned char c = *p++;
      --n;
      ++fed_;
      if (c != kCapture[page_.size()]) page_.clear();
      if (c == kCapture[page_.size()]) {
        if (page_.empty()) start_ = fed_ - 1;
        page_.push_back(c);
      }
      continue;
    }
    size_t k = std::min(n, want_ - page_.size());
    page_.insert(page_.end(), p, p + k);
    p += k;
    n -= k;
    fed_ += k;
    if (page_.size() < want_) continue;
    if (stage_ == 0) {
      if (page_[4] != 0) {  // not a page after all
        page_.clear();
        continue;
      }
      stage_ = 1;
      want_ = 27 + page_[26];
    }
    if (stage_ == 1 && page_.size() == want_) {
      size_t body = 0;
      for (size_t i = 27; i < want_; ++i) body += page_[i];
      stage_ = 2;
      want_ += body;
    }
    if (stage_ == 2 && page_.size() == want_) pageDone(done);
  }
}

// A link's header pages are a few kilobytes, their setup codebooks at most some hundred;
// a stream that goes on sending pages at granule 0 is not let to grow them without end.
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

void OggPages::pageDone(std::vector<Page>& done) {
  Page page;
  page.start = start_;
  page.firstOfLink = (page_[5] & 0x02) != 0;
  uint64_t granule = 0;
  for (int i = 7; i >= 0; --i) granule = granule << 8 | page_[6 + static_cast<size_t>(i)];
  // A link's header packets end on a page of their own, with granule position 0; its
  // sound begins on the next page.
  if (page.firstOfLink) {
    headers_.assign(page_.begin(), page_.end());
    inHeaders_ = true;
  } else if (inHeaders_ && granule == 0 && headers_.size() + page_.size() <= kMaxHeaderBytes) {
    headers_.insert(headers_.end(), page_.begin(), page_.end());
  } else {
    inHeaders_ = false;
  }
  page.header = page.firstOfLink || inHeaders_;
  done.push_back(page);
  page_.clear();
  want_ = 27;
  stage_ = 0;
}

}  // namespace recording
