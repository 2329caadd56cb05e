#pragma once
// What a running process has used so far, from /proc.
#include <sys/types.h>

namespace bench_stream {

struct Usage {
  double cpuMs = 0;   // user + system, every thread, also those that ended
  double rssMb = 0;   // VmRSS
  double peakMb = 0;  // VmHWM
};

Usage usage_of(pid_t pid);

}  // namespace bench_stream
