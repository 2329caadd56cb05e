/*
 * Checks the stored settings against real files in a temporary folder: two fixed-size binary
 * records and a text INI file. Writers are compared with byte strings built by hand, so a moved
 * field or a reordered key fails, while readers get short, empty, overlong and damaged input. Some
 * INI tests run read_proxy_settings on the same file as read_settings_ini, because both must agree
 * on a protected, plain or damaged server.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/data_protection.h"
#include "platform/ini_file.h"
#include "player/settings_files.h"
#include "support/proxy_settings.h"
#include "testkit/temp_folder.h"

namespace {

// Copies four bytes in the machine's own byte order and does not grow the string, so bytes must
// already hold at + 4 characters.
void put32(std::string& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }

struct SettingsFixture : ::testing::Test {
  testkit::TempFolder tmp;
  // Declared after tmp because its initialiser calls tmp.file(), and members are built in
  // declaration order.
  testkit::ScopedEnv config{"XDG_CONFIG_HOME", tmp.file("cfg")};
};

// What a first save writes: twelve keys in file order with CRLF line ends. The spelling Heigth is
// part of the format, since a key named Height is not read.
const char kDefaultIni[] =
    "[Proxy]\r\nUse=0\r\nServer=\r\n[MP3]\r\nPath=/home/u/Music/Orvalinta\r\n[Radio]\r\nAutoPlay=0\r\nShowMsg=1\r\n"
    "ShowMsgMinOnly=0\r\n[Font]\r\nHeigth=15\r\nColor=16689961\r\n[Sound]\r\nFloat=0\r\n[Logo]\r\nEnable=1\r\n"
    "Default=1\r\nBMPPath=\r\n";

}  // namespace

TEST_F(SettingsFixture, ViewStateIsWrittenByteForByte) {
  ViewState v = default_view_state();
  v.activeTab = 3;
  v.volume = 77;
  v.savedRecordMode = 2;
  std::memcpy(v.searchText, "rock", 4);
  v.formStyle = 3;
  v.spareValue = 5;
  v.lastIndexCopy = 1234;
  ASSERT_TRUE(write_view_state(tmp.file("settings.dat"), v));
  // Bytes not set below must be zero, including the rest of the search text up to offset 75 and
  // the gap at 85 to 87.
  std::string expected(96, '\0');
  put32(expected, 0, 3);
  put32(expected, 4, 77);
  put32(expected, 8, 2);
  std::memcpy(&expected[12], "rock", 4);
  put32(expected, 76, 999);
  put32(expected, 80, 999);
  expected[84] = 3;
  put32(expected, 88, 5);
  put32(expected, 92, 1234);
  EXPECT_EQ(tmp.read("settings.dat"), expected);
}

TEST_F(SettingsFixture, SessionStateIsWrittenByteForByte) {
  SessionState s = default_session_state(date_from_ymd(2026, 12, 21));
  s.windowLeft = -10;
  s.windowTop = 20;
  s.windowHeight = 515;
  s.windowWidth = 319;
  set_last_url(s, "http://radio.example/listen.pls");
  s.lastStationIndex = 42;
  ASSERT_TRUE(write_session_state(tmp.file("settings2.dat"), s));
  // Bytes 24 to 55 and those from 196 on must stay zero, as must the rest of the URL field, which
  // starts at 56.
  std::string expected(224, '\0');
  double day = 46377.0;  // 2026-12-21 counted from 1899-12-30
  std::memcpy(&expected[0], &day, 8);
  put32(expected, 8, -10);
  put32(expected, 12, 20);
  put32(expected, 16, 515);
  put32(expected, 20, 319);
  std::memcpy(&expected[56], "http://radio.example/listen.pls", 31);
  put32(expected, 192, 42);
  EXPECT_EQ(tmp.read("settings2.dat"), expected);
}

TEST_F(SettingsFixture, ShortAndMissingRecordsKeepTheDefaults) {
  // Eight bytes cover just the fields at offsets 0 and 4. The read still succeeds, and fields past
  // the end of the file keep their earlier values, such as 999 for the genre filter.
  std::string eight(8, '\0');
  put32(eight, 0, 2);
  put32(eight, 4, 80);
  tmp.write("settings.dat", eight);
  ViewState v = default_view_state();
  EXPECT_TRUE(read_view_state(tmp.file("settings.dat"), v));
  EXPECT_EQ(v.activeTab, 2);
  EXPECT_EQ(v.volume, 80);
  EXPECT_EQ(v.savedRecordMode, 0);
  EXPECT_EQ(v.genreFilter, 999);

  tmp.write("empty.dat", "");
  // An empty file and a missing one both return false and leave the record as it was, so the
  // volume stays 50.
  ViewState d = default_view_state();
  EXPECT_FALSE(read_view_state(tmp.file("empty.dat"), d));
  EXPECT_FALSE(read_view_state(tmp.file("none.dat"), d));
  EXPECT_EQ(d.volume, 50);

  // A URL field without its NUL is still read as a bounded text.
  tmp.write("settings2.dat", std::string(224, 'x'));
  SessionState s = default_session_state(1);
  read_session_state(tmp.file("settings2.dat"), s);
  // The URL field spans offsets 56 to 191, which is 136 bytes; the last is kept out of the text,
  // leaving 135.
  EXPECT_EQ(last_url(s).size(), 135u);
}

TEST_F(SettingsFixture, LastUrlIsBoundedAt128Bytes) {
  SessionState s = default_session_state(0);
  // The setter's limit of 128 is tighter than the 135 bytes the reader can return.
  set_last_url(s, std::string(300, 'u'));
  EXPECT_EQ(last_url(s), std::string(128, 'u'));
}

TEST(UpdateDue, WholeDaysOverOneInEitherDirection) {
  // The difference is cut to whole days and must exceed one: 1.9 days counts as 1 and is not due,
  // 2 days is due. A last date in the future counts the same way.
  const double today = date_from_ymd(2026, 3, 1);
  struct Case {
    double last;
    int due;
  } cases[] = {{today, 0}, {today - 1, 0}, {today - 1.9, 0}, {today - 2, 1},
               {today + 2, 1}, {today - 400, 1}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(update_due_step(today, c.last), c.due) << c.last;
  EXPECT_EQ(date_from_ymd(1899, 12, 30), 0);
  EXPECT_EQ(date_from_ymd(2000, 3, 1) - date_from_ymd(2000, 2, 28), 2);  // a leap year
}

TEST_F(SettingsFixture, FirstSaveWritesTheTwelveKeysInOrder) {
  IniSettings s;
  s.recordFolder = "/home/u/Music/Orvalinta";
  ASSERT_TRUE(write_settings_ini(tmp.file("settings.ini"), s));
  EXPECT_EQ(tmp.read("settings.ini"), kDefaultIni);
}

TEST_F(SettingsFixture, IniRoundTripAndDefaults) {
  IniSettings s;
  s.proxyUse = true;
  s.proxyServer = "proxy.local:3128";
  s.recordFolder = "/rec";
  s.autoPlay = true;
  s.showMsg = false;
  s.showMsgMinOnly = true;
  s.fontHeight = 18;
  s.fontColor = 255;
  s.floatSound = true;
  s.logoEnable = false;
  s.logoDefault = false;
  s.logoBmpPath = "/pics/logo.png";
  ASSERT_TRUE(write_settings_ini(tmp.file("settings.ini"), s));
  EXPECT_NE(tmp.read("settings.ini").find("Server=proxy.local:3128\r\n"), std::string::npos);  // no user part: plain
  IniSettings back;
  back.recordFolder = "/default";
  read_settings_ini(tmp.file("settings.ini"), back);
  EXPECT_TRUE(back.proxyUse);
  EXPECT_EQ(back.proxyServer, "proxy.local:3128");
  EXPECT_EQ(back.recordFolder, "/rec");
  EXPECT_TRUE(back.autoPlay);
  EXPECT_FALSE(back.showMsg);
  EXPECT_TRUE(back.showMsgMinOnly);
  EXPECT_EQ(back.fontHeight, 18);
  EXPECT_EQ(back.fontColor, 255);
  EXPECT_TRUE(back.floatSound);
  EXPECT_FALSE(back.logoEnable);
  EXPECT_FALSE(back.logoDefault);
  EXPECT_EQ(back.logoBmpPath, "/pics/logo.png");

  // Missing keys keep what was held; "Height" is not "Heigth"; an empty Path keeps the folder.
  tmp.write("other.ini", "[Font]\r\nHeight=30\r\n[MP3]\r\nPath=\r\n[Radio]\r\nShowMsg=7\r\n");
  IniSettings held;
  held.recordFolder = "/default";
  // Not every absent key keeps its held value: without Use and AutoPlay in the file both flags
  // turn false, and the server becomes empty. ShowMsg=7 reads as true.
  held.proxyUse = true;
  held.autoPlay = true;
  held.proxyServer = "x";
  read_settings_ini(tmp.file("other.ini"), held);
  EXPECT_EQ(held.fontHeight, 15);
  EXPECT_EQ(held.recordFolder, "/default");
  EXPECT_TRUE(held.showMsg);
  EXPECT_FALSE(held.proxyUse);
  EXPECT_FALSE(held.autoPlay);
  EXPECT_EQ(held.proxyServer, "");
}

TEST_F(SettingsFixture, ServerWithCredentialsIsStoredProtected) {
  IniSettings s;
  s.proxyUse = true;
  s.proxyServer = "anna:s3cret@proxy.local:3128";
  ASSERT_TRUE(write_settings_ini(tmp.file("settings.ini"), s));
  std::string text = tmp.read("settings.ini");
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("anna"), std::string::npos);
  // The marker directly after Server= sets a protected value apart from a plain one, which is
  // still read as it stands.
  EXPECT_NE(text.find(std::string("Server=") + platform::kProtectedMarker), std::string::npos);
  IniSettings back;
  read_settings_ini(tmp.file("settings.ini"), back);
  EXPECT_EQ(back.proxyServer, "anna:s3cret@proxy.local:3128");
  // The editor's and the updater's reader see the same.
  ProxySettings p = read_proxy_settings(tmp.file("settings.ini"));
  EXPECT_TRUE(p.use);
  EXPECT_EQ(p.server, "anna:s3cret@proxy.local:3128");
}

TEST_F(SettingsFixture, OldPlainServerIsStillReadAndDamagedOneIsEmpty) {
  tmp.write("settings.ini", "[Proxy]\r\nUse=1\r\nServer=bob:pw@old.proxy:8080\r\n");
  IniSettings s;
  read_settings_ini(tmp.file("settings.ini"), s);
  EXPECT_EQ(s.proxyServer, "bob:pw@old.proxy:8080");
  EXPECT_EQ(read_proxy_settings(tmp.file("settings.ini")).server, "bob:pw@old.proxy:8080");

  tmp.write("settings.ini", std::string("[Proxy]\r\nUse=1\r\nServer=") + platform::kProtectedMarker + "AAAA\r\n");
  // Reuses s, which still holds the server from the first read, so the empty result shows that a
  // damaged value clears the old one.
  read_settings_ini(tmp.file("settings.ini"), s);
  EXPECT_EQ(s.proxyServer, "");
  EXPECT_EQ(read_proxy_settings(tmp.file("settings.ini")).server, "");
}

TEST_F(SettingsFixture, ProxyReaderOfTheOtherPrograms) {
  EXPECT_FALSE(read_proxy_settings(tmp.file("missing.ini")).use);
  // "Server" is read only while "Use" is set.
  tmp.write("settings.ini", "[Proxy]\r\nUse=0\r\nServer=host:1\r\n");
  ProxySettings off = read_proxy_settings(tmp.file("settings.ini"));
  EXPECT_FALSE(off.use);
  EXPECT_EQ(off.server, "");
  tmp.write("settings.ini", "[Proxy]\r\nUse=1\r\nServer=" + std::string(600, 'h') + "\r\n");
  EXPECT_EQ(read_proxy_settings(tmp.file("settings.ini")).server.size(), 511u);
}
