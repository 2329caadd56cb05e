#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <chrono>
#include <mutex>
#include <thread>

#include "player/services/service_checks.h"
#include "player/services/updater_start.h"
#include "support/lang.h"
#include "testkit/auth_proxy.h"
#include "testkit/loopback_server.h"
#include "testkit/temp_folder.h"

using testkit::LoopbackServer;
using testkit::TempFolder;

namespace {

// The station and update services: record each request, answer with a short body.
struct Services {
  // Guards the request list, which the server's handler fills while the test thread reads it.
  std::mutex mutex;
  std::vector<std::string> requests;
  // Declared last, so it is destroyed first: the handler uses the mutex and the list, which must
  // still exist while the server shuts down.
  LoopbackServer server{[this](int fd) {
    std::string got = LoopbackServer::read_until(fd, "\r\n\r\n");
    LoopbackServer::write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes");
    // The reply goes out once the header is in; whatever follows the header, such as the body of a
    // check, is collected afterwards and joined to it.
    got += LoopbackServer::read_all(fd, 3000);
    std::lock_guard lock(mutex);
    requests.push_back(got);
  }};
  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
  // Returns a copy made under the lock, so the caller can compare it while the handler may still
  // be adding requests.
  std::vector<std::string> got() {
    std::lock_guard lock(mutex);
    return requests;
  }
};

// Polls every 25 ms, so 500 ms means 20 looks and the default 800. Only the sleeps are counted, so
// the real wait is slightly longer.
bool wait_for_file(const std::string& path, int ms = 20000) {
  struct stat st;
  for (int waited = 0; waited < ms; waited += 25) {
    if (::stat(path.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace

TEST(CheckTimer, ThreeStatesAndTheirTransitions) {
  using W = CheckTimerSchedule::Work;
  // First tick without a stream: ping, then hourly idle; a check makes it run a fresh hour.
  CheckTimerSchedule s;
  EXPECT_TRUE(s.enabled && s.interval == 300000 && s.tag == 0);
  // In the first five-minute period a check must not restart the timer, or frequent checks would
  // keep postponing the ping. After the first tick this turns true.
  EXPECT_FALSE(s.restartsOnCheck());
  s.checkPosted();  // a check in the first period leaves the timer alone
  EXPECT_TRUE(s.enabled && s.interval == 300000 && s.tag == 0);
  EXPECT_EQ(s.tick(false), W::UpdatePing);
  EXPECT_TRUE(!s.enabled && s.interval == 3600000 && s.tag == 1);
  EXPECT_TRUE(s.restartsOnCheck());
  s.checkPosted();
  EXPECT_TRUE(s.enabled);
  // Hourly running: repeats while the stream exists, goes idle without it.
  EXPECT_EQ(s.tick(true), W::RepeatCheck);
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.tick(false), W::None);
  EXPECT_FALSE(s.enabled);

  // The first tick gives the ping with or without a stream; the stream only decides whether the
  // hourly timer then runs on or idles.
  CheckTimerSchedule withStream;
  EXPECT_EQ(withStream.tick(true), W::UpdatePing);
  EXPECT_TRUE(withStream.enabled && withStream.tag == 1);
}

TEST(ServiceChecks, CheckGoesToTheConnectionTargetNamingTheStationService) {
  Services svc;
  LastCheckRecord record;
  // The record keeps 127 characters of a name, so three of the 130 are dropped here, and the
  // request expected below is built from the shortened name.
  record.set(std::string(130, 'N'), "12345", kCheckSucceeded);
  EXPECT_EQ(std::string(record.name).size(), 127u);
  std::vector<std::string> status;
  ServiceRequestValues v;
  v.webHost = svc.host();
  v.stationHost = "stations.test";
  v.setStatusText = [&](const std::string& t) { status.push_back(t); };

  postCheckThread(record, v);  // direct
  // Nothing is expected to listen on port 1, so the second request can reach the server only by
  // way of the proxy.
  v.webHost = "127.0.0.1:1";
  v.proxy = {true, svc.host()};  // through the proxy, same request text
  postCheckThread(record, v);
  ASSERT_TRUE(svc.server.wait_for_connections(2, 15000));
  std::string expected =
      service::CheckRequest("stations.test", service::MachineId(), std::string(127, 'N'), "12345", "200");
  EXPECT_EQ(svc.got(), (std::vector<std::string>{expected, expected}));
  // "200" gives "Mj=w" where standard Base64 gives "MjAw": the six-bit group with value zero is
  // written as "=". The service text is pinned in this form.
  EXPECT_NE(expected.find("&url=MTIzNDU=&result=Mj=w&"), std::string::npos);
  EXPECT_TRUE(status.empty());

  // No target, or a failed connection: the fixed status text, nothing sent.
  for (const service::ProxySetting& p : {service::ProxySetting{true, "proxy.test"}, service::ProxySetting{}}) {
    // The first setting has a proxy without a port and so yields no target; the second uses no
    // proxy and fails to connect to port 1. Both end in the same status text.
    v.proxy = p;
    postCheckThread(record, v);
  }
  EXPECT_EQ(status, (std::vector<std::string>(2, kCheckNoConnection)));
  EXPECT_EQ(svc.server.connections(), 2);
  EXPECT_EQ(check_result_failed("timed out"), "300|timed out");
}

TEST(ServiceChecks, UpdatePingAndWorkersRunBeside) {
  Services svc;
  lang_load_from(std::getenv("ORVA_PROGRAM_FOLDER"));
  ServiceRequestValues v;
  v.webHost = svc.host();
  v.proxy = {true, ""};  // an empty proxy server goes direct in the player
  start_update_ping_worker(v);
  LastCheckRecord empty;
  v.stationHost = "stations.test";
  start_check_worker(empty, v);
  ASSERT_TRUE(svc.server.wait_for_connections(2, 15000));
  // Unlike the check, the ping names the host it connects to, so its expected text contains the
  // loopback server's address.
  std::string ping = service::UpdateRequest(svc.host(), lang_lookup("STRVERSION"), service::MachineId(),
                                            lang_lookup("affid"), lang_lookup("affsid"), "auto");
  std::string check = service::CheckRequest("stations.test", service::MachineId(), "", "", "");
  std::vector<std::string> got = svc.got();
  // The two workers run side by side and may arrive in either order, so both lists are sorted
  // before they are compared.
  std::sort(got.begin(), got.end());
  std::vector<std::string> want{ping, check};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(ServiceChecks, CheckAndPingGiveAProxyTheCredentialsOfItsServer) {
  testkit::AuthProxy proxy("dXNlcjpwQHNzOndvcmQ=");  // "user:p@ss:word"
  lang_load_from(std::getenv("ORVA_PROGRAM_FOLDER"));
  std::vector<std::string> status;
  ServiceRequestValues v;
  v.webHost = "web.test";  // reachable only through the proxy
  v.stationHost = "stations.test";
  v.proxy = {true, "user:p@ss:word@" + proxy.server()};
  v.setStatusText = [&](const std::string& t) { status.push_back(t); };
  LastCheckRecord record;
  record.set("Jazz", "12345", kCheckSucceeded);
  postCheckThread(record, v);
  updatePingThread(v);
  ASSERT_TRUE(proxy.wait(2));
  // Today's requests, with the credentials as the last line of the header block.
  auto with_credentials = [](std::string request) {
    request.insert(request.find("\r\n\r\n") + 2, "Proxy-Authorization: Basic dXNlcjpwQHNzOndvcmQ=\r\n");
    return request;
  };
  std::string id = service::MachineId();
  EXPECT_EQ(proxy.requests(),
            (std::vector<std::string>{
                with_credentials(service::CheckRequest("stations.test", id, "Jazz", "12345", "200")),
                with_credentials(service::UpdateRequest("web.test", lang_lookup("STRVERSION"), id, lang_lookup("affid"),
                                                        lang_lookup("affsid"), "auto"))}));
  EXPECT_EQ(proxy.authorised(), 2);
  EXPECT_TRUE(status.empty()) << "no \"check your connection\" after a check that went through";
}

TEST(UpdaterStart, StartsFreshlaneDetachedAndRecordsTheDate) {
  TempFolder program;
  std::string record = program.file("started.txt");
  // Besides its arguments the script records its session, the sixth field of /proc/<pid>/stat,
  // which shows whether the updater was detached from the test's session.
  program.write("Freshlane", "#!/bin/sh\n{ echo \"args=$*\"; echo \"sid=$(awk '{print $6}' /proc/$$/stat)\"; } > '" +
                                 record + ".part'\nmv '" + record + ".part' '" + record + "'\n");
  ::chmod(program.file("Freshlane").c_str(), 0755);
  // Atomic because start_updater_thread runs the callbacks away from the test thread.
  std::atomic<int> dates{0}, dueCleared{0}, asked{0};
  auto values = [&](bool interactive, bool answer) {
    UpdaterStartValues v;
    v.interactive = interactive;
    // The answer is captured by value: it is a parameter of the enclosing lambda and is gone by
    // the time the question is asked.
    v.ask = [&asked, answer] {
      ++asked;
      return answer;
    };
    v.clearUpdateDue = [&] { ++dueCleared; };
    v.recordCheckDate = [&] { ++dates; };
    v.programFolder = program.path();
    return v;
  };

  UpdateProgramThread(values(true, false));  // the tray's "Update", answered no
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dates, 0);
  EXPECT_FALSE(wait_for_file(record, 500));

  UpdateProgramThread(values(true, true));
  ASSERT_TRUE(wait_for_file(record));
  // Six characters cover "args=" and the line end, so the updater got no argument; the session
  // line follows them.
  EXPECT_EQ(program.read("started.txt").substr(0, 6), "args=\n");
  EXPECT_EQ(dates, 1);
  std::string sid = "sid=" + std::to_string(getsid(0));
  EXPECT_EQ(program.read("started.txt").find(sid), std::string::npos) << "not in a session of its own";
  // The old record has to go, or the wait after the silent start would succeed at once on the
  // earlier file.
  std::remove(record.c_str());

  UpdaterStartValues silent = values(false, false);
  silent.delayMs = 200;
  start_updater_thread(silent);
  ASSERT_TRUE(wait_for_file(record));
  EXPECT_EQ(program.read("started.txt").substr(0, 13), "args=/silent\n");
  EXPECT_EQ(asked, 2);  // the silent start asks nothing
  EXPECT_EQ(dates, 2);
  // The due mark was cleared in all three runs, the declined one included, while the date was
  // recorded only for the two real starts.
  EXPECT_EQ(dueCleared, 3);
}
