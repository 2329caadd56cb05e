#include "player/services/http_transfer.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player/services/curl_library.h"

namespace {

// A transfer's handle; curl is null when libcurl is missing or gives no handle.
struct Handle {
  const CurlLibrary* lib = curl_library();
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  Handle() {
    if (lib) curl = lib->easy_init();
  }
  ~Handle() {
    if (curl) lib->easy_cleanup(curl);
    if (headers) lib->slist_free_all(headers);
  }
  template <typename T>
  void set(CURLoption option, T value) {
    lib->easy_setopt(curl, option, value);
  }
  template <typename T>
  void info(CURLINFO what, T* value) {
    lib->easy_getinfo(curl, what, value);
  }
  void prepare(const std::string& url) {
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    headers = lib->slist_append(headers, "Accept: text/html, */*");
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_PROXY, "");  // not even the environment's proxy
    set(CURLOPT_COOKIEFILE, "");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server must not hold the window forever: give up after a minute without data.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, 60L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
  }
};

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* lines = static_cast<std::vector<std::string>*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A new status line starts a new header block: only the last one counts.
  if (line.rfind("HTTP/", 0) == 0) lines->clear();
  lines->push_back(line);
  // Any other count would make libcurl abort the transfer.
  return size * count;
}

// The whole text as a decimal integer with an optional sign, as the old string-to-int
// conversion read it; -1 for anything else or a value out of range.
long long to_integer(const std::string& text) {
  if (text.empty()) return -1;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // errno is cleared above because strtoll sets it only on failure. "5120" gives 5120, while "5120
  // bytes" stops at the blank and "3000000000" exceeds INT_MAX, so both give -1.
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return -1;
  return v;
}

struct GetState {
  std::FILE* file = nullptr;
  Handle* handle = nullptr;
  const TransferEvents* events = nullptr;
  bool begun = false;
  bool stopped = false;
  bool writeFailed = false;
  long long received = 0;
};

bool begin_transfer(GetState* s) {
  if (s->begun) return !s->stopped;
  s->begun = true;
  curl_off_t announced = -1;
  s->handle->info(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (s->events->begin && !s->events->begin(announced > 0 ? static_cast<long long>(announced) : 0))
    s->stopped = true;
  return !s->stopped;
}

size_t header_seen(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<GetState*>(user);
  size_t n = size * count;
  // The empty line that ends a final (not 1xx) reply header begins the transfer.
  if (n <= 2 && (data[0] == '\r' || data[0] == '\n')) {
    long status = 0;
    s->handle->info(CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 400 && !begin_transfer(s)) return 0;
  }
  return n;
}

size_t body_piece(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<GetState*>(user);
  size_t n = size * count;
  if (!begin_transfer(s)) return 0;
  if (s->received + static_cast<long long>(n) > kListDownloadLimit) return 0;  // an endless body
  if (std::fwrite(data, 1, n, s->file) != n) {
    s->writeFailed = true;
    return 0;
  }
  s->received += static_cast<long long>(n);
  if (s->events->work) s->events->work(s->received);
  return n;
}

}  // namespace

long long http_remote_size(const std::string& url) {
  Handle h;
  if (!h.curl) return -1;
  h.prepare(url);
  std::vector<std::string> lines;
  h.set(CURLOPT_NOBODY, 1L);
  h.set(CURLOPT_HEADERFUNCTION, collect_header);
  h.set(CURLOPT_HEADERDATA, &lines);
  if (h.lib->easy_perform(h.curl) != CURLE_OK) return -1;
  for (const std::string& line : lines) {
    if (line.compare(0, 14, "Content-Length") == 0 && line.size() >= 14)
      return to_integer(line.size() > 16 ? line.substr(16) : std::string());
  }
  return -1;
}

TransferResult http_get_to_file(const std::string& url, const std::string& path, const TransferEvents& events) {
  Handle h;
  if (!h.curl) return TransferResult::Failed;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return TransferResult::NoFile;
  h.prepare(url);
  GetState s;
  s.file = file;
  s.handle = &h;
  s.events = &events;
  h.set(CURLOPT_HEADERFUNCTION, header_seen);
  h.set(CURLOPT_HEADERDATA, &s);
  h.set(CURLOPT_WRITEFUNCTION, body_piece);
  h.set(CURLOPT_WRITEDATA, &s);
  // A reply that announces more is refused before its body is read.
  h.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kListDownloadLimit));
  CURLcode rc = h.lib->easy_perform(h.curl);
  // On the disk before the caller renames it over the old file.
  bool closed = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
  closed = std::fclose(file) == 0 && closed;
  if (s.begun && events.end) events.end();
  if (s.stopped) return TransferResult::Stopped;
  if (rc != CURLE_OK || s.writeFailed || !closed) return TransferResult::Failed;
  return TransferResult::Done;
}
