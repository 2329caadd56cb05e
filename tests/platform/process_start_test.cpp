/*
 * Starts real shell processes, detached or as children, and judges them by what they report about
 * themselves. The kReporter script goes into a temporary folder and writes its session, parent,
 * descriptors and arguments to the path given as its first argument. wait_for_file polls for that
 * report and field picks single values out of it. A child also yields an exit code through
 * wait_child, while a start that fails is judged by its return value alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process_start.h"
#include "testkit/temp_folder.h"

namespace {

// Polls for a file that a started program writes, for up to 20 s.
std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 400; ++i) {
    std::ifstream in(path);
    std::stringstream ss;
    if (in) {
      ss << in.rdbuf();
      std::string s = ss.str();
      // A report without END and a final newline counts as unfinished and is read again. The empty
      // string after the last try tells the caller that none came.
      if (!s.empty() && s.back() == '\n' && s.find("END") != std::string::npos) return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// A script that reports its session, parent, standard input and arguments.
const char* kReporter =
    "out=$1; shift\n"
    "si=$(readlink /proc/$$/fd/0); so=$(readlink /proc/$$/fd/1); se=$(readlink /proc/$$/fd/2)\n"
    "{ awk '{print \"sid=\" $6}' /proc/$$/stat\n"
    "  echo \"ppid=$PPID\"\n"
    "  echo \"stdin=$si\"; echo \"stdout=$so\"; echo \"stderr=$se\"\n"
    "  echo \"cwd=$(pwd)\"\n"
    "  for a in \"$@\"; do echo \"arg=[$a]\"; done\n"
    "  echo END; } > \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n";

// Takes the first line that begins with the name and '=': "sid" on "sid=812" gives "812". A name
// that is absent gives an empty string.
std::string field(const std::string& report, const std::string& name) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return {};
}

}  // namespace

TEST(ProcessStart, DetachedRunsInItsOwnSessionWithoutConsole) {
  testkit::TempFolder tmp;
  tmp.write("report.sh", kReporter);
  std::string out = tmp.file("detached.txt");
  ASSERT_TRUE(platform::start_detached(
      "/bin/sh", {tmp.file("report.sh"), out, "/DIR=\"/opt/my folder/\"", "/SILENT", "a b"}, tmp.path()));
  std::string report = wait_for_file(out);
  ASSERT_FALSE(report.empty());
  EXPECT_NE(field(report, "sid"), std::to_string(getsid(0)));
  EXPECT_NE(field(report, "ppid"), std::to_string(getpid()));
  EXPECT_EQ(field(report, "stdin"), "/dev/null");
  // The script reads this link before it redirects its own output to the report, so it shows the
  // descriptor it was started with.
  EXPECT_EQ(field(report, "stdout"), "/dev/null");
  EXPECT_EQ(field(report, "stderr"), "/dev/null");
  EXPECT_EQ(field(report, "cwd"), tmp.path());
  // Matched as one run of lines, so order, quotes and spaces must all survive: "a b" has to arrive
  // as one argument.
  EXPECT_NE(report.find("arg=[/DIR=\"/opt/my folder/\"]\narg=[/SILENT]\narg=[a b]\n"), std::string::npos)
      << report;
}

TEST(ProcessStart, ChildSharesTheSessionAndIsReaped) {
  testkit::TempFolder tmp;
  tmp.write("report.sh", kReporter);
  std::string out = tmp.file("child.txt");
  // A bare name, so the start has to find the program through the search path.
  int pid = platform::start_child("sh", {tmp.file("report.sh"), out, "x"});
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(platform::wait_child(pid, 20000, &code));
  EXPECT_EQ(code, 0);
  std::string report = wait_for_file(out);
  EXPECT_EQ(field(report, "sid"), std::to_string(getsid(0)));
  EXPECT_EQ(field(report, "ppid"), std::to_string(getpid()));

  int failing = platform::start_child("/bin/sh", {"-c", "exit 3"});
  ASSERT_GT(failing, 0);
  ASSERT_TRUE(platform::wait_child(failing, 20000, &code));
  EXPECT_EQ(code, 3);
}

TEST(ProcessStart, FailuresAreReportedByTheResultOnly) {
  testkit::TempFolder tmp;
  tmp.write("plain.txt", "not a program");
  // An absent path, an existing file that is no program, a bare name that is not found and an
  // empty name.
  for (const std::string& bad : {std::string("/nonexistent/program"), tmp.file("plain.txt"),
                                 std::string("no-such-program-anywhere"), std::string()}) {
    EXPECT_FALSE(platform::start_detached(bad, {})) << bad;
    EXPECT_EQ(platform::start_child(bad, {}), -1) << bad;
  }
  // The program itself can run here; the missing working folder alone must make the start fail.
  EXPECT_FALSE(platform::start_detached("/bin/sh", {"-c", "true"}, tmp.file("missing-folder")));
}
