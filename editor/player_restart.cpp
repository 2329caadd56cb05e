#include "editor/player_restart.h"

#include <chrono>
#include <thread>

#include "platform/folders.h"
#include "platform/process_start.h"
#include "platform/window_messages.h"

namespace editor {

void restart_player() {
  // Each player window answers once it has saved its state; the next goes on regardless.
  platform::send_to_windows("TForm3", platform::WM_CLOSE);
  // Give the closed players time to save their state and end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // A failed start is not reported.
  platform::start_detached(platform::join_path(platform::program_folder(), "Orvalinta"), {});
}

}  // namespace editor
