#pragma once
// The real player started as a user starts it, in folders of its own: a catalogue of
// given stations, the last station started again at start-up (autoplay), and its
// standard error, where every status text goes, in a log file. For tests that link the
// player library (the settings records come from it).
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "player/settings_files.h"
#include "testkit/temp_folder.h"
#include "testkit/x_desktop.h"

namespace testkit {

class PlayerProcess {
 public:
  // stationLines: "stations.dat" as the list service sends it (catalogue_line).
  explicit PlayerProcess(const std::string& stationLines) {
    tmp.write("appdata/Orvalinta/stations.dat", stationLines);
    std::filesystem::create_directories(tmp.file("home"));
    std::filesystem::create_directories(tmp.file("temp"));
    std::filesystem::create_directories(tmp.file("config"));
  }
  ~PlayerProcess() { stop(); }
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  // The player starts url at start-up, as it does for the user's last station; record
  // mode as the record-mode menu left it.
  void autoplay(const std::string& url, int recordMode = 0) {
    SessionState session = default_session_state(today_date());
    set_last_url(session, url);
    write_session_state(tmp.file("appdata/Orvalinta/settings2.dat"), session);
    ViewState view = default_view_state();
    view.savedRecordMode = recordMode;
    write_view_state(tmp.file("appdata/Orvalinta/settings.dat"), view);
    tmp.write("appdata/Orvalinta/settings.ini", "[Radio]\r\nAutoPlay=1\r\n");
  }

  // Starts the player of programFolder with the folders above, service addresses given
  // by the caller's environment, and extra ("NAME=value") on top.
  pid_t start(const std::vector<std::string>& extra = {},
              const std::string& programFolder = std::getenv("ORVA_PROGRAM_FOLDER")) {
    std::filesystem::remove(tmp.file("log"));
    pid_ = spawn_with_env({programFolder + "/Orvalinta"}, environment(extra, programFolder), tmp.file("log"),
                          beforeExec);
    extra_ = extra;
    programFolder_ = programFolder;
    return pid_;
  }
  // Runs in the player's process right before the program (setrlimit and the like).
  void (*beforeExec)() = nullptr;

  // The user starts the player once more (it wakes the running one and ends); its exit
  // code (128 + a signal that ended it), or -1 when it did not end.
  int startAgain() {
    pid_t again = spawn_with_env({programFolder_ + "/Orvalinta"}, environment(extra_, programFolder_));
    int code = wait_exit(again, 20000);
    if (code == -1) end_process(again);
    return code;
  }

  // What the player wrote on standard error so far.
  std::string log() const { return tmp.read("log"); }
  bool waitForLog(const std::string& text, int timeoutMs = 20000) const {
    return waitFor([&] { return log().find(text) != std::string::npos; }, timeoutMs);
  }

  // SIGTERM, as the end of the desktop session sends it; the exit code, or -1.
  int terminate(int timeoutMs = 20000) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    return waitExit(timeoutMs);
  }
  // The exit code once the player has ended by itself (128 + a signal that ended it), or
  // -1 when it still runs after timeoutMs.
  int waitExit(int timeoutMs = 20000) {
    int code = wait_exit(pid_, timeoutMs);
    if (code != -1) pid_ = -1;
    return code;
  }
  void stop() {
    if (pid_ > 0) end_process(pid_, 2000);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

  static bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  TempFolder tmp;

 private:
  std::vector<std::string> environment(const std::vector<std::string>& extra, const std::string& programFolder) const {
    std::vector<std::string> env = {"APPDATA=" + tmp.file("appdata"), "USERPROFILE=" + tmp.file("home"),
                                    "TEMP=" + tmp.file("temp"), "XDG_RUNTIME_DIR=",
                                    "XDG_CONFIG_HOME=" + tmp.file("config"),
                                    "ORVA_PROGRAM_FOLDER=" + programFolder};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  pid_t pid_ = -1;
  std::vector<std::string> extra_;
  std::string programFolder_;
};

}  // namespace testkit
