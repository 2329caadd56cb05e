/*
 * Launches the updater program from a thread of its own, after an optional wait and question, and
 * computes today's date as a day number. The starter hands the thread a heap copy of the values,
 * so the caller's may go at once.
 */
#include "player/updater_start.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/process_start.h"
#include "support/util.h"

void UpdateProgramThread(const UpdaterStartValues& v) {
  if (v.delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(v.delayMs));
  if (v.clearUpdateDue) v.clearUpdateDue();
  if (v.interactive && !(v.ask && v.ask())) return;
  // Reached only after consent in interactive mode: a refusal returns above and leaves the date
  // unrecorded.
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
  // Once the thread has started, its unique_ptr owns the copy; only a failed start leaves it to be
  // freed here.
  if (!spawn_thread(routine, job)) delete job;
}

int today_as_date() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Days from 1899-12-30 to the civil date (days_from_civil, proleptic Gregorian).
  int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  // January and February count to the year before, so a leap day ends its year. For 2024-03-01,
  // doy is 0, doe 8766 and the result 19783 + 25569 = 45352.
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int daysSince1970 = era * 146097 + doe - 719468;
  return daysSince1970 + 25569;
}
