/*
 * Pins down how a station typed into the form becomes a table row, which characters are filtered
 * out, and how lists and rows are read from and written to files. Text is Unicode in memory and
 * Windows-1251 on disk, so several checks compare raw bytes.
 */
#include <gtest/gtest.h>

#include "editor/user_stations.h"
#include "testkit/temp_folder.h"

using namespace editor;

TEST(StationRules, NewRowTakesDefaultsUnlessBitrateAndFormatAreGiven) {
  // Without the given flag, "320" and "MP3" are ignored for "128" and "USR"; with it, empty values
  // still fall back to these. The genre does not depend on the flag.
  struct Case {
    bool given;
    QString bitrate, format, genre;
    QString wantBitrate, wantFormat, wantGenre;
  } cases[] = {
      {false, "320", "MP3", "Jazz", "128", "USR", "Jazz"},
      {true, "320", "MP3", "Jazz", "320", "MP3", "Jazz"},
      {true, "", "", "", "128", "USR", "User"},
      {false, "", "", "", "128", "USR", "User"},
  };
  for (const Case& c : cases) {
    StationForm f;
    f.name = "Радио";
    f.url = "http://a.example/s";
    f.formatGiven = c.given;
    f.bitrate = c.bitrate;
    f.format = c.format;
    f.genre = c.genre;
    f.country = "Russia";
    StationRow row = row_from_form(f);
    EXPECT_EQ(row[colName], "Радио");
    EXPECT_EQ(row[colUrl], "http://a.example/s");
    EXPECT_EQ(row[colBitrate], c.wantBitrate);
    EXPECT_EQ(row[colFormat], c.wantFormat);
    EXPECT_EQ(row[colGenre], c.wantGenre);
    EXPECT_EQ(row[colCountry], "Russia");
    EXPECT_EQ(row[colCity], "");
  }
}

TEST(StationRules, FieldFiltersRemoveOnlyWhatTheTableCannotHold) {
  EXPECT_EQ(filtered_url("http://a.example/ s"), QString("http://a.example/s"));
  EXPECT_EQ(filtered_url("a|b,c\r\nd"), QString("abcd"));
  // nullopt means that nothing had to be removed and the field can stay as it is.
  EXPECT_EQ(filtered_url("http://a.example/s"), std::nullopt);
  EXPECT_EQ(filtered_name("Radio One"), std::nullopt);
  EXPECT_EQ(filtered_name("Радио, Один|\n"), QString("Радио Один"));
  // Only the first 255 characters are looked at; a long text is cut only when it had
  // something to remove.
  QString longUrl = "http://" + QString(140, 'a') + " " + QString(152, 'b');
  // The first 255 characters are 7 + 140, the space and 107 of the 152 b's; dropping the space
  // leaves 254.
  EXPECT_EQ(filtered_url(longUrl), "http://" + QString(140, 'a') + QString(107, 'b'));
  EXPECT_EQ(filtered_url(QString(300, 'u')), std::nullopt);
}

TEST(StationRules, ListFilesGiveTheirLinesInTheSystemCodePage) {
  testkit::TempFolder dir;
  dir.write("genre.dat", "Jazz\r\nRock\nPop\r\r\xc4\xe6\xe0\xe7");
  QStringList lines = load_text_lines(dir.file("genre.dat"));
  // CR LF is one line break, but a lone CR is one too, so "Pop\r\r" yields "Pop" and an empty
  // line.
  EXPECT_EQ(lines, QStringList({"Jazz", "Rock", "Pop", "", "Джаз"}));
  dir.write("country.dat", "Russia\r\n");
  // A break at the very end adds no empty last line.
  EXPECT_EQ(load_text_lines(dir.file("country.dat")), QStringList({"Russia"}));
  EXPECT_TRUE(load_text_lines(dir.file("missing.dat")).isEmpty());
}

TEST(StationRules, RowsSurviveTheFileAndAreCutToTheFieldLimits) {
  testkit::TempFolder dir;
  StationRow a = {"Радио Один", "320", "http://a.example/s", "MP3", "Jazz", "Russia", ""};
  StationRow b = {QString(200, 'N'), "128", "http://" + QString(300, 'u'), "USR", "User", "", ""};
  ASSERT_TRUE(save_user_stations(dir.file("stations.usr"), {a, b}));
  std::vector<UserStationRecord> records = read_user_station_file(dir.file("stations.usr"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(field_text(records[0].stationName), "\xd0\xe0\xe4\xe8\xee \xce\xe4\xe8\xed");
  EXPECT_EQ(field_text(records[0].stationId), "");
  std::vector<StationRow> back = load_user_stations(dir.file("stations.usr"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], a);
  // The 200 letters are cut to 127 on the way through the file.
  EXPECT_EQ(back[1][colName], QString(127, 'N'));
  EXPECT_EQ(back[1][colUrl].size(), 127);
  EXPECT_TRUE(load_user_stations(dir.file("missing.usr")).empty());
}
