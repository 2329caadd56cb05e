#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <pwd.h>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/runtime_folder.h"
#include "platform/window_messages.h"
#include "testkit/child_process.h"
#include "testkit/runtime_env.h"

using namespace platform;

using RuntimeFixture = testkit::RuntimeFixture;
using testkit::run_in_child;

namespace {
// A socket file that nobody listens on, as a process that died leaves it.
void bind_unheard(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}
}  // namespace

TEST_F(RuntimeFixture, MessageReachesEveryMatchingWindowWithItsParameters) {
  // A second window of the class, in another process, answers with its own value. Forked
  // before this process has threads of its own, so the child finds no lock held.
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a failed test
    MessageWindow w;
    w.register_window("XTForm3Y", [](const WindowMessage& m) { return m.wParam + m.lParam; });
    pause();
    _exit(0);
  }
  std::atomic<int> seen{0};
  WindowMessage got;
  MessageWindow player, editor;
  ASSERT_TRUE(player.register_window("TForm3", [&](const WindowMessage& m) {
    got = m;
    ++seen;
    return std::int64_t{1};
  }));
  ASSERT_TRUE(editor.register_window("TfmUserBase", [&](const WindowMessage&) {
    ADD_FAILURE() << "not addressed";
    return std::int64_t{0};
  }));
  for (int i = 0; i < 200 && find_windows("TForm3").size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::vector<SendResult> results;
  EXPECT_EQ(send_to_windows("TForm3", WM_WAKE_INSTANCE, 40, 2, kSendTimeoutMs, &results), 2);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(got.message, WM_WAKE_INSTANCE);
  EXPECT_EQ(got.wParam, 40);
  EXPECT_EQ(got.lParam, 2);
  ASSERT_EQ(results.size(), 2u);
  for (const SendResult& r : results) {
    EXPECT_EQ(r.outcome, SendOutcome::Answered);
    EXPECT_EQ(r.result, r.window.pid == getpid() ? 1 : 42);
  }
}

TEST_F(RuntimeFixture, SenderWaitsUntilTheHandlerHasRun) {
  std::atomic<bool> done{false};
  MessageWindow w;
  ASSERT_TRUE(w.register_window("TForm3", [&](const WindowMessage&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
    return std::int64_t{7};
  }));
  std::vector<SendResult> results;
  send_to_windows("TForm3", WM_CLOSE, 0, 0, kSendTimeoutMs, &results);
  EXPECT_TRUE(done);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, 7);
}

TEST_F(RuntimeFixture, ProcessEndingInTheHandlerCountsAsTaken) {
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a failed test
    MessageWindow w;
    w.register_window("TForm3", [](const WindowMessage&) -> std::int64_t { _exit(0); });
    pause();
    _exit(1);
  }
  for (int i = 0; i < 200 && find_windows("TForm3").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::vector<SendResult> results;
  EXPECT_EQ(send_to_windows("TForm3", WM_CLOSE, 0, 0, kSendTimeoutMs, &results), 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, SendOutcome::Closed);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RuntimeFixture, SilentWindowTimesOut) {
  std::atomic<bool> release{false};
  MessageWindow w;
  ASSERT_TRUE(w.register_window("TForm3", [&](const WindowMessage&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::int64_t{0};
  }));
  std::vector<SendResult> results;
  EXPECT_EQ(send_to_windows("TForm3", WM_CLOSE, 0, 0, 300, &results), 0);
  release = true;
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, SendOutcome::TimedOut);
}

TEST_F(RuntimeFixture, StaleSocketsAreSkippedAndRemoved) {
  // A window of a process that died without unregistering.
  ASSERT_EQ(run_in_child([] {
              auto* w = new MessageWindow;
              return w->register_window("TForm3", [](const WindowMessage&) { return std::int64_t{1}; }) ? 0 : 1;
            }),
            0);
  std::string folder = runtime_folder();
  auto count = [&] {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string().rfind("TForm3.", 0) == 0) ++n;
    return n;
  };
  ASSERT_EQ(count(), 1);
  EXPECT_TRUE(find_windows("TForm3").empty());
  EXPECT_EQ(count(), 0);
  // A socket nobody listens on under a live pid (ours): removed by the first send.
  MessageWindow w;
  ASSERT_TRUE(w.register_window("TForm3", [](const WindowMessage&) { return std::int64_t{1}; }));
  std::string live = find_windows("TForm3").at(0).socketPath;
  w.withdraw();
  w.unregister();
  bind_unheard(live);  // a dead socket file again, under our pid
  EXPECT_EQ(send_to_windows("TForm3", WM_CLOSE), 0);
  EXPECT_EQ(count(), 0);
}

// A program killed with -9 leaves its sockets; the next registration of the same class
// removes them (the dead process's, and one nobody listens on under a reused process
// id), and leaves other classes' sockets and live windows alone.
TEST_F(RuntimeFixture, RegistrationRemovesWhatKilledProcessesOfItsClassLeft) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t killed = fork();
  if (killed == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    MessageWindow player, editor;
    bool ok = player.register_window("TForm3", [](const WindowMessage&) { return std::int64_t{1}; }) &&
              editor.register_window("TfmUserBase", [](const WindowMessage&) { return std::int64_t{1}; });
    char c = ok ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  const std::string folder = runtime_folder();
  bind_unheard(folder + "/TForm3.1.0");    // pid 1 lives, but nobody listens
  bind_unheard(folder + "/.TForm3.1.1");   // staging name of a live pid: not ours to judge
  MessageWindow w;
  ASSERT_TRUE(w.register_window("TForm3", [](const WindowMessage&) { return std::int64_t{2}; }));
  std::set<std::string> after;
  for (auto& e : std::filesystem::directory_iterator(folder)) after.insert(e.path().filename().string());
  const std::string dead = "." + std::to_string(killed) + ".";
  int players = 0, editors = 0;
  for (const std::string& n : after) {
    EXPECT_EQ(n.find("TForm3" + dead), std::string::npos) << n;
    players += n.rfind("TForm3.", 0) == 0;
    editors += n.rfind("TfmUserBase" + dead, 0) == 0;
  }
  EXPECT_EQ(players, 1);  // the new window alone
  EXPECT_FALSE(after.count("TForm3.1.0"));
  EXPECT_TRUE(after.count(".TForm3.1.1"));
  EXPECT_EQ(editors, 1);  // the editor's own start removes it
  ASSERT_EQ(find_windows("TForm3").size(), 1u);
  EXPECT_EQ(find_windows("TForm3")[0].pid, getpid());
}

TEST_F(RuntimeFixture, UnregisteredWindowIsGone) {
  MessageWindow w;
  ASSERT_TRUE(w.register_window("TForm3", [](const WindowMessage&) { return std::int64_t{1}; }));
  EXPECT_FALSE(w.register_window("bad/name", nullptr));
  EXPECT_FALSE(w.registered());
  EXPECT_TRUE(find_windows("TForm3").empty());
}

TEST_F(RuntimeFixture, MessageFromAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  std::atomic<int> seen{0};
  MessageWindow w;
  ASSERT_TRUE(w.register_window("TForm3", [&](const WindowMessage&) {
    ++seen;
    return std::int64_t{1};
  }));
  WindowInfo target = find_windows("TForm3").at(0);
  // Open the way on purpose, as a careless setup might: the peer check still holds.
  chmod(tmp.path().c_str(), 0755);
  chmod(tmp.file("t").c_str(), 0755);
  chmod(runtime_folder().c_str(), 0755);
  chmod(target.socketPath.c_str(), 0777);
  uid_t uid = nobody->pw_uid;
  gid_t gid = nobody->pw_gid;
  int rc = run_in_child([&] {
    if (setgid(gid) != 0 || setuid(uid) != 0) return 3;
    // The raw request: connect and write without the sender's own checks.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, target.socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 4;
    unsigned char request[24] = {'O', 'R', 'W', 'M', 0x10};
    // The window may drop the connection before the request is even written.
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != 24) return 0;
    char answer[8];
    return read(fd, answer, sizeof answer) <= 0 ? 0 : 6;  // dropped without an answer
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seen.load(), 0);
  chmod(runtime_folder().c_str(), 0700);
}
