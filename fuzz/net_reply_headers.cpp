// The network reader's HTTP and ICY reply: status line and header block as a server
// sends them, then what the engine asks of them.
#include <cstdint>
#include <string>

#include "net_reply_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  auto conn = fuzz::connection_with(data, size);
  orva_audio::HttpReply reply;
  std::string rest;
  if (orva_audio::readReplyHeaders(*conn, 1000, reply, rest) != 0) return 0;
  if (reply.lines.empty() || reply.metaint < 0 || reply.metaint > 16 * 1024 * 1024) __builtin_trap();
  reply.header("location");
  reply.header("transfer-encoding");
  orva_audio::looksLikePlaylist(reply, "http://radio.example:8000/live");
  return 0;
}
