/*
 * Checks how text such as a proxy login is sealed for storage and opened again with a key file
 * kept in the user's configuration folder. Plain values pass through unchanged, while marked
 * values that cannot be opened come back empty. The fixture moves the configuration folder into a
 * temporary one, so its tests work with a key of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/data_protection.h"
#include "testkit/temp_folder.h"

using namespace platform;

namespace {
struct ProtectionFixture : ::testing::Test {
  testkit::TempFolder tmp;
  testkit::ScopedEnv config{"XDG_CONFIG_HOME", tmp.file("cfg")};
};
}  // namespace

TEST_F(ProtectionFixture, RoundTripAndKeyFileOnlyForItsOwner) {
  // The byte E9 is not valid UTF-8 here, so the round trip also shows that the text is handled as
  // plain bytes.
  const std::string server = "user:p@ss w0rd\xE9@proxy.local:3128";
  std::string stored = protect_text(server);
  ASSERT_TRUE(is_protected_text(stored));
  EXPECT_EQ(stored.find("p@ss"), std::string::npos);
  EXPECT_EQ(stored.find("user"), std::string::npos);
  EXPECT_EQ(unprotect_text(stored), server);
  // Every sealing takes a fresh nonce.
  EXPECT_NE(protect_text(server), stored);
  struct stat st {};
  ASSERT_EQ(stat(protection_key_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(protection_key_path(), tmp.file("cfg") + "/orvalinta/protect.key");
}

TEST(Protection, KeyFolderIsTheHomeConfigWhateverUserProfileSays) {
  // An empty XDG_CONFIG_HOME counts as unset, and the slash at the end of HOME is not doubled in
  // the path.
  testkit::ScopedEnv noConfig("XDG_CONFIG_HOME", "");
  testkit::ScopedEnv home("HOME", "/home/someone/");
  for (const char* profile : {"", "/users/me"}) {
    testkit::ScopedEnv u("USERPROFILE", profile);
    EXPECT_EQ(protection_key_path(), "/home/someone/.config/orvalinta/protect.key") << profile;
  }
}

TEST_F(ProtectionFixture, PlainValuesAreReadAsTheyStand) {
  for (const char* plain : {"", "proxy.local:3128", "user:pass@proxy.local:8080", "dp1}x"})
    EXPECT_EQ(unprotect_text(plain), plain);
}

TEST_F(ProtectionFixture, ValueThatCannotBeOpenedCountsAsEmpty) {
  std::string stored = protect_text("user:pass@host:1");
  ASSERT_FALSE(stored.empty());
  std::string damaged = stored;
  // The swap between A and B guarantees a change. Third from the end lies before any base64
  // padding, which takes two characters at most.
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(unprotect_text(damaged), "");
  EXPECT_EQ(unprotect_text(std::string(kProtectedMarker) + "not base64!"), "");
  EXPECT_EQ(unprotect_text(kProtectedMarker), "");
  // Another user's (another key's) value.
  unlink(protection_key_path().c_str());
  EXPECT_EQ(unprotect_text(stored), "");
}

TEST_F(ProtectionFixture, OpenedUpKeyFileIsClosedAgainAndKept) {
  std::string stored = protect_text("a:b@c:1");
  chmod(protection_key_path().c_str(), 0644);
  // Opening the value repairs the file mode, and success shows that the old key was kept rather
  // than replaced.
  EXPECT_EQ(unprotect_text(stored), "a:b@c:1");
  struct stat st {};
  stat(protection_key_path().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
