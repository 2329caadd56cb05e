/*
 * Compares argv[1] with the debug word after ruling out a missing argument.
 */
#include "player/command_line.h"

#include <cstring>

#include "support/build_constants.h"

bool diagnostic_argument(int argc, const char* const* argv) {
  return argc > 1 && argv[1] && std::strcmp(argv[1], build::kDebugWord) == 0;
}
