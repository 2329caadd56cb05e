#pragma once

// What the programs write to "the debugger output": one line on standard error.
namespace platform {
void debug_output(const char* text);
}
