// Recordings of a live stream from a real Icecast server, byte for byte: each file holds
// the lead-in, exactly the stream bytes of its title and the tag, in every record mode
// across two title changes; and the stream bytes are the source file's own. The recorder
// is fed once by the audio engine's download callback, and once by a plain ICY reader
// of the test as a check on the engine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <thread>

#include "audio/bass.h"
#include "fake_recorder_host.h"
#include "player/lists/local_path.h"
#include "player/lists/mp3_details.h"
#include "testkit/icecast_server.h"
#include "testkit/loopback_server.h"
#include "testkit/temp_folder.h"

using namespace recording;

namespace {

// Titles in Windows-1251, as the player keeps them; the mount sends them so. The first
// one plays while the listeners connect; recording starts within the second.
const std::string kTitles[] = {"Band - Intro", "Band - First", "Band - Second",
                               "\xC3\xF0\xF3\xEF\xEF\xE0 - \xD2\xF0\xE5\xF2\xFC\xFF"};

// One listener's recording: the stream bytes as they arrive, the title changes where
// they stood, the record button pressed within the second title and released within the
// fourth ("Save current" has ended by itself at the first change).
class RecordingClient {
 public:
  RecordingClient(int mode, const std::string& folder) : mode(mode), host_(folder), recorder_(&host_) {
    host_.t.playingName = "Loopback FM";
    recorder_.recordMode = mode;
    host_.open = false;
  }
  virtual ~RecordingClient() = default;
  virtual bool connect(const std::string& url) = 0;
  virtual void close() = 0;

  const int mode;
  std::atomic<int> titleSeen{-1};       // the index in kTitles of the title now playing
  std::atomic<size_t> bytesInTitle{0};  // stream bytes since it began
  std::atomic<bool> pressed{false}, done{false}, failed{false}, finished{false};
  std::string capture;
  size_t titleAt[4] = {};
  size_t pressAt = 0, stopAt = 0;
  FakeHost& host() { return host_; }

 protected:
  void opened() {
    host_.open = true;
    recorder_.resetRecordBuffer();
  }

  // On the thread that delivers the stream, between two deliveries.
  void audio(const void* p, size_t n) {
    if (finished) return;
    capture.append(static_cast<const char*>(p), n);
    recorder_.onStreamData(p, static_cast<uint32_t>(n));
    int t = titleSeen;
    if (t < 0) return;
    size_t since = capture.size() - titleAt[t];
    bytesInTitle = since;
    if (t == 1 && !pressed && since >= 20000) {
      pressAt = capture.size();
      recorder_.pressRecordButton();
      pressed = true;
    }
    if (t == 3 && !done && since >= 10000) {
      stopAt = capture.size();
      if (mode != SaveCurrent) recorder_.pressRecordButton();
      done = true;
    }
    if (done && capture.size() >= stopAt + 5000) finished = true;
  }

  // atOpen: the title the stream had when it opened, read once like the player does;
  // it takes no place in the stream.
  void metadata(const std::string& text, bool atOpen = false) {
    size_t s = text.find("StreamTitle='");
    if (s == std::string::npos) return;
    size_t e = text.find("';", s);
    std::string title = text.substr(s + 13, e == std::string::npos ? std::string::npos : e - s - 13);
    if (title == lastTitle_) return;
    lastTitle_ = title;
    int index = -1;
    for (int i = 0; i < 4; ++i)
      if (title == kTitles[i]) index = i;
    size_t dash = title.find(" - ");
    host_.setTitle(title, dash == std::string::npos ? "" : title.substr(0, dash),
                   dash == std::string::npos ? "" : title.substr(dash + 3));
    if (index >= 0 && !atOpen) titleAt[index] = capture.size();
    recorder_.onTitleChange();
    if (index >= 0) titleSeen = index;
  }

 private:
  FakeHost host_;
  Recorder recorder_;
  std::string lastTitle_;
};

// Fed by the audio engine: its download callback and its metadata sync on the download
// thread, where the metadata block stood.
class EngineClient : public RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  ~EngineClient() override { close(); }
  bool connect(const std::string& url) override {
    handle_ = BASS_StreamCreateURL(url.c_str(), 0, BASS_STREAM_STATUS, &EngineClient::download, this);
    if (!handle_) return false;
    opened();
    if (const char* text = BASS_ChannelGetTags(handle_, BASS_TAG_META)) metadata(text, true);
    BASS_ChannelSetSync(handle_, BASS_SYNC_META | BASS_SYNC_MIXTIME, 0, &EngineClient::meta, this);
    return BASS_ChannelPlay(handle_, FALSE);
  }
  void close() override {
    if (handle_) BASS_StreamFree(handle_);
    handle_ = 0;
  }

 private:
  static void download(const void* buffer, DWORD length, void* user) {
    auto* self = static_cast<EngineClient*>(user);
    if (buffer && length) self->audio(buffer, length);
  }
  static void meta(HSYNC, DWORD channel, DWORD, void* user) {
    const char* text = BASS_ChannelGetTags(channel, BASS_TAG_META);
    if (text) static_cast<EngineClient*>(user)->metadata(text);
  }
  HSTREAM handle_ = 0;
};

// Fed by a plain reader of the test that asks for ICY metadata and takes it out.
class RawIcyClient : public RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  ~RawIcyClient() override { close(); }
  bool connect(const std::string& url) override {
    int port = std::atoi(url.c_str() + url.rfind(':') + 1);
    std::string mount = url.substr(url.find('/', url.rfind(':')));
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
    opened();
    thread_ = std::thread([this] { run(); });
    return true;
  }
  void close() override {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void run() {
    std::string buf(65536, '\0'), meta;
    int untilMeta = metaint_;
    size_t metaLeft = 0;
    bool inMetaLength = false;
    while (!finished) {
      ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
      if (n <= 0) {
        failed = true;
        return;
      }
      const char* p = buf.data();
      size_t left = static_cast<size_t>(n);
      while (left > 0) {
        if (metaLeft > 0) {
          size_t k = std::min(left, metaLeft);
          meta.append(p, k);
          p += k, left -= k, metaLeft -= k;
          if (metaLeft == 0) metadata(meta.c_str());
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
  }
  int fd_ = -1;
  int metaint_ = 0;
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

struct IcecastRecording : ::testing::Test {
  static void SetUpTestSuite() {
    setenv("ORVA_AUDIO_OUTPUT", "null", 1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr) || BASS_ErrorGetCode() == BASS_ERROR_ALREADY);
  }

  template <class Client>
  void recordEachMode() {
    testkit::TempFolder dir;
    std::string source = dir.file("source.mp3");
    ASSERT_TRUE(testkit::IcecastServer::makeMp3(source, 40));
    testkit::IcecastServer server({{"/live.mp3", "cp1251", 8192}});
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(server.startSource(source)) << "the ffmpeg source did not reach the server";
    ASSERT_TRUE(server.setTitle(kTitles[0]));

    std::unique_ptr<RecordingClient> clients[3];
    for (int mode = 0; mode < 3; ++mode) {
      clients[mode] = std::make_unique<Client>(mode, dir.path() + "/mode" + std::to_string(mode));
      ASSERT_TRUE(clients[mode]->connect(server.url("/live.mp3"))) << mode;
    }
    auto all = [&](const std::function<bool(RecordingClient&)>& f) {
      for (auto& c : clients)
        if (c->failed || !f(*c)) return false;
      return true;
    };
    ASSERT_TRUE(waitFor([&] { return all([](RecordingClient& c) { return c.titleSeen == 0; }); }));
    ASSERT_TRUE(server.setTitle(kTitles[1]));
    ASSERT_TRUE(waitFor([&] { return all([](RecordingClient& c) { return c.pressed.load(); }); }));
    ASSERT_TRUE(server.setTitle(kTitles[2]));
    ASSERT_TRUE(waitFor([&] { return all([](RecordingClient& c) { return c.titleSeen == 2 && c.bytesInTitle > 16000; }); }));
    ASSERT_TRUE(server.setTitle(kTitles[3]));
    ASSERT_TRUE(waitFor([&] { return all([](RecordingClient& c) { return c.finished.load(); }); }));
    for (auto& c : clients) c->close();
    std::string sourceBytes;
    ASSERT_TRUE(platform::read_whole_file(source, sourceBytes));

    for (auto& client : clients) {
      RecordingClient& c = *client;
      SCOPED_TRACE("mode " + std::to_string(c.mode));
      const std::string& cap = c.capture;
      ASSERT_GT(cap.size(), 60000u);
      // What the listener received is what the source sent, byte for byte.
      EXPECT_NE(sourceBytes.find(cap), std::string::npos);
      EXPECT_GT(c.pressAt, c.titleAt[1]);

      std::vector<std::string> expected;
      size_t firstStart = c.mode == SaveNow ? c.pressAt : c.titleAt[1];
      expected.push_back(cap.substr(firstStart, c.titleAt[2] - firstStart));
      if (c.mode != SaveCurrent) {
        expected.push_back(cap.substr(c.titleAt[2], c.titleAt[3] - c.titleAt[2]));
        expected.push_back(cap.substr(c.titleAt[3], c.stopAt - c.titleAt[3]));
      }
      std::vector<std::string> written;
      {
        std::lock_guard<std::mutex> lock(c.host().m);
        written = c.host().written;
        EXPECT_EQ(c.host().listed, written);
        EXPECT_TRUE(c.host().lost.empty());
      }
      ASSERT_EQ(written.size(), expected.size());
      const std::string folder = dir.path() + "/mode" + std::to_string(c.mode) + "/Loopback_FM/";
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
};


#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Resident size of this process in bytes.
size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A station that sends no titles, read from a real socket as fast as it comes: recorded
// in one long title, the process's resident size stays within a few megabytes of where it
// began, as it does without a recording, and the file holds the stream byte for byte.
TEST(LongTitle, MemoryStaysFlatAndTheFileIsTheStream) {
  testkit::TempFolder dir;
  std::string stream(48 << 20, '\0');
  std::mt19937 random(7);
  for (auto& c : stream) c = static_cast<char>(random());
  testkit::LoopbackServer station(testkit::LoopbackServer::paced_reply("HTTP/1.0 200 OK\r\n\r\n", stream, 0));
  for (bool record : {false, true}) {
    SCOPED_TRACE(record ? "recording" : "not recording");
    FakeHost host(dir.path());
    Recorder rec(&host);
    rec.recordMode = SaveCurrentAndNext;
    rec.resetRecordBuffer();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(station.port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string req = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::send(fd, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
    std::string head = testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    if (record) {
      ASSERT_EQ(rec.pressRecordButton(), Recorder::Press::Started);
    }
    // The reader's own memory is in place before the figure is taken.
    std::vector<char> piece(16384);
    size_t start = residentBytes(), peak = start, got = 0;
    std::string rest = head.substr(head.find("\r\n\r\n") + 4);
    if (!rest.empty()) rec.onStreamData(rest.data(), static_cast<uint32_t>(rest.size()));
    got += rest.size();
    while (true) {
      ssize_t n = ::recv(fd, piece.data(), piece.size(), 0);
      if (n <= 0) break;
      rec.onStreamData(piece.data(), static_cast<uint32_t>(n));
      got += static_cast<size_t>(n);
      if (got % (1 << 20) < static_cast<size_t>(n)) peak = std::max(peak, residentBytes());
    }
    ::close(fd);
    ASSERT_EQ(got, stream.size());
    // The rolling buffer's cap and a little; the sanitizers keep freed blocks resident.
    if (!kSanitized) {
      EXPECT_LT(peak - start, size_t(6) << 20) << "resident size grew with the title";
    }
    if (!record) continue;
    ASSERT_EQ(rec.pressRecordButton(), Recorder::Press::Stopped);
    ASSERT_EQ(host.written.size(), 1u);
    std::string file = fileBytes(host.written[0]);
    ASSERT_EQ(file.size(), kLeadInSize + stream.size() + 128);
    EXPECT_EQ(file.substr(0, kLeadInSize), leadIn());
    EXPECT_TRUE(file.compare(kLeadInSize, stream.size(), stream) == 0) << "the file is not the stream";
    EXPECT_EQ(file.compare(file.size() - 128, 3, "TAG"), 0);
    // Nothing but the file is left beside it: the temporary became the file.
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() + "/Radio_X")) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);
  }
}

TEST_F(IcecastRecording, FedByTheEngineEachModeIsByteExactAcrossTwoTitleChanges) { recordEachMode<EngineClient>(); }

TEST_F(IcecastRecording, FedByAPlainIcyReaderEachModeIsByteExact) { recordEachMode<RawIcyClient>(); }

}  // namespace
