#include "support/tcp.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::mutex g_load_mutex;
void* g_module = nullptr;  // guarded by g_load_mutex until set; never unloaded

using getaddrinfo_fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
using freeaddrinfo_fn = void (*)(addrinfo*);
using htons_fn = uint16_t (*)(uint16_t);
using socket_fn = int (*)(int, int, int);
using connect_fn = int (*)(int, const sockaddr*, socklen_t);
using recv_fn = ssize_t (*)(int, void*, size_t, int);
using send_fn = ssize_t (*)(int, const void*, size_t, int);
using close_fn = int (*)(int);

void* module() {
  std::lock_guard lock(g_load_mutex);
  // A failed load leaves the handle null, so the next call tries again; after a success the
  // library name is not asked for again.
  if (!g_module) g_module = tcp_load_winsock(tcp_socket_library_name());
  return g_module;
}

template <typename F>
F lookup(void* mod, const char* name) {
  // Null covers both a library that did not load and a name it lacks, so callers need to test one
  // pointer only.
  return mod ? reinterpret_cast<F>(dlsym(mod, name)) : nullptr;
}

void put_error(char* errorText, const char* text) {
  if (errorText) std::snprintf(errorText, 128, "%s", text);
}

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for events or the deadline passes; false on time-out.
bool wait_ready(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{socket, events, 0};
    int rc = ::poll(&p, 1, ms_left(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return true;  // the call that follows reports the error itself
  }
}

// connect with a deadline: the send time-out bounds a blocking connect too, which
// then fails with EINPROGRESS. It is taken off again for the sends that follow.
bool connect_within(connect_fn do_connect, int s, const sockaddr_in& addr) {
  timeval limit{kTcpConnectTimeoutMs / 1000, (kTcpConnectTimeoutMs % 1000) * 1000};
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  bool connected = do_connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  timeval none{};
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  return connected;
}

}  // namespace

const char* tcp_socket_library_name() {
  const char* v = std::getenv("ORVALINTA_SOCKET_LIBRARY");
  return (v && *v) ? v : "libc.so.6";
}

void* tcp_load_winsock(const char* libraryName) {
  void* mod = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (!mod) return nullptr;
  // The C library needs no start-up call; its socket call stands for one.
  if (!dlsym(mod, "socket")) {
    // Balances the dlopen, so a rejected library does not stay referenced.
    dlclose(mod);
    return nullptr;
  }
  return mod;
}

int tcp_open(const char* host, int port, char* errorText) {
  void* mod = module();
  if (!mod) return -1;
  // Name resolution through getaddrinfo: unlike gethostbyname it is safe on several threads.
  auto resolve = lookup<getaddrinfo_fn>(mod, "getaddrinfo");
  auto release = lookup<freeaddrinfo_fn>(mod, "freeaddrinfo");
  auto to_net = lookup<htons_fn>(mod, "htons");
  auto make_socket = lookup<socket_fn>(mod, "socket");
  auto do_connect = lookup<connect_fn>(mod, "connect");
  auto do_close = lookup<close_fn>(mod, "close");
  if (!resolve || !release || !to_net || !make_socket || !do_connect) return -1;
  if (port <= 0) {
    put_error(errorText, "tcp_open: must specify either service or port\n");
    return -3;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = to_net(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (resolve(host, nullptr, &hints, &res) != 0 || !res) {
      if (errorText) std::snprintf(errorText, 128, "tcp_open: Host Name Error: %s\n", host);
      return -4;
    }
    addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    release(res);
  }
  int s = make_socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) {
    if (errorText) std::snprintf(errorText, 128, "tcp_open: can't create TCP socket fd=%d\n", s);
    return -6;
  }
  if (!connect_within(do_connect, s, addr)) {
    if (do_close) do_close(s);
    put_error(errorText, "tcp_open: can't connect to server\n");
    return -5;
  }
  return s;
}

int tcp_recv(int socket, char* buf, int length) {
  auto do_recv = lookup<recv_fn>(module(), "recv");
  if (!do_recv) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTcpReceiveTimeoutMs);
  int sum = 0;
  for (int calls = 0; calls < 101 && sum < length; ++calls) {
    if (!wait_ready(socket, POLLIN, deadline)) {
      errno = ETIMEDOUT;
      return -1;
    }
    ssize_t n = do_recv(socket, buf + sum, static_cast<size_t>(length - sum), 0);
    if (n < 0) return -1;
    if (n == 0) break;
    bool starts_with_cr = buf[sum] == '\r';
    sum += static_cast<int>(n);
    if (starts_with_cr) break;
  }
  return sum;
}

int tcp_send(int socket, const char* buf, int length) {
  auto do_send = lookup<send_fn>(module(), "send");
  if (!do_send) return -1;
  // MSG_NOSIGNAL: a peer that has gone away gives an error, not a SIGPIPE that ends the process.
  return static_cast<int>(do_send(socket, buf, static_cast<size_t>(length), MSG_NOSIGNAL));
}

int closesocket(int socket) {
  auto do_close = lookup<close_fn>(module(), "close");
  return do_close ? do_close(socket) : -1;
}
