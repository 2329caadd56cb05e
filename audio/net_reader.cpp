/*
 * Opens an audio stream over HTTP and leaves a Connection standing at the first body byte.
 * openHttp sets one deadline and one hop budget, and openFrom spends both across redirects and, by
 * calling itself, across playlist entries. Each hop keeps a fixed order: connect, tunnel through
 * the proxy for https, TLS, request, header block, and chunked mode before any body byte is read.
 * Body bytes that arrived along with the headers wait in Connection::pending, which read drains
 * before it goes back to the socket. Sockets are non-blocking, so waiting is done in poll, cut
 * into 100 ms slices where a cancel flag must be noticed.
 */
#include "audio/net_reader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "audio/bass.h"
#include "platform/proxy_credentials.h"

namespace orva_audio {
namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string s) {
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which its result
  // is undefined.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  // With nothing but blanks, a is npos and substr would throw.
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Only s is folded to lower case, so callers must pass the suffix in lower case already.
bool endsWithNoCase(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == suffix;
}

int remainingMs(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at 0 because poll takes a negative time-out as "wait for ever". Fractions are cut off,
  // so 0.9 ms left already counts as expired.
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// Connects with a deadline; the cancel flag is looked at every 100 ms.
int connectTo(const std::string& host, int port, int timeoutMs, const std::atomic<bool>& cancel,
              int& fdOut) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
    return BASS_ERROR_FILEOPEN;
  // One deadline covers all addresses of the host together: a refused address gives way to the
  // next, a time-out ends the loop.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int err = BASS_ERROR_FILEOPEN;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    // Non-blocking mode lets connect return at once with EINPROGRESS, and it stays on: the later
    // TLS, send and recv loops rely on it to get control back.
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno != EINPROGRESS) {
      close(fd);
      continue;
    }
    bool connected = rc == 0;
    while (!connected) {
      if (cancel.load()) break;
      int left = remainingMs(deadline);
      if (left == 0) {
        err = BASS_ERROR_TIMEOUT;
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      int pr = poll(&p, 1, std::min(left, 100));
      if (pr < 0 && errno != EINTR) break;
      if (pr > 0) {
        // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded or,
        // say, was refused.
        int soerr = 0;
        socklen_t len = sizeof soerr;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
        if (soerr == 0) connected = true;
        else break;
      }
    }
    if (connected) {
      freeaddrinfo(res);
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      fdOut = fd;
      return 0;
    }
    close(fd);
    // After a cancel err still holds its initial value, so the caller sees a connect failure and
    // not a time-out.
    if (err == BASS_ERROR_TIMEOUT || cancel.load()) break;
  }
  freeaddrinfo(res);
  return err;
}

// OpenSSL writes to the socket without MSG_NOSIGNAL: a peer that has gone away must give an
// error, not a SIGPIPE that ends the process. Blocks it on this thread for one TLS call and
// takes back a SIGPIPE that call raised.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE pending before the guard was raised by something else; the destructor then takes
    // none back, so that one is not swallowed.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~NoSigpipe() {
    if (!wasPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      // A zero time-out makes sigtimedwait return at once when no signal is pending, so the loop
      // cannot block.
      timespec zero{0, 0};
      while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
      }
    }
    // The old mask comes back only after the draining; the other way round a pending SIGPIPE would
    // be delivered right here.
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

// Waits for what a TLS call asked for; false on time-out or error.
bool waitForTls(int fd, int sslError, int timeoutMs) {
  // A TLS write may need to read first and a read may need to write, so the direction comes from
  // the error and not from the caller.
  pollfd p{fd, static_cast<short>(sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
  int pr = poll(&p, 1, timeoutMs);
  // An interrupted wait counts as ready: the caller repeats its TLS call, which simply asks again
  // if nothing has changed.
  return pr > 0 || (pr < 0 && errno == EINTR);
}

bool isIpLiteral(const std::string& host) {
  unsigned char addr[16];
  return inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1;
}

// Reads the header block. 0 or an error code.
int readHeaders(Connection& conn, int timeoutMs, const std::atomic<bool>& cancel, HttpReply& reply,
                std::string& rest) {
  std::string buf;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t end = std::string::npos;
  size_t sepLen = 4;
  while (true) {
    end = buf.find("\r\n\r\n");
    if (end == std::string::npos) {
      // Header blocks with bare LF line ends are accepted too, but only when no CRLF blank line is
      // in the buffer.
      size_t lf = buf.find("\n\n");
      if (lf != std::string::npos) {
        end = lf;
        sepLen = 2;
      }
    } else {
      sepLen = 4;
    }
    if (end != std::string::npos) break;
    // Checked before each read of up to 4096 bytes, so an endless header block stops growing a
    // little above 64 KiB.
    if (buf.size() > 65536) return BASS_ERROR_FILEFORM;
    if (cancel.load()) return BASS_ERROR_FILEOPEN;
    int left = remainingMs(deadline);
    if (left == 0) return BASS_ERROR_TIMEOUT;
    char tmp[4096];
    long n = conn.recvSome(tmp, sizeof tmp, std::min(left, 100));
    // An empty slice is no time-out yet; the next round looks at the cancel flag and the real
    // deadline.
    if (n == -2) continue;
    // A close before the first byte counts as a failed connection, a close in the middle of the
    // block as a damaged reply.
    if (n == 0) return buf.empty() ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM;
    if (n < 0) return BASS_ERROR_FILEOPEN;
    buf.append(tmp, static_cast<size_t>(n));
  }
  // Whatever followed the blank line is already body: with end at 200 and a CRLF separator, rest
  // starts at byte 204.
  rest = buf.substr(end + sepLen);
  std::string head = buf.substr(0, end);
  size_t pos = 0;
  while (pos <= head.size()) {
    size_t nl = head.find('\n', pos);
    std::string line = head.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) reply.lines.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  if (reply.lines.empty()) return BASS_ERROR_FILEFORM;
  const std::string& status = reply.lines[0];
  if (status.rfind("ICY ", 0) == 0) {
    reply.icy = true;
    // In "ICY 200 OK" the number starts at offset 4. For "HTTP/1.1 404 Not Found" below it follows
    // the first space; without a space the status is 0, which openFrom refuses.
    reply.status = std::atoi(status.c_str() + 4);
  } else if (status.rfind("HTTP/", 0) == 0) {
    size_t sp = status.find(' ');
    reply.status = sp == std::string::npos ? 0 : std::atoi(status.c_str() + sp + 1);
  } else {
    return BASS_ERROR_FILEFORM;
  }
  std::string ct = lower(reply.header("content-type"));
  // "Audio/MPEG; charset=x" becomes "audio/mpeg"; without a semicolon find gives npos and the
  // whole value is kept.
  reply.contentType = trim(ct.substr(0, ct.find(';')));
  reply.metaint = std::atol(reply.header("icy-metaint").c_str());
  // An interval outside 0 to 16 MiB is treated like an absent header.
  if (reply.metaint < 0 || reply.metaint > 16 * 1024 * 1024) reply.metaint = 0;
  reply.bitrateKbps = std::atol(reply.header("icy-br").c_str());
  return 0;
}

std::string resolveAgainst(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  Url b;
  if (!parseUrl(base, b)) return ref;
  // parseUrl strips the brackets of an IPv6 host; without them its colons would run into the port.
  std::string host = b.host.find(':') != std::string::npos ? "[" + b.host + "]" : b.host;
  std::string origin = (b.tls ? "https://" : "http://") + host + ":" + std::to_string(b.port);
  if (!ref.empty() && ref[0] == '/') return origin + ref;
  std::string dir = b.path.substr(0, b.path.rfind('/') + 1);
  return origin + dir + ref;
}

}  // namespace

int readReplyHeaders(Connection& conn, int timeoutMs, HttpReply& reply, std::string& rest) {
  // No one can cancel this variant; it ends by a full block, an error, or the time-out.
  const std::atomic<bool> never{false};
  return readHeaders(conn, timeoutMs, never, reply, rest);
}

std::string HttpReply::header(const std::string& name) const {
  std::string key = lower(name) + ":";
  for (size_t i = 1; i < lines.size(); ++i)
    if (lower(lines[i].substr(0, key.size())) == key) return trim(lines[i].substr(key.size()));
  return {};
}

bool parseUrl(const std::string& text, Url& out) {
  std::string t = trim(text);
  out.tls = lower(t.substr(0, 8)) == "https://";
  if (!out.tls && lower(t.substr(0, 7)) != "http://") return false;
  std::string rest = t.substr(out.tls ? 8 : 7);
  size_t slash = rest.find('/');
  std::string hostport = rest.substr(0, slash);
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  // Credentials come off first: the colon in "user:pass@host" would otherwise be taken for the one
  // before the port.
  platform::Credentials user = platform::split_credentials(hostport);
  out.auth = user.userPass;
  hostport = user.address;
  out.port = out.tls ? 443 : 80;
  // For "[::1]:8000" close is 4, the host is "::1" and the port is read from index 6.
  if (!hostport.empty() && hostport[0] == '[') {  // [v6]:port
    size_t close = hostport.find(']');
    if (close == std::string::npos) return false;
    out.host = hostport.substr(1, close - 1);
    if (close + 1 < hostport.size() && hostport[close + 1] == ':')
      out.port = std::atoi(hostport.c_str() + close + 2);
  } else {
    size_t colon = hostport.rfind(':');
    out.host = hostport.substr(0, colon);
    if (colon != std::string::npos) out.port = std::atoi(hostport.c_str() + colon + 1);
  }
  for (char c : out.path)  // a request line must stay one line
    if (c == '\r' || c == '\n' || c == ' ') return false;
  // atoi gives 0 for an empty or non-numeric port, so "host:" and "host:abc" are refused here.
  return !out.host.empty() && out.port > 0 && out.port < 65536;
}

Connection::~Connection() {
  if (ssl_) SSL_free(ssl_);  // no close_notify: the stream is simply dropped
  // SSL_set_fd does not hand over ownership of the socket, so it is closed separately, after the
  // SSL object that uses it.
  if (fd_ >= 0) close(fd_);
}

int Connection::startTls(const std::string& host, int timeoutMs, const std::atomic<bool>& cancel) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return BASS_ERROR_FILEOPEN;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(ctx);
  // The extra file adds to the system's certificates and does not replace them.
  if (const char* extra = std::getenv("ORVALINTA_CA_FILE"); extra && *extra)
    SSL_CTX_load_verify_locations(ctx, extra, nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // Held in the member from the start, so that the destructor frees it whichever return below is
  // taken.
  ssl_ = SSL_new(ctx);
  SSL_CTX_free(ctx);  // the SSL keeps its own reference
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return BASS_ERROR_FILEOPEN;
  // Many stream servers just close the socket at the end; that is the body's end here.
  SSL_set_options(ssl_, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // An address is matched against the certificate's IP entries and sent without a server name, as
  // that extension carries host names only. For a name both are set: one lets the server choose
  // its certificate, the other makes the handshake check it.
  if (isIpLiteral(host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) != 1) return BASS_ERROR_FILEOPEN;
  } else {
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1 || SSL_set1_host(ssl_, host.c_str()) != 1)
      return BASS_ERROR_FILEOPEN;
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  NoSigpipe guard;
  while (true) {
    // SSL_get_error also looks at the thread's error queue; an old entry there would turn a plain
    // "want read" into a failure.
    ERR_clear_error();
    int rc = SSL_connect(ssl_);
    if (rc == 1) break;
    int err = SSL_get_error(ssl_, rc);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return BASS_ERROR_FILEOPEN;
    // Waits in slices until the socket is ready for the direction asked for; only then is the
    // handshake taken up again.
    while (true) {
      if (cancel.load()) return BASS_ERROR_FILEOPEN;
      int left = remainingMs(deadline);
      if (left == 0) return BASS_ERROR_TIMEOUT;
      pollfd p{fd_, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
      int pr = poll(&p, 1, std::min(left, 100));
      if (pr < 0 && errno != EINTR) return BASS_ERROR_FILEOPEN;
      if (pr > 0) break;
    }
  }
  return SSL_get_verify_result(ssl_) == X509_V_OK ? 0 : BASS_ERROR_FILEOPEN;
}

// The time-out applies to each wait for the socket, not to the whole transfer.
bool Connection::sendAll(const std::string& data, int timeoutMs) {
  size_t off = 0;
  if (ssl_) {
    NoSigpipe guard;
    while (off < data.size()) {
      ERR_clear_error();
      size_t n = 0;
      // After a "want" result OpenSSL expects the same buffer and length again; off has not moved,
      // so the repeat meets that.
      int rc = SSL_write_ex(ssl_, data.data() + off, data.size() - off, &n);
      if (rc == 1) {
        off += n;
        continue;
      }
      int err = SSL_get_error(ssl_, rc);
      if ((err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) || !waitForTls(fd_, err, timeoutMs))
        return false;
    }
    return true;
  }
  while (off < data.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return, which is why the plain path needs
    // no NoSigpipe.
    ssize_t n = ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

void Connection::setReadBlock(int bytes) {
  bytes = std::max(1, bytes);
  // With a low-water mark set, poll does not report the socket readable until that many bytes
  // wait. readBlock_ changes only when the kernel accepted the value, so it mirrors the socket's
  // real state.
  if (fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0) readBlock_ = bytes;
}

bool Connection::releaseReadBlock() {
  int waiting = 0;
  // With a block of 1 nothing can have been held back, so the time-out was real silence. With a
  // block of 16384 and 3000 bytes waiting, the block drops to 1 and the next poll returns at once.
  if (readBlock_ <= 1 || ioctl(fd_, FIONREAD, &waiting) != 0 || waiting <= 0) return false;
  setReadBlock(1);
  return true;
}

long Connection::recvSome(char* buf, size_t n, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Bytes came within the time, only fewer than the block: not silent, so the wait goes on.
  auto heldBack = [&] {
    if (!releaseReadBlock()) return false;
    deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return true;
  };
  if (ssl_) {
    NoSigpipe guard;
    while (true) {
      ERR_clear_error();
      size_t got = 0;
      // Read first, poll second: OpenSSL may already hold decrypted bytes that a poll on the
      // socket would not show.
      int rc = SSL_read_ex(ssl_, buf, n, &got);
      if (rc == 1) return static_cast<long>(got);
      int err = SSL_get_error(ssl_, rc);
      // The peer's orderly TLS close, or the bare socket close that startTls chose to accept, is
      // the end of the body.
      if (err == SSL_ERROR_ZERO_RETURN) return 0;
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return -1;
      int left = remainingMs(deadline);
      if (left == 0) return -2;
      pollfd p{fd_, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
      int pr = poll(&p, 1, left);
      if (pr < 0 && errno != EINTR) return -1;
      if (pr == 0 && !heldBack()) return -2;
    }
  }
  while (true) {
    pollfd p{fd_, POLLIN, 0};
    int left = remainingMs(deadline);
    if (left == 0) return -2;
    int pr = poll(&p, 1, left);
    if (pr < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (pr == 0) {
      if (heldBack()) continue;
      return -2;
    }
    ssize_t got = ::recv(fd_, buf, n, 0);
    // 0 means the peer closed its side, which callers take as the end of the body.
    if (got >= 0) return static_cast<long>(got);
    if (errno == EAGAIN || errno == EINTR) continue;
    return -1;
  }
}

void Connection::shutdown() {
  // Only shuts the socket down and leaves the descriptor to the destructor: closing it here could
  // let its number be reused while another thread still polls it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

long Connection::rawRead(char* buf, size_t n, int timeoutMs) {
  // Left-over bytes are handed out alone, without topping up from the socket, so a read may return
  // fewer than n while more is on its way.
  if (!pending.empty()) {
    size_t k = std::min(n, pending.size());
    memcpy(buf, pending.data(), k);
    pending.erase(0, k);
    return static_cast<long>(k);
  }
  return recvSome(buf, n, timeoutMs);
}

long Connection::read(char* buf, size_t n, int timeoutMs) {
  if (ended_) return 0;
  if (!chunked_) return rawRead(buf, n, timeoutMs);
  // Both -1 (no chunk yet) and 0 (chunk used up) mean that a size line comes next.
  while (chunkLeft_ <= 0) {
    // Reads "size[;ext]\r\n", skipping the CRLF that ends the previous chunk.
    std::string line;
    while (true) {
      char c;
      // One byte at a time, so that nothing of the chunk's data is swallowed with its size line.
      long r = rawRead(&c, 1, timeoutMs);
      if (r <= 0) return r;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) break;
        continue;
      }
      if (line.size() > 64) return -1;
      line += c;
    }
    // The size is hexadecimal and strtol stops at the semicolon: "1A;name=x" gives 26.
    chunkLeft_ = std::strtol(line.c_str(), nullptr, 16);
    if (chunkLeft_ <= 0) {
      ended_ = true;
      return 0;
    }
  }
  // Never asks beyond the chunk, or its closing CRLF would be delivered as audio: with 26 bytes
  // left and n 4096, 26 are requested.
  long r = rawRead(buf, std::min<size_t>(n, static_cast<size_t>(chunkLeft_)), timeoutMs);
  if (r > 0) chunkLeft_ -= r;
  return r;
}

bool looksLikePlaylist(const HttpReply& reply, const std::string& url) {
  const std::string& ct = reply.contentType;
  if (ct.find("scpls") != std::string::npos || ct.find("mpegurl") != std::string::npos ||
      ct == "application/pls+xml")
    return true;
  // The query is cut off first, so "list.pls?id=1" still ends in ".pls".
  std::string path = url.substr(0, url.find('?'));
  bool ext = endsWithNoCase(path, ".pls") || endsWithNoCase(path, ".m3u") ||
             endsWithNoCase(path, ".m3u8");
  // The extension yields to an audio type: "live.m3u" sent as audio/mpeg is the stream itself.
  // Playlist types such as audio/x-mpegurl have already matched above.
  return ext && ct.rfind("audio/", 0) != 0 && ct.rfind("application/ogg", 0) != 0;
}

std::vector<std::string> playlistEntries(const std::string& body, const std::string& base) {
  size_t pos = 0;
  // The text itself decides the format, not the URL or content type; anything without the section
  // mark near its start is read as one address per line.
  bool pls = lower(body.substr(0, 64)).find("[playlist]") != std::string::npos;
  std::vector<std::pair<int, std::string>> numbered;  // .pls: FileN in the order of N
  std::vector<std::string> out;
  while (pos < body.size()) {
    size_t nl = body.find('\n', pos);
    std::string line = trim(body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    pos = nl == std::string::npos ? body.size() : nl + 1;
    if (line.empty()) continue;
    if (pls) {
      std::string l = lower(line);
      if (l.rfind("file", 0) == 0) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = trim(line.substr(eq + 1));
        // "File2=..." gives 2, read from offset 4. The entries are collected first because their
        // order in the file need not follow their numbers.
        if (!value.empty()) numbered.emplace_back(std::atoi(line.c_str() + 4), value);
      }
    } else {
      if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line = line.substr(3);  // BOM
      // Skips comments and directives such as #EXTINF.
      if (line.empty() || line[0] == '#') continue;
      out.push_back(resolveAgainst(base, line));
    }
  }
  // The stable sort keeps entries with equal numbers in file order.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [index, value] : numbered) out.push_back(resolveAgainst(base, value));
  return out;
}

namespace {

// One open with its redirects; a playlist's entries are tried in order, each as an open of
// its own, until one opens or the open's deadline has passed.
int openFrom(const std::string& startUrl, const NetConfig& cfg, const std::atomic<bool>& cancel,
             Clock::time_point deadline, int& hops, std::unique_ptr<Connection>& conn, HttpReply& reply) {
  std::string url = startUrl;
  Url proxy;
  bool useProxy = false;
  // parseUrl insists on a scheme, which the proxy setting does not carry.
  if (!cfg.proxy.empty()) useProxy = parseUrl("http://" + cfg.proxy, proxy);
  // hops is shared by reference with the nested calls for playlist entries, so lists that name
  // each other cannot recurse without end.
  while (hops-- > 0) {
    Url u;
    if (!parseUrl(url, u)) return BASS_ERROR_FILEOPEN;
    int stepMs = std::min(cfg.timeoutMs, remainingMs(deadline));
    if (stepMs <= 0) return BASS_ERROR_TIMEOUT;
    int fd = -1;
    int rc = useProxy ? connectTo(proxy.host, proxy.port, stepMs, cancel, fd)
                      : connectTo(u.host, u.port, stepMs, cancel, fd);
    if (rc) return rc;
    // From here the Connection owns the socket, and each early return or redirect closes it.
    auto c = std::make_unique<Connection>(fd);
    std::string hostHeader = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
    std::string authority = hostHeader + ":" + std::to_string(u.port);
    // The Host header names the port only when it is not the scheme's default, as in "h:8000";
    // authority keeps it in any case, because CONNECT needs it.
    if (u.port != (u.tls ? 443 : 80)) hostHeader = authority;
    if (useProxy && u.tls) {
      // The proxy only relays: a tunnel to the server, TLS end to end through it.
      std::string connectReq = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n";
      connectReq += "User-Agent: " + (cfg.agent.empty() ? std::string("Orvalinta audio") : cfg.agent) + "\r\n";
      connectReq += platform::proxy_authorization_line(proxy.auth);
      connectReq += "\r\n";
      if (!c->sendAll(connectReq, stepMs)) return BASS_ERROR_FILEOPEN;
      HttpReply tunnel;
      std::string early;
      rc = readHeaders(*c, stepMs, cancel, tunnel, early);
      if (rc) return rc;
      // The server behind the tunnel must wait for the TLS greeting, so bytes after the proxy's
      // reply are unexpected; startTls reads from the socket and would not see them.
      if (tunnel.status < 200 || tunnel.status >= 300 || !early.empty()) return BASS_ERROR_FILEOPEN;
    }
    // The certificate is checked against the server's name even through a tunnel, not against the
    // proxy's.
    if (u.tls && (rc = c->startTls(u.host, stepMs, cancel)) != 0) return rc;
    // A proxy relaying plain HTTP needs the full address in the request line; a server, reached
    // directly or through a tunnel, gets the path alone.
    std::string target = useProxy && !u.tls ? "http://" + hostHeader + u.path : u.path;
    std::string req = "GET " + target + " HTTP/1.0\r\nHost: " + hostHeader + "\r\n";
    req += "User-Agent: " + (cfg.agent.empty() ? std::string("Orvalinta audio") : cfg.agent) + "\r\n";
    req += "Accept: */*\r\nIcy-MetaData: 1\r\nConnection: close\r\n";
    if (!u.auth.empty()) req += "Authorization: Basic " + platform::basic_credentials(u.auth) + "\r\n";
    // Only for the plain relay: in a tunnel this request goes to the server, which must not
    // receive the proxy's credentials.
    if (useProxy && !u.tls) req += platform::proxy_authorization_line(proxy.auth);
    req += "\r\n";
    if (!c->sendAll(req, stepMs)) return BASS_ERROR_FILEOPEN;
    if (cfg.requestSent) cfg.requestSent();
    HttpReply r;
    rc = readHeaders(*c, stepMs, cancel, r, c->pending);
    if (rc) return rc;
    if (r.status >= 300 && r.status < 400) {
      std::string loc = r.header("location");
      if (loc.empty()) return BASS_ERROR_FILEOPEN;
      // url moves along with the redirect, so a further relative Location or playlist entry
      // resolves against the address that really answered.
      url = resolveAgainst(url, loc);
      continue;
    }
    if (r.status < 200 || r.status >= 300) return BASS_ERROR_FILEOPEN;
    // Must come before the playlist body is read below, or chunk size lines would end up among its
    // text.
    c->setChunked(lower(r.header("transfer-encoding")).find("chunked") != std::string::npos);
    if (looksLikePlaylist(r, url)) {
      if (!cfg.resolvePlaylists) return BASS_ERROR_FILEFORM;
      std::string body;
      char tmp[4096];
      while (body.size() < 65536) {
        long n = c->read(tmp, sizeof tmp, std::min(cfg.timeoutMs, std::max(1, remainingMs(deadline))));
        // Silence before the first byte is a time-out; after some bytes the text received so far
        // is taken as the list.
        if (n == -2 && body.empty()) return BASS_ERROR_TIMEOUT;
        if (n <= 0) break;
        body.append(tmp, static_cast<size_t>(n));
      }
      // The list's connection is closed before its entries are tried.
      c.reset();
      // A playlist lists mirrors: a dead one gives way to the next.
      std::vector<std::string> entries = playlistEntries(body, url);
      if (entries.empty()) return BASS_ERROR_FILEFORM;
      int last = BASS_ERROR_FILEOPEN;
      for (const std::string& entry : entries) {
        // A nested call may have used up the hops; the error of the last entry tried is then
        // returned.
        if (cancel.load() || hops <= 0) break;
        if (remainingMs(deadline) == 0) {
          last = BASS_ERROR_TIMEOUT;
          break;
        }
        last = openFrom(entry, cfg, cancel, deadline, hops, conn, reply);
        if (last == 0) return 0;
      }
      return last;
    }
    // conn and reply are written only on success, so a failed mirror leaves nothing behind in
    // them.
    conn = std::move(c);
    reply = std::move(r);
    return 0;
  }
  return BASS_ERROR_FILEOPEN;
}

}  // namespace

int openHttp(const std::string& url, const NetConfig& cfg, const std::atomic<bool>& cancel,
             std::unique_ptr<Connection>& conn, HttpReply& reply) {
  // Every step waits at most the time-out; the whole open, a playlist's mirrors tried one
  // after the other included, ends after two of them.
  auto deadline = Clock::now() + std::chrono::milliseconds(2LL * cfg.timeoutMs);
  // At most 16 requested addresses for the whole open, counting redirects, playlists and their
  // entries together.
  int hops = 16;
  return openFrom(url, cfg, cancel, deadline, hops, conn, reply);
}

}  // namespace orva_audio
