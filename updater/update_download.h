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

enum class UpdateOutcome {
  NoConnection,  // no proxy target, or the connection failed
  UpToDate,      // no "Content-Length:", or a length of 0 or less
  Rejected,      // the installer could not be saved, was cut short or is not signed: deleted
  Ready,         // a verified installer, cut to the program itself, is at the path
};

struct DownloadObserver {
  std::function<void(long length)> started;    // before the first byte, with the announced length
  std::function<void(long received)> progress;  // after every chunk, with the total so far
};

// The installer's place: "%TEMP%/update_orva_linta".
std::string installer_path();

UpdateOutcome fetch_update(const UpdateQuery& query, const std::string& installerFile,
                           const platform::PublicKey& key, const DownloadObserver& observer);
