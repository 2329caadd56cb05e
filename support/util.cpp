/*
 * Provides detached threads, Windows-1251 lowering, system error text and zeroed allocation, which
 * do not depend on each other. The one shared variable is the notice handler, which receives
 * allocation failures when set; otherwise they go to the debug output.
 */
#include "support/util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"

namespace {
struct ThreadStart {
  ThreadRoutine routine;
  void* param;
};

void* thread_main(void* arg) {
  // Copied to the stack and freed before the routine runs, so the block is released even if the
  // routine never returns.
  ThreadStart start = *static_cast<ThreadStart*>(arg);
  delete static_cast<ThreadStart*>(arg);
  start.routine(start.param);
  return nullptr;
}

NoticeHandler g_notice = nullptr;

void notice(const char* text) {
  if (g_notice) g_notice(text);
  else platform::debug_output(text);
}
}  // namespace

int min_int(int a, int b) { return a < b ? a : b; }

ThreadHandle spawn_thread(ThreadRoutine routine, void* param) {
  auto* start = new ThreadStart{routine, param};
  pthread_t t{};
  if (pthread_create(&t, nullptr, thread_main, start) != 0) {
    // No thread was started to take over the block, so it is freed here.
    delete start;
    return 0;
  }
  pthread_detach(t);
  return t;
}

char* lower_cp1251(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    // Both ranges lie 0x20 below their lower case: 0xC0 becomes 0xE0. Unsigned bytes are needed,
    // since values above 0x7F could otherwise compare as negative.
    if (*p >= 0xC0 && *p <= 0xDF) *p = static_cast<unsigned char>(*p + 0x20);
    else if (*p >= 'A' && *p <= 'Z') *p = static_cast<unsigned char>(*p + 0x20);
  }
  return text;
}

char* system_error_text(int code) {
  if (code == 0) code = errno;
  char buf[256];
  // This form returns the text, which need not lie in buf, so only msg is used from here on.
  const char* msg = strerror_r(code, buf, sizeof buf);
  if (!msg || !*msg) return nullptr;
  size_t n = std::strlen(msg);
  char* out = static_cast<char*>(std::malloc(n + 3));
  if (!out) return nullptr;
  std::memcpy(out, msg, n);
  // Three bytes: CR, LF and the literal's own NUL, which ends the string.
  std::memcpy(out + n, "\r\n", 3);
  return out;
}

void* heap_alloc_zeroed(size_t size) {
  if (size == 0) return nullptr;
  // Blocks of the private heap are never freed one by one; the C heap serves.
  void* p = std::calloc(1, size);
  if (!p) notice(" HeapAlloc failed heap alloc");
  return p;
}

void set_notice_handler(NoticeHandler handler) { g_notice = handler; }
