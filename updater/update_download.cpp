#include "updater/update_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

// The file being written, for removal when the program ends before it is done. The
// download blocks the window thread, so the end comes by a signal (the session's end,
// or a user ending a window that does not answer) or by exit.
char g_partial[4096];
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

void remove_partial() {
  if (g_partial[0]) ::unlink(g_partial);
}

void end_on_signal(int number) {
  remove_partial();
  std::signal(number, SIG_DFL);
  std::raise(number);
}

class PartialFile {
 public:
  explicit PartialFile(const std::string& path) {
    static const bool registered = std::atexit(remove_partial) == 0;
    (void)registered;
    if (path.size() >= sizeof g_partial) return;
    std::memcpy(g_partial, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &action, &saved_[i]);
  }
  ~PartialFile() { keep(); }
  // Nothing more to remove: the file is complete, or already gone.
  void keep() {
    if (!g_partial[0]) return;
    for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &saved_[i], nullptr);
    g_partial[0] = '\0';
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

 private:
  struct sigaction saved_[std::size(kEndSignals)] {};
};

}  // namespace

std::string installer_path() { return platform::expand_path("%TEMP%/update_orva_linta"); }

UpdateOutcome fetch_update(const UpdateQuery& query, const std::string& installerFile,
                           const platform::PublicKey& key, const DownloadObserver& observer) {
  service::RequestTarget target;
  if (!service::request_target(query.proxy, 511, service::EmptyProxyServer::Fails, query.webHost, &target))
    return UpdateOutcome::NoConnection;
  service::ServiceConnection connection;
  if (!connection.open(target)) return UpdateOutcome::NoConnection;
  connection.send(service::UpdateRequest(query.webHost, query.version, service::MachineId(), query.affid,
                                         query.affsid, "manual"));
  std::string header = connection.read_header(service::kUpdateHeaderBuffer);
  if (connection.timed_out()) return UpdateOutcome::NoConnection;
  long length = service::reply_content_length(header);
  if (length <= 0) return UpdateOutcome::UpToDate;
  if (length > kInstallerLimit) return UpdateOutcome::Rejected;

  if (observer.started) observer.started(length);
  // A fresh file of our own: whatever stood at the path (a file or link someone else
  // left in a shared temporary folder) is removed first and never written through.
  ::unlink(installerFile.c_str());
  PartialFile partial(installerFile);
  int fd = ::open(installerFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  bool written = fd >= 0;
  long total = 0;
  // The first write that fails (a full disk) ends the download; the rest is not read.
  connection.drain_while(length, [&](const char* data, int count, int) {
    total += count;
    if (observer.progress) observer.progress(total);
    written = written && write_all(fd, data, count);
    return written;
  });
  if (fd >= 0 && ::close(fd) != 0) written = false;
  bool timedOut = connection.timed_out();
  connection.close();
  // A short file fails the signature check anyway; the length test says so plainly.
  if (timedOut || !written || total != length || !platform::verify_and_strip_signed_file(installerFile, key)) {
    ::unlink(installerFile.c_str());
    return timedOut ? UpdateOutcome::NoConnection : UpdateOutcome::Rejected;
  }
  partial.keep();
  return UpdateOutcome::Ready;
}
