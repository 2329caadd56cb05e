#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "support/service_request.h"
#include "testkit/loopback_server.h"

using testkit::LoopbackServer;

namespace {

const std::string kCrLf = "\r\n";
const std::string kAccept =
    "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5\r\n";
const std::string kCharset = "Accept-Charset: windows-1251,utf-8;q=0.7,*;q=0.7\r\n";

// A service that records everything the client sends until it closes, after answering
// with the scripted reply as soon as the request header is in.
struct RecordingService {
  std::string reply;
  // Ends the sending side right after the reply, so the client meets the end of the stream before
  // the announced length is reached.
  bool breakAfterReply = false;
  std::string received;
  std::mutex mutex;
  // Stands after the members its handler uses, so it is destroyed before them.
  LoopbackServer server{[this](int fd) {
    std::string got = LoopbackServer::read_until(fd, "\r\n\r\n");
    LoopbackServer::write_all(fd, reply);
    // Only the writing direction is closed; the handler can still read what the client sends.
    if (breakAfterReply) shutdown(fd, SHUT_WR);
    got += LoopbackServer::read_all(fd, 5000);
    // The lock is taken after the reading is done, so request() isn't held up while the client
    // still has the connection open.
    std::lock_guard lock(mutex);
    received = got;
  }};
  explicit RecordingService(std::string r, bool breaks = false) : reply(std::move(r)), breakAfterReply(breaks) {}
  platform::HostPort target() const { return {"127.0.0.1", server.port()}; }
  std::string request() {
    EXPECT_TRUE(server.wait_for_connections(1, 15000));
    std::lock_guard lock(mutex);
    return received;
  }
};

// Builds a body whose 1024-byte chunks differ: i * 7 repeats every 256 bytes, but i / 251 shifts
// the pattern. Byte 1024 is 4, where the formula gives 0 for byte 0. A swapped or repeated chunk
// would therefore show. Needs n of at least 1, because the first byte is overwritten.
std::string body_of(int n) {
  std::string b;
  for (int i = 0; i < n; ++i) b += static_cast<char>((i * 7 + i / 251) & 0xFF);
  b[0] = '\r';  // a chunk that starts with CR must not end the read early
  return b;
}

}  // namespace

TEST(ServiceRequest, CheckRequestTextByteForByte) {
  std::string name = "Jazz FM \xD0\xEE\xEC\xE0\xF8\xEA\xE0";  // Windows-1251 text
  // The id goes in as plain text; name, url and result are encoded. The high Windows-1251 bytes of
  // the name are encoded as they are, without a conversion to UTF-8.
  std::string expectedBody =
      "id=0A1B2C3D&name=SmF6eiBGTSDQ7uzg+Org&url=MTIzNDU=&result=Mj=w&hash=ddb8017bbad4f574673476a561187780";
  std::string expected =
      "POST http://stations.test:8081/check HTTP/1.1\r\n"
      "Host: stations.test:8081\r\n"
      "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12)\r\n" +
      kAccept + "Accept-Language: en-us,en,ru-ru,ru;q=0.5\r\n" + kCharset +
      "Keep-Alive: 300\r\n"
      "Connection: keep-alive\r\n"
      "Content-Length: " + std::to_string(expectedBody.size()) + "\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "\r\n" + expectedBody;
  std::string request = service::CheckRequest("stations.test:8081", "0A1B2C3D", name, "12345", "200");
  EXPECT_EQ(request, expected);

  // Over the wire it arrives exactly so: nothing after the body, no line end.
  RecordingService svc("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  // The service's reply announces two bytes and sends just those, so the exchange ends as Complete
  // and the recorded request can be compared whole.
  service::ServiceReply reply = service::ServiceRequest(request, svc.target(), service::kCheckHeaderBuffer);
  EXPECT_EQ(reply.end, service::ReplyEnd::Complete);
  EXPECT_EQ(svc.request(), expected);
}

TEST(ServiceRequest, FieldsAreCutTo93BytesBeforeEncoding) {
  std::string longName(120, 'A');
  // 120 bytes are cut to 93, which is 31 groups of three, and each group becomes four characters:
  // 31 * 4 = 124 with no padding.
  EXPECT_EQ(service::encode_field(longName).size(), 124u);
  EXPECT_EQ(service::encode_field(longName), service::encode_field(longName.substr(0, 93)));
  // "=" appears inside the text as well: "300" becomes "Mz=w", with "=" for the six-bit group of
  // value zero, where standard Base64 has "A".
  EXPECT_EQ(service::encode_field("300|Connection timed out"), "Mz=wfENvbm5lY3Rpb24gdGltZWQgb3V0");
  EXPECT_EQ(service::encode_field(""), "");
  // Seven bytes leave one over after two groups, so here the "==" at the end is ordinary padding
  // to twelve characters.
  EXPECT_EQ(service::encode_field("no_city"), "bm9fY2l0eQ==");
}

TEST(ServiceRequest, UpdateRequestTextByteForByte) {
  // The ping differs from the check in more than its method: HTTP/1.0, a longer User-Agent, a
  // shorter language list, no keep-alive lines and no body, so the blank line ends it.
  std::string expected =
      "GET http://web.test:8080/update.php?ver=3.2.1&id=0A1B2C3D&affid=17&affsid=STRAFF&method=manual HTTP/1.0\r\n"
      "Host: web.test:8080\r\n"
      "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12) orvalinta/q-otter/marbelo\r\n" +
      kAccept + "Accept-Language: en-us,en;q=0.5\r\n" + kCharset + "\r\n";
  EXPECT_EQ(service::UpdateRequest("web.test:8080", "3.2.1", "0A1B2C3D", "17", "STRAFF", "manual"), expected);
}

TEST(ServiceRequest, MachineIdIsEightUpperHexDigitsAndStable) {
  std::string id = service::MachineId();
  // Only the form and the repeatability are fixed; the value itself is left open.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}"))) << id;
  EXPECT_EQ(service::MachineId(), id);
}

TEST(ServiceRequest, ProxyTargetRule) {
  struct Case {
    bool use;
    std::string server;
    service::EmptyProxyServer rule;
    bool ok;
    std::string host;
    int port;
    std::string credentials = {};
  };
  using R = service::EmptyProxyServer;
  const Case cases[] = {
      {false, "10.0.0.1:3128", R::WebHost, true, "web.test", 8080},
      {true, "10.0.0.1:3128", R::WebHost, true, "10.0.0.1", 3128},
      {true, "user:secret@proxy:3128", R::Fails, true, "proxy", 3128, "user:secret"},
      // The credentials end at the last '@': a password may hold '@' and ':'.
      {true, "us:er:p@ss@10.0.0.2:8080", R::WebHost, true, "10.0.0.2", 8080, "us:er:p@ss"},
      {true, "user:secret@proxy", R::WebHost, false, "", 0},
      {true, "user:secret@", R::Fails, false, "", 0},
      {true, "proxy.test", R::WebHost, false, "", 0},
      {true, "", R::WebHost, true, "web.test", 8080},
      {true, "", R::Fails, false, "", 0},
  };
  for (const Case& c : cases) {
    service::RequestTarget t;
    bool ok = service::request_target({c.use, c.server}, 255, c.rule, "web.test:8080", &t);
    EXPECT_EQ(ok, c.ok) << c.server;
    if (ok && c.ok) {
      EXPECT_EQ(t.address.host, c.host) << c.server;
      EXPECT_EQ(t.address.port, c.port) << c.server;
      EXPECT_EQ(t.proxyCredentials, c.credentials) << c.server;
    }
  }
  service::RequestTarget t;
  ASSERT_TRUE(service::request_target({false, ""}, 255, R::WebHost, "web.test", &t));
  EXPECT_EQ(t.address.port, 80);
  // The player keeps 255 characters of the value: a colon beyond them is not seen.
  EXPECT_FALSE(service::request_target({true, std::string(255, 'h') + ":1"}, 255, R::WebHost, "w", &t));
}

TEST(ServiceRequest, BodiesAreDrainedInChunksOfAtMost1024) {
  struct Case {
    int length;
    // The sizes asked for, in order: 5000 is four times 1024 plus 904, and 3000 is twice 1024 plus
    // 952. The last request is limited to what is still missing.
    std::vector<int> asked;
  };
  for (const Case& c : {Case{5000, {1024, 1024, 1024, 1024, 904}}, Case{3000, {1024, 1024, 952}}}) {
    std::string body = body_of(c.length);
    RecordingService svc("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n" + body);
    std::vector<int> asked;
    std::string saved;
    service::ServiceReply reply =
        service::ServiceRequest("GET / HTTP/1.0\r\n\r\n", svc.target(), service::kUpdateHeaderBuffer,
                                [&](const char* data, int received, int ask) {
                                  // Noted once per chunk. A chunk reported in several pieces would
                                  // lengthen this list, so the comparison also fixes how often the
                                  // callback runs.
                                  asked.push_back(ask);
                                  saved.append(data, received);
                                });
    EXPECT_EQ(reply.end, service::ReplyEnd::Complete);
    EXPECT_EQ(reply.length, c.length);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(saved, body);
  }
}

TEST(ServiceRequest, RepliesWithoutUsableLengthOrCutShort) {
  // The padding alone exceeds the 4096-byte buffer, so a length placed behind it lies outside the
  // part of the header that is kept.
  std::string longHeader = "HTTP/1.0 200 OK\r\nX-Pad: " + std::string(5000, 'p');
  struct Case {
    const char* what;
    std::string reply;
    int headerBuffer;
    service::ReplyEnd end;
    long length;
    long received;
    size_t headerSize;  // 0: not checked
  };
  using E = service::ReplyEnd;
  // The kept header includes its blank line: 17 + 11 + 2 = 30 bytes in the first case. An overlong
  // header stops one byte short of the buffer, at 2047 or 4095, and what follows counts as body.
  // In the 2048 case 990 of the 3037 bytes remain, of which the announced ten are drained. The
  // length name is matched by case, and "4x" after blanks reads as 4.
  const Case cases[] = {
      {"no length", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody", 2048, E::NoBody, 0, 0, 30},
      {"lower case", "HTTP/1.0 200 OK\r\ncontent-length: 4\r\n\r\nbody", 2048, E::NoBody, 0, 0, 0},
      {"zero", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 2048, E::NoBody, 0, 0, 0},
      {"blanks", "HTTP/1.0 200 OK\r\nContent-Length:    4x\r\n\r\nbody", 2048, E::Complete, 4, 4, 0},
      {"header longer than the buffer, length inside",
       "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n" + std::string(3000, 'h'), 2048, E::Complete, 10, 10, 2047},
      {"header longer than the buffer, length beyond", longHeader + "\r\nContent-Length: 10\r\n\r\n0123456789",
       4096, E::NoBody, 0, 0, 4095},
      {"broken", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(1500, 'b'), 4096, E::Broken, 5000,
       1500, 0},
  };
  for (const Case& c : cases) {
    // Only the broken case closes the sending side. In the others the connection stays open, so
    // the client has to stop by the length or by its absence.
    RecordingService svc(c.reply, c.end == E::Broken);
    long drained = 0;
    service::ServiceReply reply = service::ServiceRequest(
        "GET / HTTP/1.0\r\n\r\n", svc.target(), c.headerBuffer,
        [&](const char*, int received, int) { drained += received; });
    EXPECT_EQ(reply.end, c.end) << c.what;
    EXPECT_EQ(reply.length, c.length) << c.what;
    EXPECT_EQ(reply.received, c.received) << c.what;
    // The callback's total must equal the reported count, also for a broken transfer, where 1500
    // of 5000 bytes arrive.
    EXPECT_EQ(drained, c.received) << c.what;
    if (c.headerSize) {
      EXPECT_EQ(reply.header.size(), c.headerSize) << c.what;
    }
    svc.request();
  }
}

TEST(ServiceRequest, FailedConnectionSendsNothing) {
  int port;
  {
    LoopbackServer closed([](int) {});
    port = closed.port();
  }
  service::ServiceReply reply = service::ServiceRequest("x", platform::HostPort{"127.0.0.1", port}, 2048);
  EXPECT_EQ(reply.end, service::ReplyEnd::NoConnection);
}

TEST(ServiceRequest, RequestsThroughAProxyCarryItsCredentialsAndNothingElseChanges) {
  // What a proxy that demands them sees: today's request, with the credentials as the
  // last line of its header block.
  const std::string auth = "Proxy-Authorization: Basic dXNlcjpwQHNzOndvcmQ=\r\n";  // "user:p@ss:word"
  std::string check = service::CheckRequest("stations.test", "0A1B2C3D", "Jazz", "12345", "200");
  std::string update = service::UpdateRequest("web.test", "1", "0A1B2C3D", "2", "3", "auto");
  for (const std::string& request : {check, update}) {
    size_t end = request.find("\r\n\r\n") + 2;
    std::string expected = request.substr(0, end) + auth + request.substr(end);
    RecordingService svc("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    service::RequestTarget target;
    ASSERT_TRUE(service::request_target({true, "user:p@ss:word@" + svc.target().host + ":" +
                                                   std::to_string(svc.target().port)},
                                        255, service::EmptyProxyServer::Fails, "web.test", &target));
    EXPECT_EQ(service::ServiceRequest(request, target, service::kCheckHeaderBuffer).end,
              service::ReplyEnd::Complete);
    EXPECT_EQ(svc.request(), expected);
    // Without credentials the request goes as it is.
    EXPECT_EQ(service::request_for(service::RequestTarget(svc.target()), request), request);
  }
}

// The one slow test: each peer below keeps the request waiting until a time-out ends it
// (about 10 to 20 s); they run side by side.
TEST(ServiceRequest, APeerThatStallsOrTricklesFailsAsAFailedConnection) {
  std::string header = "HTTP/1.0 200 OK\r\nServer: " + std::string(200, 's') + "\r\nContent-Length: 2\r\n\r\nok";
  LoopbackServer trickle(LoopbackServer::trickled_reply(header, 1000));
  LoopbackServer silent(LoopbackServer::stalled_reply(""));
  LoopbackServer stalledBody(LoopbackServer::stalled_reply("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" +
                                                           std::string(1000, 'b')));
  // A listener whose queue is full and that never accepts: the connection is never made.
  int full = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(full, 0), 0);
  ASSERT_EQ(::getsockname(full, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::vector<int> queued;
  for (int i = 0; i < 2; ++i) {
    queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(queued.back(), reinterpret_cast<sockaddr*>(&addr), len);
  }
  struct Case {
    const char* what;
    int port;
    service::ReplyEnd end = service::ReplyEnd::Complete;
    double seconds = 0;
  };
  std::vector<Case> cases{{"header one byte a second", trickle.port()},
                          {"no byte after the request", silent.port()},
                          {"body stalls", stalledBody.port()},
                          {"connection never accepted", ntohs(addr.sin_port)}};
  std::vector<std::thread> runs;
  for (Case& c : cases) {
    runs.emplace_back([&c] {
      auto start = std::chrono::steady_clock::now();
      c.end = service::ServiceRequest("GET / HTTP/1.0\r\n\r\n", platform::HostPort{"127.0.0.1", c.port},
                                      service::kUpdateHeaderBuffer)
                  .end;
      c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (std::thread& t : runs) t.join();
  for (const Case& c : cases) {
    EXPECT_EQ(c.end, service::ReplyEnd::NoConnection) << c.what;
    EXPECT_LT(c.seconds, 60) << c.what << ": it must end";
  }
  for (int fd : queued) ::close(fd);
  ::close(full);
}
