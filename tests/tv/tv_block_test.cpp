// The control block between two processes: the test is the player, a forked child on
// its own mapping is the viewer, driven one poll at a time over a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime_folder.h"
#include "platform/shared_memory.h"
#include "platform/tv_control_block.h"
#include "testkit/temp_folder.h"

using namespace tv;
using platform::shared_block_name;
using platform::shared_block_path;

namespace {

std::string unique_tag() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::to_string(getpid()) + "." + info->name();
}

bool block_exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// The viewer's actions, recorded as text lines.
class RecordingActions : public TvViewerActions {
 public:
  std::vector<std::string> log;
  bool readable = true;
  std::uint16_t outside = 0;  // what the output reads as now
  void quit() override { log.push_back("quit"); }
  void stop() override { log.push_back("stop"); }
  void play(const std::string& title, const std::string& url) override { log.push_back("play " + title + " " + url); }
  void set_volume16(std::uint16_t v) override {
    outside = v;
    log.push_back("volume " + std::to_string(v));
  }
  bool get_volume16(std::uint16_t& v) override {
    v = outside;
    return readable;
  }
};

// A viewer process. Requests, one a line: "poll", "outside N", "unreadable", "close"
// (the window closes), "exit". Each answer is one line: the actions taken, or "ok".
class ViewerProcess {
 public:
  ViewerProcess() {
    int to[2], from[2];
    EXPECT_EQ(pipe(to), 0);
    EXPECT_EQ(pipe(from), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(to[1]);
      close(from[0]);
      _exit(run(fdopen(to[0], "r"), fdopen(from[1], "w")));
    }
    close(to[0]);
    close(from[1]);
    out_ = fdopen(to[1], "w");
    in_ = fdopen(from[0], "r");
  }
  ~ViewerProcess() {
    fclose(out_);
    fclose(in_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::string ask(const std::string& request) {
    fprintf(out_, "%s\n", request.c_str());
    fflush(out_);
    char line[1024] = {};
    if (!fgets(line, sizeof line, in_)) return "<gone>";
    line[strcspn(line, "\n")] = 0;
    return line;
  }

 private:
  static int run(FILE* in, FILE* out) {
    TvBlockMapping mapping;
    mapping.open();
    TvControlBlock* block = mapping.block();
    RecordingActions actions;
    TvViewerPoll poll(actions);
    char line[256];
    while (fgets(line, sizeof line, in)) {
      std::string request(line, strcspn(line, "\n"));
      std::string answer = "ok";
      if (request == "poll") {
        actions.log.clear();
        bool alive = poll.poll(block);
        answer.clear();
        for (auto& a : actions.log) answer += (answer.empty() ? "" : "; ") + a;
        if (!alive) {
          mapping.close();  // the window's close releases the block
          block = nullptr;
        }
      } else if (request.rfind("outside ", 0) == 0) {
        actions.outside = static_cast<std::uint16_t>(std::stoi(request.substr(8)));
      } else if (request == "unreadable") {
        actions.readable = false;
      } else if (request == "close") {
        TvViewerPoll::report_closed(block);
        mapping.close();
        block = nullptr;
      } else if (request == "exit") {
        fprintf(out, "ok\n");
        fflush(out);
        return 0;
      }
      fprintf(out, "%s\n", answer.c_str());
      fflush(out);
    }
    return 0;
  }
  pid_t pid_;
  FILE* out_;
  FILE* in_;
};

class TvBlock : public ::testing::Test {
 protected:
  testkit::ScopedEnv tag_{"ORVALINTA_SHM_TAG", unique_tag()};
};

PlayRequest channel(const std::string& title, const std::string& url, int slider = 50) {
  PlayRequest r;
  r.left = 100;
  r.top = 50;
  r.width = 400;
  r.height = 600;
  r.title = title;
  r.url = url;
  r.volume = volume_from_slider(slider);
  r.param = 5;
  return r;
}

}  // namespace

TEST_F(TvBlock, CreatedZeroFilledForTheOwnerAloneAndRemovedByTheLastHolder) {
  std::string name = shared_block_path(kBlockName);
  EXPECT_EQ(name, platform::runtime_folder() + "/Orvalinta_TV." + std::to_string(geteuid()) + "." + unique_tag());
  {
    TvBlockMapping first;
    ASSERT_TRUE(first.open());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(first.block());
    for (std::size_t i = 0; i < kBlockSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
    struct stat st{};
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kBlockSize));

    first.block()->tvParam = 77;
    {
      TvBlockMapping second;  // opens the existing block and sees what the first wrote
      ASSERT_TRUE(second.open());
      EXPECT_EQ(second.block()->tvParam, 77);
    }
    EXPECT_TRUE(block_exists(name)) << "the first holder still has it";
  }
  EXPECT_FALSE(block_exists(name));
}

TEST_F(TvBlock, AHolderThatDiedLeavesNothingForTheNextOne) {
  pid_t pid = fork();
  if (pid == 0) {
    TvBlockMapping m;
    if (!m.open()) _exit(1);
    store_word(m.block()->tvCommand, TvPlay);
    _exit(0);  // no close: the name and the stale command stay behind
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(block_exists(shared_block_path(kBlockName)));
  TvBlockMapping m;
  ASSERT_TRUE(m.open());
  EXPECT_EQ(load_word(m.block()->tvCommand), 0u);
}

TEST_F(TvBlock, ANameTakenInSharedMemoryFirstChangesNothing) {
  // What another user could plant: the block's name in the shared memory folder, open
  // to everyone. The block no longer lives there, so the two programs still meet.
  std::string planted = shared_block_name(kBlockName);
  int fd = shm_open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  fchmod(fd, 0666);
  {
    TvBlockMapping player, viewer;
    ASSERT_TRUE(player.open());
    ASSERT_TRUE(viewer.open());
    store_word(player.block()->tvCommand, TvPlay);
    EXPECT_EQ(load_word(viewer.block()->tvCommand), TvPlay);
  }
  struct stat st{};
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 0) << "the planted object is neither used nor touched";
  close(fd);
  shm_unlink(planted.c_str());
}

TEST_F(TvBlock, AFileThereThatIsNoPrivateFileOfOursIsNotUsed) {
  std::string path = shared_block_path(kBlockName);
  testkit::TempFolder elsewhere;
  elsewhere.write("block", std::string(kBlockSize, '\0'));
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"open to others", [&] { close(open(path.c_str(), O_RDWR | O_CREAT, 0600)), chmod(path.c_str(), 0666); }},
      {"a link to a file elsewhere", [&] { ASSERT_EQ(symlink(elsewhere.file("block").c_str(), path.c_str()), 0); }},
      {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    c.plant();
    testing::internal::CaptureStderr();
    TvBlockMapping m;
    EXPECT_FALSE(m.open()) << c.what;
    EXPECT_EQ(m.block(), nullptr) << c.what;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path), std::string::npos) << c.what << ": said " << said;
    EXPECT_EQ(elsewhere.read("block"), std::string(kBlockSize, '\0')) << c.what;
    if (unlink(path.c_str()) != 0) rmdir(path.c_str());
  }
}

TEST_F(TvBlock, EveryCommandAndStatusBetweenTwoProcesses) {
  TvBlockMapping mapping;
  ASSERT_TRUE(mapping.open());
  TvControlBlock* b = mapping.block();
  TvPlayerLink player(b);
  ViewerProcess viewer;

  // Play: the data first, the command last; the viewer opens it and applies the volume.
  ASSERT_TRUE(player.open_channel(channel("News", "http://127.0.0.1/tv.asf", 50)));
  EXPECT_TRUE(player.viewerRunning());
  EXPECT_EQ(b->mainLeft, 100);
  EXPECT_EQ(b->mainWidth, 400);
  EXPECT_EQ(b->tvParam, 5);
  EXPECT_EQ(viewer.ask("poll"), "play News http://127.0.0.1/tv.asf; volume 32767");
  EXPECT_EQ(load_word(b->tvCommand), 0u);
  EXPECT_EQ(load_word(b->viewerVolume), 32767u);

  // The slider: TvSetVolume.
  player.slider_changed(100);
  EXPECT_EQ(load_word(b->tvVolume), 65535u);
  EXPECT_EQ(viewer.ask("poll"), "volume 65535");

  // Stop hides the viewer; the process stays, and the next channel needs no new viewer.
  player.send_command(TvStop);
  EXPECT_EQ(viewer.ask("poll"), "stop");
  EXPECT_FALSE(player.open_channel(channel("Sport", "http://127.0.0.1/s.asf", 100)));
  EXPECT_EQ(viewer.ask("poll"), "play Sport http://127.0.0.1/s.asf; volume 65535");

  // An outside change: the watch skips two polls after a set and reads at the third.
  viewer.ask("outside 20000");
  EXPECT_EQ(viewer.ask("poll"), "");
  EXPECT_EQ(load_word(b->tvStatus), 0u);
  EXPECT_EQ(viewer.ask("poll"), "");
  EXPECT_EQ(load_word(b->tvStatus), 0u);
  EXPECT_EQ(viewer.ask("poll"), "");
  EXPECT_EQ(load_word(b->tvStatus), TvVolumeChanged);
  EXPECT_EQ(load_word(b->viewerVolume), 20000u);
  // While the status waits, the slider sends nothing (no echo of the tick's own move).
  int moved_to = -1;
  EXPECT_EQ(player.tick([&](int position) {
    moved_to = position;
    player.slider_changed(position);
  }), TvVolumeChanged);
  EXPECT_EQ(moved_to, 30);
  EXPECT_EQ(load_word(b->tvCommand), 0u);
  EXPECT_EQ(load_word(b->tvStatus), 0u);

  // Quit from a radio start: the viewer reports TvClosed and leaves the block alone.
  player.send_command(TvQuit);
  EXPECT_EQ(viewer.ask("poll"), "quit");
  EXPECT_EQ(load_word(b->tvStatus), TvClosed);
  EXPECT_EQ(load_word(b->tvCommand), 0u);
  EXPECT_TRUE(player.viewerRunning()) << "cleared by the tick, not by the quit";
  EXPECT_EQ(player.tick(nullptr), TvClosed);
  EXPECT_FALSE(player.viewerRunning());
  EXPECT_EQ(load_word(b->tvStatus), 0u);
  EXPECT_EQ(viewer.ask("exit"), "ok");
}

TEST_F(TvBlock, ClosedWindowAndANewChannelInTheSameSecondStartANewViewer) {
  TvBlockMapping mapping;
  ASSERT_TRUE(mapping.open());
  TvPlayerLink player(mapping.block());
  ViewerProcess viewer;
  ASSERT_TRUE(player.open_channel(channel("A", "http://127.0.0.1/a")));
  viewer.ask("poll");
  EXPECT_EQ(viewer.ask("close"), "ok");  // "Закрыть" on the viewer's menu
  EXPECT_EQ(load_word(mapping.block()->tvStatus), TvClosed);
  EXPECT_TRUE(player.open_channel(channel("B", "http://127.0.0.1/b"))) << "the pending TvClosed is taken first";
  EXPECT_EQ(load_word(mapping.block()->tvStatus), 0u);
  EXPECT_TRUE(player.viewerRunning());
}

TEST_F(TvBlock, WordsWrittenBetweenReadAndClearStayForTheNextPoll) {
  TvBlockMapping mapping;
  ASSERT_TRUE(mapping.open());
  TvControlBlock* b = mapping.block();
  TvPlayerLink player(b);
  ViewerProcess viewer;

  // Two channels before one poll: only the last is opened.
  player.open_channel(channel("First", "http://127.0.0.1/1"));
  player.open_channel(channel("Second", "http://127.0.0.1/2"));
  EXPECT_EQ(viewer.ask("poll"), "play Second http://127.0.0.1/2; volume 32767");

  // A status the viewer writes while the player's tick handles the last one stays.
  viewer.ask("outside 1000");
  for (int i = 0; i < 3; ++i) viewer.ask("poll");
  ASSERT_EQ(load_word(b->tvStatus), TvVolumeChanged);
  player.tick([&](int) { viewer.ask("close"); });
  EXPECT_EQ(load_word(b->tvStatus), TvClosed);
  EXPECT_TRUE(player.viewerRunning());
  EXPECT_EQ(player.tick(nullptr), TvClosed);
  EXPECT_FALSE(player.viewerRunning());
}

TEST_F(TvBlock, ACommandWrittenDuringThePollStaysForTheNext) {
  TvBlockMapping mapping;
  ASSERT_TRUE(mapping.open());
  TvControlBlock* b = mapping.block();
  // The player's second command, written while the viewer carries out the first: another
  // one, or a second TvPlay of the same value that names another channel.
  struct Case {
    std::uint32_t second;
    std::string title, done;
  } cases[] = {{TvStop, "", "stop"}, {TvPlay, "two", "play two http://h/2; volume 0"}};
  for (const Case& c : cases) {
    struct Interleaving : RecordingActions {
      TvControlBlock* block;
      const Case* c;
      bool once = true;
      void play(const std::string& t, const std::string& u) override {
        RecordingActions::play(t, u);
        if (!std::exchange(once, false)) return;
        write_text(block->tvTitle, c->title);
        write_text(block->tvUrl, "http://h/2");
        store_word(block->tvCommand, c->second);
      }
    } actions;
    actions.block = b;
    actions.c = &c;
    TvViewerPoll poll(actions);
    write_text(b->tvTitle, "one");
    write_text(b->tvUrl, "http://h/1");
    store_word(b->tvCommand, TvPlay);
    poll.poll(b);
    EXPECT_EQ(actions.log.front(), "play one http://h/1");
    EXPECT_EQ(load_word(b->tvCommand), c.second) << c.done;
    actions.log.clear();
    poll.poll(b);
    std::string done;
    for (auto& a : actions.log) done += (done.empty() ? "" : "; ") + a;
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(load_word(b->tvCommand), 0u);
  }
}

TEST_F(TvBlock, AnUnreadableOutputReportsNoVolume) {
  TvBlockMapping mapping;
  ASSERT_TRUE(mapping.open());
  TvControlBlock* b = mapping.block();
  RecordingActions actions;
  actions.readable = false;
  TvViewerPoll poll(actions);
  store_word(b->viewerVolume, 5000);
  for (int i = 0; i < 5; ++i) poll.poll(b);
  EXPECT_EQ(load_word(b->tvStatus), 0u);
  EXPECT_EQ(load_word(b->viewerVolume), 5000u);
}

TEST_F(TvBlock, NoBlockIsSkippedOnBothSides) {
  TvPlayerLink player(nullptr);
  EXPECT_TRUE(player.open_channel(channel("A", "u")));
  EXPECT_FALSE(player.open_channel(channel("A", "u"))) << "the viewer is started once";
  player.slider_changed(10);
  EXPECT_EQ(player.tick(nullptr), 0u);
  RecordingActions actions;
  TvViewerPoll poll(actions);
  EXPECT_TRUE(poll.poll(nullptr));
  EXPECT_TRUE(actions.log.empty());
}

TEST(TvVolume, SliderAndBlockForms) {
  struct Case {
    int slider;
    std::uint32_t volume;
  } cases[] = {{100, 65535}, {50, 32767}, {0, 0}, {1, 655}};
  for (auto c : cases) EXPECT_EQ(volume_from_slider(c.slider), c.volume) << c.slider;
  EXPECT_EQ(slider_from_volume(32767), 49);
  EXPECT_EQ(slider_from_volume(65535), 100);
  EXPECT_EQ(slider_from_volume(0), 0);
}

TEST(TvTexts, CutTo255BytesAndAlwaysTerminated) {
  char field[256];
  std::memset(field, 'x', sizeof field);
  write_text(field, std::string(300, 'a'));
  EXPECT_EQ(read_text(field), std::string(255, 'a'));
  EXPECT_EQ(field[255], 0);
  std::memset(field, 'y', sizeof field);  // a peer that left no NUL
  EXPECT_EQ(read_text(field).size(), 255u);
  write_text(field, "short");
  EXPECT_EQ(read_text(field), "short");
  EXPECT_EQ(field[6], 0);
}
