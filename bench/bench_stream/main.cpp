// bench_stream: plays one 128 kbit/s MP3 stream of a loopback Icecast with the audio
// engine and with mpv (null audio output each), side by side for the same time, and
// prints the engine's CPU time and peak memory against mpv's and its time to the first
// decoded sample.  Usage: bench_stream [seconds]   (default 30)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/bass.h"
#include "testkit/icecast_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// The engine's side, in a process of its own so that its figures are its own.
int runEngine(const char* url, int seconds) {
  setenv("ORVA_AUDIO_OUTPUT", "null", 1);
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 2;
  auto t0 = Clock::now();
  HSTREAM h = BASS_StreamCreateURL(url, 0, BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE, nullptr, nullptr);
  if (!h) {
    fprintf(stderr, "engine: open failed, error %d\n", BASS_ErrorGetCode());
    return 3;
  }
  BASS_ChannelPlay(h, FALSE);
  QWORD bytes = 0;
  while (Clock::now() - t0 < std::chrono::seconds(10)) {
    if (ORVA_NullOutputStats(h, &bytes, nullptr) && bytes > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double firstMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  std::this_thread::sleep_until(t0 + std::chrono::seconds(seconds));
  ORVA_NullOutputStats(h, &bytes, nullptr);
  printf("%.1f %u %llu\n", firstMs, BASS_GetConfig(BASS_CONFIG_BUFFER), static_cast<unsigned long long>(bytes));
  fflush(stdout);
  BASS_StreamFree(h);
  BASS_Free();
  return 0;
}

struct Usage {
  double cpuSeconds = 0;
  long maxRssKb = 0;
  int status = -1;
};

Usage waitFor(pid_t pid) {
  Usage u;
  rusage ru{};
  int st = 0;
  wait4(pid, &st, 0, &ru);
  u.cpuSeconds = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  u.maxRssKb = ru.ru_maxrss;
  u.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--engine") == 0) return runEngine(argv[2], std::atoi(argv[3]));
  int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;

  testkit::IcecastServer ice({{"/bench.mp3", "", 0}});
  if (!ice.start()) {
    fprintf(stderr, "bench_stream: %s\n", ice.why().c_str());
    return 1;
  }
  char dir[] = "/tmp/orva-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  chmod(dir, 0755);
  std::string mp3 = std::string(dir) + "/noise.mp3";
  if (!testkit::IcecastServer::makeMp3(mp3, 30, 128) || !ice.startSource(mp3, "/bench.mp3", true)) {
    fprintf(stderr, "bench_stream: no stream source\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the server's burst gathers
  std::string url = ice.url("/bench.mp3");

  int pipeFd[2];
  if (pipe(pipeFd) != 0) return 1;
  pid_t engine = fork();
  if (engine == 0) {
    dup2(pipeFd[1], 1);
    close(pipeFd[0]);
    execl("/proc/self/exe", argv[0], "--engine", url.c_str(), std::to_string(seconds).c_str(), nullptr);
    _exit(127);
  }
  close(pipeFd[1]);
  pid_t mpv = fork();
  if (mpv == 0) {
    std::string length = "--length=" + std::to_string(seconds);
    execlp("mpv", "mpv", "--no-config", "--really-quiet", "--ao=null", "--vo=null", "--no-video", "--cache=no",
           length.c_str(), url.c_str(), nullptr);
    _exit(127);
  }
  Usage mine = waitFor(engine);
  char line[256] = {0};
  ssize_t n = read(pipeFd[0], line, sizeof line - 1);
  close(pipeFd[0]);
  Usage theirs = waitFor(mpv);
  std::string rm = std::string("rm -rf '") + dir + "'";
  if (std::system(rm.c_str()) != 0) {
  }
  if (mine.status != 0 || n <= 0) {
    fprintf(stderr, "bench_stream: the engine's run failed (%d)\n", mine.status);
    return 1;
  }
  if (theirs.status != 0) {
    fprintf(stderr, "bench_stream: mpv's run failed (%d)\n", theirs.status);
    return 1;
  }
  double firstMs = 0;
  unsigned bufferMs = 0;
  unsigned long long played = 0;
  sscanf(line, "%lf %u %llu", &firstMs, &bufferMs, &played);
  double perMinute = 60.0 / seconds;
  printf("engine_cpu_per_min %.3f s\n", mine.cpuSeconds * perMinute);
  printf("mpv_cpu_per_min %.3f s\n", theirs.cpuSeconds * perMinute);
  printf("cpu_ratio_vs_mpv %.3f ratio\n", theirs.cpuSeconds > 0 ? mine.cpuSeconds / theirs.cpuSeconds : 0.0);
  printf("engine_rss %ld KiB\n", mine.maxRssKb);
  printf("mpv_rss %ld KiB\n", theirs.maxRssKb);
  printf("rss_ratio_vs_mpv %.3f ratio\n", theirs.maxRssKb > 0 ? double(mine.maxRssKb) / theirs.maxRssKb : 0.0);
  printf("first_sample_ms %.1f ms\n", firstMs);
  printf("buffer_ms %u ms\n", bufferMs);
  printf("engine_played %.1f s\n", played / (44100.0 * 4));
  return 0;
}
