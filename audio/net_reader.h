#pragma once
// The engine's HTTP/ICY client: one GET with redirects, an optional proxy and playlist
// resolution, over TLS for https; the body is then read by the stream's download thread.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct ssl_st;

namespace orva_audio {

struct NetConfig {
  int timeoutMs = 5000;
  std::string agent;
  std::string proxy;  // "[user:pass@]host:port", empty for none
  bool resolvePlaylists = false;
  void (*requestSent)() = nullptr;  // called after each request is sent
};

struct Url {
  std::string host, path, auth;  // auth: "user:pass" from the URL, or empty
  int port = 80;
  bool tls = false;  // https://
};
// http:// and https:// URLs; false for anything else.
bool parseUrl(const std::string& text, Url& out);

struct HttpReply {
  int status = 0;
  bool icy = false;                      // "ICY 200 OK" status line
  std::vector<std::string> lines;        // the status line and every header line
  std::string contentType;               // lower case, without parameters
  long metaint = 0;                      // icy-metaint, 0 when absent
  long bitrateKbps = 0;                  // icy-br, 0 when absent
  std::string header(const std::string& name) const;  // first value, or empty
};

// Reads the body of one reply; undoes chunked transfer coding.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // > 0 bytes read; 0 the body ended; -1 error; -2 no byte for timeoutMs.
  long read(char* buf, size_t n, int timeoutMs);
  void setChunked(bool on) { chunked_ = on; }
  // Bytes already received after the header block.
  std::string pending;
  void shutdown();  // makes a blocked read return

  // Verifies the server against the system's trust store (and ORVALINTA_CA_FILE) and host.
  // 0, or the engine's connect failure / time-out code.
  int startTls(const std::string& host, int timeoutMs, const std::atomic<bool>& cancel);
  bool sendAll(const std::string& data, int timeoutMs);
  // The socket (or TLS) part of a read, without pending bytes or chunking; same results.
  long recvSome(char* buf, size_t n, int timeoutMs);
  // A read waits until at least bytes have arrived (or the stream ends, or the time-out
  // finds fewer waiting: from then on each byte counts again).
  void setReadBlock(int bytes);

 private:
  long rawRead(char* buf, size_t n, int timeoutMs);
  // At the time-out: true when bytes wait that the read block held back; it is dropped.
  bool releaseReadBlock();
  int fd_;
  int readBlock_ = 1;
  ssl_st* ssl_ = nullptr;
  bool chunked_ = false;
  long chunkLeft_ = -1;  // -1: a chunk size line comes next
  bool ended_ = false;
};

// Reads a reply's status line and header lines (the bytes after the block go to rest).
// 0, or the engine's error code for a damaged, endless or missing block.
int readReplyHeaders(Connection& conn, int timeoutMs, HttpReply& reply, std::string& rest);

// Opens url; follows redirects and, when allowed, playlists: their entries in order until
// one opens (the last one's error when none does). On
// success the connection stands after the reply's header block. On failure returns one of
// the engine's error codes (connect failure, time-out, unsupported reply).
int openHttp(const std::string& url, const NetConfig& cfg, const std::atomic<bool>& cancel,
             std::unique_ptr<Connection>& conn, HttpReply& reply);

// The stream addresses of a .pls (in the order of their numbers) or .m3u/.m3u8 text,
// resolved against base.
std::vector<std::string> playlistEntries(const std::string& body, const std::string& base);
bool looksLikePlaylist(const HttpReply& reply, const std::string& url);

}  // namespace orva_audio
