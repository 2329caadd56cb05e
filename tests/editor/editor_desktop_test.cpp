// The editor as a user sees it on a desktop with a window manager: its message box shows
// its whole caption, its form shows whole texts, and the session's end keeps its edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

#include "editor/text_fit.h"
#include "editor/user_stations.h"
#include "editor_fixture.h"
#include "testkit/x_desktop.h"

TEST(EditorDesktop, TheFolderMessageShowsItsWholeCaptionAndTheFormItsTexts) {
  testkit::XDesktop desk;
  ASSERT_TRUE(desk.ok()) << desk.why();
  editor_test::EditorFolders folders;
  folders.dir.write("blocked", "a file where the folders should go");
  std::vector<std::string> env = desk.env();
  env.push_back("APPDATA=" + folders.dir.file("appdata"));
  env.push_back("USERPROFILE=" + folders.dir.file("blocked"));  // the two music folders cannot be made
  pid_t editor = testkit::spawn_with_env({std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/Catalyra"}, env,
                                         folders.dir.file("editor.log"));
  ASSERT_GT(editor, 0);
  const char* shots = std::getenv("ORVA_SHOT_FOLDER");
  auto shot = [&](const char* name) { desk.screenshot((shots ? std::string(shots) : folders.dir.path()) + "/" + name); };

  for (int box = 0; box < 2; ++box) {
    auto windows = desk.wait_for_windows(editor, 1);
    ASSERT_FALSE(windows.empty());
    unsigned long w = windows.back();
    EXPECT_EQ(desk.window_name(w), "Catalyra");
    // The title bar holds the caption beside the window manager's buttons.
    EXPECT_GE(desk.geometry(w).width, editor::caption_width("Catalyra"));
    if (box == 0) shot("editor-dir-not-create.png");
    desk.activate(w);
    desk.key("Return");
    QTest::qWait(300);
  }
  auto windows = desk.wait_for_windows(editor, 1);
  ASSERT_FALSE(windows.empty());
  unsigned long form = windows.front();
  EXPECT_EQ(desk.window_name(form), "Редактор базы радиостанций");
  testkit::WindowGeometry g = desk.geometry(form);
  EXPECT_EQ(g.width, 725);
  EXPECT_EQ(g.height, 406);
  desk.click(g.x + 17, g.y + 84);  // CheckDef
  desk.move_pointer(g.x + 700, g.y + 300);
  QTest::qWait(500);
  shot("editor-form.png");
  testkit::end_process(editor);
}

// The end of the desktop session (SIGTERM, SIGHUP) after an edit: the editor saves its
// list as at its own close and ends with 0, without the restart question that nobody is
// there to answer.
TEST(EditorDesktop, TheEndOfTheSessionSavesAChangedListWithoutAsking) {
  testkit::XDesktop desk;
  ASSERT_TRUE(desk.ok()) << desk.why();
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    editor_test::EditorFolders folders;
    editor::StationRow first{"Radio One", "128", "http://one.example/", "MP3", "Pop", "Finland", "Oulu"};
    editor::StationRow second{"Radio Two", "64", "http://two.example/", "MP3", "Rock", "Norway", "Bergen"};
    ASSERT_TRUE(editor::save_user_stations(folders.data("stations.usr"), {first, second}));
    std::vector<std::string> env = desk.env();
    env.push_back("APPDATA=" + folders.dir.file("appdata"));
    env.push_back("USERPROFILE=" + folders.dir.file("home"));
    pid_t editor = testkit::spawn_with_env({std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/Catalyra"}, env,
                                           folders.dir.file("editor.log"));
    ASSERT_GT(editor, 0);
    auto windows = desk.wait_for_windows(editor, 1);
    ASSERT_EQ(windows.size(), 1u);
    testkit::WindowGeometry g = desk.geometry(windows[0]);
    desk.click(g.x + 100, g.y + 175);  // the table's first row, below its header
    desk.click(g.x + 590 + 62, g.y + 74 + 13);  // "Удалить"
    QTest::qWait(500);
    kill(editor, signal);
    int code = testkit::wait_exit(editor, 10000);
    if (code == -1) testkit::end_process(editor);
    EXPECT_EQ(code, 0) << folders.dir.read("editor.log");
    auto saved = editor::load_user_stations(folders.data("stations.usr"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0][editor::colName], "Radio Two");
  }
}

TEST(EditorDesktop, AListThatCannotBeSavedIsToldAndTheEditorStaysOpenWithItsEdits) {
  testkit::XDesktop desk;
  ASSERT_TRUE(desk.ok()) << desk.why();
  editor_test::EditorFolders folders;
  const std::string file = folders.data("stations.usr");
  editor::StationRow old;
  old[0] = "Old";
  old[2] = "http://a.example/old";
  ASSERT_TRUE(editor::save_user_stations(file, {old}));
  const std::string before = folders.dir.read("appdata/Orvalinta/stations.usr");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  std::vector<std::string> env = desk.env();
  env.push_back("APPDATA=" + folders.dir.file("appdata"));
  pid_t editor = testkit::spawn_with_env({std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/Catalyra"}, env,
                                         folders.dir.file("editor.log"));
  ASSERT_GT(editor, 0);
  const char* shots = std::getenv("ORVA_SHOT_FOLDER");
  auto shot = [&](const char* name) { desk.screenshot((shots ? std::string(shots) : folders.dir.path()) + "/" + name); };
  auto windows = desk.wait_for_windows(editor, 1);
  ASSERT_EQ(windows.size(), 1u);
  const unsigned long form = windows.front();
  testkit::WindowGeometry g = desk.geometry(form);
  desk.click(g.x + 200, g.y + 22);  // the URL field
  desk.type("http://a.example/new");
  desk.click(g.x + 200, g.y + 52);  // the name field
  desk.type("New");
  desk.click(g.x + 650, g.y + 23);  // "Добавить"
  QTest::qWait(500);
  // The user closes the editor: a message tells that the list was not saved, and why.
  auto close_form = [&] {
    desk.activate(form);
    desk.key("alt+F4");
    auto all = desk.wait_for_windows(editor, 2);
    for (unsigned long w : all)
      if (w != form) return w;
    return 0ul;
  };
  unsigned long box = close_form();
  ASSERT_NE(box, 0u) << "a message";
  QTest::qWait(500);
  shot("editor-save-failed.png");
  EXPECT_GE(desk.geometry(box).width, 300);
  desk.activate(box);
  desk.key("Return");
  QTest::qWait(1000);
  EXPECT_EQ(desk.visible_windows(editor), std::vector<unsigned long>{form}) << "the editor stays open";
  EXPECT_EQ(folders.dir.read("appdata/Orvalinta/stations.usr"), before);
  // Made writable, the next close saves the edits and asks the restart question.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  box = close_form();
  ASSERT_NE(box, 0u) << "the restart question";
  shot("editor-restart-question.png");
  desk.activate(box);
  desk.key("Escape");  // "No"
  int status = -1;
  EXPECT_TRUE(QTest::qWaitFor([&] { return waitpid(editor, &status, WNOHANG) == editor; }, 10000));
  std::vector<editor::StationRow> saved = editor::load_user_stations(file);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0][0], "New");
  EXPECT_EQ(saved[1][0], "Old");
}
