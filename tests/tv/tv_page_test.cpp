// The player's TV page in this process, with the real viewer program as its child.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shared_memory.h"
#include "platform/tv_control_block.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "stream_fixture.h"
#include "support/base64ed.h"
#include "support/lang.h"
#include "testkit/temp_folder.h"

using namespace tv;

namespace {

testkit::TempFolder* g_tmp;
LoopbackVideo* g_video;

std::string encoded(const std::string& url) {
  std::vector<char> out(url.size() * 2 + 8, 0);
  base64_encode(url.data(), static_cast<int>(url.size()), out.data());
  return out.data();
}

}  // namespace

// The steps build on one another. The block has a single command word, so the test waits for the
// viewer's response before it sends the next command.
TEST(TvPage, AChannelPlaysInTheViewerAndFollowsStopVolumeAndQuit) {
  LoopbackVideo video;
  ASSERT_TRUE(video.start()) << "ffmpeg or python3 missing";
  g_video = &video;
  // Written before FormCreate(), after which the grid must already hold both rows. The 8-bit name
  // must reach the block byte for byte, and the second row's number is left empty.
  g_tmp->write("appdata/Orvalinta/stations.tv", "\"\xca\xe0\xed\xe0\xeb\"," + encoded(video.url()) +
                                                    ",5\r\nDead,\"" + encoded("http://127.0.0.1:9/none.asf") +
                                                    "\",\r\n");
  TForm3 f;
  f.FormCreate();
  ASSERT_EQ(f.FenGrid->rowCount(), 2);
  EXPECT_EQ(f.FenGrid->item(0, 0)->text(), QString::fromUtf8("Канал"));
  EXPECT_TRUE(f.FenGrid->isColumnHidden(1));
  ASSERT_NE(f.tvBlock, nullptr);
  TvControlBlock* b = f.tvBlock;
  EXPECT_FALSE(f.viewerRunning());

  f.volTrack->setValue(50);
  f.FenGridClickCell(0, 0);
  f.FenGridDblClick();
  EXPECT_TRUE(f.viewerRunning());
  EXPECT_EQ(read_text(b->tvUrl), g_video->url());
  EXPECT_EQ(read_text(b->tvTitle), "\xca\xe0\xed\xe0\xeb");
  EXPECT_EQ(b->tvParam, 5);
  // Half of 65535, rounded down.
  EXPECT_EQ(load_word(b->tvVolume), 32767u);
  EXPECT_EQ(b->mainWidth, f.frameGeometry().width());
  EXPECT_EQ(load_word(b->tvCommand), TvPlay);

  // The viewer starts, takes the command and opens the stream.
  ASSERT_TRUE(wait_for([&] { return load_word(b->tvCommand) == 0; }));
  // The server's log shows that the viewer really fetched the clip, which a cleared command word
  // alone would not prove.
  EXPECT_TRUE(wait_for([&] { return g_video->log().contains("GET /tv.asf"); })) << g_video->log().toStdString();
  EXPECT_EQ(load_word(b->viewerVolume), 32767u);

  f.tvVolTrackChange(100);
  EXPECT_TRUE(wait_for([&] { return load_word(b->viewerVolume) == 65535u; }));
  f.sendTvCommand(TvStop);
  // Zero means the viewer has taken the stop. Without this wait the next play could overwrite it
  // unread.
  EXPECT_TRUE(wait_for([&] { return load_word(b->tvCommand) == 0; }));

  // The next channel goes to the same viewer.
  f.FenGridClickCell(1, 0);
  f.FenGridDblClick();
  EXPECT_EQ(read_text(b->tvUrl), "http://127.0.0.1:9/none.asf");
  EXPECT_EQ(b->tvParam, 0) << "no number";
  ASSERT_TRUE(wait_for([&] { return load_word(b->tvCommand) == 0; }));

  // A radio start sends TvQuit; the one-second tick sees TvClosed and the slider is the radio's again.
  f.sendTvCommand(TvQuit);
  EXPECT_TRUE(f.viewerRunning());
  // Sending TvQuit leaves the flag set. wait_for() keeps the event loop running, so the form's
  // tick can take the viewer's TvClosed and clear it.
  ASSERT_TRUE(wait_for([&] { return !f.viewerRunning(); }));
  EXPECT_EQ(load_word(b->tvStatus), 0u);

  // A new channel now starts a new viewer; the player's close quits it.
  f.FenGridClickCell(0, 0);
  f.FenGridDblClick();
  ASSERT_TRUE(wait_for([&] { return load_word(b->tvCommand) == 0; }));
  f.tvQuitForClose();
  // Here the flag drops at once, without waiting for the viewer's report as the earlier quit did.
  EXPECT_FALSE(f.viewerRunning());
  EXPECT_TRUE(wait_for([&] { return load_word(b->tvStatus) == TvClosed; }));
  // b points into the block, so the last status is read before the block is given up.
  f.closeTvBlock();
  EXPECT_EQ(f.tvBlock, nullptr);
}

TEST(TvPage, WithoutABlockTheViewerIsStartedOnce) {
  testkit::ScopedEnv noViewer("ORVA_PROGRAM_FOLDER", g_tmp->file("empty"));  // the start fails quietly
  TForm3 f;
  f.FenGridDblClick();
  EXPECT_TRUE(f.viewerRunning()) << "set whether or not the start worked";
  f.FenGridDblClick();
  f.tvVolTrackChange(30);
  // With no block there is no status to take, so the tick leaves the flag alone and it stays set
  // until tvQuitForClose().
  f.tvTick();
  EXPECT_TRUE(f.viewerRunning());
  f.tvQuitForClose();
  EXPECT_FALSE(f.viewerRunning());
}

TEST(TvPage, AMissingListLeavesThePageEmpty) {
  TForm3 f;
  // Names a file that is never written, so loading must end with no rows and no selected channel.
  tvListPath = g_tmp->file("appdata/Orvalinta/none.tv");
  f.LoadTvList();
  EXPECT_EQ(f.FenGrid->rowCount(), 0);
  EXPECT_TRUE(f.selectedChannelName.empty());
}

int main(int argc, char** argv) {
  testkit::TempFolder tmp;
  g_tmp = &tmp;
  testkit::ScopedEnv appData("APPDATA", tmp.file("appdata"));
  testkit::ScopedEnv profile("USERPROFILE", tmp.file("home"));
  tmp.write("temp/.keep", "");
  testkit::ScopedEnv temp("TEMP", tmp.file("temp"));
  testkit::ScopedEnv config("XDG_CONFIG_HOME", tmp.file("config"));
  testkit::ScopedEnv shm("ORVALINTA_SHM_TAG", "page." + std::to_string(getpid()));
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  lang_load();
  // What another local user could plant first: the block's name in the shared memory
  // folder, open to all. Every page test runs with it there.
  std::string planted = platform::shared_block_name(kBlockName);
  int fd = shm_open(planted.c_str(), O_RDWR | O_CREAT, 0666);
  if (fd >= 0) fchmod(fd, 0666);
  int result = RUN_ALL_TESTS();
  if (fd >= 0) close(fd), shm_unlink(planted.c_str());
  return result;
}
