#pragma once
#include <string>
#include <vector>

// Starting other programs of the suite (the updater, the installer, the player after
// an edit). Arguments go to the program as they stand; no shell sees them.
namespace platform {

// Starts program detached from this process: it gets a session and process group of
// its own, no controlling terminal, and /dev/null for stdin, stdout and stderr. It is
// never waited for and leaves no zombie behind. A program without "/" is looked up in
// PATH. workingFolder empty = this process's current folder. True when the program
// was executed; false when it could not be (missing, not executable, fork failed).
bool start_detached(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workingFolder = std::string());

// Starts program as an ordinary child sharing this process's terminal and standard
// streams. The child's pid, or -1 when it could not be executed. The caller reaps it
// with wait_child.
int start_child(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingFolder = std::string());

// Waits up to timeoutMs (negative = without limit) for the child to end. True when it
// ended; exitCode is its exit status, or 128 + the signal number that ended it.
bool wait_child(int pid, int timeoutMs, int* exitCode = nullptr);

}  // namespace platform
