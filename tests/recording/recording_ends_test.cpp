// How a recording of a live stream ends when the stream or the player does, recording a
// real Icecast stream in "Save current and all next". The end of the desktop session
// (SIGTERM to the real player on a desktop) at any moment after a title change leaves
// the new title's bytes in their own file, right after the last title's bytes, and the
// file in the MP3 list. A blip of the station, which starts it again, writes every byte
// recorded so far, as Stop does, and recording goes on in its mode.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "audio/bass.h"
#include "platform/atomic_file.h"
#include "player/lists/list_rows.h"
#include "player/lists/mp3_details.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "player/recording/recorder.h"
#include "file_checks.h"
#include "support/lang.h"
#include "testkit/catalogue_lines.h"
#include "testkit/event_pump.h"
#include "testkit/icecast_server.h"
#include "testkit/loopback_services.h"
#include "testkit/player_process.h"
#include "testkit/temp_folder.h"
#include "testkit/user_folders.h"
#include "testkit/x_desktop.h"

using testkit::PlayerProcess;
using testkit::ScopedEnv;

namespace {

using recording::exists;
using recording::fileBytes;

// The stream bytes of a record file: without the lead-in in front and the tag behind.
std::string streamPart(const std::string& file) {
  if (file.size() < recording::kLeadInSize + 128) return {};
  return file.substr(recording::kLeadInSize, file.size() - recording::kLeadInSize - 128);
}

// The middle of the record button in the window's client area: the transport bar lies
// under the status strip (21 pixels); Play and Stop (44 pixels each) come before it.
constexpr int kRecordButtonX = 4 + 44 + 2 + 44 + 2 + 20;
constexpr int kRecordButtonY = 21 + 15;

// Each start plays a station of its own (the last one is the blip's), a mount with the
// title "Band - Before" from its first byte: a new listener of Icecast gets a burst of
// what came before, so a mount that had other titles would replay those first.
constexpr int kFirstStation = 101, kStations = 7;
// The stations of the display's end and of the file size limit, before the blip's.
constexpr int kDisplayEndStation = kFirstStation + 4, kSizeLimitStation = kFirstStation + 5;

// Smaller than a recording (the burst alone is 64 KiB), larger than the player's log and
// its settings and lists.
constexpr rlim_t kFileSizeLimit = 48 * 1024;
void limitFileSize() {
  rlimit limit{kFileSizeLimit, kFileSizeLimit};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The temporaries of recordings in a folder ("<title>.mp3.XXXXXX").
std::vector<std::string> recordingTemporaries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().filename().string().find(".mp3.") != std::string::npos) found.push_back(e.path().string());
  return found;
}

struct RecordingEnds : ::testing::Test {
  static void SetUpTestSuite() {
    media = new testkit::TempFolder;
    chmod(media->path().c_str(), 0755);
    ASSERT_TRUE(testkit::IcecastServer::makeMp3(media->file("source.mp3"), 60));
    ASSERT_TRUE(platform::read_whole_file(media->file("source.mp3"), source));
    std::vector<testkit::IcecastServer::Mount> mounts;
    for (int id = kFirstStation; id < kFirstStation + kStations; ++id) mounts.push_back({mount(id), "", 0});
    ice = new testkit::IcecastServer(mounts);
    ASSERT_TRUE(ice->start()) << ice->why();
    for (int id = kFirstStation; id < kFirstStation + kStations; ++id) {
      ASSERT_TRUE(ice->startSource(media->file("source.mp3"), mount(id), true));
      ASSERT_TRUE(ice->setTitle("Band - Before", mount(id)));
    }
    // The burst a listener gets on connecting is full by now, so the player lags behind
    // the source, as a listener of a busy station does, and reads the stream in pieces
    // about half a second apart.
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
  static void TearDownTestSuite() {
    delete ice;
    delete media;
  }
  static std::string mount(int id) { return "/listen/" + std::to_string(id); }

  testkit::LoopbackServices services;
  ScopedEnv playlist{"ORVALINTA_PLAYLIST_BASE", "http://127.0.0.1:" + std::to_string(ice->port()) + "/listen/"};

  // A player whose catalogue holds the station id, "Radio Test", that it plays at start.
  static std::unique_ptr<PlayerProcess> playerOf(int id) {
    auto player = std::make_unique<PlayerProcess>(
        testkit::catalogue_line(id, 128, "Finland", "Pop", "Radio Test", "Helsinki"));
    player->autoplay(ice->url(mount(id)), recording::SaveCurrentAndNext);
    return player;
  }

  // Starts the player on desktop and presses the record button once it shows the title.
  void startRecording(PlayerProcess& player, const testkit::XDesktop& desktop, const std::string& title) {
    ASSERT_GT(player.start(desktop.env()), 0);
    ASSERT_TRUE(player.waitForLog("[Radio Test]" + title + "\n")) << player.log();
    auto windows = desktop.wait_for_windows(player.pid(), 1);
    ASSERT_EQ(windows.size(), 1u);
    testkit::WindowGeometry g = desktop.geometry(windows[0]);
    desktop.click(g.x + kRecordButtonX, g.y + kRecordButtonY);
  }

  std::string recordFile(const PlayerProcess& player, const std::string& title) const {
    return player.tmp.file("home/Music/Orvalinta/Radio_Test/" + title + ".mp3");
  }

  // The stream bytes of both files follow each other in the source as they came.
  void expectOneRunOfTheSource(const std::string& first, const std::string& second) const {
    std::string run = streamPart(first) + streamPart(second);
    ASSERT_GT(streamPart(first).size(), 0u);
    ASSERT_GT(streamPart(second).size(), 0u);
    EXPECT_NE((source + source).find(run), std::string::npos) << "bytes lost or moved at the title change";
  }

  static testkit::TempFolder* media;
  static testkit::IcecastServer* ice;
  static std::string source;
};

testkit::TempFolder* RecordingEnds::media = nullptr;
testkit::IcecastServer* RecordingEnds::ice = nullptr;
std::string RecordingEnds::source;

TEST_F(RecordingEnds, TheEndOfTheSessionRightAfterATitleChangeWritesTheNewTitlesBytes) {
  testkit::XDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.why();
  int id = kFirstStation;
  for (int delayMs : {0, 150, 400, 800}) {
    SCOPED_TRACE("SIGTERM " + std::to_string(delayMs) + " ms after the title change");
    auto player = playerOf(id);
    startRecording(*player, desktop, "Band - Before");
    ASSERT_TRUE(ice->setTitle("Band - After", mount(id)));
    // The player has switched title once the last title's file is on disk.
    std::string done = recordFile(*player, "Band_-_Before");
    ASSERT_TRUE(PlayerProcess::waitFor([&] { return exists(done); }, 20000)) << "no recording\n" << player->log();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ASSERT_EQ(player->terminate(), 0);
    ice->stopSource(mount(id++));

    std::string current = recordFile(*player, "Band_-_After");
    ASSERT_TRUE(exists(current)) << "the current title's recording is lost";
    expectOneRunOfTheSource(fileBytes(done), fileBytes(current));
    std::string list = player->tmp.read("appdata/Orvalinta/mp3.dat");
    EXPECT_NE(list.find("Band_-_Before.mp3"), std::string::npos);
    EXPECT_NE(list.find("Band_-_After.mp3"), std::string::npos);
  }
}

// The X server ends under the player (a log-off that ends it first, a dropped remote
// session) while it records: the player ends through its ordered shutdown all the same.
TEST_F(RecordingEnds, TheEndOfTheDisplayWhileRecordingWritesTheRecordingListsAndSettings) {
  testkit::XDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.why();
  auto player = playerOf(kDisplayEndStation);
  startRecording(*player, desktop, "Band - Before");
  std::string file = recordFile(*player, "Band_-_Before");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_FALSE(exists(file)) << "written before the end";

  desktop.end_display();
  EXPECT_EQ(player->waitExit(), 0) << player->log();
  ice->stopSource(mount(kDisplayEndStation));
  EXPECT_NE(player->log().find("The X11 connection broke"), std::string::npos) << player->log();

  ASSERT_TRUE(exists(file)) << "the recording is lost\n" << player->log();
  std::string bytes = fileBytes(file);
  EXPECT_GT(streamPart(bytes).size(), 16384u);  // two seconds of the stream at least
  EXPECT_NE((source + source).find(streamPart(bytes)), std::string::npos);
  EXPECT_NE(player->tmp.read("appdata/Orvalinta/mp3.dat").find("Band_-_Before.mp3"), std::string::npos);
  EXPECT_NE(player->tmp.read("appdata/Orvalinta/history.dat").find("Radio Test"), std::string::npos);
  // The settings as the player holds them, not the two lines the test gave it.
  std::string ini = player->tmp.read("appdata/Orvalinta/settings.ini");
  EXPECT_NE(ini.find("[Proxy]\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AutoPlay=1\r\n"), std::string::npos) << ini;
}

// Under a file size limit (ulimit -f) the recording's file cannot be written: the player
// says so, keeps nothing half-written and plays and records on.
TEST_F(RecordingEnds, ARecordingPastTheFileSizeLimitIsNotWrittenAndThePlayerGoesOn) {
  testkit::XDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.why();
  auto player = playerOf(kSizeLimitStation);
  player->beforeExec = limitFileSize;
  startRecording(*player, desktop, "Band - Before");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(ice->setTitle("Band - After", mount(kSizeLimitStation)));
  ASSERT_TRUE(player->waitForLog("Recording not written")) << player->log();
  EXPECT_TRUE(player->waitForLog("[Radio Test]Band - After\n")) << player->log();
  EXPECT_NE(player->log().find("Band_-_Before.mp3: File too large"), std::string::npos) << player->log();
  EXPECT_EQ(kill(player->pid(), 0), 0) << "the player has ended";
  EXPECT_TRUE(recordingTemporaries(player->tmp.file("home/Music/Orvalinta/Radio_Test")).empty());
  EXPECT_FALSE(exists(recordFile(*player, "Band_-_Before")));

  EXPECT_EQ(player->terminate(), 0) << player->log();
  ice->stopSource(mount(kSizeLimitStation));
  EXPECT_EQ(player->tmp.read("appdata/Orvalinta/mp3.dat").find("Band_-_Before.mp3"), std::string::npos);
  EXPECT_LT(player->log().size(), kFileSizeLimit) << "the log itself was cut";
}

TEST_F(RecordingEnds, AStationThatStartsAgainAfterABlipWritesWhatWasRecordedAndRecordsOn) {

  const int id = kFirstStation + kStations - 1;
  TForm3 f;
  f.FormCreate();
  f.radioGrid->setRowCount(1);
  f.radioGrid->setCell(1, 0, "Radio Test");
  f.radioGrid->setCell(3, 0, "0");
  f.stationCount = 1;
  f.stationSource = [&](int index, TForm3::PlayStation& out) {
    out = {"Radio Test", std::to_string(id), ice->url(mount(id))};
    return index == 0;
  };
  f.changeRecordMode(recording::SaveNow);
  f.radioGrid->setCurrentCell(0, 1);
  f.radioGridDblClick();
  ASSERT_TRUE(testkit::pump_until([&] { return f.currentTitle == "Band - Before" && streamOpen; }));
  QTest::mouseClick(f.bsSkinButton6, Qt::LeftButton);
  ASSERT_TRUE(recordingOn);
  testkit::pump_until([] { return false; }, 1500);

  // The source goes and comes back at once; the player has the stream's end first.
  uint32_t first = streamChannel;
  ice->stopSource(mount(id));
  ASSERT_TRUE(ice->startSource(media->file("source.mp3"), mount(id), true));
  ASSERT_TRUE(ice->setTitle("Band - Before", mount(id)));
  ASSERT_TRUE(testkit::pump_until([&] { return BASS_StreamGetFilePosition(first, BASS_FILEPOS_CONNECTED) == 0; }));
  size_t recorded = recording::recorder().bufferSize();  // the download has ended: nothing more comes

  std::string file = RecordFolder.get() + "/Radio_Test/Band_-_Before.mp3";
  ASSERT_TRUE(testkit::pump_until([&] { return exists(file); }, 20000)) << "the recording was dropped";
  std::string bytes = fileBytes(file);
  EXPECT_EQ(bytes.size(), recorded + 128);
  EXPECT_NE((source + source).find(streamPart(bytes)), std::string::npos);
  Mp3Details d;
  ASSERT_NE(loadMp3Details(file.c_str(), &d), nullptr);
  EXPECT_STREQ(d.tagTitle, "Before");
  EXPECT_STREQ(d.tagArtist, "Band");
  // The station plays on, and so does the recording: the button stays down and the next
  // title gets its file.
  ASSERT_TRUE(testkit::pump_until([&] {
    return streamChannel != first && streamChannel != 0 && BASS_ChannelGetPosition(streamChannel, 0) > 0;
  }, 20000));
  EXPECT_TRUE(radioPlaying);
  ASSERT_TRUE(testkit::pump_until([] { return recordingOn.load(); }, 10000)) << "recording did not go on";
  EXPECT_TRUE(f.bsSkinButton6->isChecked());
  testkit::pump_until([] { return false; }, 1500);
  ASSERT_TRUE(ice->setTitle("Band - After", mount(id)));
  std::string rest = RecordFolder.get() + "/Radio_Test/Band_-_Before_00001.mp3";
  ASSERT_TRUE(testkit::pump_until([&] { return exists(rest); }, 20000)) << "the title after the blip has no file";
  EXPECT_TRUE(recordingOn);
  testkit::pump_until([] { return false; }, 1500);
  f.bsSkinButton5Click();
  std::string next = RecordFolder.get() + "/Radio_Test/Band_-_After.mp3";
  ASSERT_TRUE(exists(next)) << "the next title has no file";
  expectOneRunOfTheSource(fileBytes(rest), fileBytes(next));
  EXPECT_GE(lists::findPathRow(f.mp3Rows, rest), 0);
  EXPECT_GE(lists::findPathRow(f.mp3Rows, next), 0);
  f.hide();
}

}  // namespace

int main(int argc, char** argv) {
  testkit::UserFolders folders;
  ScopedEnv output("ORVA_AUDIO_OUTPUT", "null");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  lang_load();
  return RUN_ALL_TESTS();
}
