// A chunked reply body, read by the network reader as the download thread reads it.
#include <cstdint>
#include <string>

#include "net_reply_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  auto conn = fuzz::connection_with(data, size);
  conn->setChunked(true);
  std::size_t total = 0;
  char buf[700];
  for (;;) {
    long n = conn->read(buf, sizeof buf, 1000);
    if (n <= 0) break;
    if (static_cast<std::size_t>(n) > sizeof buf) __builtin_trap();
    total += static_cast<std::size_t>(n);
  }
  if (total > size) __builtin_trap();  // chunking only ever takes bytes away
  return 0;
}
