// The viewer playing a channel served on loopback to null outputs, driven through the
// block: in this process (to look at its window), and as the real program.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <cstring>
#include <functional>

#include "platform/tv_control_block.h"
#include "stream_fixture.h"
#include "testkit/temp_folder.h"
#include "tvviewer/tvviewer_window.h"
#include "tvviewer/wave_volume.h"
#include "tvviewer/window_placement.h"
#include "ui/qt_app.h"

using namespace tv;

namespace {

// Returns -1 when mpv cannot give the property, as time-pos before a stream has loaded: the failed
// call leaves v as it was. The waits of the form "> 0.5" therefore just go on polling.
double mpv_number(TTVform& form, const char* name) {
  double v = -1;
  mpv_get_property(form.VLASFPlayer1->handle(), name, MPV_FORMAT_DOUBLE, &v);
  return v;
}

// A block name of its own for each process and test, so that a test never meets commands or a
// status left by another. It needs a running test, since current_test_info() is null outside one.
std::string tag() {
  return "viewer." + std::to_string(QCoreApplication::applicationPid()) + "." +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The player's window spans x 0 to 200 here, and the placement check of the first test counts on
// that: 200 plus a gap of 10 gives 210.
PlayRequest channel(const std::string& url) {
  PlayRequest r;
  r.left = 0;
  r.top = 0;
  r.width = 200;
  r.height = 500;
  r.title = "\xca\xe0\xed\xe0\xeb 1";  // "Канал 1" in Windows-1251
  r.url = url;
  // The middle of the slider is 32767 in the block's 16-bit scale, the value the tests look for in
  // viewerVolume.
  r.volume = volume_from_slider(50);
  r.param = 5;
  return r;
}

// The tag stands before the server and before anything a test body opens, so the player's mapping,
// the window and a child process all find the same block. A fatal failure in SetUp skips the body.
class Viewer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(video_.start()) << "ffmpeg or python3 missing"; }
  testkit::ScopedEnv tag_{"ORVALINTA_SHM_TAG", tag()};
  LoopbackVideo video_;
};

}  // namespace

// Both ends live in this process: link writes commands as the player does, and the form takes them
// on its own while wait_for lets time pass. The mapping is opened before the form, which must find
// the block when it is built.
TEST_F(Viewer, PlaysAChannelAndFollowsScalesStopVolumeAndQuit) {
  TvBlockMapping player;
  ASSERT_TRUE(player.open());
  TvControlBlock* b = player.block();
  TvPlayerLink link(b);
  TTVform form;
  form.show();
  ASSERT_NE(form.tvBlock, nullptr);
  ASSERT_TRUE(form.VLASFPlayer1->ready());
  QSignalSpy closed(&form, &TTVform::formClosed);

  // True asks the caller to start a viewer: the link has not seen one yet, although the form
  // already exists. The later call, with the viewer known to run, gives false.
  ASSERT_TRUE(link.open_channel(channel(video_.url())));
  // The size appears only after mpv has reported the video's configuration, so the checks below
  // that need a picture wait for this first.
  ASSERT_TRUE(wait_for([&] { return form.bsStatus2->text() == "320X240"; })) << video_.log().toStdString();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Канал 1"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Panel1->size(), QSize(320, 240));
  EXPECT_EQ(load_word(b->tvCommand), 0u);
  EXPECT_EQ(load_word(b->viewerVolume), 32767u);
  // 32767 is 49.9992 percent, hence the tolerance. The level sits on mpv's own "volume" because
  // this output takes no "ao-volume"; if it did, apply_volume would leave "volume" at 100.
  EXPECT_NEAR(mpv_number(form, "volume"), 50.0, 0.01);
  // Beside the player's window (0..200 on the 800-pixel-wide offscreen screen), 10 pixels off.
  EXPECT_TRUE(wait_for([&] { return form.pos() == QPoint(210, 0); })) << form.pos().x() << "," << form.pos().y();
  EXPECT_TRUE(wait_for([&] { return mpv_number(form, "time-pos") > 0.5; })) << "the stream plays";
  EXPECT_TRUE(wait_for([&] { return form.bsSkinGauge1->value() > 0; })) << "the buffering gauge moves";

  // 1:2 doubles the picture and centres the window; full screen and Esc back.
  form.N1_2Click();
  EXPECT_EQ(form.Panel1->size(), QSize(640, 480));
  EXPECT_TRUE(form.N1_2->isChecked());
  EXPECT_FALSE(form.N1_1->isChecked());
  QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // The picture's size is centred, without the status bar: on a screen 800 wide the left edge is
  // (800 - 640) / 2 = 80.
  EXPECT_EQ(form.pos(), QPoint((screen.width() - 640) / 2, (screen.height() - 480) / 2));
  form.VLImageDisplay1DblClick();
  EXPECT_TRUE(form.fullScreenOn());
  EXPECT_TRUE(form.full->isChecked());
  EXPECT_FALSE(form.bsSkinStatusBar1->isVisible());
  QTest::keyClick(&form, Qt::Key_Escape);
  // Esc returns to the scale that was in use before full screen, here 1:2, not to 1:1.
  EXPECT_EQ(form.viewScale, 2);
  EXPECT_TRUE(form.bsSkinStatusBar1->isVisible());
  EXPECT_FALSE(form.full->isChecked());
  form.N1_1Click();
  EXPECT_EQ(form.Panel1->size(), QSize(320, 240));

  // Stay on top is on at start and toggles off.
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  form.N1->trigger();
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt hides a window when its flags change, so it has to be shown again after the toggle.
  EXPECT_TRUE(form.isVisible());
  // Only the window changes: the stream plays on at the player's volume.
  EXPECT_FALSE(form.VLASFPlayer1->closed());
  EXPECT_NEAR(mpv_number(form, "volume"), 50.0, 0.01);
  // A fixed wait, because the next two checks are about things that must not happen: a late
  // TvClosed or a second request for the stream.
  QTest::qWait(3500);
  EXPECT_EQ(load_word(b->tvStatus), 0u);
  EXPECT_EQ(video_.log().count("GET /tv.asf"), 1) << "not opened again";

  // The slider moves: the volume follows and reads back as set.
  link.slider_changed(100);
  EXPECT_TRUE(wait_for([&] { return load_word(b->viewerVolume) == 65535u; }));
  EXPECT_NEAR(mpv_number(form, "volume"), 100.0, 0.01);

  // A change the viewer did not make reaches the player's slider.
  double outside = 80;
  // Set behind StreamPlayer's back: the level read is now 80, not the 100 it remembers as its own
  // setting, so getVolume16 converts what it reads: 80 * 655.35 = 52428.
  mpv_set_property(form.VLASFPlayer1->handle(), "volume", MPV_FORMAT_DOUBLE, &outside);
  ASSERT_TRUE(wait_for([&] { return load_word(b->tvStatus) == TvVolumeChanged; }));
  EXPECT_EQ(load_word(b->viewerVolume), 52428u);
  int slider = -1;
  // The tick hands the new level to the callback as a slider position and clears the status, so
  // one change is reported once.
  EXPECT_EQ(link.tick([&](int position) { slider = position; }), TvVolumeChanged);
  EXPECT_EQ(slider, 80);
  EXPECT_EQ(load_word(b->tvStatus), 0u);

  // Stop hides the window and drops the stream; the next channel shows it again.
  link.send_command(TvStop);
  ASSERT_TRUE(wait_for([&] { return !form.isVisible(); }));
  EXPECT_TRUE(form.VLASFPlayer1->closed());
  EXPECT_FALSE(link.open_channel(channel(video_.url()))) << "the viewer runs: none is started";
  // After the stop time-pos has no value and reads as -1, so a position above 0.2 can only come
  // from the new stream.
  ASSERT_TRUE(wait_for([&] { return form.isVisible() && mpv_number(form, "time-pos") > 0.2; }));
  // stop() forgets that the size is known, so even an unchanged 320X240 has to be reported anew by
  // the new stream.
  EXPECT_TRUE(wait_for([&] { return form.bsStatus2->text() == "320X240"; }))
      << "the channel played again names its size: " << form.bsStatus2->text().toStdString();
  EXPECT_EQ(form.Panel1->size(), QSize(320, 240));
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint) << "kept over hide and show";

  // Quit: TvClosed, the block released, the window closed.
  link.send_command(TvQuit);
  ASSERT_TRUE(wait_for([&] { return closed.count() == 1; }));
  EXPECT_EQ(form.tvBlock, nullptr);
  // b is still valid: it belongs to the player's mapping, while the form has let go of its own.
  EXPECT_EQ(load_word(b->tvStatus), TvClosed);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(link.tick(nullptr), TvClosed);
  EXPECT_FALSE(link.viewerRunning());
}

// Here nobody sends a stop: drain_events sees the file end by itself, sets closed and emits
// streamClosed.
TEST_F(Viewer, TheGaugeShowsNothingBufferedOnceTheStreamHasEnded) {
  ASSERT_TRUE(video_.addClip("short.ts", "320x240", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 3));
  TvBlockMapping player;
  ASSERT_TRUE(player.open());
  TvPlayerLink link(player.block());
  TTVform form;
  form.show();
  link.open_channel(channel(video_.url("short.ts")));
  // The gauge must have moved first, or the final check for 0 would pass without proving anything.
  ASSERT_TRUE(wait_for([&] { return form.bsSkinGauge1->value() > 0; }));
  ASSERT_TRUE(wait_for([&] { return form.VLASFPlayer1->closed(); }, 20000)) << "the stream ends";
  EXPECT_TRUE(wait_for([&] { return form.bsSkinGauge1->value() == 0; }, 3000)) << form.bsSkinGauge1->value();
}

TEST_F(Viewer, ClosingTheWindowReportsTvClosed) {
  TvBlockMapping player;
  ASSERT_TRUE(player.open());
  TvPlayerLink link(player.block());
  TTVform form;
  form.show();
  link.open_channel(channel(video_.url()));
  // Wait until the command is taken, so that the close meets a viewer that has already accepted a
  // channel.
  ASSERT_TRUE(wait_for([&] { return load_word(player.block()->tvCommand) == 0; }));
  form.Exit1->trigger();
  // No wait is needed: the menu action closes the window and writes the status before trigger()
  // returns.
  EXPECT_EQ(load_word(player.block()->tvStatus), TvClosed);
  EXPECT_EQ(form.tvBlock, nullptr);
  EXPECT_EQ(link.tick(nullptr), TvClosed);
  EXPECT_FALSE(link.viewerRunning());
}

TEST(ViewerWindow, StartsBlackAt302By281AndComesBackFromFullScreenWithoutVideo) {
  // This test does not use the fixture, so it sets its own tag, and does so before the form is
  // built.
  testkit::ScopedEnv tag("ORVALINTA_SHM_TAG", "window." + std::to_string(QCoreApplication::applicationPid()));
  TTVform form;
  form.show();
  EXPECT_EQ(form.size(), QSize(302, 281));
  EXPECT_EQ(form.bsStatus2->text(), "///////");
  EXPECT_EQ(form.bsSkinStatusPanel1->text(), QString::fromUtf8("Буферизация"));
  QStringList items;
  for (QAction* a : form.bsMenu->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items.join("|"), QString::fromUtf8("1:1|1:2|1:4|-|Окно поверх других|На весь экран|Свернуть|Закрыть"));
  form.VLImageDisplay1DblClick();
  // 9 is the scale value for full screen; 1 and 2 are the 1:1 and 1:2 views.
  EXPECT_EQ(form.viewScale, 9);
  EXPECT_FALSE(form.bsSkinStatusBar1->isVisible());
  form.VLImageDisplay1DblClick();
  EXPECT_EQ(form.viewScale, 1);
  // Without video there is no picture size to work from, so the window must get its starting size
  // back.
  EXPECT_TRUE(wait_for([&] { return form.size() == QSize(302, 281); })) << form.width() << "x" << form.height();
}

TEST_F(Viewer, OnlyNetworkStreamsAreOpened) {
  TvBlockMapping player;
  ASSERT_TRUE(player.open());
  TvPlayerLink link(player.block());
  TTVform form;
  form.show();
  link.open_channel(channel(video_.url()));
  // Size and gauge are both filled first, so that the loop can show them being reset.
  ASSERT_TRUE(wait_for([&] { return form.bsStatus2->text() == "320X240" && form.bsSkinGauge1->value() > 0; }));
  for (const char* url : {"/etc/passwd", "file:///etc/passwd", "av://lavfi:testsrc", "fd://0", ""}) {
    // StreamPlayer::open stops the running stream before it looks at the scheme. A refused URL
    // thus still ends the channel before it, and the command still counts as taken.
    link.open_channel(channel(url));
    ASSERT_TRUE(wait_for([&] { return load_word(player.block()->tvCommand) == 0; }));
    EXPECT_TRUE(form.VLASFPlayer1->closed()) << url;
    EXPECT_TRUE(form.isVisible()) << "the window stays, black";
    EXPECT_EQ(form.bsSkinGauge1->value(), 0) << "nothing of the channel before stays: " << url;
    EXPECT_EQ(form.bsStatus2->text(), "///////") << url;
  }
  // The scheme is lower-cased before it is looked up, so "HTTPS" matches "https".
  for (const char* ok : {"http://h/x", "HTTPS://h/x", "mms://h/x", "rtsp://h/x"})
    EXPECT_TRUE(StreamPlayer::acceptable_url(ok)) << ok;
}

// The program ends as at its close on the player's quit and on the end of the desktop
// session (SIGTERM, SIGHUP): with 0, TvClosed told and the block released.
TEST_F(Viewer, TheProgramPlaysTheChannelAndEndsOnQuitAndAtTheSessionsEnd) {
  // The server and its log last through all the rounds, so each round must see more requests than
  // the round before had counted.
  qsizetype requests = 0;
  // 0 stands for the player's TvQuit; the other values are signals sent to the process.
  for (int end : {0, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(end == 0 ? "TvQuit" : strsignal(end));
    TvBlockMapping player;
    ASSERT_TRUE(player.open());
    TvPlayerLink link(player.block());
    QProcess viewer;
    viewer.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child inherits the environment, and with it the fixture's tag, so it opens the block
    // that player has just created.
    viewer.start(QString(getenv("ORVA_PROGRAM_FOLDER")) + "/Fenvika", {});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    ASSERT_TRUE(link.open_channel(channel(video_.url())));
    EXPECT_TRUE(wait_for([&] { return video_.log().count("GET /tv.asf") > requests; })) << video_.log().toStdString();
    EXPECT_TRUE(wait_for([&] { return load_word(player.block()->viewerVolume) == 32767u; }));
    requests = video_.log().count("GET /tv.asf");
    if (end == 0)
      link.send_command(TvQuit);
    else
      kill(static_cast<pid_t>(viewer.processId()), end);
    ASSERT_TRUE(viewer.waitForFinished(20000));
    // A signal left to its default action would give CrashExit. Here the relay closes the window,
    // formClosed queues quit, and exec() returns 0.
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
    EXPECT_EQ(link.tick(nullptr), TvClosed);
    EXPECT_FALSE(link.viewerRunning());
  }
}

// On a 1920 by 1080 screen the first case gives 100 + 400 + 10 = 510, the second 1400 - 320 - 10 =
// 1070, and the middle at 1:1 is (1920 - 320) / 2 = 800 and (1080 - 240) / 2 = 420. No value means
// that the window is not moved.
TEST(ViewerPlacement, BesideThePlayerOrInTheMiddle) {
  struct Case {
    const char* what;
    std::int32_t mainLeft, mainTop, mainWidth;
    int scale;
    std::optional<Placement> expected;
  } cases[] = {
      {"right of a player left of the middle", 100, 50, 400, 1, Placement{510, 50}},
      {"left of a player right of the middle", 1400, 50, 400, 1, Placement{1070, 50}},
      {"a maximised player (left -8) sends it to the middle", -8, -8, 1936, 1, Placement{800, 420}},
      {"1:2 in the middle", 100, 50, 400, 2, Placement{640, 300}},
      {"too low: lifted above the bottom", 100, 900, 400, 1, Placement{510, 1080 - 240 - 30}},
      {"full screen stays", 100, 50, 400, 9, std::nullopt},
  };
  for (const auto& c : cases) {
    PlacementInput in;
    in.screenWidth = 1920;
    in.screenHeight = 1080;
    // The input holds unsigned words, so -8 travels as 4294967288 and has to be read back as a
    // signed number.
    in.mainLeft = static_cast<std::uint32_t>(c.mainLeft);
    in.mainTop = static_cast<std::uint32_t>(c.mainTop);
    in.mainWidth = static_cast<std::uint32_t>(c.mainWidth);
    in.viewScale = c.scale;
    // The remainder maps 9 to 1, so the full-screen case has a 320 by 240 picture, while 1 and 2
    // keep their own factor.
    in.pictureWidth = 320 * (c.scale % 8);
    in.pictureHeight = 240 * (c.scale % 8);
    in.windowWidth = in.pictureWidth;
    // The window is taller than its picture, which shows that centring goes by the picture: 420 is
    // (1080 - 240) / 2, not a value from 261.
    in.windowHeight = in.pictureHeight + 21;
    auto got = place_viewer_window(in);
    // Must be fatal: the lines below read c.expected, which is empty in the full-screen case.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->left, c.expected->left) << c.what;
      EXPECT_EQ(got->top, c.expected->top) << c.what;
    }
  }
  // No video yet: beside the player by the window's own size; at 1:2 it stays.
  PlacementInput early;
  early.screenWidth = 1920;
  early.screenHeight = 1080;
  early.mainLeft = 1400;
  early.mainWidth = 400;
  early.windowWidth = 302;
  early.windowHeight = 281;
  ASSERT_TRUE(place_viewer_window(early));
  // Without a picture the window's own width counts and there is no gap of 10: 1400 - 302 = 1098.
  EXPECT_EQ(place_viewer_window(early)->left, 1400 - 302);
  early.viewScale = 2;
  EXPECT_FALSE(place_viewer_window(early));
}

TEST(ViewerVolume, SixteenBitForms) {
  EXPECT_EQ(wave_value_from16(32767), 0x7FFF7FFFu);
  EXPECT_EQ(left_channel(wave_value_from16(32767)), 32767);
  // The low half is the left channel; the 40000 in the high half is ignored.
  EXPECT_EQ(left_channel((40000u << 16) | 20000u), 20000);
  // The way back has to round: the percentage is a fraction that a double holds inexactly, and
  // cutting it off could lose one step.
  for (std::uint16_t v : {0, 1, 655, 20000, 32767, 52428, 65534, 65535})
    EXPECT_EQ(volume16_from_percent(percent_from_volume16(v)), v) << v;
  EXPECT_EQ(volume16_from_percent(80), 52428);
  EXPECT_EQ(volume16_from_percent(130), 65535);
}

TEST(ViewerVolume, SetReadsBackAndAnOutsideChangeIsSeen) {
  // Window 0 means none to embed in, and no stream is opened, so the volume is kept by mpv itself.
  StreamPlayer player(0);
  ASSERT_TRUE(player.ready());
  SetWaveVolume16(player, 32767);
  std::uint16_t v = 0;
  ASSERT_TRUE(GetWaveVolume16(player, v));
  // Exact, not merely near: a reading within 0.005 of the player's own setting returns the 16-bit
  // value that was asked for.
  EXPECT_EQ(v, 32767);
  // Multiplying by 65537 puts the same 16 bits into both halves.
  EXPECT_EQ(GetWaveVolume(player), 32767u * 65537u);
  SetWaveVolume(player, (40000u << 16) | 20000u);  // one level for both: the left one
  ASSERT_TRUE(GetWaveVolume16(player, v));
  EXPECT_EQ(v, 20000);
  double outside = 25;
  mpv_set_property(player.handle(), "volume", MPV_FORMAT_DOUBLE, &outside);
  ASSERT_TRUE(GetWaveVolume16(player, v));
  // 25 percent is 16383.75, rounded up.
  EXPECT_EQ(v, 16384);
}

int main(int argc, char** argv) {
  // Comes before QApplication, whose constructor already reads the environment.
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  // Tests close and hide their windows one after another; the last one to go must not make the
  // application quit.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
