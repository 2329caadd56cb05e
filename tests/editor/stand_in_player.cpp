// A stand-in for a running player: registers a top-level window under the class name
// given and ends when it is sent WM_CLOSE, noting so in the marker file.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/window_messages.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string className = argv[1];
  const std::string marker = argv[2];
  auto note = [&](const std::string& line) { std::ofstream(marker, std::ios::app) << line << '\n'; };
  std::atomic<bool> closed{false};
  platform::MessageWindow window;
  if (!window.register_window(className, [&](const platform::WindowMessage& m) -> std::int64_t {
        if (m.message == platform::WM_CLOSE) {
          note("closed " + className);
          closed = true;
        }
        return 0;
      }))
    return 3;
  // Not forever: a test that fails must not leave this behind.
  for (int i = 0; i < 1200 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return closed ? 0 : 1;
}
