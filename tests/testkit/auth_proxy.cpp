/*
 * Plays the proxy's side of each connection in the script it hands to the loopback server: read
 * the header block, then the announced body, answer by the credentials line, and record the
 * request. The script runs on the server's thread while a test calls the getters, so the record is
 * shared under the mutex.
 */
#include "testkit/auth_proxy.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace testkit {

AuthProxy::AuthProxy(std::string expectedBase64, std::string reply)
    : expected_(std::move(expectedBase64)), reply_(std::move(reply)), server_([this](int fd) {
        std::string got = LoopbackServer::read_until(fd, "\r\n\r\n");
        size_t length = got.find("\r\nContent-Length: ");
        if (length != std::string::npos) {
          // 18 is the length of the searched text, its leading line break included, so parsing
          // starts at the first digit.
          size_t want = std::strtoul(got.c_str() + length + 18, nullptr, 10);
          size_t have = got.size() - (got.find("\r\n\r\n") + 4);
          char buf[4096];
          pollfd p{fd, POLLIN, 0};
          while (have < want && poll(&p, 1, 3000) > 0) {
            ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - have));
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            have += static_cast<size_t>(n);
          }
        }
        // Both line breaks belong to the match, so a longer value that merely begins with the
        // expected one gets the 407.
        bool ok = got.find("\r\nProxy-Authorization: Basic " + expected_ + "\r\n") != std::string::npos;
        LoopbackServer::write_all(fd, ok ? reply_
                                         : "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                           "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
        // The reply leaves before the request is recorded. A client may hold its answer while
        // requests() still lacks it; wait() returns only after the script has ended.
        std::lock_guard lock(mutex_);
        requests_.push_back(got);
        authorised_ += ok;
      }) {}

std::vector<std::string> AuthProxy::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

int AuthProxy::authorised() {
  std::lock_guard lock(mutex_);
  return authorised_;
}

}  // namespace testkit
