#pragma once
// A connection whose peer has sent the given bytes and closed: the network reader then
// reads them as from a server, to the end, without waiting.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "audio/net_reader.h"

namespace fuzz {

inline std::unique_ptr<orva_audio::Connection> connection_with(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  // Inputs are bounded (-max_len) well below a socket's buffer, so this never blocks.
  while (size > 0) {
    ssize_t n = write(fds[1], data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  close(fds[1]);
  return std::make_unique<orva_audio::Connection>(fds[0]);
}

}  // namespace fuzz
