/*
 * Exercises tcp_open, tcp_recv and tcp_send over real loopback sockets. A test hands
 * LoopbackServer a script, which runs on the server's own thread with the accepted descriptor and
 * plays the remote side; when the script returns, the server closes the connection. Sleeps inside
 * scripts split the data into separate arrivals, which the read rules under test depend on. The
 * caller's side runs in the test thread and closes its socket with closesocket.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/tcp.h"
#include "testkit/loopback_server.h"

using testkit::LoopbackServer;

namespace {

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot stand in a function that returns a
// value, so a failed open still returns its code to the caller.
int open_to(const LoopbackServer& server) {
  char err[128] = {};
  int s = tcp_open("127.0.0.1", server.port(), err);
  EXPECT_GT(s, 0) << err;
  return s;
}

// Does not close anything itself: with linger on and a time of 0, the close that the server does
// after the script sends a reset instead of an orderly end.
void reset_connection(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

}  // namespace

TEST(TcpOpen, FailuresGiveTheirCodesAndTexts) {
  char err[128] = {};
  EXPECT_EQ(tcp_open("127.0.0.1", 0, err), -3);
  EXPECT_STREQ(err, "tcp_open: must specify either service or port\n");
  std::memset(err, 0, sizeof err);
  EXPECT_EQ(tcp_open("127.0.0.1", -8, err), -3);

  // Cleared so that text left by an earlier call cannot satisfy the next comparison.
  std::memset(err, 0, sizeof err);
  EXPECT_EQ(tcp_open("no-such-host.invalid", 80, err), -4);
  EXPECT_STREQ(err, "tcp_open: Host Name Error: no-such-host.invalid\n");

  std::memset(err, 0, sizeof err);
  // The helper has closed its probing socket again, so nothing listens on this port and the
  // connection is refused.
  EXPECT_EQ(tcp_open("127.0.0.1", testkit::free_loopback_port(), err), -5);
  EXPECT_STREQ(err, "tcp_open: can't connect to server\n");

  // A very long host name is cut to the 128-byte buffer.
  std::string longHost(300, 'h');
  longHost += ".invalid";
  char guard[256];
  std::memset(guard, 'G', sizeof guard);
  EXPECT_EQ(tcp_open(longHost.c_str(), 80, guard), -4);
  // 127 characters plus the NUL at index 127 fill the 128 bytes; index 128 is the first byte
  // beyond and must still hold the guard letter.
  EXPECT_EQ(std::strlen(guard), 127u);
  EXPECT_EQ(guard[128], 'G');
}

TEST(TcpOpen, NamesAndDottedAddressesConnect) {
  // The byte "x" shows that the connection reached this server; one server takes both host names
  // in turn.
  LoopbackServer server([](int fd) { LoopbackServer::write_all(fd, "x"); });
  for (const char* host : {"127.0.0.1", "localhost"}) {
    char err[128] = {};
    int s = tcp_open(host, server.port(), err);
    ASSERT_GT(s, 0) << host << ": " << err;
    char c = 0;
    EXPECT_EQ(tcp_recv(s, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    closesocket(s);
  }
}

TEST(TcpRecv, StopRules) {
  struct Case {
    const char* name;
    // Runs on the server thread; its return closes the peer's end.
    std::function<void(int)> peer;
    int asked;
    int expected;
    std::string bytes;
  };
  const Case cases[] = {
      {"one byte", [](int fd) { LoopbackServer::write_all(fd, "HTTP"); }, 1, 1, "H"},
      {"peer closed at once", [](int) {}, 1, 0, ""},
      {"short reply then close", [](int fd) { LoopbackServer::write_all(fd, "0123456789"); }, 100, 10, "0123456789"},
      {"CR first ends the read",
       [](int fd) {
         LoopbackServer::write_all(fd, "ab");
         // The pause keeps the two writes from arriving as one chunk, so a later chunk begins with
         // the CR. The result is 2 + 6 = 8 bytes: the rest of that chunk is kept although 100 were
         // asked for.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         LoopbackServer::write_all(fd, "\r\nmore");
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
       },
       100, 8, "ab\r\nmore"},
      {"error after data gives -1",
       [](int fd) {
         LoopbackServer::write_all(fd, "12345");
         // Lets the 5 bytes arrive before the reset, so the expected -1 takes the place of a count
         // of 5.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         reset_connection(fd);
       },
       100, -1, ""},
      {"never past the length",
       [](int fd) { LoopbackServer::write_all(fd, std::string(5000, 'z')); }, 1024, 1024, std::string(1024, 'z')},
  };
  for (const auto& c : cases) {
    LoopbackServer server(c.peer);
    int s = open_to(server);
    // The 16 spare bytes hold '#', so a write past the asked length shows up at index asked.
    std::vector<char> buf(static_cast<size_t>(c.asked) + 16, '#');
    int n = tcp_recv(s, buf.data(), c.asked);
    EXPECT_EQ(n, c.expected) << c.name;
    if (n > 0) {
      EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(n)), c.bytes) << c.name;
    }
    EXPECT_EQ(buf[static_cast<size_t>(c.asked)], '#') << c.name;
    closesocket(s);
  }
}

TEST(TcpRecv, CrAsFirstByteOfALaterCallStopsThere) {
  // Three separate arrivals: "head" (4 bytes) and "\rX" (2 bytes) make the expected 6, while
  // "tail" comes after the read has stopped.
  LoopbackServer server([](int fd) {
    LoopbackServer::write_all(fd, "head");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    LoopbackServer::write_all(fd, "\rX");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    LoopbackServer::write_all(fd, "tail");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  int s = open_to(server);
  char buf[64] = {};
  EXPECT_EQ(tcp_recv(s, buf, 64), 6);
  EXPECT_EQ(std::string(buf), "head\rX");
  closesocket(s);
}

TEST(TcpSend, OneCallAndAGonePeerIsAnErrorNotASignal) {
  std::string got;
  // got is filled on the server thread. It may be read once wait_for_connections returns true,
  // because a connection is counted after its script has finished.
  LoopbackServer server([&](int fd) { got = LoopbackServer::read_all(fd, 500); });
  int s = open_to(server);
  EXPECT_EQ(tcp_send(s, "GET / HTTP/1.0\r\n\r\n", 18), 18);
  // Closing ends the server's read_all at once instead of after its 500 ms of silence.
  closesocket(s);
  ASSERT_TRUE(server.wait_for_connections(1));
  EXPECT_EQ(got, "GET / HTTP/1.0\r\n\r\n");

  LoopbackServer closer([](int fd) { reset_connection(fd); });
  int s2 = open_to(closer);
  ASSERT_TRUE(closer.wait_for_connections(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string big(1 << 20, 'b');
  // Either send may be the one that reports the reset, so one negative result is enough.
  int r1 = tcp_send(s2, big.data(), static_cast<int>(big.size()));
  int r2 = tcp_send(s2, big.data(), static_cast<int>(big.size()));
  EXPECT_TRUE(r1 < 0 || r2 < 0);  // and the process is still here
  closesocket(s2);
}

TEST(TcpOpen, FirstCallsFromManyThreadsLoadOnce) {
  // The listen queue of 16 holds the eight connections even while the server takes them one by
  // one.
  LoopbackServer server([](int) {});
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // Each thread has its own buffer; server and ok are shared by reference, which holds because
      // the threads are joined before either goes out of scope.
      char err[128];
      int s = tcp_open("127.0.0.1", server.port(), err);
      if (s > 0) {
        ++ok;
        closesocket(s);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 8);
}
