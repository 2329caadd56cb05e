#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/tcp.h"

// Run with ORVALINTA_SOCKET_LIBRARY naming a missing library, or one that has the
// connect calls but no "send"; ORVA_EXPECT tells which.
TEST(TcpLibrary, MissingLibraryOrFunctionGivesMinusOne) {
  const char* expect = std::getenv("ORVA_EXPECT");
  ASSERT_NE(expect, nullptr);
  char err[128] = {};
  if (std::string(expect) == "missing") {
    EXPECT_EQ(tcp_load_winsock(tcp_socket_library_name()), nullptr);
    EXPECT_EQ(tcp_open("127.0.0.1", 80, err), -1);
    EXPECT_EQ(tcp_open("127.0.0.1", 80, err), -1);  // and tries again
    EXPECT_STREQ(err, "");
  } else {
    // The library has socket, connect and the rest, but no "send" and no "recv".
    EXPECT_EQ(tcp_send(3, "x", 1), -1);
    EXPECT_EQ(tcp_recv(3, err, 1), -1);
  }
}
