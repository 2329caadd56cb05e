/*
 * Runs a private X display and a PulseAudio server as child processes and lets tests act on them
 * through command-line tools such as xdotool, xwininfo, ffmpeg and pactl. Long-lived helpers go
 * through spawn_with_env and end with end_process; short commands go through run_capture, which
 * collects their output. Both paths fork and meet in exec_child. The constructors start things in
 * order of need, each step waiting until the last one answers, and stop at the first failure with
 * a reason in why_. Logs and sockets live in a folder under /tmp that the destructors remove after
 * the processes have ended.
 */
#include "testkit/x_desktop.h"

#include "testkit/waiting.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testkit {
namespace {

using Clock = std::chrono::steady_clock;


// Child side of a spawn: dies with its parent, takes the extra environment, execs. Output
// and errors go to the given descriptors, or nowhere for -1.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             int outFd, int errFd, pid_t parent, void (*beforeExec)() = nullptr) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent ended before prctl took effect, no death signal will come; a changed parent pid
  // reveals that and the child leaves at once.
  if (getppid() != parent) _exit(127);
  // A process group of its own, numbered like the child's pid, lets end_process kill the program
  // together with its helpers through kill(-pid).
  setpgid(0, 0);
  int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  // dup2 clears close-on-exec on the copy, so descriptors 1 and 2 survive the exec although the
  // originals were opened with O_CLOEXEC.
  dup2(outFd >= 0 ? outFd : devnull, 1);
  dup2(errFd >= 0 ? errFd : devnull, 2);
  // putenv keeps the pointer it is given, hence the copy. Entries are applied in order, so a later
  // one wins over an earlier one of the same name.
  for (const auto& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (beforeExec) beforeExec();
  execvp(args[0], args.data());
  // Reached only when execvp failed. _exit skips the exit handlers and stdio buffers inherited
  // from the parent; the caller sees exit code 127.
  _exit(127);
}

// Runs argv to its end and returns its standard output (at most limit bytes, then it is
// ended); status gets the exit code, or -1.
std::string run_capture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        int* status, size_t limit = 64 << 20, int timeoutMs = 30000) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (status) *status = -1;
    return {};
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) exec_child(argv, env, fds[1], -1, parent);
  // While the parent held its own copy of the write end, read would never report the end of the
  // output.
  close(fds[1]);
  std::string out;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[65536];
  bool ended = false;
  while (pid > 0 && out.size() < limit && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waiting in slices of 100 ms brings the loop back to its deadline check even when the program
    // prints nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    // The read is capped at what is left of limit, so out never grows beyond it.
    ssize_t n = read(fds[0], buf, std::min(sizeof buf, limit - out.size()));
    if (n <= 0) {
      ended = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int st = 0;
  if (pid > 0) {
    // Without an end of output the loop stopped on limit or deadline, and the program may run on
    // for ever; it is killed so that waitpid returns. Its status is then normally -1, even though
    // the collected output is good.
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  if (status) *status = (pid > 0 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string make_folder(const char* prefix) {
  // mkdtemp replaces the six X's in place, so tmpl holds the real path afterwards. An empty result
  // means failure.
  std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

}  // namespace

// A program that cannot be executed still yields a valid pid here; it shows up later as exit code
// 127. Output and errors share one descriptor in append mode, so they stay in the order written
// and an existing log is continued.
pid_t spawn_with_env(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& logFile, void (*beforeExec)()) {
  int out = -1;
  if (!logFile.empty()) out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) exec_child(argv, env, out, out, parent, beforeExec);
  if (out >= 0) close(out);
  return pid;
}

int wait_exit(pid_t pid, int timeoutMs) {
  if (pid <= 0) return -1;
  int status = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    // A timeout leaves the process running and unreaped, so the caller can wait again or call
    // end_process.
    if (Clock::now() > deadline) return -1;
    sleep_ms(10);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by SIGTERM (15) gives 128 + 15 = 143.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void end_process(pid_t pid, int graceMs) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    sleep_ms(20);
  }
  // SIGTERM went to the program alone; now its whole group is killed. The second kill covers a
  // child that has not reached setpgid yet and so has no group of its own.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

XDesktop::XDesktop(bool windowManager, Panel panel, int width, int height) {
  folder_ = make_folder("orva-xdesk");
  if (folder_.empty()) {
    why_ = "no temporary folder";
    return;
  }
  if (!start_xvfb(width, height)) return;
  if (windowManager) {
    wm_ = spawn_with_env({"openbox", "--sm-disable"}, env(), folder_ + "/openbox.log");
    // openbox has taken the screen once it names itself on the root window; on a loaded
    // machine its start can take several seconds.
    bool up = wait_until(
        [&] { return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; },
        20000);
    if (!up) {
      why_ = "openbox did not start";
      return;
    }
  }
  if (panel != Panel::None) {
    std::string rc = folder_ + "/tint2rc";
    std::ofstream(rc) << "panel_items = " << (panel == Panel::WithTray ? "TS" : "T") << "\n"
                      << "panel_position = bottom center horizontal\npanel_size = 100% 30\n"
                         "systray_padding = 2 2 2\nsystray_icon_size = 22\n";
    panel_ = spawn_with_env({"tint2", "-c", rc}, env(), folder_ + "/tint2.log");
    bool up = wait_until(
        [&] {
          // xdotool prints window ids as decimal numbers, so any digit means that the panel is
          // visible.
          return run({"xdotool", "search", "--onlyvisible", "--class", "tint2"}).find_first_of("0123456789") !=
                 std::string::npos;
        },
        20000);
    if (!up) {
      why_ = "tint2 did not start";
      return;
    }
    sleep_ms(300);  // the notification area takes its selection after the panel shows
  }
}

bool XDesktop::start_xvfb(int width, int height) {
  int fds[2];
  // A plain pipe without close-on-exec: Xvfb must inherit the write end, whose number it gets with
  // -displayfd. It picks a free display and writes its number and a newline there.
  if (pipe(fds) != 0) {
    why_ = "no pipe";
    return false;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_t parent = getpid();
  xvfb_ = fork();
  if (xvfb_ == 0) {
    close(fds[0]);
    int log = open((folder_ + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    exec_child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                "-auth", "/dev/null"},
               {}, log, log, parent);
  }
  // With this copy closed, an Xvfb that dies early hangs up the pipe, and the loop below ends at
  // once instead of after 15 seconds.
  close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline && poll(&p, 1, 200) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    // Read byte by byte up to the newline: "9", "9", "\n" gives display ":99".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    why_ = "Xvfb did not start (see " + folder_ + "/xvfb.log)";
    return false;
  }
  display_ = ":" + number;
  return true;
}

void XDesktop::end_display() {
  end_process(xvfb_, 5000);
  // Forgetting the reaped pid keeps the destructor from signalling a process that may have taken
  // the number since.
  xvfb_ = -1;
}

// Clients end before the X server they are connected to. Helpers that were never started have pid
// -1, which end_process ignores, so this also works after a failed constructor.
XDesktop::~XDesktop() {
  end_process(panel_, 500);
  end_process(wm_, 500);
  end_process(xvfb_, 1000);
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

std::vector<std::string> XDesktop::env() const {
  return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XAUTHORITY=/dev/null"};
}

std::string XDesktop::run(const std::vector<std::string>& argv, int* status) const {
  return run_capture(argv, env(), status);
}

std::vector<unsigned long> XDesktop::visible_windows(pid_t pid) const {
  std::istringstream in(run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
  std::vector<unsigned long> ids;
  unsigned long id;
  while (in >> id) ids.push_back(id);
  return ids;
}

// Looks at least once, even with a timeout of 0. After a timeout the list may be shorter than
// count, so callers check its size.
std::vector<unsigned long> XDesktop::wait_for_windows(pid_t pid, size_t count, int timeoutMs) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<unsigned long> ids;
  do {
    ids = visible_windows(pid);
    if (ids.size() >= count) return ids;
    sleep_ms(50);
  } while (Clock::now() < deadline);
  return ids;
}

WindowGeometry XDesktop::geometry(unsigned long window) const {
  std::istringstream in(run({"xwininfo", "-id", std::to_string(window)}));
  WindowGeometry g;
  std::string line;
  // Takes the number after key if the current line has it; atoi skips the blanks between. The
  // match is case-sensitive, so "Border width:" does not pass for "Width:". Values not found stay
  // 0.
  auto value = [&](const char* key, int& out) {
    auto at = line.find(key);
    if (at != std::string::npos) out = std::atoi(line.c_str() + at + std::strlen(key));
  };
  while (std::getline(in, line)) {
    value("Absolute upper-left X:", g.x);
    value("Absolute upper-left Y:", g.y);
    value("Width:", g.width);
    value("Height:", g.height);
  }
  return g;
}

std::string XDesktop::window_name(unsigned long window) const {
  std::string name = run({"xdotool", "getwindowname", std::to_string(window)});
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

void XDesktop::move_pointer(int x, int y) const {
  // "--sync" waits for the pointer to move, which it never does when it is there already.
  std::string at = run({"xdotool", "getmouselocation", "--shell"});
  // The newline after Y belongs to the match: without it, a target of Y=10 would be taken as
  // reached at Y=100.
  if (at.find("X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n") != std::string::npos) return;
  run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

void XDesktop::click(int x, int y, int button) const {
  move_pointer(x, y);
  run({"xdotool", "click", std::to_string(button)});
}

void XDesktop::press(int x, int y, int button) const {
  move_pointer(x, y);
  run({"xdotool", "mousedown", std::to_string(button)});
}

// Acts wherever the pointer is now, so press, move_pointer and release together make a drag.
void XDesktop::release(int button) const { run({"xdotool", "mouseup", std::to_string(button)}); }

void XDesktop::key(const std::string& keysym) const { run({"xdotool", "key", "--clearmodifiers", keysym}); }

void XDesktop::type(const std::string& text) const { run({"xdotool", "type", "--delay", "30", text}); }

// Needs a window manager that handles activation requests; --sync waits until the window is
// active.
void XDesktop::activate(unsigned long window) const {
  run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
}

bool XDesktop::screenshot(const std::string& pngPath) const {
  int status = -1;
  run({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-i", display_, "-frames:v", "1", pngPath}, &status);
  return status == 0;
}

std::vector<uint8_t> XDesktop::grab(int x, int y, int width, int height) const {
  int status = -1;
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string at = display_ + "+" + std::to_string(x) + "," + std::to_string(y);
  std::string raw = run({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", size, "-i", at,
                         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                        &status);
  // Three bytes per pixel: a 10 x 10 rectangle must give exactly 300 bytes, and a partial frame
  // counts as failure.
  if (status != 0 || raw.size() != static_cast<size_t>(width) * height * 3) return {};
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

PulseSink::PulseSink() {
  folder_ = make_folder("orva-pulse");
  if (folder_.empty()) {
    why_ = "no temporary folder";
    return;
  }
  chmod(folder_.c_str(), 0700);
  std::vector<std::string> own = {"XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_, "PULSE_RUNTIME_PATH=" + folder_};
  // In the foreground, as a child of the test, so that it dies with the test.
  server_ = spawn_with_env({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + folder_ + "/native",
                            "--load=module-null-sink sink_name=out rate=44100 channels=2"},
                           own, folder_ + "/pulse.log");
  // pactl succeeds only once the server answers, so this both waits for it and makes "out" the
  // default sink. The pauses add up to 5 seconds (200 x 25 ms), plus the time pactl itself takes.
  for (int i = 0; i < 200 && server_ > 0; ++i) {
    int status = -1;
    run_capture({"pactl", "set-default-sink", "out"}, env(), &status);
    if (status == 0) return;
    sleep_ms(25);
  }
  why_ = "pulseaudio did not start (see " + folder_ + "/pulse.log)";
}

PulseSink::~PulseSink() {
  if (folder_.empty()) return;
  end_process(server_, 2000);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> PulseSink::env() const {
  return {"PULSE_SERVER=unix:" + folder_ + "/native", "PULSE_RUNTIME_PATH=" + folder_, "PULSE_COOKIE=/dev/null"};
}

std::vector<int16_t> PulseSink::capture(int ms) const {
  // A frame is 4 bytes, two channels of 16 bits. 1000 ms gives 44100 frames, 176400 bytes; 25 ms
  // gives 1102 whole frames, 4408 bytes, because the division rounds down before the
  // multiplication by 4.
  size_t bytes = static_cast<size_t>(ms) * 44100 / 1000 * 4;
  // parec records without end; reaching bytes is what stops it. If too little arrives within ms +
  // 5000, the result is shorter than asked.
  std::string raw = run_capture({"parec", "--device=out.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                                 "--raw", "--latency-msec=20"},
                                env(), nullptr, bytes, ms + 5000);
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

}  // namespace testkit
