#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "testkit/loopback_server.h"

namespace testkit {

// An HTTP proxy on a loopback port that demands Basic credentials: it records every
// request whole (the header block and the body its Content-Length announces) and answers
// 407 unless the request carries "Proxy-Authorization: Basic <expected>", else the
// reply given (by default 200 with a short body). It forwards nothing: it stands for the
// service behind it as well.
class AuthProxy {
 public:
  explicit AuthProxy(std::string expectedBase64,
                     std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  std::string server() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  bool wait(int connections, int timeoutMs = 15000) { return server_.wait_for_connections(connections, timeoutMs); }
  std::vector<std::string> requests();
  int authorised();  // how many requests carried the expected credentials

 private:
  std::string expected_;
  std::string reply_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  int authorised_ = 0;
  LoopbackServer server_;
};

}  // namespace testkit
