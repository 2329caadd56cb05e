#pragma once

// After the user's stations changed: close every running player (each saves its own
// state), give them a second to end, and start the player of this program folder again.
namespace editor {
void restart_player();
}
