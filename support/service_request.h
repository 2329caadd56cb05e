#pragma once
#include <functional>
#include <string>

#include "platform/endpoints.h"
#include "support/proxy_settings.h"

// The raw requests to the maker's services (station check, update, station submission):
// one request text sent in one call, a reply header read a byte at a time into a bounded
// buffer, and the body that its "Content-Length:" announces read in chunks of at most
// 1024 bytes. Field values go into the texts as they are, never URL-encoded.
namespace service {

inline constexpr char kUserAgent[] =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12)";
inline constexpr char kUserAgentWithTokens[] =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12) orvalinta/q-otter/marbelo";
inline constexpr char kAccept[] =
    "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5";
inline constexpr char kAcceptCharset[] = "Accept-Charset: windows-1251,utf-8;q=0.7,*;q=0.7";

// Reply header buffers of the senders, counted with their terminating NUL.
inline constexpr int kCheckHeaderBuffer = 2048;
inline constexpr int kUpdateHeaderBuffer = 4096;
// The largest body chunk asked of the socket at once.
inline constexpr int kBodyChunk = 1024;

// Eight upper-case hex digits of the system volume's id, computed anew at each call.
std::string MachineId();

// A form field: the text cut to its first 93 bytes, in the base64 variant.
std::string encode_field(const std::string& text);
// MD5 hex of the machine id followed by the build's submission salt.
std::string request_hash(const std::string& machineId);

// The station check: POST "/check" to the station service host ("host" or "host:port").
std::string CheckRequest(const std::string& stationHost, const std::string& machineId,
                         const std::string& name, const std::string& stationId, const std::string& result);
// The update request: GET "/update.php" on the web server host; method "auto" or "manual".
std::string UpdateRequest(const std::string& webHost, const std::string& version,
                          const std::string& machineId, const std::string& affid,
                          const std::string& affsid, const std::string& method);

// The proxy values of "settings.ini" (section "Proxy", "Use" and the plain "Server").
using ProxySetting = ::ProxySettings;

// What a set "Use" with an empty "Server" means: the player then goes to the web server
// host directly; the editor and the updater count it as a failed connection.
enum class EmptyProxyServer { WebHost, Fails };

// Where a request goes, and the credentials the proxy there asks for.
struct RequestTarget {
  platform::HostPort address;
  std::string proxyCredentials;  // "user:pass" of the proxy "Server", empty for none
  RequestTarget() = default;
  RequestTarget(platform::HostPort a, std::string credentials = {})
      : address(std::move(a)), proxyCredentials(std::move(credentials)) {}
};

// The connection target: the web server host (its port, else 80) without a proxy; with
// one, "Server" (its first keptChars characters): the credentials before its last '@',
// and what follows split at its first ":". False when the setting names no target (no
// ":" there, or an empty "Server" under Fails).
bool request_target(const ProxySetting& proxy, size_t keptChars, EmptyProxyServer emptyRule,
                    const std::string& webHost, RequestTarget* target);

// The request as it is sent to target: with proxy credentials, a "Proxy-Authorization"
// line closes its header block; otherwise the request unchanged.
std::string request_for(const RequestTarget& target, const std::string& request);

// How long a connection may take to be made, and to deliver the reply header: a live
// service answers in well under a second, and a peer that trickles or stalls must not
// hold a window or a worker for ever. Each receive has its own limit (tcp.h).
inline constexpr int kHeaderTimeoutMs = 20000;

// The body length announced by a reply header: the decimal number after
// "Content-Length:" (exact case) and its blanks; 0 when the header has none.
long reply_content_length(const std::string& header);

// Called for every body chunk: the bytes received and the count that was asked for.
using BodySink = std::function<void(const char* data, int received, int asked)>;

// One connection to a service, closed when the object goes.
class ServiceConnection {
 public:
  ServiceConnection() = default;
  ~ServiceConnection();
  ServiceConnection(const ServiceConnection&) = delete;
  ServiceConnection& operator=(const ServiceConnection&) = delete;

  bool open(const RequestTarget& target);  // false on a failed connection
  // One send call of the whole text, with the target's proxy credentials.
  bool send(const std::string& request);
  // Reads the header a byte at a time until CR LF CR LF, headerBuffer - 1 bytes, a read
  // that returns 0 or less, or kHeaderTimeoutMs.
  std::string read_header(int headerBuffer);
  // Reads up to length bytes in chunks of at most kBodyChunk, handing each to sink.
  // The bytes received; fewer than length when the connection broke, closed or timed out.
  long drain(long length, const BodySink& sink);
  // As drain, stopping as soon as sink returns false.
  long drain_while(long length, const std::function<bool(const char* data, int received, int asked)>& sink);
  // True once the peer has kept the header or a receive waiting past its time: the
  // request then counts as a failed connection.
  bool timed_out() const { return timedOut_; }
  void close();

 private:
  int receive(char* buf, int length);
  int socket_ = -1;
  std::string proxyCredentials_;
  bool timedOut_ = false;
};

enum class ReplyEnd {
  NoConnection,  // no target, the connection failed, or the peer kept us waiting too long
  NoBody,        // no "Content-Length:", or a length of 0 or less
  Complete,      // the whole body was read
  Broken,        // the connection ended before the body did
};

struct ServiceReply {
  ReplyEnd end = ReplyEnd::NoConnection;
  std::string header;
  long length = 0;
  long received = 0;
};

// Sends request to target and reads the reply as described above, dropping the body
// unless sink takes it.
ServiceReply ServiceRequest(const std::string& request, const RequestTarget& target,
                            int headerBuffer, const BodySink& sink = {});

}  // namespace service
