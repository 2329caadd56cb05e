#pragma once
#include <functional>
#include <string>

#include "support/service_request.h"

// The player's two background requests: the station check after every start attempt
// of a catalogue station (repeated hourly while a stream exists), and the update ping
// once per run, five minutes after start.

// The last check: name, id and result of the last catalogue start, each at most 127
// bytes. Lives on the window thread; workers get copies.
struct LastCheckRecord {
  char name[128] = {};
  char id[128] = {};
  char result[128] = {};
  void set(const std::string& stationName, const std::string& stationId, const std::string& outcome);
};

// The result texts of a start attempt: "200", or "300|" and the audio error text.
inline constexpr char kCheckSucceeded[] = "200";
std::string check_result_failed(const std::string& errorText);

// What a worker needs, taken when it starts.
struct ServiceRequestValues {
  service::ProxySetting proxy;
  std::string webHost;
  std::string stationHost;
  // Told the fixed text of a failed check connection; may be called on the worker thread.
  std::function<void(const std::string& text)> setStatusText;
};

// The status text of a check whose connection failed (Windows-1251, never translated).
extern const char kCheckNoConnection[];

// Both send synchronously on the calling thread; the start functions below run them on
// a worker thread of their own and return at once.
void postCheckThread(const LastCheckRecord& record, const ServiceRequestValues& values);
void updatePingThread(const ServiceRequestValues& values);
void start_check_worker(const LastCheckRecord& record, const ServiceRequestValues& values);
void start_update_ping_worker(const ServiceRequestValues& values);

// Timer10updInfo's states: the first period (enabled, 5 minutes, Tag 0); hourly running
// (enabled, 1 hour, Tag 1); hourly idle (disabled, Tag 1). The window mirrors these
// values on its timer after every call.
class CheckTimerSchedule {
 public:
  enum class Work { None, UpdatePing, RepeatCheck };
  bool enabled = true;
  int interval = 300000;
  int tag = 0;
  // A tick of the timer; streamSet: streamChannel is not 0. The work to start.
  Work tick(bool streamSet);
  // Before PostCheck changes the record: true when the timer's hour restarts, which
  // PostCheck does by switching the timer off and on again.
  bool restartsOnCheck() const { return tag == 1; }
  void checkPosted();
};
