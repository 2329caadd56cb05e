#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// A real desktop for the tests that go the user's way: an Xvfb display with the openbox
// window manager and, when asked, a tint2 panel with or without a notification area.
// Pointer and keys go through XTest (xdotool); what the user would see is read back from
// the window system or a screenshot. Every helper process dies with the test process.
namespace testkit {

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Starts a program with the given extra environment ("NAME=value"); its output goes to
// logFile (or nowhere). It is killed with the test process. -1 when it cannot be started.
// beforeExec runs in the child right before the program (async-signal-safe calls only,
// such as setrlimit).
pid_t spawn_with_env(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& logFile = "", void (*beforeExec)() = nullptr);
// Ends a spawned program (SIGTERM, then SIGKILL after graceMs) and reaps it.
void end_process(pid_t pid, int graceMs = 2000);
// Waits up to timeoutMs for a spawned program to end and reaps it: its exit code, 128 +
// the signal that ended it, or -1 while it still runs.
int wait_exit(pid_t pid, int timeoutMs = 20000);

class XDesktop {
 public:
  enum class Panel { None, WithoutTray, WithTray };
  explicit XDesktop(bool windowManager = true, Panel panel = Panel::None, int width = 1280, int height = 900);
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& display() const { return display_; }  // ":N"
  // "DISPLAY=:N" and the xcb platform, for spawn_with_env.
  std::vector<std::string> env() const;

  // Ends the X server under every program on it, as a log-off or a dropped remote
  // session does.
  void end_display();

  // Runs a command on this display and returns what it printed on standard output.
  std::string run(const std::vector<std::string>& argv, int* status = nullptr) const;

  // The process's visible top-level windows (xdotool search --onlyvisible --pid).
  std::vector<unsigned long> visible_windows(pid_t pid) const;
  // Waits until the process shows at least count visible windows; the newest list.
  std::vector<unsigned long> wait_for_windows(pid_t pid, size_t count, int timeoutMs = 10000) const;
  // The window's client area in root coordinates.
  WindowGeometry geometry(unsigned long window) const;
  std::string window_name(unsigned long window) const;

  void move_pointer(int x, int y) const;
  void click(int x, int y, int button = 1) const;
  void press(int x, int y, int button = 1) const;
  void release(int button = 1) const;
  void key(const std::string& keysym) const;  // xdotool key names: "Return", "ctrl+a"
  void type(const std::string& text) const;
  void activate(unsigned long window) const;

  // The whole screen as a PNG file; true when written.
  bool screenshot(const std::string& pngPath) const;
  // The screen's pixels (RGB, row by row) of a rectangle; empty on failure.
  std::vector<uint8_t> grab(int x, int y, int width, int height) const;

 private:
  bool start_xvfb(int width, int height);
  std::string display_, why_;
  pid_t xvfb_ = -1, wm_ = -1, panel_ = -1;
  std::string folder_;
};

// A PulseAudio server of the test's own with one null sink "out", in a private runtime
// folder. Programs given env() play into it; capture() records what reaches the sink.
class PulseSink {
 public:
  PulseSink();
  ~PulseSink();
  PulseSink(const PulseSink&) = delete;
  PulseSink& operator=(const PulseSink&) = delete;
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // PULSE_SERVER and PULSE_RUNTIME_PATH of this server.
  std::vector<std::string> env() const;
  // Records ms milliseconds of the sink's monitor as 16-bit stereo at 44100 Hz.
  std::vector<int16_t> capture(int ms) const;

 private:
  std::string folder_, why_;
  pid_t server_ = -1;
};

}  // namespace testkit
