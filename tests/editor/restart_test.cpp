/*
 * Checks that answering yes when the station editor closes after an edit ends the running players
 * and starts a new one. The program folder is pointed at a shell script that logs its start, and
 * the fixture answers yes to each question, so no person is needed. Each test sets up the script
 * first, then edits and closes the window, then polls the log.
 */
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "editor/editor_window.h"
#include "editor_fixture.h"
#include "platform/process_start.h"
#include "platform/window_messages.h"
#include "testkit/temp_folder.h"

namespace {

// A program folder whose "Orvalinta" only records that it ran.
class StandInPlayer {
 public:
  // dir_ is declared before folder_, so its path exists when the variable is set, and the variable
  // is undone before the folder goes.
  StandInPlayer() : folder_("ORVA_PROGRAM_FOLDER", dir_.path()) {
    // The shell writes its argument count for $#, so "started 0" also proves that the player was
    // started without arguments.
    dir_.write("Orvalinta", "#!/bin/sh\necho \"started $#\" >> '" + dir_.file("runs") + "'\n");
    std::filesystem::permissions(dir_.file("Orvalinta"), std::filesystem::perms::owner_all);
  }
  // Polls generously for the stand-in's record.
  std::string runs(int expectedLines) const {
    // 400 rounds of 50 ms give the start about 20 seconds.
    for (int i = 0; i < 400; ++i) {
      if (std::filesystem::exists(dir_.file("runs"))) {
        std::string text = dir_.read("runs");
        if (std::count(text.begin(), text.end(), '\n') >= expectedLines) return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // On a timeout the text so far is returned, so the failing comparison shows what did arrive.
    return std::filesystem::exists(dir_.file("runs")) ? dir_.read("runs") : std::string();
  }

 private:
  testkit::TempFolder dir_;
  testkit::ScopedEnv folder_;
};

class PlayerRestart : public ::testing::Test {
 protected:
  PlayerRestart() {
    // The hook is static and outlives the fixture object, so the destructor has to clear it for
    // later tests.
    TfmUserBase::setQuestionHook([](const QString&, const QString&) { return true; });
  }
  ~PlayerRestart() override { TfmUserBase::setQuestionHook(nullptr); }

  void editAndClose() {
    TfmUserBase f;
    f.bsEditName->setText("Radio");
    f.bsSkinURLEdit1->setText("http://a.example/s");
    f.bsADD->click();
    f.show();
    f.close();
  }

  editor_test::EditorFolders folders_;
};

}  // namespace

TEST_F(PlayerRestart, YesStartsThePlayerEvenWhenNoneRuns) {
  StandInPlayer player;
  auto before = std::chrono::steady_clock::now();
  editAndClose();
  // The close waits its second before the start.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
  EXPECT_EQ(player.runs(1), "started 0\n");
}

TEST_F(PlayerRestart, ClosesEveryRunningPlayerAndStartsItAgain) {
  StandInPlayer player;
  const std::string marker = folders_.dir.file("players");
  const char* standIn = std::getenv("ORVA_STAND_IN_PLAYER");
  ASSERT_TRUE(standIn);
  // Two player windows, and one window of another kind that must be left alone.
  std::vector<int> pids;
  for (const char* cls : {"TForm3", "Player_TForm3_b", "TFormA"})
    pids.push_back(platform::start_child(standIn, {cls, marker}));
  for (int pid : pids) ASSERT_GT(pid, 0);
  auto registered = [&] {
    for (int i = 0; i < 400; ++i) {
      // "TForm" occurs in all three class names, so 3 means that every child has its window.
      // Closing earlier could miss a player that has not registered yet.
      if (platform::find_windows("TForm").size() == 3) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(registered());

  editAndClose();
  int exitCode = -1;
  EXPECT_TRUE(platform::wait_child(pids[0], 20000, &exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(platform::wait_child(pids[1], 20000, &exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(player.runs(1), "started 0\n");
  std::string notes = folders_.dir.read("players");
  EXPECT_NE(notes.find("closed TForm3\n"), std::string::npos) << notes;
  EXPECT_NE(notes.find("closed Player_TForm3_b\n"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("closed TFormA"), std::string::npos) << notes;
  // The other window still runs; end it the way the player would be ended.
  EXPECT_EQ(platform::send_to_windows("TFormA", platform::WM_CLOSE), 1);
  EXPECT_TRUE(platform::wait_child(pids[2], 20000, &exitCode));
}
