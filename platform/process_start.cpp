#include "platform/process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

namespace platform {
namespace {

// Everything the child needs is prepared before fork: after it, in a threaded process,
// only async-signal-safe calls are allowed.
struct Prepared {
  std::string path;
  std::string folder;
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

std::string resolve(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return program;
  const char* pathVar = std::getenv("PATH");
  std::string dirs = pathVar && *pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    std::string candidate = dir + "/" + program;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return program;
}

Prepared prepare(const std::string& program, const std::vector<std::string>& args,
                 const std::string& folder) {
  Prepared p;
  p.path = resolve(program);
  p.folder = folder;
  p.storage.reserve(args.size() + 1);
  p.storage.push_back(program);
  for (const auto& a : args) p.storage.push_back(a);
  for (auto& s : p.storage) p.argv.push_back(s.data());
  p.argv.push_back(nullptr);
  return p;
}

// In the child: reset what exec would otherwise inherit from us, then run the program.
// On failure errno goes through the close-on-exec pipe.
[[noreturn]] void exec_child(const Prepared& p, int errorPipe, bool detach) {
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  sigaction(SIGCHLD, &dfl, nullptr);
  sigaction(SIGXFSZ, &dfl, nullptr);
  if (detach) {
    int nul = ::open("/dev/null", O_RDWR);
    if (nul >= 0) {
      ::dup2(nul, 0);
      ::dup2(nul, 1);
      ::dup2(nul, 2);
      if (nul > 2) ::close(nul);
    }
  }
#ifdef CLOSE_RANGE_CLOEXEC
  // No descriptor of ours (sockets, lock files) may leak into the new program.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
  if (!p.folder.empty() && ::chdir(p.folder.c_str()) != 0) {
    int e = errno;
    ssize_t ignored = ::write(errorPipe, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  ::execv(p.path.c_str(), p.argv.data());
  int e = errno;
  ssize_t ignored = ::write(errorPipe, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

// True when the program was executed: the pipe closes on exec without a word.
bool exec_succeeded(int readEnd) {
  int e = 0;
  ssize_t n;
  do {
    n = ::read(readEnd, &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(readEnd);
  return n == 0;
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool start_detached(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workingFolder) {
  if (program.empty()) return false;
  Prepared p = prepare(program, args, workingFolder);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // Fork twice: the middle process makes the new session and exits at once, so the
  // program is adopted by init and we never have to wait for it.
  pid_t middle = ::fork();
  if (middle < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (middle == 0) {
    ::close(fds[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild < 0) {
      int e = errno;
      ssize_t ignored = ::write(fds[1], &e, sizeof e);
      (void)ignored;
      _exit(127);
    }
    if (grandchild == 0) exec_child(p, fds[1], true);
    _exit(0);
  }
  ::close(fds[1]);
  reap(middle);
  return exec_succeeded(fds[0]);
}

int start_child(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingFolder) {
  if (program.empty()) return -1;
  Prepared p = prepare(program, args, workingFolder);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(fds[0]);
    exec_child(p, fds[1], false);
  }
  ::close(fds[1]);
  if (!exec_succeeded(fds[0])) {
    reap(pid);
    return -1;
  }
  return pid;
}

bool wait_child(int pid, int timeoutMs, int* exitCode) {
  if (pid <= 0) return false;
  int status = 0;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pid_t r = ::waitpid(pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return false;
    if (timeoutMs >= 0) {
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsed >= timeoutMs) return false;
      struct timespec pause = {0, 5 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  if (exitCode) {
    if (WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) *exitCode = 128 + WTERMSIG(status);
    else *exitCode = -1;
  }
  return true;
}

}  // namespace platform
