#pragma once
// The user's path of bench_stream: the player shown on a desktop of its own with the
// 100,000-station list, sound through SDL into a private PulseAudio server, side by side
// with mpv --ao=pulse; and first sound as heard at the sink, from each program's exec.
#include <string>

namespace bench_stream {

struct DesktopOptions {
  int windowS = 60, warmupS = 10;
  int starts = 5;  // starts of each program on each server for the first sound
  std::string player;
  std::string dataSource;  // the source tree's data folder (genre and country lists)
};

// Prints its figures; false (with a reason on standard error) when a run failed.
bool run_desktop(const DesktopOptions& options);

}  // namespace bench_stream
