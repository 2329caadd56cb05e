// The editor as a user sees it on a desktop with a window manager: its message box shows
// its whole caption, and its form shows whole texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "editor/text_fit.h"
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
