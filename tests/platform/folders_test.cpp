#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "platform/folders.h"
#include "testkit/temp_folder.h"

using testkit::ScopedEnv;

TEST(Folders, EnvironmentFirstThenXdgAndHome) {
  {
    ScopedEnv a("APPDATA", "/data/roaming/");
    ScopedEnv u("USERPROFILE", "/users/me");
    ScopedEnv t("TEMP", "/scratch");
    EXPECT_EQ(platform::app_data_folder(), "/data/roaming");
    EXPECT_EQ(platform::data_folder(), "/data/roaming/Orvalinta");
    EXPECT_EQ(platform::expand_path("%USERPROFILE%\\Music\\Orvalinta"), "/users/me/Music/Orvalinta");
    EXPECT_EQ(platform::expand_path("%TEMP%\\update_orva_linta"), "/scratch/update_orva_linta");
  }
  ScopedEnv a("APPDATA", "");
  ScopedEnv x("XDG_DATA_HOME", "");
  ScopedEnv h("HOME", "/home/someone");
  ScopedEnv u("USERPROFILE", "");
  ScopedEnv t("TEMP", "");
  ScopedEnv d("TMPDIR", "");
  EXPECT_EQ(platform::app_data_folder(), "/home/someone/.local/share");
  EXPECT_EQ(platform::user_profile_folder(), "/home/someone");
  EXPECT_EQ(platform::temp_folder(), "/tmp");
  ScopedEnv x2("XDG_DATA_HOME", "/xdg");
  EXPECT_EQ(platform::app_data_folder(), "/xdg");
  EXPECT_EQ(platform::join_path("/a/", "/b"), "/a/b");
  EXPECT_EQ(platform::expand_path("100% sure"), "100% sure");
}

TEST(Folders, ProgramFolderIsTheExecutablesUnlessOverridden) {
  ScopedEnv p("ORVA_PROGRAM_FOLDER", "");
  std::string f = platform::program_folder();
  EXPECT_FALSE(f.empty());
  EXPECT_NE(f.back(), '/');
  struct stat st;
  EXPECT_EQ(stat((f + "/platform_tests").c_str(), &st), 0) << f;
}

TEST(Folders, ShippedFilesFillOnlyWhatTheDataFolderLacks) {
  testkit::TempFolder program, data;
  ScopedEnv p("ORVA_PROGRAM_FOLDER", program.path());
  program.write("defaults/country.dat", "Austria\r\nBelgium\r\n");
  program.write("defaults/genre.dat", "Jazz\r\n");
  program.write("defaults/ok.png", "\x89PNG picture");
  data.write("genre.dat", "Mine\r\n");
  platform::install_shipped_files(data.path());
  EXPECT_EQ(data.read("country.dat"), "Austria\r\nBelgium\r\n");
  EXPECT_EQ(data.read("genre.dat"), "Mine\r\n");  // the user's own list stays
  EXPECT_EQ(data.read("ok.png"), "\x89PNG picture");
  EXPECT_FALSE(std::filesystem::exists(data.file("bad.png")));  // not shipped here
  // Nothing shipped: nothing written, and no error.
  testkit::TempFolder empty;
  ScopedEnv q("ORVA_PROGRAM_FOLDER", program.file("none"));
  platform::install_shipped_files(empty.path());
  EXPECT_FALSE(std::filesystem::exists(empty.file("country.dat")));
}

TEST(CodePage, Windows1251RoundTripAndUnmappableCharacters) {
  const std::string utf8 = "Привет, Ёжик! №5";
  std::string cp = platform::utf8_to_cp1251(utf8);
  EXPECT_EQ(cp, "\xcf\xf0\xe8\xe2\xe5\xf2, \xa8\xe6\xe8\xea! \xb9" "5");
  EXPECT_EQ(platform::cp1251_to_utf8(cp), utf8);
  EXPECT_EQ(platform::utf8_to_cp1251("a\xe4\xb8\xad" "b"), "a?b");  // a CJK character
  EXPECT_EQ(platform::ansi_code_page(), "CP1251");
  EXPECT_EQ(platform::ansi_to_utf8("\xc0"), "А");
  EXPECT_EQ(platform::cp1251_to_utf8(""), "");
}

TEST(Endpoints, DefaultsAreReservedNamesAndEnvironmentOverrides) {
  EXPECT_NE(platform::web_host().find(".example"), std::string::npos);
  ScopedEnv w("ORVALINTA_WEB_HOST", "127.0.0.1:8081");
  EXPECT_EQ(platform::web_host(), "127.0.0.1:8081");
  auto hp = platform::split_host_port(platform::web_host());
  EXPECT_EQ(hp.host, "127.0.0.1");
  EXPECT_EQ(hp.port, 8081);
  EXPECT_EQ(platform::split_host_port("host.example").port, 80);
  EXPECT_EQ(platform::split_host_port("host.example:x").port, 80);
  ScopedEnv s("ORVALINTA_SITE", "http://radio.example:8000/");
  EXPECT_EQ(platform::site_domain(), "radio.example");
}

TEST(AtomicFile, ReplacesWholeAndKeepsTheOldFileOnFailure) {
  testkit::TempFolder dir;
  std::string path = dir.file("settings.dat");
  ASSERT_TRUE(platform::write_file_atomically(path, std::string("first")));
  ASSERT_TRUE(platform::write_file_atomically(path, std::string("second version")));
  EXPECT_EQ(dir.read("settings.dat"), "second version");
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(platform::write_file_atomically(path, std::string("third")));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(platform::write_file_atomically(dir.file("missing/x.dat"), std::string("x")));
  std::string got;
  EXPECT_TRUE(platform::read_whole_file(path, got));
  EXPECT_EQ(got, "third");
  EXPECT_FALSE(platform::read_whole_file(dir.file("none"), got));
}
