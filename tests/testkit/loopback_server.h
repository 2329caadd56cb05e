#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

// A loopback port free a moment ago, on which nothing listens; 0 when none was found.
int free_loopback_port();

// A TCP server on 127.0.0.1 with an ephemeral port. Each accepted connection is handed
// to the script on the server's thread; everything the peer sent is recorded.
class LoopbackServer {
 public:
  // The script gets the connected socket; it may read and write it, and returns when done
  // (the server then closes the connection).
  using Script = std::function<void(int fd)>;
  explicit LoopbackServer(Script script);
  ~LoopbackServer();
  int port() const { return port_; }
  // Waits up to timeoutMs for n connections to finish.
  bool wait_for_connections(int n, int timeoutMs = 5000);
  int connections() const;

  // Helpers for scripts.
  static std::string read_until(int fd, const std::string& terminator, int timeoutMs = 3000);
  static std::string read_all(int fd, int timeoutMs = 3000);  // until the peer closes or is silent
  static void write_all(int fd, const std::string& data);
  // A script that reads one request and answers with header and then body, paced at
  // bytesPerSecond in tenths of a second (0: at once); it ends with the body or when the
  // peer leaves. body must outlive the server.
  static Script paced_reply(std::string header, const std::string& body, double bytesPerSecond);
  // A script that reads one request and then sends reply one byte every msPerByte, until
  // it is all sent or the peer leaves.
  static Script trickled_reply(std::string reply, int msPerByte);
  // A script that reads one request, sends reply and then says nothing more until the
  // peer leaves (or a minute passes).
  static Script stalled_reply(std::string reply);

 private:
  void run();
  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  int done_ = 0;
  bool stop_ = false;
  mutable std::mutex mutex_;
  std::thread thread_;
};

}  // namespace testkit
