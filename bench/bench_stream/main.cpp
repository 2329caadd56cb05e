// bench_stream: one 128 kbit/s MP3 stream of a loopback Icecast, played at the same time
// by the audio engine alone, by mpv and by the whole player (offscreen), each to a null
// output that takes the samples in real time. After a warm-up all three are measured over
// the same window: CPU time from /proc (utime + stime deltas, every thread) per second of
// audio, resident size, and the time from the process start to its first audio. Then the
// user's path (desktop.h): the player shown on a desktop with sound through SDL beside
// mpv --ao=pulse, and the first sound of each as heard at the sink.
// Usage: bench_stream [window seconds] [warm-up seconds] [starts]   (default 60 10 5)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/bass.h"
#include "bench_stream/desktop.h"
#include "bench_stream/process_usage.h"
#include "player/settings_files.h"
#include "support/build_constants.h"
#include "testkit/icecast_server.h"

namespace {

using bench_stream::Usage;
using bench_stream::usage_of;
using Clock = std::chrono::steady_clock;

// Signed: the result is negative when b lies before a, which read_line relies on clamping.
double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The engine's side, in a process of its own: reports its first decoded audio on
// stdout, plays until stdin closes, then reports the bytes played.
int runEngine(const char* url) {
  // Set here as well as in main, so a direct run with --engine uses the null output too.
  setenv("ORVA_AUDIO_OUTPUT", "null", 1);
  // A failure here or at the open below ends the process, which closes its stdout; the parent's
  // read_line then returns false at the end of the pipe and need not wait out its deadline.
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 2;
  HSTREAM h = BASS_StreamCreateURL(url, 0, BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE, nullptr, nullptr);
  if (!h) {
    fprintf(stderr, "engine: open failed, error %d\n", BASS_ErrorGetCode());
    return 3;
  }
  BASS_ChannelPlay(h, FALSE);
  QWORD bytes = 0;
  const auto t0 = Clock::now();
  // The byte counter is polled each millisecond, so that is about the resolution of the engine's
  // first-audio time. After 15 s the loop ends even in silence; a stream that never plays is then
  // caught by main, which rejects a run with zero bytes played.
  while (Clock::now() - t0 < std::chrono::seconds(15)) {
    if (ORVA_NullOutputStats(h, &bytes, nullptr) && bytes > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  printf("first\n");
  // Stdout is a pipe here and therefore fully buffered. Without the flush the line would stay in
  // this process and the parent would time nothing.
  fflush(stdout);
  char c;
  // Blocks without using CPU while the engine's own threads play, so the measured time is theirs.
  // The parent closing its end of the pipe makes read return 0.
  while (read(0, &c, 1) > 0) {
  }
  // The total has to be read before BASS_StreamFree, while the handle is still valid.
  ORVA_NullOutputStats(h, &bytes, nullptr);
  printf("%llu %u\n", static_cast<unsigned long long>(bytes), BASS_GetConfig(BASS_CONFIG_BUFFER));
  fflush(stdout);
  BASS_StreamFree(h);
  BASS_Free();
  return 0;
}

// A child that dies with the benchmark; stdin and stdout optionally from pipes.
pid_t spawn(const std::vector<std::string>& args, int in = -1, int out = -1, const char* log = "/dev/null") {
  // The pointers refer to the strings in args, which live until the exec. The array is built
  // before the fork, so the child has nothing to allocate.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Taken before the fork, so the child can compare it with its parent later on.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between the fork and the prctl call, the death signal would never come.
    // The changed parent id reveals that case and the child leaves at once.
    if (getppid() != parent) _exit(126);
    int devnull = open("/dev/null", O_RDWR);
    int err = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in >= 0 ? in : devnull, 0);
    dup2(out >= 0 ? out : devnull, 1);
    dup2(err >= 0 ? err : devnull, 2);
    // Drops the inherited pipe ends, which matters for ending the engine: if any child kept a copy
    // of the write end of its stdin, closing it in main would not give the end of file that the
    // engine waits for.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    execvp(argv[0], argv.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the parent, which could otherwise be run or written twice.
    _exit(127);
  }
  return pid;
}

// Whether the process holds an established TCP connection to the loopback port.
bool connected_to(pid_t pid, int port) {
  std::vector<std::string> sockets;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  // Collects the inode numbers of the sockets the process holds, as the kernel's connection table
  // names sockets by inode and not by process. Descriptors from 1024 up are not looked at.
  for (int fd = 0; fd < 1024; ++fd) {
    char target[64];
    ssize_t n = readlink((fds + "/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    // A link reads "socket:[12345]": eight characters are skipped and the closing bracket is cut
    // off, leaving "12345".
    if (std::strncmp(target, "socket:[", 8) == 0) sockets.emplace_back(target + 8, std::strlen(target + 8) - 1);
  }
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  // The first line holds the column titles.
  std::getline(tcp, line);
  char remote[16];
  // The table writes ports as four upper-case hex digits, so port 8000 is looked for as ":1F40",
  // five characters at the end of the remote address.
  std::snprintf(remote, sizeof remote, ":%04X", port);
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string slot, local, rem, state, queues, timer, retr, uid, timeout, inode;
    f >> slot >> local >> rem >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    // State 01 is an established connection. The inode test is needed because the engine and mpv
    // are connected to the same port.
    if (state == "01" && rem.size() > 5 && rem.substr(rem.size() - 5) == remote &&
        std::find(sockets.begin(), sockets.end(), inode) != sockets.end())
      return true;
  }
  return false;
}

// waitpid gives 0 only while the child runs. A child that has ended is reaped by this very call.
bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

void stop(pid_t pid) {
  // kill with 0 or -1 would signal the whole process group or every process it may reach, so a
  // failed fork must not get past here.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  // Reaps the child, so it is really gone before the folder it uses is removed.
  waitpid(pid, nullptr, 0);
}

// Waits for a line on fd; false at the deadline or the end of the pipe.
bool read_line(int fd, std::string& line, Clock::time_point deadline) {
  line.clear();
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // At least 1 ms, since a negative timeout would make poll wait without end if the deadline
    // passed just now.
    int left = static_cast<int>(std::max<double>(1, ms_between(Clock::now(), deadline)));
    if (poll(&p, 1, left) <= 0) continue;
    char c;
    // One byte at a time, so nothing after the newline is taken: the engine's pipe is read again
    // later for its totals.
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

// mpv's first audio: the playback-restart event of its IPC socket (the start of playback
// once the file is loaded and the audio output runs).
bool wait_mpv_playing(const std::string& socketPath, Clock::time_point deadline) {
  int fd = -1;
  while (Clock::now() < deadline) {
    // mpv creates the socket some time after its start, so connecting is tried every 2 ms, each
    // time with a fresh socket.
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    close(fd);
    fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (fd < 0) return false;
  // Already playing when the socket came late: the property shows a position at once.
  const char ask[] = "{\"command\":[\"observe_property\",1,\"playback-time\"]}\n";
  // The terminating zero is left out; the newline ends the command.
  if (write(fd, ask, sizeof ask - 1) < 0) {
    close(fd);
    return false;
  }
  std::string line;
  bool playing = false;
  while (!playing && read_line(fd, line, deadline)) {
    if (line.find("\"playback-restart\"") != std::string::npos) playing = true;
    // The property is reported with no value or null until there is a position, so only a message
    // with real data counts as playing.
    if (line.find("\"playback-time\"") != std::string::npos && line.find("\"data\":") != std::string::npos &&
        line.find("\"data\":null") == std::string::npos)
      playing = true;
  }
  close(fd);
  return playing;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A data folder whose catalogue holds one station, the stream, listened to last and
// started by the player itself (AutoPlay).
void prepare_player(const std::string& root, int stationId, const std::string& url) {
  // Parents come before their subfolders, since mkdir makes one level only.
  for (const char* sub : {"appdata", "appdata/Orvalinta", "home", "temp", "run", "config"})
    mkdir((root + "/" + sub).c_str(), 0700);
  char line[128];
  // Id and bitrate are stored in hex, XORed with the build's masks, so both must use the same
  // constants as the player's build.
  std::snprintf(line, sizeof line, "%X\t%X\tFFFF\tFFFF\tBench\tLoopback\r\n",
                static_cast<unsigned>(stationId) ^ build::kStationIdMask, 128u ^ build::kBitrateMask);
  write_file(root + "/appdata/Orvalinta/stations.dat", line);
  write_file(root + "/appdata/Orvalinta/settings.ini", "[Radio]\r\nAutoPlay=1\r\n");
  SessionState session = default_session_state(today_date());
  set_last_url(session, url);
  // The file is the raw bytes of the struct, so this program and the player must agree on its
  // layout.
  write_file(root + "/appdata/Orvalinta/settings2.dat",
             std::string(reinterpret_cast<const char*>(&session), sizeof session));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--engine") == 0) return runEngine(argv[2]);
  const int window = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const int warmup = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const int starts = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  // The player opens a catalogue station as the playlist base followed by its id.
  const int stationId = 1001;
  const std::string mount = "/s" + std::to_string(stationId);
  testkit::IcecastServer ice({{mount, "", 0}});
  if (!ice.start()) {
    fprintf(stderr, "bench_stream: %s\n", ice.why().c_str());
    return 1;
  }
  char dir[] = "/tmp/orva-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  chmod(dir, 0755);
  const std::string root = dir;
  const std::string mp3 = root + "/noise.mp3";
  if (!testkit::IcecastServer::makeMp3(mp3, 30, 128) || !ice.startSource(mp3, mount, true)) {
    fprintf(stderr, "bench_stream: no stream source\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the server's burst gathers
  const std::string url = ice.url(mount);
  prepare_player(root, stationId, url);

  setenv("ORVA_AUDIO_OUTPUT", "null", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("APPDATA", (root + "/appdata").c_str(), 1);
  setenv("USERPROFILE", (root + "/home").c_str(), 1);
  setenv("TEMP", (root + "/temp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("ORVALINTA_PLAYLIST_BASE", ice.url("/s").c_str(), 1);
  for (const char* service : {"ORVALINTA_WEB_HOST", "ORVALINTA_STATION_HOST"}) setenv(service, "127.0.0.1:1", 1);
  setenv("ORVALINTA_LIST_SERVICE", "http://127.0.0.1:1", 1);
  setenv("ORVALINTA_SITE", "http://127.0.0.1:1/", 1);
  setenv("ORVALINTA_PROXY_HOST", "127.0.0.1", 1);

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  int toEngine[2], fromEngine[2];
  if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return 1;
  const auto engineStart = Clock::now();
  pid_t engine = spawn({"/proc/self/exe", "--engine", url}, toEngine[0], fromEngine[1], (root + "/engine.log").c_str());
  close(toEngine[0]);
  close(fromEngine[1]);
  std::string line;
  bool engineFirst = read_line(fromEngine[0], line, deadline);
  const double engineFirstMs = ms_between(engineStart, Clock::now());

  const std::string ipc = root + "/mpv.sock";
  const auto mpvStart = Clock::now();
  pid_t mpv = spawn({"mpv", "--no-config", "--really-quiet", "--ao=null", "--vo=null", "--no-video", "--cache=no",
                     "--input-ipc-server=" + ipc, url},
                    -1, -1, (root + "/mpv.log").c_str());
  bool mpvFirst = wait_mpv_playing(ipc, deadline);
  const double mpvFirstMs = ms_between(mpvStart, Clock::now());

  pid_t player = spawn({ORVA_PLAYER_PROGRAM}, -1, -1, (root + "/player.log").c_str());

  std::this_thread::sleep_for(std::chrono::seconds(warmup));
  const pid_t pids[3] = {engine, mpv, player};
  Usage before[3], after[3];
  for (int k = 0; k < 3; ++k) before[k] = usage_of(pids[k]);
  const auto windowStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(window));
  for (int k = 0; k < 3; ++k) after[k] = usage_of(pids[k]);
  const double seconds = ms_between(windowStart, Clock::now()) / 1000.0;
  const bool allAlive = alive(engine) && alive(mpv) && alive(player);
  const bool playerListens = connected_to(player, ice.port());

  close(toEngine[1]);
  unsigned long long played = 0;
  unsigned bufferMs = 0;
  if (read_line(fromEngine[0], line, Clock::now() + std::chrono::seconds(5)))
    sscanf(line.c_str(), "%llu %u", &played, &bufferMs);
  for (pid_t pid : pids) stop(pid);
  std::string rm = "rm -rf '" + root + "'";
  if (std::system(rm.c_str()) != 0) {
  }
  if (!engineFirst || !mpvFirst || !allAlive || played == 0 || !playerListens) {
    fprintf(stderr, "bench_stream: a run failed (engine %s, mpv %s, player %s, all running %s)\n",
            engineFirst ? "played" : "silent", mpvFirst ? "played" : "silent",
            playerListens ? "connected" : "not connected", allAlive ? "yes" : "no");
    return 1;
  }

  auto perSecond = [&](int k) { return (after[k].cpuMs - before[k].cpuMs) / seconds; };
  printf("window_s %.1f s\n", seconds);
  printf("engine_ms_per_s %.2f ms/s\n", perSecond(0));
  printf("mpv_ms_per_s %.2f ms/s\n", perSecond(1));
  printf("player_ms_per_s %.2f ms/s\n", perSecond(2));
  printf("cpu_ratio_vs_mpv %.3f ratio\n", perSecond(1) > 0 ? perSecond(0) / perSecond(1) : 0.0);
  printf("player_ratio_vs_mpv %.3f ratio\n", perSecond(1) > 0 ? perSecond(2) / perSecond(1) : 0.0);
  printf("engine_rss_mb %.1f MB\n", after[0].rssMb);
  printf("mpv_rss_mb %.1f MB\n", after[1].rssMb);
  printf("player_rss_mb %.1f MB\n", after[2].rssMb);
  printf("engine_peak_rss_mb %.1f MB\n", after[0].peakMb);
  printf("mpv_peak_rss_mb %.1f MB\n", after[1].peakMb);
  printf("player_peak_rss_mb %.1f MB\n", after[2].peakMb);
  printf("engine_first_audio_ms %.1f ms\n", engineFirstMs);
  printf("mpv_first_audio_ms %.1f ms\n", mpvFirstMs);
  printf("engine_played_s %.1f s\n", played / (44100.0 * 4));
  printf("buffer_ms %u ms\n", bufferMs);
  fflush(stdout);
  ice.stop();

  bench_stream::DesktopOptions desktop;
  desktop.windowS = window;
  desktop.warmupS = warmup;
  desktop.starts = starts;
  desktop.player = ORVA_PLAYER_PROGRAM;
  desktop.dataSource = ORVA_DATA_SOURCE;
  return bench_stream::run_desktop(desktop) ? 0 : 1;
}
