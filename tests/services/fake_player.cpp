// A stand-in for the player's main window: registers as "TForm3" with the message layer,
// writes "<folder>/ready.<pid>" once it can be found, and on WM_CLOSE writes
// "<folder>/closed.<pid>" and ends, as the player does after saving its state.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/window_messages.h"

namespace {
void touch(const std::string& path) {
  std::string part = path + ".part";
  if (std::FILE* f = std::fopen(part.c_str(), "w")) {
    std::fclose(f);
    std::rename(part.c_str(), path.c_str());
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string folder = argv[1];
  std::string pid = std::to_string(getpid());
  std::atomic<bool> closing{false};
  platform::MessageWindow window;
  if (!window.register_window("TForm3", [&](const platform::WindowMessage& m) -> std::int64_t {
        if (m.message == platform::WM_CLOSE) {
          touch(folder + "/closed." + pid);
          closing = true;
        }
        return 1;
      }))
    return 3;
  touch(folder + "/ready." + pid);
  // Lives at most two minutes, so a failed test leaves nothing running.
  for (int i = 0; i < 1200 && !closing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  window.withdraw();
  return closing ? 0 : 1;
}
