/*
 * Runs the updater start as ordered steps on a worker thread that owns its copy of the values:
 * wait, clear the due mark, ask, record the date, start.
 */
#include "player/services/updater_start.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/process_start.h"
#include "support/util.h"

void UpdateProgramThread(const UpdaterStartValues& v) {
  if (v.delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(v.delayMs));
  if (v.clearUpdateDue) v.clearUpdateDue();
  // A missing ask counts as a refusal; by then the due mark is cleared already, but no date is
  // recorded.
  if (v.interactive && !(v.ask && v.ask())) return;
  if (v.recordCheckDate) v.recordCheckDate();
  std::string folder = v.programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::vector<std::string> args;
  if (!v.interactive) args.push_back("/silent");
  // A failed start goes unnoticed; the date is recorded already.
  platform::start_detached(folder + "Freshlane", args);
}

void start_updater_thread(const UpdaterStartValues& values) {
  auto* job = new UpdaterStartValues(values);
  ThreadRoutine routine = [](void* p) {
    std::unique_ptr<UpdaterStartValues> j(static_cast<UpdaterStartValues*>(p));
    UpdateProgramThread(*j);
  };
  if (!spawn_thread(routine, job)) delete job;
}
