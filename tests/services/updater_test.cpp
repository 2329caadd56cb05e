#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/codepage.h"
#include "platform/data_protection.h"
#include "platform/folders.h"
#include "platform/process_start.h"
#include "support/lang.h"
#include "support/service_request.h"
#include "testkit/auth_proxy.h"
#include "testkit/box_answerer.h"
#include "testkit/loopback_server.h"
#include "testkit/temp_folder.h"
#include "ui/qt_app.h"
#include "updater/update_download.h"
#include "updater/updater_window.h"

using testkit::LoopbackServer;
using testkit::ScopedEnv;
using testkit::TempFolder;

namespace {

struct KeyPair {
  platform::PublicKey pub{};
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  KeyPair() { crypto_sign_keypair(pub.data(), secret); }
  // The signature covers the program bytes alone and is followed by the trailer, so the signed
  // form is program, signature, trailer. Only the program part should remain on disk after a
  // successful download.
  std::string sign(const std::string& program) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(program.data()), program.size(),
                         secret);
    return program + std::string(reinterpret_cast<char*>(sig), sizeof sig) + platform::kSignedTrailer;
  }
};

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The update service: records the request and answers with the scripted reply; a
// reply cut short ends with the connection closed.
struct UpdateService {
  std::string reply;
  std::string request;
  std::mutex mutex;
  // Declared last: the string and mutex its handler uses are constructed before it and destroyed
  // after it.
  LoopbackServer server{[this](int fd) {
    std::string got = LoopbackServer::read_until(fd, "\r\n\r\n");
    LoopbackServer::write_all(fd, reply);
    // Closing only the sending side lets the client see the end of a reply shorter than its
    // announced length, while whatever it still sends can be read.
    shutdown(fd, SHUT_WR);
    got += LoopbackServer::read_all(fd, 3000);
    std::lock_guard lock(mutex);
    request = got;
  }};
  // A negative `announced` gives the true body size as Content-Length; a larger value than the
  // body imitates a broken download.
  explicit UpdateService(std::string body, long announced = -1) {
    reply = "HTTP/1.0 200 OK\r\nContent-Length: " +
            std::to_string(announced >= 0 ? announced : static_cast<long>(body.size())) + "\r\n\r\n" + body;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
  std::string recorded() {
    std::lock_guard lock(mutex);
    return request;
  }
};

// A temporary folder, the data folder and the web host of one run.
struct UpdaterRun {
  TempFolder temp, appdata;
  ScopedEnv t{"TEMP", temp.path()};
  ScopedEnv a{"APPDATA", appdata.path()};
  std::unique_ptr<ScopedEnv> host;
  QMessageBox::StandardButton answer = QMessageBox::No;
  std::vector<std::string> boxes;  // "caption|text" of every message box of the run, in order
  std::vector<std::string> buttons;  // the buttons of each of those boxes

  explicit UpdaterRun(const std::string& webHost) { host = std::make_unique<ScopedEnv>("ORVALINTA_WEB_HOST", webHost); }
  std::string installer() const { return temp.file("update_orva_linta"); }

  // Runs the window until it closes, answering every message box.
  void run(bool quiet, const platform::PublicKey& key) {
    testkit::BoxAnswerer answerer;
    answerer.answer = answer;
    auto* window = new TfmSplash(quiet, key);
    window->show();
    QElapsedTimer clock;
    clock.start();
    while (window->isVisible() && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(window->isVisible()) << "the updater did not end";
    delete window;
    boxes = answerer.boxes;
    buttons = answerer.buttons;
  }
};

// The expected text comes from the same message lookup by key and is converted to UTF-8 for
// comparison with the recorded boxes.
std::string text_of(const char* key) { return platform::ansi_to_utf8(lang_lookup(key)); }

// An installer that records its arguments, one a line, and then how many players had
// closed when it started.
std::string recording_installer(const std::string& recordFile, const std::string& playerFolder = "/nonexistent") {
  // The record is written under a ".part" name and renamed when complete, so a test that polls for
  // the file cannot read half of it. The count comes from names such as closed.1234; with the
  // default folder ls lists nothing and the count is 0.
  return "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
         "  echo \"closed players: $(ls '" + playerFolder + "' | grep -c '^closed\\.[0-9]*$')\"; } > '" +
         recordFile + ".part'\nmv '" + recordFile + ".part' '" + recordFile + "'\n";
}

// Two running stand-ins for the player's main window.
struct RunningPlayers {
  TempFolder folder;
  std::vector<int> pids;
  RunningPlayers() {
    // Both are started before the first wait, so their start-up times overlap. Each then has up to
    // 20 seconds to create its ready file, named after its pid.
    for (int i = 0; i < 2; ++i) pids.push_back(platform::start_child(FAKE_PLAYER, {folder.path()}));
    for (int pid : pids) {
      EXPECT_GT(pid, 0);
      bool ready = false;
      for (int waited = 0; waited < 20000 && !ready; waited += 20) {
        ready = exists(folder.file("ready." + std::to_string(pid)));
        if (!ready) QThread::msleep(20);
      }
      EXPECT_TRUE(ready) << "player " << pid << " did not register";
    }
  }
  ~RunningPlayers() {
    for (int pid : pids) {
      // A failed start leaves no usable pid, and kill() with 0 or -1 would signal a whole group of
      // processes instead of one.
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      // Reaped here, before the folder member is destroyed, so no player is still writing into it.
      platform::wait_child(pid, 10000);
    }
  }
  int closed() const {
    int n = 0;
    for (int pid : pids) n += exists(folder.file("closed." + std::to_string(pid)));
    return n;
  }
  // Signal 0 only tests that the pid exists, which is also true of a child that has exited but was
  // not reaped; the wait without a timeout rules that out.
  bool running(int pid) const {
    return ::kill(pid, 0) == 0 && !platform::wait_child(pid, 0);
  }
};

// An update service whose body never ends: after the header it sends as fast as the
// reader takes it until the reader leaves, counting what it sent.
struct EndlessService {
  std::string header;
  std::atomic<long long> sent{0};
  LoopbackServer server{[this](int fd) {
    LoopbackServer::read_until(fd, "\r\n\r\n");
    LoopbackServer::write_all(fd, header);
    const std::string chunk(64 * 1024, 'e');
    const long long cap = 1LL << 34;  // a reader that never stops would be the fault itself
    while (sent < cap) {
      ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
  }};
  explicit EndlessService(long long announced)
      : header("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n") {}
  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

std::string freshlane() { return std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/Freshlane"; }

bool folder_empty(const std::string& path) { return std::filesystem::is_empty(path); }

}  // namespace

// The first entry is the program name, so any second one makes the run quiet, while minimising
// needs the /SILENT switch itself.
TEST(Updater, ArgumentsMakeTheRunQuietAndSilentMinimises) {
  EXPECT_FALSE(TfmSplash::quiet_from_arguments({"Freshlane"}));
  EXPECT_TRUE(TfmSplash::quiet_from_arguments({"Freshlane", "x"}));
  EXPECT_TRUE(TfmSplash::minimised_from_arguments({"Freshlane", "x", "/SILENT"}));
  EXPECT_FALSE(TfmSplash::minimised_from_arguments({"Freshlane", "-silent"}));
}

TEST(Updater, QuietRunWithLengthZeroEndsAlone) {
  UpdateService svc("", 0);
  // Must exist before the child starts, which inherits the folders and web host from this
  // process's environment.
  UpdaterRun run(svc.host());
  std::string program = std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/Freshlane";
  int pid = platform::start_child(program, {"/silent"});
  ASSERT_GT(pid, 0);
  int code = -1;
  bool ended = platform::wait_child(pid, 60000, &code);
  if (!ended) ::kill(pid, SIGKILL), platform::wait_child(pid, 5000);
  ASSERT_TRUE(ended) << "Freshlane did not end by itself";
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(exists(run.installer()));
  // Loads the messages into this process, because the expected request takes its version and
  // affiliate fields from them.
  lang_load_from(std::getenv("ORVA_PROGRAM_FOLDER"));
  EXPECT_EQ(svc.recorded(), service::UpdateRequest(svc.host(), lang_lookup("STRVERSION"), service::MachineId(),
                                                   lang_lookup("affid"), lang_lookup("affsid"), "manual"));
}

TEST(Updater, NoticesOnlyInAnInteractiveRun) {
  int closedPort;
  {
    // The server is opened only to obtain a port number; once it is destroyed nothing listens
    // there and the connection is refused.
    LoopbackServer gone([](int) {});
    closedPort = gone.port();
  }
  KeyPair keys;
  for (bool quiet : {false, true}) {
    UpdaterRun noConnection("127.0.0.1:" + std::to_string(closedPort));
    noConnection.run(quiet, keys.pub);
    UpdateService svc("", 0);
    UpdaterRun upToDate(svc.host());
    upToDate.run(quiet, keys.pub);
    if (quiet) {
      EXPECT_TRUE(noConnection.boxes.empty());
      EXPECT_TRUE(upToDate.boxes.empty());
    } else {
      EXPECT_EQ(noConnection.boxes,
                std::vector<std::string>{text_of("Update program") + "|" + text_of("Can`t open socket")});
      // The announced length of 0 means there is no newer version. This box has an empty caption,
      // hence the leading bar.
      EXPECT_EQ(upToDate.boxes, std::vector<std::string>{"|" + text_of("You have latest version of Orvalinta")});
    }
  }
}

TEST(Updater, ProxyOfTheSettingsFile) {
  KeyPair keys;
  UpdateService proxy("", 0);
  struct Case {
    const char* what;
    std::string server;
    bool reachesProxy;
  };
  // The address may be stored plain or protected, and both must reach the proxy; an empty one or
  // one without a port must end as a failed connection.
  const Case cases[] = {
      {"plain", proxy.host(), true},
      {"protected", platform::protect_text(proxy.host()), true},
      {"empty", "", false},
      {"without port", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    // One proxy serves all the cases, so each compares the connection count with the count at its
    // own start.
    int before = proxy.server.connections();
    UpdaterRun run("web.test:8080");  // reachable only through the proxy
    platform::ensure_folder(run.appdata.file("Orvalinta"));
    run.appdata.write("Orvalinta/settings.ini", "[Proxy]\r\nUse=1\r\nServer=" + c.server + "\r\n");
    run.run(false, keys.pub);
    ASSERT_EQ(run.boxes.size(), 1u) << c.what;
    if (c.reachesProxy) {
      ASSERT_TRUE(proxy.server.wait_for_connections(before + 1, 15000)) << c.what;
      // The 33 characters reach just into the path; the full URL in the request line is the form
      // used towards a proxy.
      EXPECT_EQ(proxy.recorded().substr(0, 33), "GET http://web.test:8080/update.p") << c.what;
      EXPECT_EQ(run.boxes[0], "|" + text_of("You have latest version of Orvalinta")) << c.what;
    } else {
      EXPECT_EQ(proxy.server.connections(), before) << c.what;
      EXPECT_EQ(run.boxes[0], text_of("Update program") + "|" + text_of("Can`t open socket")) << c.what;
    }
  }
}

TEST(Updater, AProxyThatAsksForCredentialsGetsThemWithTheSameRequest) {
  KeyPair keys;
  testkit::AuthProxy proxy("dXNlcjpwQHNzOndvcmQ=", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  UpdaterRun run("web.test:8080");  // reachable only through the proxy
  platform::ensure_folder(run.appdata.file("Orvalinta"));
  run.appdata.write("Orvalinta/settings.ini", "[Proxy]\r\nUse=1\r\nServer=" +
                                                  platform::protect_text("user:p@ss:word@" + proxy.server()) + "\r\n");
  run.run(false, keys.pub);
  ASSERT_TRUE(proxy.wait(1));
  std::string expected = service::UpdateRequest("web.test:8080", lang_lookup("STRVERSION"), service::MachineId(),
                                                lang_lookup("affid"), lang_lookup("affsid"), "manual");
  expected.insert(expected.size() - 2, "Proxy-Authorization: Basic dXNlcjpwQHNzOndvcmQ=\r\n");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{expected});
  EXPECT_EQ(proxy.authorised(), 1);
  EXPECT_EQ(run.boxes, std::vector<std::string>{"|" + text_of("You have latest version of Orvalinta")});
}

TEST(Updater, HugeOrEndlessRepliesAndAFullDiskEndTheRunAndLeaveNoFile) {
  struct Case {
    const char* what;
    long long announced;
    rlim_t fileLimit;     // the largest file Freshlane may write (a full disk), or none
    long long sentBelow;  // what the service got to send stays under this
  };
  const Case cases[] = {
      {"announces a terabyte", 1000000000000LL, RLIM_INFINITY, 16LL << 20},
      {"sends past its length for ever", 4LL << 20, RLIM_INFINITY, 16LL << 20},
      {"the disk fills at 1 MB of 200 MB", 200LL << 20, 1 << 20, 40LL << 20},
  };
  for (const Case& c : cases) {
    EndlessService svc(c.announced);
    UpdaterRun run(svc.host());
    // A file size limit stands for the full disk: writes past it fail (EFBIG) once
    // SIGXFSZ is ignored, and both are inherited by the child.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{c.fileLimit, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int pid = platform::start_child(freshlane(), {"/silent"});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    ASSERT_GT(pid, 0);
    int code = -1;
    bool ended = platform::wait_child(pid, 120000, &code);
    if (!ended) ::kill(pid, SIGKILL), platform::wait_child(pid, 5000);
    EXPECT_TRUE(ended) << c.what << ": Freshlane did not end";
    EXPECT_EQ(code, 0) << c.what;
    ASSERT_TRUE(svc.server.wait_for_connections(1, 30000)) << c.what;
    EXPECT_LT(svc.sent.load(), c.sentBelow) << c.what << ": it went on reading";
    EXPECT_TRUE(folder_empty(run.temp.path())) << c.what << ": a file was left in the temporary folder";
  }
}

// Slow: it waits for the real header time-out (about 20 s).
TEST(Updater, AHeaderTricklingInFailsAsAFailedConnection) {
  KeyPair keys;
  LoopbackServer trickle(LoopbackServer::trickled_reply(
      "HTTP/1.0 200 OK\r\nServer: " + std::string(200, 's') + "\r\nContent-Length: 2\r\n\r\nok", 1000));
  UpdaterRun run("127.0.0.1:" + std::to_string(trickle.port()));
  run.run(false, keys.pub);
  EXPECT_EQ(run.boxes, std::vector<std::string>{text_of("Update program") + "|" + text_of("Can`t open socket")});
  EXPECT_TRUE(folder_empty(run.temp.path()));
}

TEST(Updater, EndedWhileDownloadingItLeavesNoPartialFile) {
  std::string stalled = "HTTP/1.0 200 OK\r\nContent-Length: 4194304\r\n\r\n" + std::string(200 * 1024, 'p');
  for (int number : {SIGTERM, SIGHUP}) {
    LoopbackServer svc(LoopbackServer::stalled_reply(stalled));
    UpdaterRun run("127.0.0.1:" + std::to_string(svc.port()));
    int pid = platform::start_child(freshlane(), {"/silent"});
    ASSERT_GT(pid, 0);
    struct stat st{};
    bool downloading = false;
    for (int waited = 0; waited < 30000 && !downloading; waited += 20) {
      downloading = ::stat(run.installer().c_str(), &st) == 0 && st.st_size >= 200 * 1024;
      if (!downloading) QThread::msleep(20);
    }
    EXPECT_TRUE(downloading) << "the download did not start";
    ::kill(pid, number);
    int code = -1;
    bool ended = platform::wait_child(pid, 10000, &code);
    if (!ended) ::kill(pid, SIGKILL), platform::wait_child(pid, 5000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 128 + number);
    EXPECT_TRUE(folder_empty(run.temp.path())) << "signal " << number;
  }
}

TEST(Updater, InstallerWithoutValidSignatureIsDeletedAndNeverRun) {
  KeyPair keys, otherKeys;
  TempFolder scratch;
  std::string record = scratch.file("args.txt");
  std::string program = recording_installer(record);
  std::string signedForm = keys.sign(program);
  struct Case {
    const char* what;
    std::string body;
    long announced;
  };
  // The altered case swaps the byte at index 12, the "f" of "for" in the script, and keeps the
  // length. The cut case sends half the bytes but announces all of them, and the last case has an
  // empty program before its signature.
  const Case cases[] = {
      {"unsigned", program, -1},
      {"signed by another key", otherKeys.sign(program), -1},
      {"altered after signing", signedForm.substr(0, 12) + "X" + signedForm.substr(13), -1},
      {"cut short", signedForm.substr(0, signedForm.size() / 2), static_cast<long>(signedForm.size())},
      {"signature only", signedForm.substr(program.size()), -1},
  };
  RunningPlayers players;
  for (const Case& c : cases) {
    UpdateService svc(c.body, c.announced);
    UpdaterRun run(svc.host());
    // With Yes as the prepared answer, a question asked by mistake would go on to run the
    // installer and be noticed.
    run.answer = QMessageBox::Yes;
    run.run(false, keys.pub);
    EXPECT_FALSE(exists(run.installer())) << c.what;
    EXPECT_TRUE(run.boxes.empty()) << c.what << ": asked " << run.boxes.size();
  }
  // Gives an installer started by mistake time to write its record before its absence is checked.
  QThread::msleep(300);
  EXPECT_FALSE(exists(record));
  EXPECT_EQ(players.closed(), 0);
  for (int pid : players.pids) EXPECT_TRUE(players.running(pid));
}

TEST(Updater, SignedInstallerClosesEveryPlayerThenStartsWithTheFolderAndSilent) {
  KeyPair keys;
  RunningPlayers players;
  TempFolder scratch;
  std::string record = scratch.file("args.txt");
  UpdateService svc(keys.sign(recording_installer(record, players.folder.path())));
  UpdaterRun run(svc.host());
  run.answer = QMessageBox::Yes;
  run.run(false, keys.pub);
  EXPECT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(players.closed(), 2);
  // Exit code 0 shows that the players ended by themselves and were not killed.
  for (int pid : players.pids) {
    int code = -1;
    EXPECT_TRUE(platform::wait_child(pid, 20000, &code));
    EXPECT_EQ(code, 0);
  }
  // The installer runs as a separate process and may finish after the window has closed, so its
  // record is polled for.
  bool started = false;
  for (int waited = 0; waited < 20000 && !started; waited += 20) {
    started = exists(record);
    if (!started) QThread::msleep(20);
  }
  ASSERT_TRUE(started) << "the installer was not started";
  // The count of 2 was taken by the installer itself, which proves that both players had closed
  // before it started.
  EXPECT_EQ(read_file(record),
            "/DIR=" + std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/\n/SILENT\nclosed players: 2\n");
}

TEST(Updater, SignedInstallerDownloadedWithGaugeAndKeptOnNo) {
  KeyPair keys;
  TempFolder scratch;
  std::string program = recording_installer(scratch.file("args.txt"));
  // A long shell comment makes the download span several chunks and leaves the script valid.
  program += "# " + std::string(3000, 'p') + "\n";
  UpdateService svc(keys.sign(program));
  UpdaterRun run(svc.host());
  run.answer = QMessageBox::No;
  run.run(true, keys.pub);  // the question comes even in a quiet run
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].substr(0, run.boxes[0].find('|')), text_of("Updating program"));
  // Kept, cut to the program itself, and not run.
  EXPECT_EQ(read_file(run.installer()), program);
  QThread::msleep(300);
  EXPECT_FALSE(exists(scratch.file("args.txt")));
}

// With the Russian language file alone the interface is Russian: so are the question's
// buttons, which come from Qt.
TEST(Updater, TheInstallQuestionsButtonsSpeakTheInterfaceLanguage) {
  KeyPair keys;
  UpdateService svc(keys.sign("#!/bin/sh\n"));
  TempFolder program;
  program.write("languages/russian.lang", read_file(std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/languages/russian.lang"));
  {
    ScopedEnv folder("ORVA_PROGRAM_FOLDER", program.path());
    lang_free();
    UpdaterRun run(svc.host());
    run.run(true, keys.pub);
    ASSERT_EQ(run.buttons.size(), 1u);
    EXPECT_EQ(run.buttons[0], "Да|Нет");
  }
  // The next run of this process speaks English again.
  lang_free();
  ui::install_qt_translations(QLocale::c());
}

TEST(Updater, DownloadReportsEveryChunkToTheGauge) {
  KeyPair keys;
  // 2920 program bytes, a 64-byte signature and the trailer make exactly 3000 bytes.
  std::string program(3000 - 80, 'z');
  UpdateService svc(keys.sign(program));
  TempFolder temp;
  UpdateQuery q;
  q.webHost = svc.host();
  std::vector<long> progress;
  long started = 0;
  UpdateOutcome outcome = fetch_update(q, temp.file("installer"), keys.pub,
                                       {[&](long n) { started = n; }, [&](long n) { progress.push_back(n); }});
  EXPECT_EQ(outcome, UpdateOutcome::Ready);
  EXPECT_EQ(started, 3000);
  // The values are running totals: two full chunks of 1024 and a last one of 952, with the
  // signature and trailer counted in.
  EXPECT_EQ(progress, (std::vector<long>{1024, 2048, 3000}));
  EXPECT_EQ(read_file(temp.file("installer")), program);

  // A proxy setting without a target never connects.
  q.proxy = {true, ""};
  EXPECT_EQ(fetch_update(q, temp.file("installer"), keys.pub, {}), UpdateOutcome::NoConnection);
  q.proxy = {true, "127.0.0.1"};
  EXPECT_EQ(fetch_update(q, temp.file("installer"), keys.pub, {}), UpdateOutcome::NoConnection);
  // The service answers whatever the request line says, so it can play the proxy for its own
  // address.
  q.proxy = {true, svc.host()};
  EXPECT_EQ(fetch_update(q, temp.file("installer"), keys.pub, {}), UpdateOutcome::Ready);
}

int main(int argc, char** argv) {
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  // Needed before any test creates a key pair.
  if (sodium_init() < 0) return 1;
  // A message folder of our own: the updater closes only the stand-ins started here.
  TempFolder runtime, config;
  // Set before the tests run, so that every child process inherits these folders.
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
