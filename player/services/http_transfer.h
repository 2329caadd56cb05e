#pragma once
#include <functional>
#include <string>

// Blocking HTTP transfers of the station list service, the way the player's list
// downloads have always spoken: the agent "Mozilla/3.0 (compatible; Indy Library)",
// Accept "text/html, */*", cookies kept for the transfer, redirects not followed, and
// never a proxy (the proxy of the settings applies to streams and service requests only).
// An error status (400 and above) counts as a failed transfer.

// The work events of a transfer, called on the calling thread while it runs.
struct TransferEvents {
  // Once, when the reply header is in, with the announced size (0 when none was announced).
  // Returning false stops the transfer; it then ends as Stopped, not as a failure.
  std::function<bool(long long announced)> begin;
  // After every piece of the body, with the bytes received so far.
  std::function<void(long long received)> work;
  // Once after a transfer that had begun, however it ended.
  std::function<void()> end;
};

// The most a list download takes: a list of 100,000 stations is about 6 MB, and a
// reply that announces or sends more fails before it can fill the disk.
inline constexpr long long kListDownloadLimit = 64LL * 1024 * 1024;

// NoFile: the file could not be created; nothing was asked of the server.
enum class TransferResult { Done, Stopped, Failed, NoFile };

// HEAD request; the value of the first header line that starts with "Content-Length"
// (exact case), read as a decimal integer; -1 on a failed request, without such a line,
// or when its value is no integer.
long long http_remote_size(const std::string& url);

// GET url into the file at path, created anew (replacing a file of that name); more than
// kListDownloadLimit bytes make it fail.
TransferResult http_get_to_file(const std::string& url, const std::string& path, const TransferEvents& events);
