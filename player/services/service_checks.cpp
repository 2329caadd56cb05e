#include "player/services/service_checks.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "support/lang.h"
#include "support/util.h"

// "Проверьте интернет соединение" in Windows-1251.
const char kCheckNoConnection[] =
    "\xCF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 \xE8\xED\xF2\xE5\xF0\xED\xE5\xF2 "
    "\xF1\xEE\xE5\xE4\xE8\xED\xE5\xED\xE8\xE5";

namespace {

// Copies at most 127 bytes. The zero fill comes first because strncpy adds no NUL to a text that
// fills its limit; the last byte stays zero, so the field is always terminated.
void copy_field(char (&field)[128], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, text.c_str(), sizeof field - 1);
}

// The player keeps 255 characters of the proxy value; an empty one goes direct.
bool player_target(const ServiceRequestValues& v, service::RequestTarget* target) {
  return service::request_target(v.proxy, 255, service::EmptyProxyServer::WebHost, v.webHost, target);
}

struct CheckJob {
  LastCheckRecord record;
  ServiceRequestValues values;
};

}  // namespace

void LastCheckRecord::set(const std::string& stationName, const std::string& stationId,
                          const std::string& outcome) {
  copy_field(name, stationName);
  copy_field(id, stationId);
  copy_field(result, outcome);
}

std::string check_result_failed(const std::string& errorText) { return "300|" + errorText; }

void postCheckThread(const LastCheckRecord& record, const ServiceRequestValues& values) {
  service::RequestTarget target;
  std::string machineId = service::MachineId();
  std::string request = service::CheckRequest(values.stationHost, machineId, record.name, record.id, record.result);
  service::ServiceReply reply;
  if (player_target(values, &target)) reply = service::ServiceRequest(request, target, service::kCheckHeaderBuffer);
  if (reply.end == service::ReplyEnd::NoConnection && values.setStatusText) values.setStatusText(kCheckNoConnection);
}

void updatePingThread(const ServiceRequestValues& values) {
  service::RequestTarget target;
  if (!player_target(values, &target)) return;
  std::string request = service::UpdateRequest(values.webHost, lang_lookup("STRVERSION"), service::MachineId(),
                                               lang_lookup("affid"), lang_lookup("affsid"), "auto");
  service::ServiceRequest(request, target, service::kUpdateHeaderBuffer);
}

void start_check_worker(const LastCheckRecord& record, const ServiceRequestValues& values) {
  auto* job = new CheckJob{record, values};
  ThreadRoutine routine = [](void* p) {
    std::unique_ptr<CheckJob> j(static_cast<CheckJob*>(p));
    postCheckThread(j->record, j->values);
  };
  // When no thread starts, the routine cannot take the job over, so it is freed here.
  if (!spawn_thread(routine, job)) delete job;
}

void start_update_ping_worker(const ServiceRequestValues& values) {
  auto* job = new ServiceRequestValues(values);
  ThreadRoutine routine = [](void* p) {
    std::unique_ptr<ServiceRequestValues> j(static_cast<ServiceRequestValues*>(p));
    updatePingThread(*j);
  };
  if (!spawn_thread(routine, job)) delete job;
}

// The first tick moves from tag 0 to tag 1 and the hourly interval; later ticks repeat the check
// while a stream is set and otherwise leave the timer off.
CheckTimerSchedule::Work CheckTimerSchedule::tick(bool streamSet) {
  if (tag == 0) {
    // Timer10updInfoTimer: the ping, then hourly mode, running only with a stream.
    enabled = false;
    interval = 3600000;
    tag = 1;
    enabled = streamSet;
    return Work::UpdatePing;
  }
  // Timer60CheckTimer: the last check again while a stream exists.
  enabled = false;
  if (!streamSet) return Work::None;
  enabled = true;
  return Work::RepeatCheck;
}

// Has no effect at tag 0, so a check posted in the first period does not touch the wait for the
// ping.
void CheckTimerSchedule::checkPosted() {
  if (tag == 1) enabled = true;
}
