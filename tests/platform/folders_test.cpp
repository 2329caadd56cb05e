/*
 * Covers the platform helpers that find folders and hosts, convert between UTF-8 and Windows-1251,
 * and replace files in one step. Folder and host lookups follow environment variables at the time
 * of the call, so tests override them in scopes that put the old values back. The file tests work
 * in temporary folders and look at what remains after success, after failure and after a cleanup
 * of leftovers.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "platform/folders.h"
#include "testkit/child_process.h"
#include "testkit/stderr_capture.h"
#include "testkit/temp_folder.h"

using testkit::ScopedEnv;

TEST(Folders, EnvironmentFirstThenXdgAndHome) {
  {
    // These overrides end with the block, so the checks after it start from variables that are set
    // empty.
    ScopedEnv a("APPDATA", "/data/roaming/");
    ScopedEnv u("USERPROFILE", "/users/me");
    ScopedEnv t("TEMP", "/scratch");
    EXPECT_EQ(platform::app_data_folder(), "/data/roaming");
    EXPECT_EQ(platform::data_folder(), "/data/roaming/Orvalinta");
    // Windows-style paths are accepted: the variable between percent signs is replaced and
    // backslashes become slashes.
    EXPECT_EQ(platform::expand_path("%USERPROFILE%\\Music\\Orvalinta"), "/users/me/Music/Orvalinta");
    EXPECT_EQ(platform::expand_path("%TEMP%\\update_orva_linta"), "/scratch/update_orva_linta");
  }
  // An empty variable counts as unset, which leads to the fallbacks under HOME and to /tmp.
  ScopedEnv a("APPDATA", "");
  ScopedEnv x("XDG_DATA_HOME", "");
  ScopedEnv h("HOME", "/home/someone");
  ScopedEnv u("USERPROFILE", "");
  ScopedEnv t("TEMP", "");
  ScopedEnv d("TMPDIR", "");
  EXPECT_EQ(platform::app_data_folder(), "/home/someone/.local/share");
  EXPECT_EQ(platform::user_profile_folder(), "/home/someone");
  EXPECT_EQ(platform::temp_folder(), "/tmp");
  // This stacks on the empty value set by x; the two are undone in reverse order.
  ScopedEnv x2("XDG_DATA_HOME", "/xdg");
  EXPECT_EQ(platform::app_data_folder(), "/xdg");
  EXPECT_EQ(platform::join_path("/a/", "/b"), "/a/b");
  // A single percent sign names no variable, so the text stays as it is.
  EXPECT_EQ(platform::expand_path("100% sure"), "100% sure");
}

TEST(Folders, ProgramFolderIsTheExecutablesUnlessOverridden) {
  ScopedEnv p("ORVA_PROGRAM_FOLDER", "");
  std::string f = platform::program_folder();
  EXPECT_FALSE(f.empty());
  EXPECT_NE(f.back(), '/');
  struct stat st;
  // The test program itself lies in the folder found, which proves that it is the executable's and
  // not the working directory.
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
  // The override now names a folder that does not exist, which must be harmless.
  ScopedEnv q("ORVA_PROGRAM_FOLDER", program.file("none"));
  platform::install_shipped_files(empty.path());
  EXPECT_FALSE(std::filesystem::exists(empty.file("country.dat")));
}

TEST(CodePage, Windows1251RoundTripAndUnmappableCharacters) {
  const std::string utf8 = "Привет, Ёжик! №5";
  std::string cp = platform::utf8_to_cp1251(utf8);
  // The literal is split before the 5 because a hex escape takes in every hex digit that follows
  // it.
  EXPECT_EQ(cp, "\xcf\xf0\xe8\xe2\xe5\xf2, \xa8\xe6\xe8\xea! \xb9" "5");
  EXPECT_EQ(platform::cp1251_to_utf8(cp), utf8);
  // The three UTF-8 bytes form one character, so they give one question mark, not three.
  EXPECT_EQ(platform::utf8_to_cp1251("a\xe4\xb8\xad" "b"), "a?b");  // a CJK character
  EXPECT_EQ(platform::ansi_code_page(), "CP1251");
  EXPECT_EQ(platform::ansi_to_utf8("\xc0"), "А");
  EXPECT_EQ(platform::cp1251_to_utf8(""), "");
}

TEST(Endpoints, DefaultsAreReservedNamesAndEnvironmentOverrides) {
  // Names under .example are reserved, so without an override no real host is addressed.
  EXPECT_NE(platform::web_host().find(".example"), std::string::npos);
  ScopedEnv w("ORVALINTA_WEB_HOST", "127.0.0.1:8081");
  EXPECT_EQ(platform::web_host(), "127.0.0.1:8081");
  auto hp = platform::split_host_port(platform::web_host());
  EXPECT_EQ(hp.host, "127.0.0.1");
  EXPECT_EQ(hp.port, 8081);
  // Port 80 stands in both when the port is absent and when it is not a number.
  EXPECT_EQ(platform::split_host_port("host.example").port, 80);
  EXPECT_EQ(platform::split_host_port("host.example:x").port, 80);
  ScopedEnv s("ORVALINTA_SITE", "http://radio.example:8000/");
  // The scheme, the port and the closing slash are all dropped, leaving the bare name.
  EXPECT_EQ(platform::site_domain(), "radio.example");
}

TEST(AtomicFile, ReplacesWholeAndKeepsTheOldFileOnFailure) {
  testkit::TempFolder dir;
  std::string path = dir.file("settings.dat");
  ASSERT_TRUE(platform::write_file_atomically(path, std::string("first")));
  ASSERT_TRUE(platform::write_file_atomically(path, std::string("second version")));
  EXPECT_EQ(dir.read("settings.dat"), "second version");
  // A replacement is a new file with a mode of its own, so the writer has to carry the old one
  // over. Otherwise a private file could become readable to others after a save.
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(platform::write_file_atomically(path, std::string("third")));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The writer does not create missing folders; it reports failure.
  EXPECT_FALSE(platform::write_file_atomically(dir.file("missing/x.dat"), std::string("x")));
  std::string got;
  EXPECT_TRUE(platform::read_whole_file(path, got));
  EXPECT_EQ(got, "third");
  EXPECT_FALSE(platform::read_whole_file(dir.file("none"), got));
}

// A write that fails on the way (here the file size limit, as a full disk would) leaves
// the old file whole and no temporary, and says which file and why on standard error.
TEST(AtomicFile, FailedWriteKeepsTheOldFileAndSaysWhy) {
  testkit::TempFolder dir;
  const std::string path = dir.file("favorites.dat");
  dir.write("favorites.dat", "old list");
  // The size limit and the signal setting apply to a whole process, so they are changed in a child
  // and cannot disturb other tests. The child returns 0 when the write failed as intended.
  EXPECT_EQ(testkit::run_in_child([&] {
              // By default this signal kills the process at the limit; ignored, the write fails
              // with an error that can be reported.
              signal(SIGXFSZ, SIG_IGN);
              // 4096 is less than the 10000 bytes to be written, so the failure comes after the
              // write has begun.
              rlimit limit{4096, 4096};
              setrlimit(RLIMIT_FSIZE, &limit);
              testkit::StderrCapture err(dir.file("stderr"));
              bool wrote = platform::write_file_atomically(path, std::string(10000, 'x'));
              err.restore();
              return wrote ? 1 : 0;
            }),
            0);
  EXPECT_EQ(dir.read("favorites.dat"), "old list");
  EXPECT_EQ(dir.read("stderr"), "Cannot write " + path + ": File too large\n");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename() == "favorites.dat" || e.path().filename() == "stderr") << e.path();
}

// Only the temporaries of the named files go, and only when they are not fresh.
TEST(AtomicFile, LeftoverTemporariesOfTheNamedFilesAreRemoved) {
  testkit::TempFolder dir;
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool old;
    bool removed;
  };
  // A temporary is the exact file name, a dot and six letters or digits. Five or seven characters,
  // a dash, or extra text in front of the name all keep the file.
  const Case cases[] = {
      {"settings.ini.aB3xZ9", true, true},     {"mp3.dat.000000", true, true},
      {"settings.ini.aB3xZ9", false, false},   // fresh: may be a live writer's
      {"stations.usr.aB3xZ9", true, false},    // not one of the named files
      {"settings.ini.aB3xZ", true, false},     {"settings.ini.aB3xZ9Q", true, false},
      {"settings.ini.aB3-Z9", true, false},    {"settings.ini", true, false},
      {"xsettings.ini.aB3xZ9", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.old ? " old" : " fresh"));
    dir.write(c.name, "bytes");
    // Five minutes is old enough to count as abandoned; the other files have just been written.
    if (c.old) fs::last_write_time(dir.file(c.name), fs::file_time_type::clock::now() - std::chrono::minutes(5));
    platform::remove_leftover_temporaries(dir.path(), {"settings.ini", "mp3.dat"});
    EXPECT_EQ(fs::exists(dir.file(c.name)), !c.removed);
    // The same name comes up both old and fresh, so a kept file must not reach the next case.
    fs::remove(dir.file(c.name));
  }
  // A folder or a link of such a name is no temporary of ours.
  fs::create_directory(dir.file("mp3.dat.Dir001"));
  fs::create_symlink(dir.file("elsewhere"), dir.file("mp3.dat.Lnk001"));
  platform::remove_leftover_temporaries(dir.path(), {"mp3.dat"});
  EXPECT_TRUE(fs::exists(dir.file("mp3.dat.Dir001")));
  // The link's target does not exist, so fs::exists would follow it and say no; is_symlink looks
  // at the link itself.
  EXPECT_TRUE(fs::is_symlink(dir.file("mp3.dat.Lnk001")));
}
