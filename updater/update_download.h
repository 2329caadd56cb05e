#pragma once
#include <functional>
#include <string>

#include "platform/signature_check.h"
#include "support/service_request.h"

// The updater's conversation with the update service: one update request, and when the
// reply carries a body, the installer saved to a file and checked for its signature.
struct UpdateQuery {
  service::ProxySetting proxy;
  std::string webHost;  // "host" or "host:port"
  std::string version;  // language values "STRVERSION", "affid", "affsid"
  std::string affid;
  std::string affsid;
};

// The largest installer taken: a reply that announces more is refused before anything
// is written, so no reply can fill the temporary folder.
inline constexpr long kInstallerLimit = 256L * 1024 * 1024;

enum class UpdateOutcome {
  NoConnection,  // no proxy target, the connection failed, or the service kept us waiting too long
  UpToDate,      // no "Content-Length:", or a length of 0 or less
  Rejected,      // larger than the limit, or could not be saved, was cut short or is not signed: deleted
  Ready,         // a verified installer, cut to the program itself, is at the path
};

struct DownloadObserver {
  std::function<void(long length)> started;    // before the first byte, with the announced length
  std::function<void(long received)> progress;  // after every chunk, with the total so far
};

// The installer's place: "%TEMP%/update_orva_linta".
std::string installer_path();

// The installer file is removed on every failure, and also when the program ends on
// SIGTERM, SIGHUP or SIGINT (or calls exit) while it is being written or checked.
UpdateOutcome fetch_update(const UpdateQuery& query, const std::string& installerFile,
                           const platform::PublicKey& key, const DownloadObserver& observer);
