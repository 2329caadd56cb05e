/*
 * Checks how loadMp3Details fills a record from the tag in a file's last 128 bytes, and how two
 * helpers pad and strip text in place. The tests of readable files build the bytes themselves,
 * write them to a temporary folder and compare the record's fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/lists/mp3_details.h"
#include "testkit/temp_folder.h"

namespace {

// Title, artist and comment are cut at 30 bytes, and shorter texts keep the zero fill behind them.
// The comment spans bytes 97 to 126, so its index 29 is the last byte before the genre.
std::string tagBytes(const std::string& title, const std::string& artist, const std::string& comment,
                     unsigned char genre, const char* magic = "TAG") {
  std::string tag(128, '\0');
  std::memcpy(&tag[0], magic, 3);
  std::memcpy(&tag[3], title.data(), std::min<size_t>(title.size(), 30));
  std::memcpy(&tag[33], artist.data(), std::min<size_t>(artist.size(), 30));
  std::memcpy(&tag[63], "Album", 5);
  std::memcpy(&tag[93], "1999", 4);
  std::memcpy(&tag[97], comment.data(), std::min<size_t>(comment.size(), 30));
  tag[127] = static_cast<char>(genre);
  return tag;
}

TEST(Mp3Details, TagPresenceBySizeAndMagic) {
  testkit::TempFolder dir;
  struct Case {
    const char* name;
    std::string bytes;
    int hasTag;
    // Under 128 bytes the expected genre is 0; a longer file without the magic gives 255. The
    // lowercase case has 7 in its genre byte and still expects 255, so that byte counts only
    // behind a valid magic.
    int genre;
  } cases[] = {
      {"empty", "", 0, 0},
      {"short127", std::string(127, 'x'), 0, 0},
      {"exact128", tagBytes("T", "A", "", 7), 1, 7},
      {"audio_no_tag", std::string(4000, '\x55'), 0, 255},
      {"lowercase_magic", std::string(500, 'a') + tagBytes("T", "A", "", 7, "tag"), 0, 255},
      {"audio_and_tag", std::string(4000, '\xFF') + tagBytes("Song", "Band", "", 12), 1, 12},
  };
  for (const Case& c : cases) {
    dir.write(c.name, c.bytes);
    std::string path = dir.file(c.name);
    Mp3Details d;
    ASSERT_EQ(loadMp3Details(path.c_str(), &d), &d) << c.name;
    EXPECT_EQ(d.hasTag, c.hasTag) << c.name;
    EXPECT_EQ(d.tagGenre, c.genre) << c.name;
    if (!c.hasTag) {
      EXPECT_STREQ(d.tagTitle, "") << c.name;
    }
  }
}

TEST(Mp3Details, MissingFileGivesNullAndAnEmptyRecord) {
  Mp3Details d;
  // The 0x7F fill exposes any checked field the loader leaves untouched. The path must be set even
  // when the load fails.
  std::memset(&d, 0x7F, sizeof d);
  EXPECT_EQ(loadMp3Details("/no/such/file.mp3", &d), nullptr);
  EXPECT_STREQ(d.path, "/no/such/file.mp3");
  EXPECT_EQ(d.hasTag, 0);
  EXPECT_STREQ(d.tagTitle, "");
  EXPECT_STREQ(d.tagArtist, "");
  EXPECT_EQ(d.tagGenre, 0);
}

TEST(Mp3Details, TextsAreStrippedAndKeptWhole) {
  testkit::TempFolder dir;
  std::string comment(30, '\0');
  std::memcpy(&comment[0], "Nice", 4);
  comment[29] = 9;  // v1.1: byte 28 is 0, so byte 29 is the track
  std::string full30(30, 'Z');
  // 17 characters, 4 mixed blanks and 9 spaces fill the 30-byte title exactly, so stripping must
  // work without a zero byte in the field.
  dir.write("a.mp3", std::string(300, '\0') +
                         tagBytes("Title with blanks\t \r\n" + std::string(9, ' '), full30, comment, 1));
  std::string path = dir.file("a.mp3");
  Mp3Details d;
  ASSERT_NE(loadMp3Details(path.c_str(), &d), nullptr);
  EXPECT_STREQ(d.tagTitle, "Title with blanks");
  EXPECT_EQ(std::string(d.tagArtist), full30);
  EXPECT_STREQ(d.tagAlbum, "Album");
  EXPECT_STREQ(d.tagYear, "1999");
  EXPECT_STREQ(d.tagComment, "Nice");
  EXPECT_EQ(d.tagTrack, 9);

  // Byte 28 not 0: no track, and the comment runs on to byte 29.
  std::string comment2(30, 'c');
  // The record is reused, so the track 9 from the first file must be replaced by 0.
  dir.write("b.mp3", tagBytes("x", "y", comment2, 1));
  path = dir.file("b.mp3");
  ASSERT_NE(loadMp3Details(path.c_str(), &d), nullptr);
  EXPECT_EQ(d.tagTrack, 0);
  EXPECT_EQ(std::string(d.tagComment), comment2);
}

TEST(Mp3Details, CyrillicFileNameIsFound) {
  testkit::TempFolder dir;
  dir.write("\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3", tagBytes("T", "A", "", 3));  // "Песня" in UTF-8
  std::string path8 = dir.path() + "/\xCF\xE5\xF1\xED\xFF.mp3";                        // the same in 8-bit
  Mp3Details d;
  ASSERT_NE(loadMp3Details(path8.c_str(), &d), nullptr);
  EXPECT_EQ(d.hasTag, 1);
}

TEST(Mp3Details, StripAndPad) {
  char a[16] = "abc";
  EXPECT_STREQ(padRight(a, 4), "abc ");
  char b[64];
  // Text longer than the width stays whole: 40 characters padded to 30 remain 40.
  std::memset(b, 'q', 40);
  b[40] = '\0';
  EXPECT_EQ(std::strlen(padRight(b, 30)), 40u);
  char c[8] = "";
  EXPECT_STREQ(padRight(c, 3), "   ");
  char d[16] = " x \t\v\f\r\n ";
  EXPECT_STREQ(stripTrailingWhitespace(d), " x");
  char e[4] = "";
  EXPECT_STREQ(stripTrailingWhitespace(e), "");
  char f[8] = "   ";
  EXPECT_STREQ(stripTrailingWhitespace(f), "");
}

}  // namespace
