#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <functional>

#include "player/services/curl_library.h"
#include "player/services/http_transfer.h"
#include "player/catalogue/station_list_update.h"
#include "testkit/list_service.h"
#include "testkit/temp_folder.h"

using testkit::ListService;
using testkit::TempFolder;

namespace {

// The window side of the update, recording what the user would see.
struct FakeWindow {
  std::vector<std::string> events;  // "ask:<text>", "message:<text>", "progress", "reload", ...
  bool answer = false;
  bool showing = false;
  int lastPercent = -1;
  long long localSize = -1;
  std::function<void()> onMessage;  // what the test looks at while a box is up

  StationListWindow hooks() {
    StationListWindow w;
    w.ask = [this](const std::string& text, const std::string& caption) {
      events.push_back("ask:" + text + "|" + caption);
      return answer;
    };
    w.message = [this](const std::string& text) {
      events.push_back("message:" + text);
      if (onMessage) onMessage();
    };
    w.processMessages = [] {};
    w.showProgress = [this] {
      showing = true;
      events.push_back("progress");
    };
    w.progressShowing = [this] { return showing; };
    w.setProgress = [this](int p) {
      EXPECT_GE(p, lastPercent);
      lastPercent = p;
    };
    w.closeProgress = [this] {
      showing = false;
      events.push_back("close progress");
    };
    w.setStatusText = [this](const std::string& t) { events.push_back("status:" + t); };
    w.clearStationGrid = [this] { events.push_back("clear grid"); };
    w.loadRadios = [this] { events.push_back("reload"); };
    w.localListSize = [this] { return localSize; };
    return w;
  }
};

// Adds a line end, so the result is two bytes longer than n: 3000 gives 3002.
std::string list_of(size_t n, char c) { return std::string(n, c) + "\r\n"; }

// Stores the low 32 bits of the time, lowest byte first: 0x01020304 becomes 04 03 02 01.
void write_stamp(const TempFolder& data, std::int64_t t) {
  auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(t));
  std::string b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  data.write("stations.chk", b);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Starts each test with an old local list of 3002 bytes and a served one of 5002, so an update is
// due unless the test changes one of them.
struct ListFixture : ::testing::Test {
  ListService service;
  TempFolder data;
  FakeWindow window;
  std::string oldList = list_of(3000, 'o');
  std::string newList = list_of(5000, 'n');
  void SetUp() override {
    ASSERT_TRUE(service.running());
    data.write("stations.dat", oldList);
    data.write("stations.check", "old check");
    service.serve("convert", newList);
    service.serve("check_file", "new check");
    window.localSize = static_cast<long long>(oldList.size());
  }
  StationListUpdate update() { return StationListUpdate(data.path(), service.url(), window.hooks()); }
};

}  // namespace

TEST_F(ListFixture, RemoteSizeFromTheExactLengthHeader) {
  EXPECT_EQ(http_remote_size(service.url() + "/convert"), static_cast<long long>(newList.size()));
  // The header name is matched by its exact case. A lower-case name gives the same -1 as a missing
  // length, an unknown path or a failed connection.
  service.set_mode("lower");
  EXPECT_EQ(http_remote_size(service.url() + "/convert"), -1);
  service.set_mode("nolength");
  EXPECT_EQ(http_remote_size(service.url() + "/convert"), -1);
  service.set_mode("");
  EXPECT_EQ(http_remote_size(service.url() + "/nothing-here"), -1);
  EXPECT_EQ(http_remote_size("http://127.0.0.1:1/convert"), -1);
  EXPECT_NE(service.requests().find("HEAD /convert\n"), std::string::npos);
}

TEST_F(ListFixture, SameSizeAsksNothingAndTrayDownloadStopsEarly) {
  // The comparison goes by size alone: other content of equal length counts as up to date, and
  // both files stay untouched.
  service.serve("convert", list_of(3000, 'x'));  // same size, other bytes
  StationListUpdate u = update();
  u.CheckStationsListUpdate();
  EXPECT_TRUE(window.events.empty());
  u.updateStationsList();
  EXPECT_EQ(window.events, (std::vector<std::string>{"message:Your stations list is up to date",
                                                     "status:-Orvalinta-"}));
  EXPECT_EQ(data.read("stations.dat"), oldList);
  EXPECT_EQ(data.read("stations.check"), "old check");
  EXPECT_FALSE(exists(u.tmpPath()));
}

TEST_F(ListFixture, NewListAskedThenDownloadedOnYesOnly) {
  StationListUpdate u = update();
  u.CheckStationsListUpdate();
  ASSERT_EQ(window.events,
            std::vector<std::string>{"ask:Do you wish to update stations list now?|New stations list available"});
  EXPECT_EQ(data.read("stations.dat"), oldList);
  // The question rests on the HEAD request; no download starts before the answer, so a No costs no
  // list transfer.
  EXPECT_EQ(service.requests().find("GET"), std::string::npos);

  window.events.clear();
  window.answer = true;
  u.CheckStationsListUpdate();
  // The order matters to the user: the grid is emptied before the catalogue is reloaded, and the
  // progress window closes before the success message appears.
  EXPECT_EQ(window.events,
            (std::vector<std::string>{"ask:Do you wish to update stations list now?|New stations list available",
                                      "progress", "status:-Orvalinta-", "clear grid", "reload", "close progress",
                                      "message:Stations list has been updated successfully"}));
  EXPECT_EQ(window.lastPercent, 100);
  EXPECT_EQ(data.read("stations.dat"), newList);
  EXPECT_EQ(data.read("stations.check"), "new check");
  EXPECT_FALSE(exists(u.tmpPath()));
  EXPECT_FALSE(exists(u.checkTmpPath()));
}

TEST_F(ListFixture, BrokenDownloadKeepsTheOldListAndCatalogue) {
  service.set_mode("break:/convert");
  StationListUpdate u = update();
  u.updateStationsList();
  // Neither "clear grid" nor "reload" occurs, so the catalogue on screen stays in use after a
  // failed transfer.
  EXPECT_EQ(window.events, (std::vector<std::string>{"progress", "status:-Orvalinta-",
                                                     "message:Cannot download stations list", "close progress"}));
  EXPECT_TRUE(u.listTransferStopped);
  EXPECT_EQ(data.read("stations.dat"), oldList);
  EXPECT_EQ(data.read("stations.check"), "old check");
  EXPECT_FALSE(exists(u.tmpPath()));
  // The check file is requested only after the list has arrived, so a broken list can't be paired
  // with a new check file.
  EXPECT_EQ(service.requests().find("/check_file"), std::string::npos);
}

// libcurl is opened at the first transfer: a machine without it gets the failures of a
// network that cannot be reached, and nothing else changes.
TEST_F(ListFixture, WithoutLibcurlTransfersFailAsOnADeadNetwork) {
  struct Restore {
    ~Restore() { use_curl_library(kCurlLibraryName); }
  } restore;
  // What the user meets when the service cannot be reached.
  StationListUpdate dead(data.path(), "http://127.0.0.1:1", window.hooks());
  dead.updateStationsList();
  const std::vector<std::string> deadNetwork = window.events;
  ASSERT_EQ(deadNetwork, std::vector<std::string>{"message:Cannot download stations list"});
  window.events.clear();

  use_curl_library("libcurl-absent-for-this-test.so.4");
  EXPECT_EQ(http_remote_size(service.url() + "/convert"), -1);
  StationListUpdate u = update();
  u.CheckStationsListUpdate();
  EXPECT_TRUE(window.events.empty());
  u.updateStationsList();
  EXPECT_EQ(window.events, deadNetwork);
  EXPECT_TRUE(u.listTransferStopped);
  EXPECT_EQ(data.read("stations.dat"), oldList);
  EXPECT_EQ(data.read("stations.check"), "old check");
  EXPECT_FALSE(exists(u.tmpPath()));
  EXPECT_EQ(service.requests(), "");

  use_curl_library(kCurlLibraryName);
  EXPECT_EQ(http_remote_size(service.url() + "/convert"), static_cast<long long>(newList.size()));
}

TEST_F(ListFixture, EndlessOrHugeListFailsBoundedAndItsTemporaryGoesBeforeTheBox) {
  service.serve("convert", list_of(64 * 1024 - 2, 'e'));
  for (const char* mode : {"endless:/convert", "huge:/convert"}) {
    SCOPED_TRACE(mode);
    service.set_mode(mode);
    window.events.clear();
    StationListUpdate u = update();
    bool tmpWhileBox = true;
    window.onMessage = [&] { tmpWhileBox = exists(u.tmpPath()); };
    u.updateStationsList();
    ASSERT_FALSE(window.events.empty());
    EXPECT_NE(std::find(window.events.begin(), window.events.end(), "message:Cannot download stations list"),
              window.events.end());
    EXPECT_FALSE(tmpWhileBox) << "the temporary was still there while the box was up";
    EXPECT_FALSE(exists(u.tmpPath()));
    EXPECT_EQ(data.read("stations.dat"), oldList);
    EXPECT_EQ(data.read("stations.check"), "old check");
  }
  // The service stopped sending soon after the limit (socket buffers aside).
  std::string log;
  for (int waited = 0; waited < 20000; waited += 50) {
    log = service.requests();
    if (log.find("sent ") != log.rfind("sent ")) break;  // both have ended
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (size_t at = log.find("sent "); at != std::string::npos; at = log.find("sent ", at + 1))
    EXPECT_LT(std::stoll(log.substr(at + 5)), kListDownloadLimit + (32LL << 20)) << log;
  EXPECT_NE(log.find("sent "), std::string::npos) << log;
  EXPECT_EQ(log.find("/check_file"), std::string::npos);
}

TEST_F(ListFixture, FailedCheckListKeepsTheOldOne) {
  // Here the list itself succeeds. A failed check file doesn't undo it: the new list stays beside
  // the old check file, and the update still reports success.
  service.set_mode("missing:/check_file");
  StationListUpdate u = update();
  u.updateStationsList();
  EXPECT_EQ(data.read("stations.dat"), newList);
  EXPECT_EQ(data.read("stations.check"), "old check");
  EXPECT_FALSE(exists(u.checkTmpPath()));
  EXPECT_EQ(window.events.back(), "message:Stations list has been updated successfully");
}

TEST_F(ListFixture, MissingLocalListAlwaysDiffers) {
  std::remove(data.file("stations.dat").c_str());
  // -1 can't equal a real remote size, so a missing list leads to the question and, on Yes, to the
  // download.
  window.localSize = -1;
  window.answer = true;
  StationListUpdate u = update();
  u.CheckStationsListUpdate();
  EXPECT_EQ(data.read("stations.dat"), newList);
}

TEST_F(ListFixture, DailyTestOnlyADayAfterTheStamp) {
  struct Case {
    const char* what;
    bool hasStamp;
    std::int64_t age;
    bool tested;
  };
  // The limit is 86400 seconds, and exactly that age already counts as due. A stamp in the future
  // has a negative age, here -3600, and is treated as recent.
  const Case cases[] = {
      {"no stamp", false, 0, true},
      {"10 hours", true, 10 * 3600, false},
      {"25 hours", true, 25 * 3600, true},
      // A few seconds of margin: the clock moves on between writing the stamp and the check.
      {"a day less ten seconds", true, 86390, false},
      {"exactly a day", true, 86400, true},
      {"in the future", true, -3600, false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    FakeWindow w;
    w.localSize = static_cast<long long>(newList.size());  // no question either way
    // Each case has a folder and window of its own, so a stamp written by one can't influence the
    // next.
    StationListUpdate u(folder.path(), service.url(), w.hooks());
    std::int64_t now = std::time(nullptr);
    if (c.hasStamp) write_stamp(folder, now - c.age);
    // The request log only grows, so a longer text after the call shows that the service was
    // contacted.
    size_t before = service.requests().size();
    u.DailyTimerTimer();
    bool tested = service.requests().size() > before;
    EXPECT_EQ(tested, c.tested) << c.what;
    std::int32_t stamp = read_station_list_stamp(u.stampPath());
    if (c.tested) {
      // A test renews the stamp with the current time; five seconds allow for the time the request
      // took.
      EXPECT_NEAR(stamp, std::time(nullptr), 5) << c.what;
      EXPECT_EQ(folder.read("stations.chk").size(), 4u) << c.what;
    } else {
      // Without a test the old stamp must remain, or the day would start anew at each look and the
      // test would keep being put off.
      EXPECT_EQ(stamp, static_cast<std::int32_t>(now - c.age)) << c.what;
    }
  }
  TempFolder folder;
  // Two bytes are too few for a stamp, so it reads as 0, an age of far more than a day.
  folder.write("stations.chk", "ab");
  EXPECT_EQ(read_station_list_stamp(folder.file("stations.chk")), 0);
}
