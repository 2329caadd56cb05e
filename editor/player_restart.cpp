#include "editor/player_restart.h"

namespace editor {
void restart_player() {}
}  // namespace editor
