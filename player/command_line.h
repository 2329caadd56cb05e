#pragma once

// The player's one command-line switch: the first argument equal to the debug word,
// whole and in the same letter case. No other argument is looked at.
bool diagnostic_argument(int argc, const char* const* argv);
