#include "updater/update_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"

namespace {

bool write_all(int fd, const char* data, int count) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<int>(n);
  }
  return true;
}

}  // namespace

std::string installer_path() { return platform::expand_path("%TEMP%/update_orva_linta"); }

UpdateOutcome fetch_update(const UpdateQuery& query, const std::string& installerFile,
                           const platform::PublicKey& key, const DownloadObserver& observer) {
  platform::HostPort target;
  if (!service::request_target(query.proxy, 511, service::EmptyProxyServer::Fails, query.webHost, &target))
    return UpdateOutcome::NoConnection;
  service::ServiceConnection connection;
  if (!connection.open(target)) return UpdateOutcome::NoConnection;
  connection.send(service::UpdateRequest(query.webHost, query.version, service::MachineId(), query.affid,
                                         query.affsid, "manual"));
  long length = service::reply_content_length(connection.read_header(service::kUpdateHeaderBuffer));
  if (length <= 0) return UpdateOutcome::UpToDate;

  if (observer.started) observer.started(length);
  // A fresh file of our own: whatever stood at the path (a file or link someone else
  // left in a shared temporary folder) is removed first and never written through.
  ::unlink(installerFile.c_str());
  int fd = ::open(installerFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  bool written = fd >= 0;
  long total = 0;
  connection.drain(length, [&](const char* data, int count, int) {
    total += count;
    if (observer.progress) observer.progress(total);
    if (written) written = write_all(fd, data, count);
  });
  if (fd >= 0 && ::close(fd) != 0) written = false;
  connection.close();
  // A short file fails the signature check anyway; the length test says so plainly.
  if (!written || total != length || !platform::verify_and_strip_signed_file(installerFile, key)) {
    ::unlink(installerFile.c_str());
    return UpdateOutcome::Rejected;
  }
  return UpdateOutcome::Ready;
}
