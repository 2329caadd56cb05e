#pragma once
#include <functional>
#include <string>

// Starts the updater Freshlane from the program folder, detached (a session of its own,
// no console), never waited for: silently ten seconds after start-up when a check is
// due, or from the tray after the user agreed. Both record the date of the check.
struct UpdaterStartValues {
  int delayMs = 0;
  bool interactive = false;
  // Asks "Update program?" on the window thread and waits for the answer.
  std::function<bool()> ask;
  std::function<void()> clearUpdateDue;
  // Records today as the date of the last check.
  std::function<void()> recordCheckDate;
  std::string programFolder;
};

// The worker's body, run on the calling thread.
void UpdateProgramThread(const UpdaterStartValues& values);
// Runs it on a worker thread of its own and returns at once.
void start_updater_thread(const UpdaterStartValues& values);
