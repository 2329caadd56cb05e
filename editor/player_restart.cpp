#include "editor/player_restart.h"

#include <chrono>
#include <thread>

#include "platform/folders.h"
#include "platform/process_start.h"

namespace editor {

void restart_player() {
  // Give the closed players time to save their state and end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // A failed start is not reported.
  platform::start_detached(platform::join_path(platform::program_folder(), "Orvalinta"), {});
}

}  // namespace editor
