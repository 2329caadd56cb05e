/*
 * Writes each message to stderr as one flushed line under a mutex, so threads do not mix; null
 * gives an empty line.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {

void debug_output(const char* text) {
  static std::mutex m;
  std::lock_guard lock(m);
  size_t n = text ? std::strlen(text) : 0;
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  std::fwrite(text ? text : "", 1, n, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace platform
