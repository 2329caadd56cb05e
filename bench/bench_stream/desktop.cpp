#include "bench_stream/desktop.h"
#include "bench_stream/process_usage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/station_list.h"
#include "player/catalogue/name_list.h"
#include "player/settings_files.h"
#include "testkit/icecast_server.h"
#include "testkit/x_desktop.h"

namespace bench_stream {
namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Runs a command with the extra environment to its end; whether it succeeded.
bool run_quietly(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  pid_t pid = testkit::spawn_with_env(argv, env);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The player's folders with the 100,000-station list, the station n listened to last and
// started again at start-up (AutoPlay), as a user who left it playing.
struct PlayerHome {
  std::string root;
  std::vector<std::string> env;
  void prepare(const std::string& folder, const std::string& url) {
    root = folder;
    for (const char* sub : {"", "/appdata", "/appdata/Orvalinta", "/home", "/temp", "/run", "/config"})
      mkdir((root + sub).c_str(), 0700);
    write_file(root + "/appdata/Orvalinta/settings.ini", "[Radio]\r\nAutoPlay=1\r\n");
    autoplay(url);
    env = {"APPDATA=" + root + "/appdata", "USERPROFILE=" + root + "/home", "TEMP=" + root + "/temp",
           "XDG_RUNTIME_DIR=" + root + "/run", "XDG_CONFIG_HOME=" + root + "/config",
           "SDL_AUDIODRIVER=pulseaudio", "ORVA_AUDIO_OUTPUT="};
  }
  void autoplay(const std::string& url) const {
    SessionState session = default_session_state(today_date());
    set_last_url(session, url);
    write_file(root + "/appdata/Orvalinta/settings2.dat",
               std::string(reinterpret_cast<const char*>(&session), sizeof session));
  }
};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- first sound as heard -------------------------------------------------------------------

// Records a sink's monitor through parec and tells when the first non-silent sample of the
// stream arrived.
class MonitorTap {
 public:
  MonitorTap(const std::string& sink, const std::vector<std::string>& pulseEnv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(fds[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      for (const std::string& e : pulseEnv) putenv(strdup(e.c_str()));
      const std::string device = "--device=" + sink + ".monitor";
      execlp("parec", "parec", device.c_str(), "--format=s16le", "--rate=44100", "--channels=2", "--raw",
             "--latency-msec=10", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~MonitorTap() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // Waits until the recording runs: its first bytes came.
  bool running(int timeoutMs = 5000) {
    return read_until([](const int16_t*, size_t) { return size_t(0); }, Clock::now() + std::chrono::milliseconds(timeoutMs));
  }
  // The moment the first sample above the threshold arrived; false at the deadline.
  bool first_sound(Clock::time_point deadline, Clock::time_point& at) {
    return read_until(
        [](const int16_t* s, size_t n) {
          for (size_t i = 0; i < n; ++i)
            if (std::abs(s[i]) > kThreshold) return n - i;
          return size_t(0);
        },
        deadline, &at);
  }

 private:
  static constexpr int kThreshold = 100;  // of 32767: well above rounding, far below the noise's level
  // Reads blocks until found() returns how many samples of the block stand from the hit to
  // its end (0: no hit); at gets the hit's arrival, the block's arrival less those samples.
  template <class Found>
  bool read_until(Found found, Clock::time_point deadline, Clock::time_point* at = nullptr) {
    while (fd_ >= 0 && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      int left = static_cast<int>(std::max<double>(1, ms_between(Clock::now(), deadline)));
      if (poll(&p, 1, std::min(left, 50)) <= 0) continue;
      ssize_t n = read(fd_, buf_ + held_, sizeof buf_ - held_);
      const auto arrived = Clock::now();
      if (n <= 0) return false;
      size_t bytes = held_ + static_cast<size_t>(n);
      size_t samples = bytes / 2;
      size_t rest = found(reinterpret_cast<const int16_t*>(buf_), samples);
      held_ = bytes % 2;
      if (held_) buf_[0] = buf_[bytes - 1];
      if (rest) {
        if (at) *at = arrived - std::chrono::microseconds(static_cast<long>(rest / 2 * 1e6 / 44100));
        return true;
      }
      if (!at) return true;  // running: one block was enough
    }
    return false;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  alignas(int16_t) char buf_[65536];
  size_t held_ = 0;
};

// Milliseconds from the exec of argv to its first sound at the sink's monitor; -1 when
// none came within 20 s. The program is ended (in order) before the next start.
double first_sound_ms(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& sink, const std::vector<std::string>& pulseEnv, const std::string& log) {
  MonitorTap tap(sink, pulseEnv);
  if (!tap.running()) return -1;
  const auto t0 = Clock::now();
  pid_t pid = testkit::spawn_with_env(argv, env, log);
  Clock::time_point at;
  bool heard = pid > 0 && tap.first_sound(t0 + std::chrono::seconds(20), at);
  testkit::end_process(pid, 5000);
  return heard ? ms_between(t0, at) : -1;
}

}  // namespace

bool run_desktop(const DesktopOptions& o) {
  // Two stations of the list: one on a mount with Icecast's usual burst, one without.
  const int burstStation = bench::kStations / 2, plainStation = burstStation + 1;
  const std::string burstMount = "/s" + std::to_string(bench::station_id(burstStation));
  const std::string plainMount = "/s" + std::to_string(bench::station_id(plainStation));
  testkit::IcecastServer ice({{burstMount, "", 0}, {plainMount, "", 0, 0}});
  if (!ice.start()) {
    fprintf(stderr, "bench_stream: %s\n", ice.why().c_str());
    return false;
  }
  char dir[] = "/tmp/orva-bench-desk-XXXXXX";
  if (!mkdtemp(dir)) return false;
  chmod(dir, 0755);
  const std::string root = dir;
  const std::string mp3 = root + "/noise.mp3";
  if (!testkit::IcecastServer::makeMp3(mp3, 30, 128) || !ice.startSource(mp3, burstMount, true) ||
      !ice.startSource(mp3, plainMount, true) || !ice.waitForMount(burstMount) || !ice.waitForMount(plainMount)) {
    fprintf(stderr, "bench_stream: no stream source for the desktop\n");
    return false;
  }
  testkit::XDesktop desk(true);
  testkit::PulseSink sink;
  if (!desk.ok() || !sink.ok()) {
    fprintf(stderr, "bench_stream: no desktop: %s %s\n", desk.why().c_str(), sink.why().c_str());
    return false;
  }
  // A second sink, so that mpv's first sound never mixes with the player's.
  const std::vector<std::string> pulse = sink.env();
  if (!run_quietly({"pactl", "load-module", "module-null-sink", "sink_name=mpv", "rate=44100", "channels=2"}, pulse)) {
    fprintf(stderr, "bench_stream: no second sink\n");
    return false;
  }
  PlayerHome home;
  home.prepare(root + "/player", ice.url(burstMount));
  if (!bench::write_station_list(home.root + "/appdata/Orvalinta",
                                 static_cast<int>(read_name_list(o.dataSource + "/genre.dat").size()),
                                 static_cast<int>(read_name_list(o.dataSource + "/country.dat").size()))) {
    fprintf(stderr, "bench_stream: no station list\n");
    return false;
  }
  const std::vector<std::string> playerEnv =
      joined(joined(joined(desk.env(), pulse), home.env), {"ORVALINTA_PLAYLIST_BASE=" + ice.url("/s")});
  auto mpvArgs = [&](const std::string& url) {
    return std::vector<std::string>{"mpv", "--no-config", "--really-quiet", "--no-video", "--ao=pulse", url};
  };

  // Side by side on the same sink over the same window.
  const std::vector<std::string> onOut = {"PULSE_SINK=out"};
  pid_t player = testkit::spawn_with_env({o.player}, joined(playerEnv, onOut), root + "/player.log");
  pid_t mpv = testkit::spawn_with_env(mpvArgs(ice.url(burstMount)), joined(pulse, onOut), root + "/mpv.log");
  std::this_thread::sleep_for(std::chrono::seconds(o.warmupS));
  const Usage before[2] = {usage_of(player), usage_of(mpv)};
  const auto windowStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.windowS));
  const Usage after[2] = {usage_of(player), usage_of(mpv)};
  const double seconds = ms_between(windowStart, Clock::now()) / 1000.0;
  const bool bothRunning = alive(player) && alive(mpv) && !desk.visible_windows(player).empty();
  testkit::end_process(player, 5000);
  testkit::end_process(mpv, 2000);
  if (!bothRunning) {
    fprintf(stderr, "bench_stream: the player or mpv ended on the desktop (see %s)\n", root.c_str());
    return false;
  }
  const double playerMs = (after[0].cpuMs - before[0].cpuMs) / seconds;
  const double mpvMs = (after[1].cpuMs - before[1].cpuMs) / seconds;
  printf("desktop_window_s %.1f s\n", seconds);
  printf("player_desktop_ms_per_s %.2f ms/s\n", playerMs);
  printf("mpv_pulse_ms_per_s %.2f ms/s\n", mpvMs);
  printf("player_desktop_ratio_vs_mpv %.3f ratio\n", mpvMs > 0 ? playerMs / mpvMs : 0.0);
  printf("player_desktop_rss_mb %.1f MB\n", after[0].rssMb);
  printf("mpv_pulse_rss_mb %.1f MB\n", after[1].rssMb);
  fflush(stdout);

  // First sound, each program on its own sink, starts taken in turns.
  struct Server {
    const char* suffix;
    std::string url;
  } servers[] = {{"", ice.url(burstMount)}, {"_noburst", ice.url(plainMount)}};
  bool allHeard = true;
  for (const Server& s : servers) {
    home.autoplay(s.url);
    std::vector<double> playerStarts, mpvStarts;
    for (int k = 0; k < o.starts; ++k) {
      double p = first_sound_ms({o.player}, joined(playerEnv, onOut), "out", pulse, root + "/player.log");
      double m = first_sound_ms(mpvArgs(s.url), joined(pulse, {"PULSE_SINK=mpv"}), "mpv", pulse, root + "/mpv.log");
      if (p < 0 || m < 0) allHeard = false;
      if (p >= 0) playerStarts.push_back(p);
      if (m >= 0) mpvStarts.push_back(m);
    }
    printf("player_first_sound%s_ms %.1f ms\n", s.suffix, median(playerStarts));
    printf("mpv_first_sound%s_ms %.1f ms\n", s.suffix, median(mpvStarts));
    fflush(stdout);
  }
  if (!allHeard) {
    fprintf(stderr, "bench_stream: a start was not heard within 20 s (see %s)\n", root.c_str());
    return false;
  }
  std::string rm = "rm -rf '" + root + "'";
  if (std::system(rm.c_str()) != 0) {
  }
  return true;
}

}  // namespace bench_stream
