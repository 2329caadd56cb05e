#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/named_lock.h"
#include "platform/runtime_folder.h"
#include "testkit/child_process.h"
#include "testkit/runtime_env.h"

using platform::NamedLock;

using RuntimeFixture = testkit::RuntimeFixture;
using testkit::run_in_child;

TEST_F(RuntimeFixture, RuntimeFolderIsPrivateAndUnderTemp) {
  std::string folder = platform::runtime_folder();
  ASSERT_EQ(folder, tmp.file("t") + "/orvalinta-" + std::to_string(getuid()));
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened up by someone: closed again on the next use.
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(platform::runtime_folder(), folder);
  lstat(folder.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A name in the temporary folder that is not a private folder of ours (a link, another
// user's folder) is never used; the folder under the home folder serves instead, and
// the lock in it still keeps a second holder out.
TEST_F(RuntimeFixture, TakenTemporaryNameFallsBackToTheHomeFolder) {
  testkit::ScopedEnv home("HOME", tmp.file("home"));
  const std::string name = "orvalinta-" + std::to_string(getuid());
  const std::string fallback = tmp.file("home") + "/.cache/" + name;
  mkdir(tmp.file("t").c_str(), 0700);
  mkdir(tmp.file("elsewhere").c_str(), 0700);
  struct Plant {
    const char* what;
    bool needsRoot;  // only root can give a folder to another user
    std::function<void(const std::string&)> make;
  };
  const Plant plants[] = {
      {"link", false, [&](const std::string& at) { symlink(tmp.file("elsewhere").c_str(), at.c_str()); }},
      {"another user's folder", true, [](const std::string& at) {
         mkdir(at.c_str(), 0700);
         ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.what);
    if (plant.needsRoot && getuid() != 0) continue;
    const std::string planted = tmp.file("t") + "/" + name;
    std::filesystem::remove_all(planted);
    plant.make(planted);
    EXPECT_EQ(platform::runtime_folder(), fallback);
    struct stat st {};
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    NamedLock first("orvaProgram");
    ASSERT_EQ(first.try_acquire(), NamedLock::Result::Acquired);
    EXPECT_EQ(run_in_child([] {
                NamedLock other("orvaProgram");
                return other.try_acquire() == NamedLock::Result::HeldElsewhere ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(std::filesystem::exists(tmp.file("elsewhere")));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("elsewhere/orvaProgram.lock")));
  }
}

TEST_F(RuntimeFixture, XdgRuntimeFolderIsUsedWhenOurs) {
  mkdir(tmp.file("run").c_str(), 0700);
  testkit::ScopedEnv xdg("XDG_RUNTIME_DIR", tmp.file("run"));
  EXPECT_EQ(platform::runtime_folder(), tmp.file("run") + "/orvalinta");
}

TEST_F(RuntimeFixture, SecondHolderIsRefusedUntilTheFirstEnds) {
  NamedLock first("orvaProgram");
  ASSERT_EQ(first.try_acquire(), NamedLock::Result::Acquired);
  EXPECT_EQ(first.try_acquire(), NamedLock::Result::Acquired);  // holding it already
  // Another process finds it taken.
  EXPECT_EQ(run_in_child([] {
              NamedLock other("orvaProgram");
              return other.try_acquire() == NamedLock::Result::HeldElsewhere ? 0 : 1;
            }),
            0);
  // Another name is another lock.
  EXPECT_EQ(run_in_child([] {
              NamedLock other("otherProgram");
              return other.try_acquire() == NamedLock::Result::Acquired ? 0 : 1;
            }),
            0);
  first.release();
  EXPECT_EQ(run_in_child([] {
              NamedLock other("orvaProgram");
              return other.try_acquire() == NamedLock::Result::Acquired ? 0 : 1;
            }),
            0);
}

TEST_F(RuntimeFixture, LockOfADeadHolderIsFree) {
  // The child takes the lock and dies without releasing it.
  ASSERT_EQ(run_in_child([] {
              auto* lock = new NamedLock("orvaProgram");
              return lock->try_acquire() == NamedLock::Result::Acquired ? 0 : 1;
            }),
            0);
  NamedLock again("orvaProgram");
  EXPECT_EQ(again.try_acquire(), NamedLock::Result::Acquired);
}

TEST_F(RuntimeFixture, UnusableFolderIsUnavailableNotHeld) {
  // The temporary folder and the home folder are files: no runtime folder can be made.
  testkit::ScopedEnv home("HOME", tmp.file("home"));
  tmp.write("t", "x");
  tmp.write("home", "x");
  NamedLock lock("orvaProgram");
  EXPECT_EQ(lock.try_acquire(), NamedLock::Result::Unavailable);
}
