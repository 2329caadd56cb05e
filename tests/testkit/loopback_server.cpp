/*
 * Serves TCP clients one at a time on a thread of its own: each accepted socket goes to the script
 * and is closed when the script returns, so a script must not close it. A second client waits in
 * the listen queue meanwhile. The stop flag and the count of finished connections are shared with
 * the test's thread under the mutex. The static functions are reading and writing steps for
 * scripts, and makers of complete scripts.
 */
#include "testkit/loopback_server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testkit {

// Binding to port 0 lets the kernel choose. The socket is closed again, so the number is free at
// that moment but not reserved; 0 means failure.
int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

LoopbackServer::LoopbackServer(Script script) : script_(std::move(script)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 16) != 0)
    throw std::runtime_error("loopback server: bind failed");
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket listens and the port is known, so clients can connect as soon as
  // the constructor returns.
  thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Wakes the poll in run(). The descriptor is closed only after the join, when the thread can no
  // longer use it; a script still running is waited for.
  shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  close(listen_fd_);
}

void LoopbackServer::run() {
  for (;;) {
    pollfd p{listen_fd_, POLLIN, 0};
    int r = poll(&p, 1, 100);
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    if (r <= 0) continue;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    script_(fd);
    close(fd);
    // Counted after the script and the close, so wait_for_connections(n) means n finished
    // conversations, not n accepted ones.
    std::lock_guard lock(mutex_);
    ++done_;
  }
}

int LoopbackServer::connections() const {
  std::lock_guard lock(mutex_);
  return done_;
}

bool LoopbackServer::wait_for_connections(int n, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (connections() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return connections() >= n;
}

// Reads byte by byte so that nothing after the terminator is taken from the socket; a body stays
// there for the script to read. The timeout applies to each byte, and on timeout or close the part
// received so far is returned.
std::string LoopbackServer::read_until(int fd, const std::string& terminator, int timeoutMs) {
  std::string got;
  char c;
  while (got.size() < terminator.size() || got.compare(got.size() - terminator.size(), terminator.size(), terminator) != 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    if (read(fd, &c, 1) != 1) break;
    got += c;
  }
  return got;
}

std::string LoopbackServer::read_all(int fd, int timeoutMs) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void LoopbackServer::write_all(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return; a SIGPIPE would end the test
    // process. A partial send just moves the offset on.
    ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

LoopbackServer::Script LoopbackServer::paced_reply(std::string header, const std::string& body,
                                                   double bytesPerSecond) {
  // The header is copied but the body is held by reference, so the caller's string must outlive
  // the server's use of this script.
  return [header, &body, bytesPerSecond](int fd) {
    read_until(fd, "\r\n\r\n");
    if (send(fd, header.data(), header.size(), MSG_NOSIGNAL) < 0) return;
    // Ten slices a second: 16000 bytes per second gives 1600 every 100 ms. A rate below 10 still
    // sends one byte a slice, and a rate of 0 sends the body in one piece.
    const size_t slice = bytesPerSecond > 0 ? std::max<size_t>(1, static_cast<size_t>(bytesPerSecond / 10)) : body.size();
    auto next = std::chrono::steady_clock::now();
    for (size_t off = 0; off < body.size(); off += slice) {
      size_t n = std::min(slice, body.size() - off);
      if (send(fd, body.data() + off, n, MSG_NOSIGNAL) < 0) return;
      // Counting from the previous due time, not from now, keeps the time spent sending from
      // slowing the average rate.
      next += std::chrono::milliseconds(100);
      if (bytesPerSecond > 0) std::this_thread::sleep_until(next);
    }
  };
}

LoopbackServer::Script LoopbackServer::trickled_reply(std::string reply, int msPerByte) {
  return [reply, msPerByte](int fd) {
    read_until(fd, "\r\n\r\n");
    for (char c : reply) {
      if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
      pollfd p{fd, POLLIN, 0};
      // The peer's close ends the wait at once.
      if (poll(&p, 1, msPerByte) > 0) {
        char b;
        // Peeking tells a close (0) from further data without consuming it.
        if (recv(fd, &b, 1, MSG_PEEK) <= 0) return;
      }
    }
  };
}

LoopbackServer::Script LoopbackServer::stalled_reply(std::string reply) {
  return [reply](int fd) {
    read_until(fd, "\r\n\r\n");
    write_all(fd, reply);
    // Keeps the connection open after the reply until the client closes it or stays silent for 60
    // seconds. The server's destructor waits for this too, so the client should be closed first.
    read_all(fd, 60000);
  };
}

}  // namespace testkit
