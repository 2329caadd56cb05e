/*
 * Carries small fixed-size messages between processes of one user over Unix stream sockets in the
 * runtime folder. Registering binds a listening socket named after class, process id and serial,
 * then starts a thread that polls it together with a wake pipe and serves one connection at a
 * time. Unregistering removes the name, writes the wake byte and joins that thread. The sending
 * side scans the folder for names that parse, connects, writes the request and waits for an 8-byte
 * result. Integers travel in the machine's own byte order, as both ends share one host.
 */
#include "platform/window_messages.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/runtime_folder.h"

namespace platform {
namespace {

constexpr char kMagic[4] = {'O', 'R', 'W', 'M'};
constexpr size_t kRequestSize = 24;  // magic, message (u32), wParam (i64), lParam (i64)
// A sender that connects and then says nothing does not hold the window up for longer.
constexpr int kRequestReadMs = 5000;

// Keeps the names of one process apart: process 812 registering Main twice gets "Main.812.0" and
// "Main.812.1" if nothing else registers in between.
std::atomic<unsigned> g_serial{0};

// No dot may appear, since dots separate the parts of the socket name, and no slash, which would
// lead out of the folder.
bool valid_class_name(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool make_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating NUL must fit too, so a path exactly as long as sun_path is refused; with
  // Linux's 108 bytes the longest path has 107 characters.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The user id comes from the kernel, not from anything the peer sends, so it can be checked before
// a single byte is read.
bool peer_is_us(int fd) {
  ucred cred {};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Waits for fd to become readable; false on time-out or error.
bool wait_readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int rc = poll(&p, 1, timeoutMs);
    // A hang-up or socket error also ends the wait here; the recv that follows then reports which
    // it was.
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads exactly n bytes within timeoutMs in all. 1: done, 0: the peer closed first,
// -1: time-out or error.
int read_exact(int fd, void* buffer, size_t n, int timeoutMs) {
  auto* p = static_cast<char*>(buffer);
  size_t got = 0;
  // One deadline covers all the pieces: if 10 of 24 bytes arrive after 3000 of 5000 ms, the rest
  // has 2000 ms left. A timeout per recv would let a trickling peer stretch the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got < n) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0 || !wait_readable(fd, left)) return -1;
    ssize_t r = recv(fd, p + got, n - got, 0);
    if (r == 0) return 0;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A reset means the peer went away, so it counts as closed and the sender reports Closed
      // rather than TimedOut.
      return errno == ECONNRESET ? 0 : -1;
    }
    got += static_cast<size_t>(r);
  }
  return 1;
}

bool write_all(int fd, const void* buffer, size_t n) {
  auto* p = static_cast<const char*>(buffer);
  while (n > 0) {
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by default
    // ends the process; this way send fails with EPIPE.
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// "<class>.<pid>.<n>" into its parts.
bool parse_socket_name(const std::string& name, std::string& className, int& pid) {
  // Split from the right: "Main_Wnd.812.3" has its last dot at 12 and the one before at 8, giving
  // class "Main_Wnd" and pid 812. The text after the last dot is not checked.
  size_t last = name.rfind('.');
  if (last == std::string::npos || last == 0) return false;
  size_t mid = name.rfind('.', last - 1);
  if (mid == std::string::npos || mid == 0) return false;
  className = name.substr(0, mid);
  std::string pidText = name.substr(mid + 1, last - mid - 1);
  // Nine digits at most, so the sum below stays within int.
  if (pidText.empty() || pidText.size() > 9) return false;
  pid = 0;
  for (char c : pidText) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  return valid_class_name(className) && pid > 0;
}

// lstat does not follow links, so a symbolic link with a fitting name is refused even if it points
// to a socket.
bool is_our_socket(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

// True when nobody listens on the socket any more (its process died without removing it).
bool nobody_listens(const std::string& path) {
  sockaddr_un addr;
  if (!make_address(path, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int rc;
  do rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  // Only a refused connection proves that there is no listener. Any other failure returns false,
  // so a doubtful socket file is kept.
  bool refused = rc != 0 && errno == ECONNREFUSED;
  close(fd);  // a live window reads the end at once and goes on
  return refused;
}

// The sockets of this class that killed processes left behind, also those still under
// their staging name: gone with their process, or (a reused process id) unheard.
void remove_stale_sockets(const std::string& folder, const std::string& className) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    bool staging = !name.empty() && name[0] == '.';
    std::string owner;
    int pid = 0;
    // This process's own id is passed over, so another window of the same class registered here
    // keeps its socket.
    if (!parse_socket_name(staging ? name.substr(1) : name, owner, pid) || owner != className || pid == getpid())
      continue;
    std::string path = join_path(folder, name);
    if (!is_our_socket(path)) continue;
    // Signal 0 delivers nothing and only tests for the process. A failure other than ESRCH, such
    // as EPERM, means that the id is in use.
    bool gone = kill(pid, 0) != 0 && errno == ESRCH;
    // A staging socket may not listen yet: only its process's end makes it stale.
    if (gone || (!staging && nobody_listens(path))) unlink(path.c_str());
  }
  closedir(dir);
}

}  // namespace

// The mutex guards the registration fields but is not held while the handler runs, so other
// threads can call registered() or withdraw() meanwhile.
struct MessageWindow::Impl {
  std::string className;
  std::string path;
  MessageHandler handler;
  int listenFd = -1;
  int wakePipe[2] = {-1, -1};
  std::thread thread;
  mutable std::mutex mutex;

  // The descriptors come as arguments because unregister sets the fields to -1 while a detached
  // thread may still be polling.
  void serve(int listenOn, int wakeOn) {
    for (;;) {
      pollfd fds[2] = {{listenOn, POLLIN, 0}, {wakeOn, POLLIN, 0}};
      int rc = poll(fds, 2, -1);
      if (rc < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before the listening socket, so once the wake byte is there no queued connection is
      // accepted.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int fd = accept4(listenOn, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      handle_connection(fd);
      close(fd);
    }
  }

  void handle_connection(int fd) {
    if (!peer_is_us(fd)) return;  // another user's process: not a word
    unsigned char request[kRequestSize];
    if (read_exact(fd, request, sizeof request, kRequestReadMs) != 1) return;
    if (std::memcmp(request, kMagic, sizeof kMagic) != 0) return;
    WindowMessage m;
    // Copied rather than read through a cast pointer, as a byte array need not be aligned for
    // 8-byte integers.
    std::memcpy(&m.message, request + 4, 4);
    std::memcpy(&m.wParam, request + 8, 8);
    std::memcpy(&m.lParam, request + 16, 8);
    // With an empty handler the sender still gets an answer, 0.
    std::int64_t result = handler ? handler(m) : 0;
    write_all(fd, &result, sizeof result);
  }
};

MessageWindow::MessageWindow() : impl_(std::make_shared<Impl>()) {}

MessageWindow::~MessageWindow() { unregister(); }

bool MessageWindow::registered() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->listenFd >= 0;
}

const std::string& MessageWindow::className() const { return impl_->className; }

// An earlier registration is dropped before anything is checked, so after a false return the
// window is unregistered, even if it was registered before.
bool MessageWindow::register_window(const std::string& className, MessageHandler handler) {
  unregister();
  if (!valid_class_name(className)) return false;
  std::string folder = runtime_folder();
  if (folder.empty()) return false;
  remove_stale_sockets(folder, className);
  std::string base = className + "." + std::to_string(getpid()) + "." + std::to_string(g_serial++);
  std::string path = join_path(folder, base);
  // Bound and listening under a hidden name first, then renamed into place, so a
  // sender never meets the name while nobody listens (and takes it for stale).
  std::string staging = join_path(folder, "." + base);
  sockaddr_un addr;
  // The order matters: both paths are checked for length, but addr must end up holding the staging
  // path, which bind uses below.
  if (!make_address(path, addr) || !make_address(staging, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A staging file left by an earlier process with the same id would make bind fail with
  // EADDRINUSE.
  unlink(staging.c_str());
  // Permissions are narrowed before listen, so nobody can connect under wider ones. The rename
  // moves only the directory entry; the socket goes on listening.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(staging.c_str(), 0600) != 0 ||
      listen(fd, 16) != 0 || rename(staging.c_str(), path.c_str()) != 0) {
    unlink(staging.c_str());
    close(fd);
    return false;
  }
  Impl& d = *impl_;
  if (pipe2(d.wakePipe, O_CLOEXEC) != 0) {
    unlink(path.c_str());
    close(fd);
    return false;
  }
  {
    std::lock_guard lock(d.mutex);
    d.className = className;
    d.path = path;
    d.handler = std::move(handler);
    d.listenFd = fd;
  }
  // Started last, since connections may have been queuing since listen and the thread reads the
  // handler without taking the lock.
  d.thread = std::thread([keep = impl_, fd, wake = d.wakePipe[0]] { keep->serve(fd, wake); });
  return true;
}

// The listening socket and its thread stay as they are, so registered() remains true. A later
// unregister tries the unlink again and ignores its failure.
void MessageWindow::withdraw() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->listenFd >= 0) unlink(impl_->path.c_str());
}

void MessageWindow::unregister() {
  Impl& d = *impl_;
  std::unique_lock lock(d.mutex);
  if (d.listenFd < 0) return;
  // The name goes first, so no new sender finds the window while the thread is winding down.
  unlink(d.path.c_str());
  char c = 1;
  (void)!write(d.wakePipe[1], &c, 1);
  // Released before the join: a handler calling registered() would otherwise wait for this lock
  // while this thread waits for the handler.
  lock.unlock();
  // A thread cannot join itself, so a call from within the handler has to detach instead.
  bool fromHandler = d.thread.joinable() && d.thread.get_id() == std::this_thread::get_id();
  if (fromHandler)
    d.thread.detach();  // the thread sees the wake byte once the handler returns
  else if (d.thread.joinable())
    d.thread.join();
  lock.lock();
  if (!fromHandler) {
    // The detached thread still polls these; they then stay open until the process ends.
    close(d.listenFd);
    close(d.wakePipe[0]);
    close(d.wakePipe[1]);
  }
  // Makes a repeated call, such as the destructor's, return at once.
  d.listenFd = -1;
  d.wakePipe[0] = d.wakePipe[1] = -1;
  d.path.clear();
}

std::vector<WindowInfo> find_windows(const std::string& classContains) {
  std::vector<WindowInfo> out;
  std::string folder = runtime_folder();
  if (folder.empty()) return out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // Skips "." and "..", and staging sockets that may not be listening yet.
    if (name.empty() || name[0] == '.') continue;
    WindowInfo w;
    if (!parse_socket_name(name, w.className, w.pid)) continue;
    // An empty text is found in every class name, so it selects all windows.
    if (w.className.find(classContains) == std::string::npos) continue;
    w.socketPath = join_path(folder, name);
    if (!is_our_socket(w.socketPath)) continue;
    if (kill(w.pid, 0) != 0 && errno == ESRCH) {
      unlink(w.socketPath.c_str());  // its process is gone
      continue;
    }
    out.push_back(std::move(w));
  }
  closedir(dir);
  return out;
}

// Each early return leaves the outcome at Unreachable. The time-out starts only once the request
// has been written.
SendResult send_window_message(const WindowInfo& window, const WindowMessage& message, int timeoutMs) {
  SendResult r;
  r.window = window;
  sockaddr_un addr;
  if (!make_address(window.socketPath, addr)) return r;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return r;
  int rc;
  do rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == ECONNREFUSED) unlink(window.socketPath.c_str());  // nobody listens any more
    close(fd);
    return r;
  }
  if (!peer_is_us(fd)) {
    close(fd);
    return r;
  }
  unsigned char request[kRequestSize];
  std::memcpy(request, kMagic, sizeof kMagic);
  std::memcpy(request + 4, &message.message, 4);
  std::memcpy(request + 8, &message.wParam, 8);
  std::memcpy(request + 16, &message.lParam, 8);
  if (!write_all(fd, request, sizeof request)) {
    close(fd);
    return r;
  }
  std::int64_t result = 0;
  int got = read_exact(fd, &result, sizeof result, timeoutMs);
  close(fd);
  if (got == 1) {
    r.outcome = SendOutcome::Answered;
    r.result = result;
  } else if (got == 0) {
    r.outcome = SendOutcome::Closed;
  } else {
    r.outcome = SendOutcome::TimedOut;
  }
  return r;
}

// Waits add up: three silent windows at 30000 ms each take 90 seconds. Results are appended to
// whatever the vector already holds, including those for windows that timed out or were
// unreachable, which the returned number leaves out.
int send_to_windows(const std::string& classContains, std::uint32_t message, std::int64_t wParam,
                    std::int64_t lParam, int timeoutMs, std::vector<SendResult>* results) {
  int taken = 0;
  for (const WindowInfo& w : find_windows(classContains)) {
    SendResult r = send_window_message(w, WindowMessage{message, wParam, lParam}, timeoutMs);
    if (r.outcome == SendOutcome::Answered || r.outcome == SendOutcome::Closed) ++taken;
    if (results) results->push_back(std::move(r));
  }
  return taken;
}

}  // namespace platform
