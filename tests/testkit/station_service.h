#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "testkit/loopback_server.h"

namespace testkit {

// The station service of the tests on a loopback port: answers "ok" and records every
// request whole (what the player sends after its header block included).
struct StationService {
  std::mutex mutex;
  std::vector<std::string> requests;
  LoopbackServer server{[this](int fd) {
    std::string got = LoopbackServer::read_until(fd, "\r\n\r\n");
    LoopbackServer::write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    got += LoopbackServer::read_all(fd, 3000);
    std::lock_guard lock(mutex);
    requests.push_back(got);
  }};
  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
  size_t count() {
    std::lock_guard lock(mutex);
    return requests.size();
  }
  std::string at(size_t i) {
    std::lock_guard lock(mutex);
    return requests.at(i);
  }
};

}  // namespace testkit
