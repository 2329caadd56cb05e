/*
 * Drives a Recorder by hand through a FakeHost: title changes and stream chunks go in, and the
 * host collects the names of files that were listed, written or lost. The tests then read the
 * written files back and compare their payload byte for byte with what was fed. Tests of the
 * naming, path and tag functions come first, as they need no recorder. The stream tests begin with
 * startStream, and what a file holds depends on the record mode and on the order of title changes,
 * chunks and button presses.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "player/lists/local_path.h"
#include "player/lists/mp3_details.h"
#include "player/recording/recorder.h"
#include "testkit/temp_folder.h"
#include "fake_recorder_host.h"

using namespace recording;

namespace {

std::string chunk(char fill, size_t n) { return std::string(n, fill); }

void feed(Recorder& r, const std::string& bytes) {
  r.onStreamData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::string s;
  EXPECT_TRUE(platform::read_whole_file(path, s)) << path;
  return s;
}



// The payload between the lead-in and the tag, checking both.
std::string payloadOf(const std::string& file) {
  // EXPECT_GE reports a short file but does not stop the function, so the return below is needed:
  // without it the unsigned subtractions would wrap round.
  EXPECT_GE(file.size(), kLeadInSize + 128);
  if (file.size() < kLeadInSize + 128) return {};
  EXPECT_EQ(file.substr(0, kLeadInSize), leadIn());
  EXPECT_EQ(file.substr(file.size() - 128, 3), "TAG");
  return file.substr(kLeadInSize, file.size() - kLeadInSize - 128);
}

// Member order matters: host takes its folder from dir, and r holds a pointer to host, so each is
// built after what it needs and destroyed before it.
struct RecorderTest : ::testing::Test {
  testkit::TempFolder dir;
  FakeHost host{dir.path() + "/rec"};
  Recorder r{&host};
  void startStream() { r.resetRecordBuffer(); }
  void titleChange(const std::string& title, const std::string& artist = "",
                   const std::string& song = "") {
    // onTitleChange takes no arguments, so the host must hold the new title before the call.
    host.setTitle(title, artist, song);
    r.onTitleChange();
  }
};

TEST(RecordNames, CleanNamePartAndPath) {
  // Dots, commas and colons become '-', while blanks, slashes and the other marks here become '_'.
  EXPECT_EQ(cleanNamePart(std::string("AC/DC: Back in Black?")), "AC_DC-_Back_in_Black_");
  EXPECT_EQ(cleanNamePart(std::string("a\\b|c'd%e\"f;g!h*i,j.k")), "a_b_c_d_e_f_g_h_i-j-k");
  char path[] = "/home/u/My%Music,1/st/a'b:c.mp3";
  // The length protects the leading folder: its '%' and ',' survive, while the quote and colon
  // behind it become '_'. Slashes and the extension's dot stay, and unlike in cleanNamePart the
  // colon gives '_', not '-'.
  cleanPath(path, std::strlen("/home/u/My%Music,1"));
  EXPECT_STREQ(path, "/home/u/My%Music,1/st/a_b_c.mp3");
}

TEST(RecordNames, NoTitleCanLeaveTheStationFolder) {
  const std::string folder = "/music/rec";
  const char* hostile[] = {"../../../etc/passwd", "..", ".", "/abs/path", "a/../../b",
                           "\\..\\..\\win", "....//....//", "x\n/../y", "~/.bashrc"};
  for (const char* title : hostile) {
    for (const char* station : {"Radio", "..", "../..", "/"}) {
      // Station and title are cleaned separately, so the only slashes added after the folder are
      // those of formRecordFileName. For example "a/../../b" turns into "a_--_--_b", and the
      // station ".." into "--".
      std::string name = formRecordFileName(folder, cleanNamePart(std::string(station).substr(0, 31)),
                                            cleanNamePart(std::string(title).substr(0, 63)),
                                            [](const std::string&) { return false; });
      // rfind with position 0 can only match at the start, so this is a prefix test.
      ASSERT_EQ(name.rfind(folder + "/", 0), 0u) << name;
      std::string rest = name.substr(folder.size() + 1);
      size_t slash = rest.find('/');
      ASSERT_NE(slash, std::string::npos) << name;
      std::string stationPart = rest.substr(0, slash), file = rest.substr(slash + 1);
      EXPECT_EQ(file.find('/'), std::string::npos) << name;
      EXPECT_NE(stationPart, ".");
      EXPECT_NE(stationPart, "..");
      EXPECT_EQ(stationPart.find('.'), std::string::npos) << name;
      EXPECT_EQ(file.substr(file.size() - 4), ".mp3");
      EXPECT_EQ(file.substr(0, file.size() - 4).find('.'), std::string::npos) << name;
    }
  }
}

TEST(RecordNames, ARecordFolderOutsideWindows1251KeepsItsRealName) {
  testkit::TempFolder dir;
  const std::string folder = dir.path() + "/Jos\xC3\xA9 \xD0\x96";  // "José Ж" in UTF-8
  // set_folder returns the folder in 8-bit form: é has no place in Windows-1251 and becomes '?',
  // while Ж becomes 0xC6. The '?' cannot be converted back, so the real folder has to be
  // remembered for paths that begin with this form.
  std::string folder8 = local_path::set_folder(folder);
  EXPECT_EQ(folder8, dir.path() + "/Jos? \xC6");
  std::string error;
  const unsigned char bytes[] = {1, 2, 3};
  // The station folder is "Радио" in Windows-1251 and is looked for below under its UTF-8 name.
  // Neither folder exists yet, so the write has to create both.
  ASSERT_TRUE(writeRecordFile(folder8 + "/\xD0\xE0\xE4\xE8\xEE/a.mp3", bytes, 3, error)) << error;
  std::string back;
  EXPECT_TRUE(platform::read_whole_file(folder + "/\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE/a.mp3", back));
  EXPECT_EQ(back, "\x01\x02\x03");
  // Another folder that merely starts alike is converted as it stands.
  EXPECT_EQ(local_path::to_file_system(folder8 + "x/b.mp3"), dir.path() + "/Jos? \xD0\x96x/b.mp3");
  // The folder outlives this test's objects, so it is reset for the tests that follow.
  local_path::set_folder("");
}

TEST(RecordNames, NumberingAndLength) {
  std::vector<std::string> taken;
  // The lambda captures taken by reference, so names pushed later count as existing in the next
  // call.
  auto exists = [&](const std::string& p) {
    for (auto& t : taken)
      if (t == p) return true;
    return false;
  };
  std::string a = formRecordFileName("/r", "St", "Song", exists);
  EXPECT_EQ(a, "/r/St/Song.mp3");
  taken.push_back(a);
  std::string b = formRecordFileName("/r", "St", "Song", exists);
  EXPECT_EQ(b, "/r/St/Song_00001.mp3");
  taken.push_back(b);
  EXPECT_EQ(formRecordFileName("/r", "St", "Song", exists), "/r/St/Song_00002.mp3");

  // A folder so long that the name must be cut keeps its extension and distinct numbers.
  std::string longFolder = "/" + std::string(240, 'f');
  taken.clear();
  // Uncut, the path would have 241 + 9 + 63 + 4 = 317 characters. The title has to give way,
  // because the number and extension must survive whole for the second name to differ from the
  // first.
  std::string c = formRecordFileName(longFolder, "Station", std::string(63, 't'), exists);
  EXPECT_LE(c.size(), kPathMax);
  EXPECT_EQ(c.substr(c.size() - 4), ".mp3");
  taken.push_back(c);
  std::string d = formRecordFileName(longFolder, "Station", std::string(63, 't'), exists);
  EXPECT_NE(c, d);
  EXPECT_LE(d.size(), kPathMax);
  EXPECT_EQ(d.substr(d.size() - 10), "_00001.mp3");
}

TEST(RecordNames, TagLayoutReadsBack) {
  unsigned char tag[128];
  buildId3v1Tag(tag, "Song", "Artist", "Radio X", "http://www.site.example");
  EXPECT_EQ(std::memcmp(tag, "TAG", 3), 0);
  // Short fields are filled with blanks, not zero bytes, and the year is four blanks.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tag) + 3, 30), "Song" + std::string(26, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tag) + 93, 4), "    ");
  EXPECT_EQ(tag[127], 0);
  buildId3v1Tag(tag, std::string(40, 'L'), "", "", "");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tag) + 3, 30), std::string(30, 'L'));
  // Byte 33 is the first of the artist field: a 40-character title must stop at 30 and not run
  // into it.
  EXPECT_EQ(tag[33], ' ');
}

TEST_F(RecorderTest, SaveCurrentTakesTheWholeTitleAndEnds) {
  r.recordMode = SaveCurrent;
  startStream();
  titleChange("Artist - Song", "Artist", "Song");
  feed(r, chunk('a', 1000));
  feed(r, chunk('b', 500));
  ASSERT_EQ(r.pressRecordButton(), Recorder::Press::Started);
  EXPECT_TRUE(host.button);
  EXPECT_TRUE(host.listed.empty());  // listed with the first data after the press
  feed(r, chunk('c', 300));
  ASSERT_EQ(host.listed.size(), 1u);
  EXPECT_EQ(host.listed[0], dir.path() + "/rec/Radio_X/Artist_-_Song.mp3");
  // Counts only what came after the press: the 1500 bytes buffered before it go into the file but
  // not into this number.
  EXPECT_EQ(r.recordedBytes, 300);
  feed(r, chunk('d', 200));
  EXPECT_EQ(r.recordedBytes, 500);

  // The title is set by hand here, not through titleChange, because the result of onTitleChange is
  // checked.
  host.setTitle("Next - One", "Next", "One");
  EXPECT_TRUE(r.onTitleChange());
  EXPECT_FALSE(r.recordingOn);
  EXPECT_FALSE(host.button);
  ASSERT_EQ(host.written.size(), 1u);
  std::string file = readFile(host.written[0]);
  // The buffer has been collecting since the title began, so the file holds 1000 + 500 + 300 + 200
  // bytes although the press came after 1500.
  EXPECT_EQ(payloadOf(file), chunk('a', 1000) + chunk('b', 500) + chunk('c', 300) + chunk('d', 200));
  Mp3Details details;
  ASSERT_NE(loadMp3Details(host.written[0].c_str(), &details), nullptr);
  EXPECT_STREQ(details.tagTitle, "Song");
  EXPECT_STREQ(details.tagArtist, "Artist");
  EXPECT_STREQ(details.tagAlbum, "Radio X");
  EXPECT_STREQ(details.tagComment, "http://www.site.example");

  // In this mode recording ended with the title, so further data and titles neither list nor write
  // anything.
  feed(r, chunk('e', 100));
  titleChange("Third");
  EXPECT_EQ(host.written.size(), 1u);
  EXPECT_EQ(host.listed.size(), 1u);
}

TEST_F(RecorderTest, SaveCurrentAndNextWritesOneFilePerTitle) {
  r.recordMode = SaveCurrentAndNext;
  startStream();
  titleChange("One");
  feed(r, chunk('1', 700));
  r.pressRecordButton();
  feed(r, chunk('1', 300));
  titleChange("Two");
  feed(r, chunk('2', 800));
  titleChange("Three");
  feed(r, chunk('3', 50));
  EXPECT_TRUE(r.recordingOn);
  // The two title changes wrote the first two files; this press ends the recording and writes the
  // third.
  ASSERT_EQ(r.pressRecordButton(), Recorder::Press::Stopped);
  EXPECT_FALSE(host.button);
  ASSERT_EQ(host.written.size(), 3u);
  EXPECT_EQ(host.listed, host.written);
  EXPECT_EQ(host.listedTitles, (std::vector<std::string>{"One", "Two", "Three"}));
  // 700 bytes from before the press and 300 after it: the first title is saved from its beginning.
  EXPECT_EQ(payloadOf(readFile(host.written[0])), chunk('1', 1000));
  EXPECT_EQ(payloadOf(readFile(host.written[1])), chunk('2', 800));
  EXPECT_EQ(payloadOf(readFile(host.written[2])), chunk('3', 50));
}

TEST_F(RecorderTest, SaveNowStartsAtThePressAndNumbersTakenNames) {
  r.recordMode = SaveNow;
  startStream();
  titleChange("Same");
  feed(r, chunk('x', 900));
  // In this mode the 900 bytes buffered before the press are left out, so the first file holds
  // only the 100 that follow.
  r.pressRecordButton();
  feed(r, chunk('y', 100));
  titleChange("Other");
  feed(r, chunk('z', 10));
  titleChange("Same");  // the name of the first file is taken now
  feed(r, chunk('w', 20));
  r.pressRecordButton();
  ASSERT_EQ(host.written.size(), 3u);
  EXPECT_EQ(payloadOf(readFile(host.written[0])), chunk('y', 100));
  EXPECT_EQ(payloadOf(readFile(host.written[1])), chunk('z', 10));
  EXPECT_EQ(host.written[2], dir.path() + "/rec/Radio_X/Same_00001.mp3");
  EXPECT_EQ(payloadOf(readFile(host.written[2])), chunk('w', 20));
}

// The title change is handled a moment after its metadata block passed: the cut still
// falls where the block stood, and a repeated title marks nothing.
TEST_F(RecorderTest, LateTitleChangesCutWhereTheMetadataStood) {
  r.recordMode = SaveCurrentAndNext;
  startStream();
  titleChange("One");
  r.pressRecordButton();
  feed(r, chunk('1', 500));
  r.markTitleBoundary("StreamTitle='Two';StreamUrl='';");
  feed(r, chunk('2', 300));  // arrives before the change is handled
  // Same title with another StreamUrl, so the mark must stay at 500 bytes. If it moved here, the
  // first file would get 800 bytes and the second 300 instead of 600.
  r.markTitleBoundary("StreamTitle='Two';StreamUrl='x';");
  feed(r, chunk('2', 200));
  titleChange("Two");
  feed(r, chunk('2', 100));
  r.pressRecordButton();
  ASSERT_EQ(host.written.size(), 2u);
  EXPECT_EQ(payloadOf(readFile(host.written[0])), chunk('1', 500));
  EXPECT_EQ(payloadOf(readFile(host.written[1])), chunk('2', 600));

  // While not recording, the rolling buffer too begins exactly at the title.
  r.markTitleBoundary("StreamTitle='Three';");
  feed(r, chunk('3', 40));
  titleChange("Three");
  EXPECT_EQ(r.bufferSize(), kLeadInSize + 40);
  // A change that no metadata marked cuts where the buffer has got to.
  feed(r, chunk('3', 10));
  titleChange("Four");
  // No mark was set for "Four", so all 50 bytes of "Three" are dropped and just the lead-in
  // remains.
  EXPECT_EQ(r.bufferSize(), kLeadInSize);
}

// Stop or the shutdown right after a title change, before any later stream data named
// the new title's file: the bytes that came with the new title still get their file.
TEST_F(RecorderTest, ASaveRightAfterATitleChangeWritesTheNewTitlesFirstBytes) {
  r.recordMode = SaveCurrentAndNext;
  startStream();
  titleChange("One");
  r.pressRecordButton();
  feed(r, chunk('1', 500));
  r.markTitleBoundary("StreamTitle='Band - Two';");
  feed(r, chunk('2', 300));
  titleChange("Band - Two", "Band", "Two");
  ASSERT_TRUE(r.saveRecordFile());
  ASSERT_EQ(host.written.size(), 2u);
  // No data call followed the title change, so saveRecordFile itself has to name and list the
  // second file before writing it.
  EXPECT_EQ(host.listed, host.written);
  EXPECT_EQ(host.written[1], dir.path() + "/rec/Radio_X/Band_-_Two.mp3");
  EXPECT_EQ(payloadOf(readFile(host.written[1])), chunk('2', 300));
  Mp3Details d;
  ASSERT_NE(loadMp3Details(host.written[1].c_str(), &d), nullptr);
  EXPECT_STREQ(d.tagTitle, "Two");
  EXPECT_STREQ(d.tagArtist, "Band");

  // With no byte of the new title yet there is nothing to write.
  titleChange("Three");
  EXPECT_FALSE(r.saveRecordFile());
  EXPECT_EQ(host.written.size(), 2u);
}

TEST_F(RecorderTest, NoTitleNamesTheFileAfterTheStation) {
  startStream();
  r.pressRecordButton();
  feed(r, chunk('s', 10));
  r.pressRecordButton();
  ASSERT_EQ(host.written.size(), 1u);
  EXPECT_EQ(host.written[0], dir.path() + "/rec/Radio_X/Radio_X.mp3");
}

TEST_F(RecorderTest, RollingBufferStaysBoundedWhileNotRecording) {
  startStream();
  std::string block = chunk('r', 65536);
  for (int i = 0; i < 200; ++i) feed(r, block);  // 12.5 MiB
  // The limit may be overshot by one block, and the lead-in comes on top.
  EXPECT_LE(r.bufferSize(), kRollingLimit + block.size() + kLeadInSize);
  // While recording the buffer keeps growing past the limit: the file takes it all.
  r.pressRecordButton();
  for (int i = 0; i < 80; ++i) feed(r, block);
  EXPECT_GT(r.bufferSize(), kRollingLimit + block.size());
}

TEST_F(RecorderTest, PressesThatDoNotRecord) {
  startStream();
  host.active = false;
  EXPECT_EQ(r.pressRecordButton(), Recorder::Press::NotActive);
  EXPECT_FALSE(r.recordingOn);
  EXPECT_FALSE(host.button);
  host.active = true;

  host.viewer = true;
  // The button is set beforehand to show that an ignored press switches it back off.
  host.button = true;
  EXPECT_EQ(r.pressRecordButton(), Recorder::Press::Ignored);
  EXPECT_FALSE(host.button);
  host.viewer = false;

  host.mp3 = true;
  EXPECT_EQ(r.pressRecordButton(), Recorder::Press::Ignored);
  EXPECT_FALSE(r.recordingOn);
  host.mp3 = false;

  // Data before the stream counts as open, and header calls of length 0, are ignored.
  host.open = false;
  // This press is made with the stream not yet open, so the header bytes that follow must not get
  // a file listed.
  r.pressRecordButton();
  feed(r, chunk('h', 10));
  EXPECT_TRUE(host.listed.empty());
  host.open = true;
  r.onStreamData("x", 0);
  EXPECT_TRUE(host.listed.empty());
  EXPECT_EQ(host.written.size(), 0u);
}

TEST_F(RecorderTest, LowMemoryRefusesAndDropsTheListedFile) {
  startStream();
  r.pressRecordButton();
  feed(r, chunk('m', 100));
  ASSERT_EQ(host.listed.size(), 1u);
  r.lowMemory = true;
  // A recording is running, so this press would normally stop and save it. With low memory it is
  // refused instead: the recording ends unsaved and its listed file is reported as lost.
  EXPECT_EQ(r.pressRecordButton(), Recorder::Press::Refused);
  EXPECT_FALSE(r.recordingOn);
  EXPECT_FALSE(host.button);
  ASSERT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(host.balloons[0], "Запись невозможна|Не хватает свободной память ");
  EXPECT_EQ(host.lost, host.listed);
  EXPECT_TRUE(host.written.empty());
  // The buffer takes nothing while memory is low.
  size_t before = r.bufferSize();
  feed(r, chunk('m', 100));
  EXPECT_EQ(r.bufferSize(), before);
}

TEST_F(RecorderTest, LowDiskStopsWithoutAFileAndSaysSo) {
  startStream();
  r.pressRecordButton();
  feed(r, chunk('d', 100));
  // One byte under the minimum. Free space is checked as data arrives, so the recording ends
  // inside the next feed without another press.
  host.freeBytes = kMinFreeDiskBytes - 1;
  feed(r, chunk('d', 100));
  EXPECT_FALSE(r.recordingOn);
  EXPECT_FALSE(host.button);
  EXPECT_EQ(host.lost, host.listed);
  EXPECT_EQ(host.balloons.size(), 1u);
  r.pressRecordButton();  // starts again: refusal is per file, the check per data call
  // Exactly the minimum is enough to go on recording.
  host.freeBytes = kMinFreeDiskBytes;
  feed(r, chunk('d', 100));
  EXPECT_TRUE(r.recordingOn);
}

TEST_F(RecorderTest, AFileThatCannotBeWrittenIsToldAndUnlisted) {
  // The station folder's place is taken by a plain file: nothing can be created in it.
  ::mkdir((dir.path() + "/rec").c_str(), 0755);
  // A plain file blocks the folder for every user, whereas permission bits would not stop root.
  dir.write("rec/Radio_X", "not a folder");
  startStream();
  r.pressRecordButton();
  feed(r, chunk('w', 100));
  ASSERT_EQ(host.listed.size(), 1u);
  // The file was listed when its first data came, so a failed write at Stop has to report that
  // same name as lost, with a reason.
  r.pressRecordButton();
  EXPECT_TRUE(host.written.empty());
  ASSERT_EQ(host.lost.size(), 1u);
  EXPECT_EQ(host.lost[0], host.listed[0]);
  EXPECT_FALSE(host.lostReasons[0].empty());
}

TEST_F(RecorderTest, AbandonedRecordingLeavesNoFalseRow) {
  startStream();
  r.pressRecordButton();
  feed(r, chunk('n', 100));
  r.abandonRecording();  // a new station start
  EXPECT_FALSE(r.recordingOn);
  // The row listed for the recording is withdrawn, since no file will ever stand behind it.
  EXPECT_EQ(host.lost, host.listed);
  EXPECT_TRUE(host.written.empty());
}

// Appends on the download thread and title changes on another never lose or double a byte.
TEST_F(RecorderTest, ConcurrentTitleChangesKeepEveryByteOnce) {
  r.recordMode = SaveCurrentAndNext;
  startStream();
  r.pressRecordButton();
  std::atomic<bool> stop{false};
  // Only the feeder thread touches this string until join, so it needs no lock.
  std::string sent;
  std::thread feeder([&] {
    unsigned counter = 0;
    while (!stop) {
      std::string c;
      // Stepping by 7, which shares no factor with 256, gives 256 different values before the
      // pattern repeats, so a lost, doubled or moved chunk shows up in the comparison.
      for (int i = 0; i < 97; ++i) c.push_back(static_cast<char>(counter++ * 7 + 3));
      feed(r, c);
      sent += c;
    }
  });
  // Each title waits for 5000 bytes before the next one comes. A title without data gets no file,
  // which would upset the count below.
  for (int i = 0; i < 40; ++i) {
    while (r.bufferSize() < kLeadInSize + 5000) std::this_thread::yield();
    titleChange("T" + std::to_string(i));
  }
  while (r.bufferSize() <= kLeadInSize) std::this_thread::yield();  // the last title has bytes too
  stop = true;
  // The feeder has to finish before the last press, or it would go on adding to sent after the
  // recording had ended.
  feeder.join();
  r.pressRecordButton();
  std::string joined;
  for (const std::string& path : host.written) joined += payloadOf(readFile(path));
  // 40 title changes cut the stream into 41 files: one from before "T0" and one for each title.
  // They are written in stream order, so joining them must give back what was sent.
  EXPECT_EQ(host.written.size(), 41u);
  EXPECT_EQ(joined.size(), sent.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both long strings.
  EXPECT_TRUE(joined == sent);
}

}  // namespace
