/*
 * Tests the small rules behind the player's display and start-up: where scrolling text is drawn,
 * which list row stays on top, how the status text is stored, how a name file splits into lines
 * and which argument turns on diagnostics. Most are plain input and result tables; the status text
 * is also written by two threads while a third reads it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "player/command_line.h"
#include "support/build_constants.h"
#include "player/catalogue/name_list.h"
#include "player/status_line.h"

TEST(Marquee, FitsStandsStillWiderScrollsAndReenters) {
  struct Case {
    int offset, textWidth, stripWidth, drawnAt;
  } cases[] = {
      {0, 236, 236, 0},      // exactly as wide as the strip: stands at the left
      {-5, 100, 236, 0},     // a short text after a long one: back at the left edge
      {0, 237, 236, 0},      // one pixel wider: scrolls from where it is
      {-1, 237, 236, -1},
      {-120, 400, 236, -120},  // another long text goes on from the current offset
      {-400, 400, 236, 236},   // left the strip: re-enters at the right edge
      {-399, 400, 236, -399},
  };
  // Text wider than the strip re-enters once offset + textWidth reaches 0: -400 + 400 gives 236,
  // while -399 + 400 leaves one pixel showing and stays.
  for (const Case& c : cases)
    EXPECT_EQ(marquee_position(c.offset, c.textWidth, c.stripWidth), c.drawnAt)
        << c.offset << " " << c.textWidth << " " << c.stripWidth;
}

TEST(Marquee, TopRowIsPulledBackToTheLastFullPage) {
  // The last full page of 50 rows at 20 a page starts at row 30, so 35 is pulled back to 30. A
  // result of -1 means no move is needed, also when all rows fit.
  EXPECT_EQ(pulled_top_row(35, 50, 20), 30);
  EXPECT_EQ(pulled_top_row(30, 50, 20), -1);
  EXPECT_EQ(pulled_top_row(10, 50, 20), -1);
  EXPECT_EQ(pulled_top_row(5, 20, 20), -1);
  EXPECT_EQ(pulled_top_row(15, 21, 20), 1);
}

TEST(StatusText, IsCutAt1023AndReplacedWhole) {
  std::string longText(2000, 'x');
  SetStatusText("%s", longText.c_str());
  EXPECT_EQ(statusText(), std::string(1023, 'x'));
  SetStatusText("Playing: %s (%d)", "Radio \xD0\xE0\xE4\xE8\xEE", 128);
  EXPECT_EQ(statusText(), "Playing: Radio \xD0\xE0\xE4\xE8\xEE (128)");

  const std::string a(900, 'a'), b(700, 'b');
  std::thread t1([&] {
    for (int i = 0; i < 300; ++i) SetStatusText("%s", a.c_str());
  });
  std::thread t2([&] {
    for (int i = 0; i < 300; ++i) SetStatusText("%s", b.c_str());
  });
  // The two texts differ in letter and length, so a mix of both would match neither. The Playing
  // text may still be seen before the first thread writes.
  for (int i = 0; i < 300; ++i) {
    std::string now = statusText();
    ASSERT_TRUE(now == a || now == b || now.rfind("Playing", 0) == 0) << now.size();
  }
  t1.join();
  t2.join();
}

TEST(NameList, LastEmptyLineIsDroppedOthersCount) {
  // Each line break ends a line, then one empty line at the end is dropped: the fourth text gives
  // Rock, empty, Pop, empty, empty and loses the last.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"Rock\r\nPop\r\n", {"Rock", "Pop"}},
      {"Rock\r\nPop\r\n\r\n", {"Rock", "Pop"}},
      {"Rock\n\nPop\n\n\n", {"Rock", "", "Pop", ""}},
      {"Rock\rPop", {"Rock", "Pop"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_name_list(c.text), c.lines) << c.text;
  EXPECT_TRUE(read_name_list("/no/such/genre.dat").empty());
}

TEST(CommandLine, OnlyTheExactDebugWordAsFirstArgument) {
  // These strings must outlive cases, which keeps their c_str() pointers.
  const std::string word = build::kDebugWord;
  std::string upper = word;
  upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
  const std::string spaced = word + " ";
  struct Case {
    std::vector<const char*> args;
    bool diagnostic;
  } cases[] = {
      {{"Orvalinta"}, false},
      {{"Orvalinta", word.c_str()}, true},
      {{"Orvalinta", word.c_str(), "more"}, true},
      {{"Orvalinta", upper.c_str()}, false},
      {{"Orvalinta", spaced.c_str()}, false},
      {{"Orvalinta", "other", word.c_str()}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(diagnostic_argument(static_cast<int>(c.args.size()), c.args.data()), c.diagnostic) << c.args.size();
}
