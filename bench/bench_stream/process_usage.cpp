/*
 * Reads a process's CPU time and memory from its stat and status files under /proc; a file that
 * can't be opened leaves its figures at 0.
 */
#include "bench_stream/process_usage.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench_stream {

Usage usage_of(pid_t pid) {
  Usage u;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in field 2 may itself hold spaces or ")", so the last ")" ends it and field 3
  // starts two characters later.
  size_t close = text.rfind(')');
  if (close != std::string::npos) {
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    // Clock ticks to milliseconds: at 100 ticks per second, 250 ticks give 2500 ms.
    u.cpuMs = (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) u.rssMb = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) u.peakMb = std::atof(line.c_str() + 6) / 1024.0;
  }
  return u;
}

}  // namespace bench_stream
