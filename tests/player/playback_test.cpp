// Playback: error texts, the plug-in scan and title reading on their own, then the main
// window starting, titling, stopping and restarting stations of a real Icecast.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <algorithm>
#include <cstring>
#include <thread>

#include "audio/bass.h"
#include "player/player_globals.h"
#include "player/one_window.h"
#include "player/player_window.h"
#include "player/status_line.h"
#include "player/playback/stream_titles.h"
#include "support/lang.h"
#include "support/service_request.h"
#include "testkit/event_pump.h"
#include "testkit/icecast_server.h"
#include "testkit/loopback_server.h"
#include "testkit/loopback_services.h"
#include "testkit/station_service.h"
#include "testkit/stderr_capture.h"
#include "testkit/temp_folder.h"

using testkit::LoopbackServer;
using testkit::ScopedEnv;
using testkit::TempFolder;
using testkit::pump_until;

TEST(PlaybackTexts, ErrorTextsAndReports) {
  struct Case {
    int code;
    std::string status, report;
  } cases[] = {
      {2, lang_lookup("can't open file"), "can't open file"},
      {5, "invalid handle specified", "invalid handle specified"},
      {8, "BASS_Init has not been successfully called", "BASS_Init has not been successfully called"},
      {40, lang_lookup("net timeout"), "net timeout"},
      {41, "unsupported file format", "unsupported file format"},
      {42, lang_lookup("unknown bass error code"), "unknown bass error code 42"},
      {1, lang_lookup("unknown bass error code"), "unknown bass error code 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playback::bassErrorText(c.code), c.status) << c.code;
    EXPECT_EQ(playback::bassErrorReport(c.code), c.report) << c.code;
  }
  // Code 0: the calling thread's last error.
  BASS_ChannelPlay(0x7fffffff, FALSE);
  EXPECT_EQ(playback::bassErrorReport(0), "invalid handle specified");
}

TEST(PlaybackTexts, TitlesFromMetadataAndOggComments) {
  struct Case {
    std::string meta, title, artist, song;
  } cases[] = {
      {"StreamTitle='Artist - Song';StreamUrl='http://x/';", "Artist - Song", "Artist", "Song"},
      {"StreamTitle='A - B - C';", "A - B - C", "A", "B  C"},
      {"StreamTitle='';", "", "keep", "keep"},
      {"StreamTitle='No dash here';", "No dash here", "keep", "keep"},
      {"StreamTitle='--Lead-ing';", "--Lead-ing", "Lead", "ing"},
      {"StreamTitle='Cut\x01here';", "Cu", "keep", "keep"},  // the quote rule takes one more
      {"StreamTitle='\xca\xe8\xed\xee - \xc3\xf0\xf3\xef\xef\xe0';", "\xca\xe8\xed\xee - \xc3\xf0\xf3\xef\xef\xe0",
       "\xca\xe8\xed\xee", "\xc3\xf0\xf3\xef\xef\xe0"},
      {"StreamUrl='x';", "", "keep", "keep"},
      // A ';' inside the title: the title ends at the "';" that closes it.
      {"StreamTitle='Rock'n'Roll; Take 2 - X';StreamUrl='';", "Rock'n'Roll; Take 2 - X", "Rock'n'Roll; Take 2", "X"},
      {"StreamTitle='No end; here'", "No end; here", "keep", "keep"},
      // UTF-8 becomes Windows-1251 (as the GUI's text does: a stand-in where one exists, else
      // "?"); text that is no UTF-8 stays.
      {"StreamTitle='\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 - \xd0\x9c\xd0\xb8\xd1\x80';",
       "\xcf\xf0\xe8\xe2\xe5\xf2 - \xcc\xe8\xf0", "\xcf\xf0\xe8\xe2\xe5\xf2", "\xcc\xe8\xf0"},
      {"StreamTitle='Caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5';", "Cafe \x97 ?", "keep", "keep"},
      {"StreamTitle='\xc0\xaf \xd1\xf2';", "\xc0\xaf \xd1\xf2", "keep", "keep"},  // an overlong form: 8-bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta);
    std::string title = playback::titleFromMeta(c.meta.c_str());
    EXPECT_EQ(title, c.title);
    std::string artist = "keep", song = "keep";
    playback::splitTitle(title, artist, song);
    EXPECT_EQ(artist, c.artist);
    EXPECT_EQ(song, c.song);
  }
  std::string longMeta = "StreamTitle='" + std::string(150, 'x') + "';";
  EXPECT_EQ(playback::titleFromMeta(longMeta.c_str()), std::string(99, 'x'));

  const char ogg[] = "TITLE=Y\0ARTIST=X\0\0";
  EXPECT_EQ(playback::titleFromOgg(ogg), "X - Y");
  const char onlyTitle[] = "title=Y\0\0";
  EXPECT_EQ(playback::titleFromOgg(onlyTitle), "Y");
  const char utf8[] = "ARTIST=\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe\0TITLE=Y\0\0";
  EXPECT_EQ(playback::titleFromOgg(utf8), "\xca\xe8\xed\xee - Y");
  const char headers[] = "HTTP/1.0 200 OK\0icy-name:First\0ICY-NAME:Second\0\0";
  EXPECT_EQ(playback::announcedName(headers), "Second");
  const char blanks[] = "ICY 200 OK\0icy-name: \tLoop Radio \0\0";
  EXPECT_EQ(playback::announcedName(blanks), "Loop Radio ");
}

TEST(PlaybackTexts, PluginScanTakesOnlyLibrariesWithTheEntry) {
  std::string built = std::getenv("ORVA_TEST_PLUGIN_DIR");
  TempFolder program;
  namespace fs = std::filesystem;
  EXPECT_EQ(playback::loadAudioPlugins(program.path()), 0);  // no folder
  fs::create_directories(program.file("plugins/data"));
  EXPECT_EQ(playback::loadAudioPlugins(program.path()), 0);  // an empty one
  // Only data/ holds libraries: they are taken from there.
  fs::copy_file(built + "/libtest_plugin_good.so", program.file("plugins/data/libgood.so"));
  fs::copy_file(built + "/libtest_plugin_without_entry.so", program.file("plugins/data/libother.so"));
  std::string before = fs::current_path();
  EXPECT_EQ(playback::loadAudioPlugins(program.path()), 1);
  EXPECT_EQ(fs::current_path().string(), before);
  // Libraries in the folder itself win over data/.
  fs::copy_file(built + "/libtest_plugin_good.so", program.file("plugins/libtop.so"));
  EXPECT_EQ(playback::loadAudioPlugins(program.path()), 1);
}

// ---- the window against a real Icecast ----

namespace {

TForm3& form() { return testkit::one_window(); }

using Checks = testkit::StationService;

class Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // "/calm.mp3" gives a new listener no burst: its buffer fills at the stream's pace.
    ice = new testkit::IcecastServer({{"/live.mp3", "", 0}, {"/calm.mp3", "", 0, 0}});
    ASSERT_TRUE(ice->start()) << ice->why();
    mp3 = new TempFolder;
    chmod(mp3->path().c_str(), 0755);
    ASSERT_TRUE(testkit::IcecastServer::makeMp3(mp3->file("noise.mp3"), 10));
    ASSERT_TRUE(ice->startSource(mp3->file("noise.mp3"), "/live.mp3", true));
    ASSERT_TRUE(ice->startSource(mp3->file("noise.mp3"), "/calm.mp3", true));
  }
  static void TearDownTestSuite() {
    delete ice;
    delete mp3;
  }
  void SetUp() override {
    showStations();
    form().stationSource = [this](int index, TForm3::PlayStation& out) {
      if (index < 0 || index >= 3) return false;
      out.name = "Station " + std::to_string(index);
      out.id = "id" + std::to_string(index);
      out.url = urls[index];
      return true;
    };
  }
  // Row 0 a user's station, rows 1 and 2 catalogue stations. (The first start's daily list
  // check may load the catalogue anew, so a test that starts twice shows them again.)
  void showStations() {
    TForm3& f = form();
    f.radioGrid->setRowCount(3);
    for (int r = 0; r < 3; ++r) {
      f.radioGrid->setCell(1, r, "Station " + std::to_string(r));
      f.radioGrid->setCell(3, r, std::to_string(r));
    }
    f.stationCount = 3;
  }
  void TearDown() override {
    form().bsSkinButton5Click();
    pump_until([] { return false; }, 200);
  }
  void play(int row) {
    showStations();
    form().radioGrid->setCurrentCell(row, 1);
    form().radioGridDblClick();
  }
  static testkit::IcecastServer* ice;
  static TempFolder* mp3;
  std::string urls[3];
};
testkit::IcecastServer* Playback::ice = nullptr;
TempFolder* Playback::mp3 = nullptr;

// An address on which nothing listens any more.
std::string refusedUrl() {
  int port;
  {
    LoopbackServer gone([](int) {});
    port = gone.port();
  }
  return "http://127.0.0.1:" + std::to_string(port) + "/x";
}

std::string checkRequest(const char* name, const char* id, const char* result) {
  return service::CheckRequest("stations.test", service::MachineId(), name, id, result);
}

}  // namespace

TEST_F(Playback, StartPlaysShowsTitlesAndReportsOnce) {
  TForm3& f = form();
  Checks checks;
  ScopedEnv web("ORVALINTA_WEB_HOST", checks.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  urls[1] = ice->url("/live.mp3");
  f.volTrack->setValue(37);
  EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 3700u);
  play(1);
  EXPECT_TRUE(radioPlaying);
  EXPECT_TRUE(f.playButton->isChecked());
  ASSERT_TRUE(pump_until([] { return streamChannel != 0 && BASS_ChannelGetPosition(streamChannel, 0) > 0; }));
  EXPECT_EQ(playingName.get(), "Station 1");
  EXPECT_TRUE(streamOpen);
  EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 3700u);
  ASSERT_TRUE(pump_until([&] { return checks.count() >= 1; }));
  EXPECT_EQ(checks.at(0), checkRequest("Station 1", "id1", "200"));
  EXPECT_EQ(last_url(f.sessionState), urls[1]);

  ASSERT_TRUE(ice->setTitle("Artist - Song", "/live.mp3"));
  ASSERT_TRUE(pump_until([&] { return f.currentTitle == "Artist - Song"; }));
  EXPECT_EQ(f.songArtist, "Artist");
  EXPECT_EQ(f.songTitle, "Song");
  EXPECT_EQ(statusText(), "[Station 1]Artist - Song");
  EXPECT_EQ(f.recordTitles().songArtist, "Artist");
  EXPECT_EQ(f.bsTrayIcon1->toolTip().toStdString(), "Artist - Song");

  // Stop frees the stream and keeps the handle value.
  uint32_t h = streamChannel;
  f.bsSkinButton5Click();
  EXPECT_FALSE(radioPlaying);
  EXPECT_EQ(streamChannel.load(), h);
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_EQ(statusText(), "");
  EXPECT_FALSE(f.playButton->isChecked());
  pump_until([] { return false; }, 500);
  EXPECT_EQ(checks.count(), 1u);
}

TEST_F(Playback, AFailedStartIsRetriedOnceThenReported) {
  TForm3& f = form();
  Checks checks;
  ScopedEnv web("ORVALINTA_WEB_HOST", checks.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  urls[2] = refusedUrl();
  play(2);
  ASSERT_TRUE(pump_until([] { return !radioPlaying; }));
  ASSERT_TRUE(pump_until([&] { return checks.count() >= 1 && !f.playButton->isChecked(); }));
  EXPECT_EQ(checks.at(0), checkRequest("Station 2", "id2", "300|can't open file"));
  EXPECT_EQ(statusText(), lang_lookup("can't open file"));
  EXPECT_EQ(streamChannel.load(), 0u);
  pump_until([] { return false; }, 500);
  EXPECT_EQ(checks.count(), 1u);  // the retry is no second report
}

TEST_F(Playback, CatalogueRowsComeFromTheStationTableAndOnlyTheyAreReported) {
  TForm3& f = form();
  Checks checks;
  ScopedEnv web("ORVALINTA_WEB_HOST", checks.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  std::string url = refusedUrl();
  f.StationTable = StationRows(3);
  for (int i = 0; i < 3; ++i) {
    StationRecord r{};
    snprintf(r.stationName, sizeof r.stationName, "Table %d", i);
    snprintf(r.stationId, sizeof r.stationId, "t%d", i);
    snprintf(r.streamUrl, sizeof r.streamUrl, "%s", url.c_str());
    f.StationTable.set(i, r);
  }
  f.specialRowCount = 1;  // row 0: the partner's or a user's station
  f.stationSource = nullptr;  // the table is the source
  play(0);
  ASSERT_TRUE(pump_until([&] { return !radioPlaying && !f.playButton->isChecked(); }));
  EXPECT_EQ(playingName.get(), "Table 0");
  play(2);
  ASSERT_TRUE(pump_until([&] { return checks.count() >= 1; }));
  pump_until([] { return false; }, 500);
  ASSERT_EQ(checks.count(), 1u);
  EXPECT_EQ(checks.at(0), checkRequest("Table 2", "t2", "300|can't open file"));
  f.specialRowCount = 0;
  f.StationTable = StationRows();
}

// A playlist lists mirrors: a dead first one (refused, or silent until the time-out) gives
// way to the next, in .pls and .m3u alike; when every one is dead the start fails at once
// with the last one's error.
TEST_F(Playback, APlaylistWithADeadFirstMirrorPlaysTheNextOne) {
  TForm3& f = form();
  Checks checks;
  ScopedEnv web("ORVALINTA_WEB_HOST", checks.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  LoopbackServer silent([](int fd) {
    LoopbackServer::read_until(fd, "\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  });
  const std::string refused = refusedUrl();
  const std::string mute = "http://127.0.0.1:" + std::to_string(silent.port()) + "/mute";
  std::vector<std::string> entries;
  std::mutex entriesMutex;
  LoopbackServer lists([&](int fd) {
    std::string req = LoopbackServer::read_until(fd, "\r\n\r\n");
    std::lock_guard<std::mutex> lock(entriesMutex);
    std::string body;
    if (req.find(".pls") != std::string::npos) {
      body = "[playlist]\nNumberOfEntries=" + std::to_string(entries.size()) + "\n";
      for (size_t i = entries.size(); i > 0; --i)  // listed backwards: the numbers give the order
        body += "File" + std::to_string(i) + "=" + entries[i - 1] + "\nTitle" + std::to_string(i) + "=Mirror\n";
      LoopbackServer::write_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n" + body);
    } else {
      body = "#EXTM3U\n";
      for (const std::string& e : entries) body += "#EXTINF:-1,Mirror\n" + e + "\n";
      LoopbackServer::write_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n" + body);
    }
  });
  const std::string live = ice->url("/live.mp3");
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  for (const char* list : {"/radio.pls", "/radio.m3u"}) {
    for (const std::string& dead : {refused, mute}) {
      SCOPED_TRACE(std::string(list) + " first mirror " + dead);
      {
        std::lock_guard<std::mutex> lock(entriesMutex);
        entries = {dead, live, live, live, live};
      }
      urls[1] = "http://127.0.0.1:" + std::to_string(lists.port()) + list;
      size_t reports = checks.count();
      play(1);
      EXPECT_TRUE(pump_until([&] { return checks.count() > reports; }, 15000));
      EXPECT_EQ(checks.at(reports), checkRequest("Station 1", "id1", "200"));
      EXPECT_TRUE(pump_until([] {
        QWORD pos = BASS_ChannelGetPosition(streamChannel, 0);
        return BASS_ChannelIsActive(streamChannel) == BASS_ACTIVE_PLAYING && pos != QWORD(-1) && pos > 0;
      })) << statusText();
      EXPECT_TRUE(radioPlaying);
      f.bsSkinButton5Click();
    }
    SCOPED_TRACE(std::string(list) + " every mirror dead");
    {
      std::lock_guard<std::mutex> lock(entriesMutex);
      entries.assign(5, refused);
    }
    size_t reports = checks.count();
    auto t0 = std::chrono::steady_clock::now();
    play(1);
    bool failed = pump_until([&] { return checks.count() > reports && !radioPlaying && !f.playButton->isChecked(); }, 10000);
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(failed) << statusText();
    EXPECT_LT(took, std::chrono::seconds(3));  // refused at once, each of them, twice
    EXPECT_EQ(checks.at(reports), checkRequest("Station 1", "id1", "300|can't open file"));
    EXPECT_EQ(streamChannel.load(), 0u);
  }
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000);
}

TEST_F(Playback, ANewStartSupersedesOneStillConnecting) {
  form();
  LoopbackServer silent([](int fd) {
    LoopbackServer::read_until(fd, "\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  });
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  urls[1] = "http://127.0.0.1:" + std::to_string(silent.port()) + "/slow";
  urls[2] = ice->url("/live.mp3");
  play(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  play(2);
  ASSERT_TRUE(pump_until([] { return streamChannel != 0 && BASS_ChannelIsActive(streamChannel) == BASS_ACTIVE_PLAYING; }));
  uint32_t h = streamChannel;
  // The first start's open times out (twice) after this; it must change nothing.
  pump_until([] { return false; }, 3500);
  EXPECT_EQ(streamChannel.load(), h);
  EXPECT_TRUE(radioPlaying);
  EXPECT_EQ(playingName.get(), "Station 2");
  EXPECT_EQ(statusText().find("Station 1"), std::string::npos) << statusText();
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000);
}

TEST_F(Playback, AnEndedStreamStartsTheSameStationAgain) {
  form();
  std::string bytes;
  {
    std::ifstream in(mp3->file("noise.mp3"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes.resize(40000);  // two and a half seconds, then the server closes
  LoopbackServer shortStream([&](int fd) {
    LoopbackServer::read_until(fd, "\r\n\r\n");
    LoopbackServer::write_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + bytes);
  });
  urls[1] = "http://127.0.0.1:" + std::to_string(shortStream.port()) + "/short";
  play(1);
  ASSERT_TRUE(pump_until([] { return streamChannel != 0 && BASS_ChannelGetPosition(streamChannel, 0) > 0; }));
  uint32_t first = streamChannel;
  ASSERT_TRUE(pump_until([&] { return shortStream.connections() >= 2 && streamChannel != first && streamChannel != 0; },
                        20000))
      << "no restart";
  ASSERT_TRUE(pump_until([] { return BASS_ChannelGetPosition(streamChannel, 0) > 0; }));
  EXPECT_EQ(playingName.get(), "Station 1");
  EXPECT_TRUE(radioPlaying);
}

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The status texts shown since the capture began, in order (the status line writes each
// to standard error, as UTF-8).
std::vector<std::string> statusHistory(const std::string& captured) {
  std::vector<std::string> lines;
  std::istringstream in(fileBytes(captured));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool isPrebuffering(const std::string& line) { return line.rfind(lang_lookup("Prebuffering"), 0) == 0; }
int prebufferFigure(const std::string& line) { return std::atoi(line.c_str() + strlen(lang_lookup("Prebuffering"))); }

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace

// What a listener sees of the buffer on every start: "Prebuffering" with a rising figure
// while the buffer fills, then "Playing: " with the name the stream announces, and no
// "Prebuffering" left on screen while the sound plays; with a burst and without.
TEST_F(Playback, PrebufferingEndsInPlayingWithTheAnnouncedName) {
  TForm3& f = form();
  TempFolder tmp;
  for (const char* mount : {"/calm.mp3", "/live.mp3"}) {
    SCOPED_TRACE(mount);
    urls[1] = ice->url(mount);
    std::vector<std::string> shown;
    {
      testkit::StderrCapture err(tmp.file("status"));
      play(1);
      // A title may follow at once, so the history tells, not the text of the moment.
      auto said = [&](const std::string& text) {
        std::vector<std::string> lines = statusHistory(tmp.file("status"));
        return std::find(lines.begin(), lines.end(), text) != lines.end();
      };
      bool playing = pump_until([&] { return said("Playing: Test Radio"); }, 8000);
      pump_until([] { return false; }, 2500);  // the sound plays on
      err.restore();
      shown = statusHistory(tmp.file("status"));
      if (getenv("SHOW_STATUS")) printf("%s", joined(shown).c_str());
      ASSERT_TRUE(playing) << joined(shown);
    }
    auto playingAt = std::find(shown.begin(), shown.end(), "Playing: Test Radio");
    ASSERT_NE(playingAt, shown.end());
    int last = 0;
    for (auto it = shown.begin(); it != playingAt; ++it) {
      if (!isPrebuffering(*it)) continue;
      EXPECT_GE(prebufferFigure(*it), last) << joined(shown);
      last = prebufferFigure(*it);
    }
    // No "Prebuffering" stays while the sound plays (a stall, which a loaded machine may
    // cause, shows it until the sound is back).
    auto lastPrebuffering = std::find_if(shown.rbegin(), shown.rend(), isPrebuffering).base();
    if (lastPrebuffering > playingAt && BASS_ChannelIsActive(streamChannel) != BASS_ACTIVE_STALLED) {
      EXPECT_NE(std::find_if(lastPrebuffering, shown.end(),
                             [](const std::string& l) { return l == "Playing: Test Radio" || l.rfind("[Station 1]", 0) == 0; }),
                shown.end())
          << joined(shown);
    }
    f.bsSkinButton5Click();
  }
}

// A server slower than the stream: the stall shows as "Prebuffering" again, and once the
// sound is back, what showed before it: "Playing: " with the announced name while no
// title is known, the title line once one is.
TEST_F(Playback, AStallShowsPrebufferingUntilTheSoundIsBack) {
  form();
  const std::string audio = fileBytes(mp3->file("noise.mp3"));
  const int metaint = 4000;
  std::string titled;
  std::string meta = "StreamTitle='Slow - Song';";
  meta.resize((meta.size() + 15) / 16 * 16, '\0');
  for (size_t off = 0; off < audio.size(); off += metaint)
    titled += audio.substr(off, metaint) + static_cast<char>(meta.size() / 16) + meta;
  struct Case {
    const char* what;
    std::string headers;
    const std::string& body;
    std::string afterStall;  // how every line after the first stall begins
  } cases[] = {
      {"no title", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name:Slow Radio\r\n\r\n", audio,
       "Playing: Slow Radio"},
      {"a title", "ICY 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Slow Radio\r\nicy-metaint:" +
                      std::to_string(metaint) + "\r\n\r\n",
       titled, "[Station 1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer slow(LoopbackServer::paced_reply(c.headers, c.body, 16000 * 0.3));
    urls[1] = "http://127.0.0.1:" + std::to_string(slow.port()) + "/slow";
    TempFolder tmp;
    testkit::StderrCapture err(tmp.file("status"));
    play(1);
    // prebuffering, playing, stalled: where the stall began, or -1
    auto stallAt = [&](const std::vector<std::string>& shown) {
      int phase = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        const std::string& line = shown[i];
        if ((phase == 0 || phase == 2) && isPrebuffering(line)) {
          if (++phase == 3) return static_cast<int>(i);
        } else if (phase == 1 && line == "Playing: Slow Radio") {
          ++phase;
        }
      }
      return -1;
    };
    // Then the sound comes back, and the monitor's next tick tells it.
    bool seen = pump_until([&] { return stallAt(statusHistory(tmp.file("status"))) >= 0; }, 20000) &&
                pump_until([] { return BASS_ChannelIsActive(streamChannel) == BASS_ACTIVE_PLAYING; }, 20000);
    pump_until([] { return false; }, 1500);
    form().bsSkinButton5Click();  // the listener leaves, so the server ends
    err.restore();
    std::vector<std::string> shown = statusHistory(tmp.file("status"));
    if (getenv("SHOW_STATUS")) printf("%s", joined(shown).c_str());
    ASSERT_TRUE(seen) << joined(shown);
    size_t told = 0;
    for (size_t i = static_cast<size_t>(stallAt(shown)); i < shown.size(); ++i) {
      if (!shown[i].empty() && !isPrebuffering(shown[i])) {
        EXPECT_EQ(shown[i].rfind(c.afterStall, 0), 0u) << i << "\n" << joined(shown);
        ++told;
      }
    }
    EXPECT_GT(told, 0u) << joined(shown);
  }
}

// Chained Ogg Vorbis and Opus: each link's title reaches the window when the stream gets
// to it, and an Opus link's comments do not pile up on the last one's.
TEST_F(Playback, ChainedOggTitlesFollowTheStream) {
  TForm3& f = form();
  TempFolder tmp;
  for (const char* codec : {"libvorbis", "libopus"}) {
    SCOPED_TRACE(codec);
    std::string body;
    for (int link = 1; link <= 2; ++link) {
      std::string path = tmp.file(std::string(codec) + std::to_string(link) + ".ogg");
      std::string n = std::to_string(link);
      std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=3 -ac 2 -c:a " + std::string(codec) +
                        " -metadata artist='Artist " + n + "' -metadata title='Song " + n + "' -f ogg '" + path + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      body += fileBytes(path);
    }
    LoopbackServer web(LoopbackServer::paced_reply("HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n", body, 0));
    urls[1] = "http://127.0.0.1:" + std::to_string(web.port()) + "/chain.ogg";
    play(1);
    ASSERT_TRUE(pump_until([&] { return f.currentTitle == "Artist 1 - Song 1"; })) << f.currentTitle;
    ASSERT_TRUE(pump_until([&] { return f.currentTitle == "Artist 2 - Song 2"; }, 8000)) << f.currentTitle;
    EXPECT_EQ(f.bsTrayIcon1->toolTip().toStdString(), "Artist 2 - Song 2");
    EXPECT_EQ(f.recordTitles().currentTitle, "Artist 2 - Song 2");
    f.bsSkinButton5Click();
  }
}

// Titles as servers send them: with a ';' inside, and in UTF-8 (Icecast's own charset),
// read as the listener means them on the status line and in the tray.
TEST_F(Playback, TitlesWithASemicolonAndInUtf8ReadRight) {
  TForm3& f = form();
  urls[1] = ice->url("/live.mp3");
  play(1);
  ASSERT_TRUE(pump_until([] { return streamChannel != 0 && BASS_ChannelGetPosition(streamChannel, 0) > 0; }));
  struct Case {
    std::string sent, title, tray;
  } cases[] = {
      {"Rock'n'Roll; Take 2 - X", "Rock'n'Roll; Take 2 - X", "Rock'n'Roll; Take 2 - X"},
      {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 - \xd0\x9c\xd0\xb8\xd1\x80",
       "\xcf\xf0\xe8\xe2\xe5\xf2 - \xcc\xe8\xf0",
       "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 - \xd0\x9c\xd0\xb8\xd1\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    ASSERT_TRUE(ice->setTitle(c.sent, "/live.mp3"));
    ASSERT_TRUE(pump_until([&] { return f.currentTitle == c.title; }, 8000)) << f.currentTitle;
    EXPECT_EQ(f.bsTrayIcon1->toolTip().toStdString(), c.tray);
    EXPECT_EQ(f.recordTitles().currentTitle, c.title);
    EXPECT_TRUE(pump_until([&] { return statusText() == "[Station 1]" + c.title; })) << statusText();
  }
}

// A server that keeps sending what is no audio: the start fails promptly as an
// unsupported format, and the station check says so.
TEST_F(Playback, AServerSendingNoAudioFailsPromptlyAsUnsupported) {
  TForm3& f = form();
  Checks checks;
  ScopedEnv web("ORVALINTA_WEB_HOST", checks.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  std::string text;
  while (text.size() < 600000) text += "<html><body>No audio here, only text.</body></html>\n";
  LoopbackServer noise(LoopbackServer::paced_reply("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", text, 20000));
  urls[2] = "http://127.0.0.1:" + std::to_string(noise.port()) + "/noise";
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  auto t0 = std::chrono::steady_clock::now();
  play(2);
  bool failed = pump_until([&] { return !radioPlaying && !f.playButton->isChecked(); }, 10000);
  auto took = std::chrono::steady_clock::now() - t0;
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000);
  ASSERT_TRUE(failed) << statusText();
  EXPECT_LT(took, std::chrono::seconds(6));  // two opens of about the time-out each
  EXPECT_EQ(statusText(), "unsupported file format");
  ASSERT_TRUE(pump_until([&] { return checks.count() >= 1; }));
  EXPECT_EQ(checks.at(0), checkRequest("Station 2", "id2", "300|unsupported file format"));
}

int main(int argc, char** argv) {
  TempFolder tmp;
  ScopedEnv appData("APPDATA", tmp.file("appdata"));
  ScopedEnv profile("USERPROFILE", tmp.file("home"));
  std::filesystem::create_directories(tmp.file("temp"));
  ScopedEnv temp("TEMP", tmp.file("temp"));
  ScopedEnv noXdg("XDG_RUNTIME_DIR", "");
  ScopedEnv config("XDG_CONFIG_HOME", tmp.file("config"));
  ScopedEnv output("ORVA_AUDIO_OUTPUT", "null");
  testkit::LoopbackServices services;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  lang_load();
  return RUN_ALL_TESTS();
}
