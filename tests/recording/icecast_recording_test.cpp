// Recordings of a live stream from a real Icecast server, byte for byte: each file holds
// the lead-in, exactly the stream bytes of its title and the tag, in every record mode
// across two title changes; and the stream bytes are the source file's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fake_recorder_host.h"
#include "player/local_path.h"
#include "player/mp3_details.h"
#include "testkit/icecast_server.h"
#include "testkit/temp_folder.h"

using namespace recording;

namespace {

// A listener that asks for ICY metadata, hands the audio bytes to the recorder as the
// download callback would and cuts at each title change where its metadata block stood.
class RecordingListener {
 public:
  RecordingListener(int mode, const std::string& folder)
      : mode_(mode), host_(folder), recorder_(&host_) {
    host_.t.playingName = "Loopback FM";
    recorder_.recordMode = mode;
  }
  ~RecordingListener() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  bool connect(int port, const std::string& mount) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    timeval tv{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string req = "GET " + mount + " HTTP/1.0\r\nHost: 127.0.0.1\r\nIcy-MetaData: 1\r\n\r\n";
    if (::send(fd_, req.data(), req.size(), 0) != static_cast<ssize_t>(req.size())) return false;
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &c, 1, 0) == 1) head.push_back(c);
    size_t m = head.find("icy-metaint:");
    if (m == std::string::npos) return false;
    metaint_ = std::atoi(head.c_str() + m + 12);
    if (metaint_ <= 0) return false;
    recorder_.resetRecordBuffer();  // the successful open
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // Title changes seen, and where in the captured audio each began.
  std::atomic<int> titlesSeen{0};
  std::atomic<bool> pressed{false}, done{false}, failed{false}, finished{false};
  std::atomic<size_t> bytesInTitle{0};  // since the last title change
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string capture;
  std::vector<size_t> titleAt;
  size_t pressAt = 0, stopAt = 0;
  FakeHost& host() { return host_; }

 private:
  void audio(const char* p, size_t n) {
    capture.append(p, n);
    recorder_.onStreamData(p, static_cast<uint32_t>(n));
    size_t sinceTitle = titleAt.empty() ? 0 : capture.size() - titleAt.back();
    bytesInTitle = sinceTitle;
    // Press within the first title, once some of it has passed.
    if (!pressed && titlesSeen == 1 && sinceTitle >= 20000) {
      pressAt = capture.size();
      recorder_.pressRecordButton();
      pressed = true;
    }
    // Stop within the third title; "Save current" ended by itself at the first change.
    if (titlesSeen == 3 && !done && sinceTitle >= 10000) {
      stopAt = capture.size();
      if (mode_ != SaveCurrent) recorder_.pressRecordButton();
      done = true;
    }
  }

  void metadata(const std::string& text) {
    size_t s = text.find("StreamTitle='");
    if (s == std::string::npos) return;
    size_t e = text.find("';", s);
    std::string title = text.substr(s + 13, e == std::string::npos ? std::string::npos : e - s - 13);
    if (title == lastTitle_) return;
    lastTitle_ = title;
    size_t dash = title.find(" - ");
    host_.setTitle(title, dash == std::string::npos ? "" : title.substr(0, dash),
                   dash == std::string::npos ? "" : title.substr(dash + 3));
    titleAt.push_back(capture.size());
    recorder_.onTitleChange();
    ++titlesSeen;
  }

  void run() {
    std::string buf(65536, '\0');
    int untilMeta = metaint_;
    std::string meta;
    size_t metaLeft = 0;
    bool inMetaLength = false;
    while (!done || capture.size() < stopAt + 5000) {
      ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
      if (n <= 0) {
        failed = true;
        finished = true;
        return;
      }
      const char* p = buf.data();
      size_t left = static_cast<size_t>(n);
      while (left > 0) {
        if (metaLeft > 0) {
          size_t k = std::min(left, metaLeft);
          meta.append(p, k);
          p += k, left -= k, metaLeft -= k;
          if (metaLeft == 0) metadata(meta);
        } else if (inMetaLength) {
          metaLeft = static_cast<unsigned char>(*p) * 16u;
          ++p, --left;
          inMetaLength = false;
          meta.clear();
          untilMeta = metaint_;
        } else {
          size_t k = std::min(left, static_cast<size_t>(untilMeta));
          audio(p, k);
          p += k, left -= k, untilMeta -= static_cast<int>(k);
          if (untilMeta == 0) inMetaLength = true;
        }
      }
    }
    finished = true;
  }

  int mode_;
  FakeHost host_;
  Recorder recorder_;
  int fd_ = -1;
  int metaint_ = 0;
  std::string lastTitle_;
  std::thread thread_;
};

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 30000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

std::string fileBytes(const std::string& path8) {
  std::string s;
  EXPECT_TRUE(platform::read_whole_file(local_path::to_file_system(path8), s)) << path8;
  return s;
}

TEST(IcecastRecording, EachModeIsByteExactAcrossTwoTitleChanges) {
  testkit::TempFolder dir;
  std::string source = dir.file("source.mp3");
  ASSERT_TRUE(testkit::IcecastServer::makeMp3(source, 40));
  testkit::IcecastServer server({{"/live.mp3", "cp1251", 8192}});
  ASSERT_TRUE(server.start()) << server.why();
  ASSERT_TRUE(server.startSource(source)) << "the ffmpeg source did not reach the server";

  // Windows-1251 texts, as the player keeps them; the mount sends them so.
  const std::string titles[] = {"Band - First", "Band - Second",
                                "\xC3\xF0\xF3\xEF\xEF\xE0 - \xD2\xF0\xE5\xF2\xFC\xFF"};
  ASSERT_TRUE(server.setTitle(titles[0]));

  std::unique_ptr<RecordingListener> listeners[3];
  for (int mode = 0; mode < 3; ++mode) {
    listeners[mode] = std::make_unique<RecordingListener>(mode, dir.path() + "/mode" + std::to_string(mode));
    ASSERT_TRUE(listeners[mode]->connect(server.port(), "/live.mp3")) << mode;
  }
  auto all = [&](const std::function<bool(RecordingListener&)>& f) {
    for (auto& l : listeners)
      if (l->failed || !f(*l)) return false;
    return true;
  };
  ASSERT_TRUE(waitFor([&] { return all([](RecordingListener& l) { return l.pressed.load(); }); }));
  ASSERT_TRUE(server.setTitle(titles[1]));
  ASSERT_TRUE(waitFor([&] {
    return all([](RecordingListener& l) { return l.titlesSeen >= 2 && l.bytesInTitle > 16000; });
  }));
  ASSERT_TRUE(server.setTitle(titles[2]));
  ASSERT_TRUE(waitFor([&] {
    return all([](RecordingListener& l) { return l.finished.load(); });
  }));
  for (auto& l : listeners) l->join();
  std::string sourceBytes;
  ASSERT_TRUE(platform::read_whole_file(source, sourceBytes));

  for (int mode = 0; mode < 3; ++mode) {
    RecordingListener& l = *listeners[mode];
    SCOPED_TRACE("mode " + std::to_string(mode));
    ASSERT_EQ(l.titleAt.size(), 3u);
    const std::string& cap = l.capture;
    ASSERT_GT(cap.size(), 60000u);
    EXPECT_GT(l.pressAt, l.titleAt[0]);
    // What the listener received is what the source sent, byte for byte.
    EXPECT_NE(sourceBytes.find(cap), std::string::npos);

    std::vector<std::string> expected;
    size_t firstStart = mode == SaveNow ? l.pressAt : l.titleAt[0];
    expected.push_back(cap.substr(firstStart, l.titleAt[1] - firstStart));
    if (mode != SaveCurrent) {
      expected.push_back(cap.substr(l.titleAt[1], l.titleAt[2] - l.titleAt[1]));
      expected.push_back(cap.substr(l.titleAt[2], l.stopAt - l.titleAt[2]));
    }
    std::vector<std::string> written;
    {
      std::lock_guard<std::mutex> lock(l.host().m);
      written = l.host().written;
      EXPECT_EQ(l.host().listed, written);
      EXPECT_TRUE(l.host().lost.empty());
    }
    ASSERT_EQ(written.size(), expected.size());
    const std::string folder = dir.path() + "/mode" + std::to_string(mode) + "/Loopback_FM/";
    const std::string names[] = {"Band_-_First.mp3", "Band_-_Second.mp3",
                                 "\xC3\xF0\xF3\xEF\xEF\xE0_-_\xD2\xF0\xE5\xF2\xFC\xFF.mp3"};
    const std::string songs[] = {"First", "Second", "\xD2\xF0\xE5\xF2\xFC\xFF"};
    for (size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i], folder + names[i]);
      std::string file = fileBytes(written[i]);
      ASSERT_EQ(file.size(), kLeadInSize + expected[i].size() + 128) << i;
      EXPECT_EQ(file.substr(0, kLeadInSize), leadIn()) << i;
      EXPECT_TRUE(file.compare(kLeadInSize, expected[i].size(), expected[i]) == 0) << "stream bytes of file " << i;
      Mp3Details d;
      ASSERT_NE(loadMp3Details(written[i].c_str(), &d), nullptr);
      EXPECT_EQ(d.hasTag, 1);
      EXPECT_EQ(std::string(d.tagTitle), songs[i]);
      EXPECT_STREQ(d.tagArtist, i < 2 ? "Band" : "\xC3\xF0\xF3\xEF\xEF\xE0");
      EXPECT_STREQ(d.tagAlbum, "Loopback FM");
    }
  }
}

}  // namespace
