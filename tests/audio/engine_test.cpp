// The audio engine against a real Icecast on loopback, loopback HTTP and HTTPS servers of the test
// and local files. Output goes to the engine's real-time null output.
#include <gtest/gtest.h>
#include <iconv.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/bass.h"
#include "testkit/icecast_server.h"
#include "testkit/loopback_server.h"
#include "testkit/temp_folder.h"
#include "testkit/x_desktop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Calls cond on this thread about every 20 ms until it holds or limit has passed, then once more,
// so a condition that came true during the last sleep still counts. With a limit of zero the loop
// is skipped and cond is asked exactly once. cond may run many times, so it must be repeatable.
bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& cond) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cond();
}

// Windows-1251 takes one byte a character, so a buffer of twice the input's size is ample.
std::string toCp1251(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  std::string in = utf8, out(in.size() * 2, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv lowers ol by the bytes it writes, so size minus ol is the length used. "Кино" is 8 bytes
  // of UTF-8: the buffer has 16, 4 are written, ol ends at 12 and out is cut to 4.
  out.resize(out.size() - ol);
  return out;
}

// Everything one stream's download callback received.
struct Capture {
  // Held by proc for the whole of a call. It is not recursive, so a test that holds it must not
  // call size(), which takes it as well.
  std::mutex mx;
  std::string headers;
  std::string bytes;
  // Calls with a buffer but length 0, which hand over the reply's header block.
  int headerCalls = 0;
  int finalCalls = 0;
  // Stays 0 as long as the call that ends the download is the last one made.
  int dataCallsAfterFinal = 0;
  // Tells three kinds of call apart by pointer and length: a buffer with length 0 is the header
  // block, a null buffer with length 0 is the end of the download, anything else is data. user
  // must point to a Capture that lives as long as the callback can run.
  static void proc(const void* buf, DWORD len, void* user) {
    auto* c = static_cast<Capture*>(user);
    std::lock_guard<std::mutex> lk(c->mx);
    if (buf && len == 0) {
      ++c->headerCalls;
      // The block: NUL-terminated lines, ended by an empty one.
      const char* p = static_cast<const char*>(buf);
      // Steps from line to line until it meets the empty one. For the bytes A, NUL, B, C, NUL, NUL
      // the pointer goes from 0 to 2 to 5 and stops there.
      const char* end = p;
      while (*end) end += std::strlen(end) + 1;
      // The NULs between the lines are kept, so a search in headers has to match inside one line
      // or include the NUL.
      c->headers.assign(p, static_cast<size_t>(end - p));
    } else if (!buf && len == 0) {
      ++c->finalCalls;
    } else {
      if (c->finalCalls) ++c->dataCallsAfterFinal;
      c->bytes.append(static_cast<const char*>(buf), len);
    }
  }
  size_t size() {
    std::lock_guard<std::mutex> lk(mx);
    return bytes.size();
  }
};

// Counts the calls of one sync and notes whether one of them came on a thread other than the
// test's. The fields are atomic because proc writes them while the test thread polls them.
struct SyncCount {
  std::atomic<int> n{0};
  std::atomic<bool> onEngineThread{false};
  // Must be set before the sync is registered. A default id equals no running thread, so without
  // it every call would look like one from an engine thread.
  std::thread::id caller;
  static void proc(HSYNC, DWORD, DWORD, void* user) {
    auto* s = static_cast<SyncCount*>(user);
    if (std::this_thread::get_id() != s->caller) s->onEngineThread = true;
    // Raised last, so a test that has seen the count go up also sees the onEngineThread value of
    // that call.
    ++s->n;
  }
};

// A null list gives an empty string, so an absent tag fails a search instead of being read through
// a null pointer. Each entry ends in a newline, which lets a test match up to the end of a value:
// "=X\n" does not match an entry ending in "=XY".
std::string tagList(const char* p) {  // NUL-separated list as lines
  std::string out;
  while (p && *p) {
    out += p;
    out += '\n';
    p += strlen(p) + 1;
  }
  return out;
}

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before BASS_Init, so the output choice is in place when the engine starts.
    setenv("ORVA_AUDIO_OUTPUT", "null", 1);
    // An engine that is already running is accepted too, so the suite can be set up again in the
    // same process.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr) || BASS_ErrorGetCode() == BASS_ERROR_ALREADY);
    BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
  }
  // Puts back the time-out, proxy and agent before each test, since tests change the first two and
  // may stop early at a failed check. The volume and the playlist switch are not reset here, so a
  // test that changes them has to restore them itself.
  void SetUp() override {
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000);
    BASS_SetConfigPtr(BASS_CONFIG_NET_PROXY, nullptr);
    BASS_SetConfigPtr(BASS_CONFIG_NET_AGENT, "Orvalinta");
  }
  // One Icecast per test process with three mounts, fed from a sine MP3 made here.
  static testkit::IcecastServer& icecast() {
    // Built on the first call and kept through a pointer. A server that failed to start is
    // returned all the same, so that callers can still ask it for why() and see port 0.
    static testkit::IcecastServer* server = [] {
      auto* s = new testkit::IcecastServer({{"/test.mp3", "", 0}, {"/cp.mp3", "cp1251", 0}, {"/end.mp3", "", 0}});
      if (!s->start()) return s;
      // Registered after a successful start only. The lambda names server before it has its value,
      // which is fine because it runs at process exit, long after the assignment.
      std::atexit([] { delete server; });
      return s;
    }();
    return *server;
  }
  // The path of a 20 s, 440 Hz stereo MP3, made by ffmpeg on the first call and reused from then
  // on. Empty when ffmpeg fails, so tests check for that before they use it. The folder object is
  // never deleted, which keeps the path valid until the process ends.
  static const std::string& sinePath() {
    static testkit::TempFolder* dir = new testkit::TempFolder;
    static std::string path = [] {
      std::string p = dir->file("sine.mp3");
      // Mode 0755 lets processes of other users enter the folder and read the file.
      chmod(dir->path().c_str(), 0755);
      // Without an ID3 tag and a Xing header the file holds plain MP3 frames, so it can be looped
      // as a stream and compared byte for byte. At 128 kbit/s a second takes 16000 bytes, and the
      // 20 s come to about 320000.
      std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=20:sample_rate=44100 "
                        "-ac 2 -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 '" + p + "'";
      return std::system(cmd.c_str()) == 0 ? p : std::string();
    }();
    return path;
  }
  static std::string sineBytes() {
    std::ifstream f(sinePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Feeds the mount from the sine file, once per process unless fresh is set. A mount is noted as
  // started after success only, so a failed start is tried again by the next caller. A mount whose
  // source was stopped stays noted, and needs fresh to be fed again.
  static bool source(const std::string& mount, bool fresh = false) {
    static std::set<std::string>* started = new std::set<std::string>;
    if (!fresh && started->count(mount)) return true;
    if (sinePath().empty() || icecast().port() == 0) return false;
    if (!icecast().startSource(sinePath(), mount, true)) return false;
    std::this_thread::sleep_for(1200ms);  // a burst's worth gathers at the server
    started->insert(mount);
    return true;
  }
  // Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back.
  // The socket is closed again before returning, so nothing of this process listens there and a
  // connection to it is refused.
  static int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
  }
};

// The served bytes are the fixture file's frames repeated: every received byte must match
// the file at the same offset modulo its length.
void expectSameBytesAsFile(const std::string& got, const std::string& file) {
  // Rules out a pass on next to no data. It also guarantees the 256 bytes that the search below
  // takes from the front.
  ASSERT_GT(got.size(), 4096u);
  // A listener may join near the end of the looped file, so its first 256 bytes can run over the
  // seam. With a file of 1000 bytes and a start at 900 they are bytes 900 to 999 and then 0 to
  // 155, which are found in the doubled text only.
  std::string twice = file + file;
  size_t start = twice.find(got.substr(0, 256));
  ASSERT_NE(start, std::string::npos) << "the first received bytes are not in the source file";
  for (size_t i = 0; i < got.size(); ++i) {
    // The modulo follows the loop: with the same 1000 bytes and start 900, received byte 100 is
    // compared with file byte 0.
    if (got[i] != file[(start + i) % file.size()]) {
      FAIL() << "received byte " << i << " differs from what the server sent";
    }
  }
}

// Plays a stream whose server puts ICY metadata between the audio: the callback must get
// exactly the audio, and the title must reach the META tag.
void expectPlaysWithTitleAndAudio(HSTREAM h, Capture& cap, const char* title, const std::string& audio) {
  // A failed ASSERT leaves this helper alone, not the test that called it, so the caller still
  // reaches its BASS_StreamFree.
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  ASSERT_TRUE(waitUntil(10000ms, [&] { return cap.size() >= audio.size(); }));
  const char* meta = BASS_ChannelGetTags(h, BASS_TAG_META);
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta, title);
  // Taken after the wait above, whose condition locks the same mutex through size().
  std::lock_guard<std::mutex> lk(cap.mx);
  EXPECT_EQ(cap.bytes, audio) << "metadata blocks must be taken out of the audio";
}

TEST_F(Engine, PlaysIcecastStreamAtItsRateAndHandsOverEveryByte) {
  ASSERT_TRUE(source("/test.mp3")) << icecast().why();
  Capture cap;
  // Taken before the open, so the 3 s limit below covers connecting, opening and the first sound
  // together.
  auto t0 = Clock::now();
  HSTREAM h = BASS_StreamCreateURL(icecast().url("/test.mp3").c_str(), 0,
                                   BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE, &Capture::proc, &cap);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  BASS_CHANNELINFO info;
  ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 2u);
  EXPECT_EQ(info.ctype, DWORD(BASS_CTYPE_STREAM_MP3));
  // The header block has been handed over by the time the open returns, before playback is asked
  // for.
  EXPECT_EQ(cap.headerCalls, 1);
  EXPECT_EQ(cap.headers.rfind("HTTP/1.0 200 OK", 0), 0u);
  std::string http = tagList(BASS_ChannelGetTags(h, BASS_TAG_HTTP));
  EXPECT_NE(http.find("icy-name:Test Radio\n"), std::string::npos) << http;
  EXPECT_NE(http.find("icy-metaint:"), std::string::npos);
  EXPECT_EQ(BASS_ChannelGetTags(h, BASS_TAG_ICY), nullptr);  // an HTTP reply, not "ICY 200 OK"

  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
  QWORD bytes = 0;
  float peak = 0;
  ASSERT_TRUE(waitUntil(3000ms, [&] { return ORVA_NullOutputStats(h, &bytes, &peak) && bytes > 0; }));
  // The rate is measured from the moment sound is first seen, which leaves the time for opening
  // and buffering out of it.
  auto firstSample = Clock::now();
  EXPECT_LT(firstSample - t0, 3000ms);
  std::this_thread::sleep_for(2500ms);
  ASSERT_TRUE(ORVA_NullOutputStats(h, &bytes, &peak));
  double secs = std::chrono::duration<double>(Clock::now() - firstSample).count();
  // 44100 frames of 4 bytes make 176400 bytes a second. The bounds of 20 % either way are 141120
  // and 211680, which leaves room for block sizes and late wake-ups.
  double rate = bytes / secs;
  EXPECT_GT(rate, 44100 * 4 * 0.8);  // 16-bit stereo at the stream's rate
  EXPECT_LT(rate, 44100 * 4 * 1.2);
  EXPECT_GT(peak, 0.05f);  // the sine, not silence
  EXPECT_GT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0u);

  // At 16000 bytes a second, 1024 ms are 16384 bytes, inside the range checked below. The bytes
  // held can't exceed that size.
  QWORD total = BASS_StreamGetFilePosition(h, BASS_FILEPOS_END);
  QWORD held = BASS_StreamGetFilePosition(h, BASS_FILEPOS_BUFFER);
  EXPECT_GE(total, 16000u);  // about 1024 ms of 128 kbit/s
  EXPECT_LE(total, 20000u);
  EXPECT_LE(held, total);
  EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED), 1u);
  EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_DOWNLOAD), QWORD(cap.size()));

  ASSERT_TRUE(BASS_StreamFree(h));
  // Read right after the free and compared 300 ms later, so a callback that is still running on
  // another thread would show as growth.
  size_t after = cap.size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(cap.size(), after) << "the callback ran after the stream was freed";
  EXPECT_FALSE(BASS_ChannelPlay(h, FALSE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  // cap.bytes is read without the lock here, because the callback has been shown to have stopped.
  expectSameBytesAsFile(cap.bytes, sineBytes());
}

TEST_F(Engine, FloatSamplesAndGlobalVolume) {
  ASSERT_TRUE(source("/test.mp3")) << icecast().why();
  // The scale runs to 10000, so 5000 is half volume.
  BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 5000);
  HSTREAM h = BASS_StreamCreateURL(icecast().url("/test.mp3").c_str(), 0,
                                   BASS_STREAM_AUTOFREE | BASS_SAMPLE_FLOAT, nullptr, nullptr);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  BASS_CHANNELINFO info;
  ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
  EXPECT_TRUE(info.flags & BASS_SAMPLE_FLOAT);
  // A frame is two channels of 4-byte floats, 8 bytes, so 352800 bytes are one second.
  EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, 44100 * 8), 1.0);
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  QWORD bytes = 0;
  float peak = 0;
  // 88200 frames are two seconds of sound, enough for the peak to have met the top of many sine
  // waves.
  ASSERT_TRUE(waitUntil(4000ms, [&] { return ORVA_NullOutputStats(h, &bytes, &peak) && bytes > 88200 * 8; }));
  // The fixture's sine peaks at about 0.088 (1/8 spread over two channels); half volume halves it.
  EXPECT_GT(peak, 0.03f);
  // Half of 0.088 is 0.044, between the two bounds. A volume that was not applied would leave
  // 0.088 and fail here.
  EXPECT_LT(peak, 0.055f);
  // SetUp leaves the volume alone, so it has to go back to full for the tests that follow.
  BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000);
  BASS_StreamFree(h);
}

TEST_F(Engine, MetaTagFollowsTitleChangesInBothCharsets) {
  ASSERT_TRUE(source("/test.mp3")) << icecast().why();
  ASSERT_TRUE(source("/cp.mp3")) << icecast().why();
  struct Case {
    const char* mount;
    std::string song;      // as sent to the admin request
    std::string expected;  // as the stream carries it
  } cases[] = {
      {"/test.mp3", "Artist - Song One", "Artist - Song One"},
      {"/test.mp3", "Artist - Song Two", "Artist - Song Two"},
      {"/cp.mp3", toCp1251("Кино - Группа крови"), toCp1251("Кино - Группа крови")},
  };
  // The first two cases use one mount with different titles, so the second can't pass on a title
  // left over from the first. The third carries Windows-1251 bytes, which must arrive unchanged.
  for (auto& c : cases) {
    SCOPED_TRACE(c.song);
    SyncCount meta;
    meta.caller = std::this_thread::get_id();
    HSTREAM h = BASS_StreamCreateURL(icecast().url(c.mount).c_str(), 0, BASS_STREAM_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    // Registered before the title is set, so the change can't slip by uncounted.
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_META | BASS_SYNC_MIXTIME, 0, &SyncCount::proc, &meta), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(icecast().setTitle(c.song, c.mount));
    std::string want = "StreamTitle='" + c.expected + "';";
    std::string got;
    bool seen = waitUntil(8000ms, [&] {
      const char* t = BASS_ChannelGetTags(h, BASS_TAG_META);
      // The tag may still be null while the stream has brought no metadata. The text is copied
      // into got so that the failure message can show the last one seen.
      got = t ? t : "";
      return got.find(want) != std::string::npos;
    });
    EXPECT_TRUE(seen) << "META tag: " << got;
    EXPECT_GE(meta.n.load(), 1);
    EXPECT_TRUE(meta.onEngineThread.load());
    // The sync holds a pointer to meta, which ends with this turn of the loop, so the stream goes
    // first.
    BASS_StreamFree(h);
  }
}

TEST_F(Engine, StoppedSourceEndsTheStreamWithFinalCallbackAndSyncs) {
  // This test stops its source, so it uses a mount of its own, and fresh makes it start one even
  // if an earlier run in the process has stopped it.
  ASSERT_TRUE(source("/end.mp3", true)) << icecast().why();
  Capture cap;
  SyncCount end, download;
  end.caller = download.caller = std::this_thread::get_id();
  HSTREAM h = BASS_StreamCreateURL(icecast().url("/end.mp3").c_str(), 0,
                                   BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE, &Capture::proc, &cap);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &SyncCount::proc, &end), 0u);
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_DOWNLOAD | BASS_SYNC_MIXTIME, 0, &SyncCount::proc, &download), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  std::this_thread::sleep_for(1000ms);
  icecast().stopSource("/end.mp3");
  // The limit is generous because sound already buffered has to play out before the end sync
  // comes.
  ASSERT_TRUE(waitUntil(15000ms, [&] { return end.n.load() > 0; })) << "no end sync";
  EXPECT_EQ(end.n.load(), 1);
  EXPECT_EQ(download.n.load(), 1);
  EXPECT_TRUE(end.onEngineThread.load());
  std::lock_guard<std::mutex> lk(cap.mx);
  EXPECT_EQ(cap.finalCalls, 1);
  EXPECT_EQ(cap.dataCallsAfterFinal, 0);
  // Freed on its end: the handle is gone.
  EXPECT_TRUE(waitUntil(2000ms, [&] {
    // A handle that is gone and a stream that has merely stopped both give BASS_ACTIVE_STOPPED.
    // The error code tells them apart, and it is read second so that it belongs to this very call.
    return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED && BASS_ErrorGetCode() == BASS_ERROR_HANDLE;
  }));
}

TEST_F(Engine, ConnectErrorsAndTimeout) {
  int refused = freePort();
  std::string url = "http://127.0.0.1:" + std::to_string(refused) + "/stream";
  EXPECT_EQ(BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

  // Accepts the request and then says nothing for 2.5 s, well beyond the 1 s time-out set below.
  testkit::LoopbackServer silent([](int fd) {
    testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    std::this_thread::sleep_for(2500ms);
  });
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1000);
  url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/stream";
  auto t0 = Clock::now();
  EXPECT_EQ(BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_TIMEOUT);
  // The bound lies under the server's 2.5 s, so the open was ended by its own time-out and not by
  // the server closing the connection.
  EXPECT_LT(Clock::now() - t0, 2400ms);

  // Headers, then silence: the open waits for audio no longer than the time-out either.
  testkit::LoopbackServer headersOnly([](int fd) {
    testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    testkit::LoopbackServer::write_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
    std::this_thread::sleep_for(2500ms);
  });
  url = "http://127.0.0.1:" + std::to_string(headersOnly.port()) + "/stream";
  EXPECT_EQ(BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_TIMEOUT);

  // A reply with an error status is reported like a refused connection, as BASS_ERROR_FILEOPEN.
  testkit::LoopbackServer notFound([](int fd) {
    testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    testkit::LoopbackServer::write_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  });
  url = "http://127.0.0.1:" + std::to_string(notFound.port()) + "/missing";
  EXPECT_EQ(BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

TEST_F(Engine, PlaylistsAndRedirectLeadToTheStream) {
  ASSERT_TRUE(source("/test.mp3")) << icecast().why();
  std::string stream = icecast().url("/test.mp3");
  testkit::LoopbackServer web([&](int fd) {
    std::string req = testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    // Takes the path out of the request line. In "GET /radio.pls HTTP/1.0" the next space after
    // position 4 is at 14, so 10 characters from position 4 give "/radio.pls".
    std::string path = req.substr(4, req.find(' ', 4) - 4);
    std::string reply;
    if (path == "/radio.pls")
      reply = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\nNumberOfEntries=2\n"
              "File2=http://127.0.0.1:1/second\nFile1=" + stream + "\nTitle1=Test\n";
    else if (path == "/radio.m3u")
      reply = "HTTP/1.0 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n#EXTM3U\n#EXTINF:-1,Test\n" + stream +
              "\nhttp://127.0.0.1:1/second\n";
    else if (path == "/plain.m3u8")  // no helpful type: the extension tells
      reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + stream + "\r\n";
    else if (path == "/moved")
      reply = "HTTP/1.1 302 Found\r\nLocation: " + stream + "\r\nContent-Length: 0\r\n\r\n";
    else if (path == "/relative")
      reply = "HTTP/1.1 301 Moved\r\nLocation: /radio.m3u\r\n\r\n";
    else
      reply = "HTTP/1.0 404 Not Found\r\n\r\n";
    testkit::LoopbackServer::write_all(fd, reply);
  });
  std::string base = "http://127.0.0.1:" + std::to_string(web.port());
  // The last path takes two steps: a Location without a host, to be resolved against this server,
  // and then the playlist found there. The .pls lists its File2 ahead of File1, so the order of
  // lines and the numbering disagree.
  for (const char* path : {"/radio.pls", "/radio.m3u", "/plain.m3u8", "/moved", "/relative"}) {
    SCOPED_TRACE(path);
    HSTREAM h = BASS_StreamCreateURL((base + path).c_str(), 0, BASS_STREAM_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    // This header comes from Icecast, not from the small web server, so finding it proves that the
    // open went on to the stream itself.
    EXPECT_NE(tagList(BASS_ChannelGetTags(h, BASS_TAG_HTTP)).find("icy-name:Test Radio"), std::string::npos);
    BASS_StreamFree(h);
  }
  // With playlists switched off the same reply is taken as audio data, which it is not, hence the
  // format error. The switch is put back at the end because SetUp does not do it.
  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 0);
  EXPECT_EQ(BASS_StreamCreateURL((base + "/radio.pls").c_str(), 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
}

TEST_F(Engine, ProxyAgentAndIcyStatusLine) {
  ASSERT_FALSE(sinePath().empty());
  std::string mp3 = sineBytes();
  // Filled on the server's thread and read by the test, so it is guarded by mx. Both are declared
  // ahead of the server and so are destroyed after it, which matters as its handler refers to
  // them.
  std::string request;
  std::mutex mx;
  testkit::LoopbackServer proxy([&](int fd) {
    std::string req = testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    {
      std::lock_guard<std::mutex> lk(mx);
      request = req;
    }
    // A Shoutcast-style reply with metadata every 1000 bytes.
    std::string body;
    std::string meta = "StreamTitle='Proxy Title';";
    // ICY metadata is preceded by one byte that gives its length in units of 16. The title text
    // has 26 bytes and is padded with NULs to 32, so the length byte is 2.
    meta.resize(32, '\0');
    // 30 rounds of 1000 audio bytes, one length byte and 32 metadata bytes make 30990 bytes on the
    // wire, of which 30000 must reach the callback.
    for (size_t off = 0; off < 30000; off += 1000) body += mp3.substr(off, 1000) + '\2' + meta;
    testkit::LoopbackServer::write_all(
        fd, "ICY 200 OK\r\nicy-name:Shout Radio\r\ncontent-type:audio/mpeg\r\nicy-metaint:1000\r\n\r\n" + body);
  });
  std::string proxySetting = "user:pass@127.0.0.1:" + std::to_string(proxy.port());
  BASS_SetConfigPtr(BASS_CONFIG_NET_PROXY, proxySetting.c_str());
  Capture cap;
  // The host is a reserved example name, so the open can succeed only by handing the whole URL to
  // the proxy and leaving the name to it.
  HSTREAM h = BASS_StreamCreateURL("http://radio.example:8000/live", 0, BASS_STREAM_STATUS, &Capture::proc, &cap);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  {
    std::lock_guard<std::mutex> lk(mx);
    // rfind with position 0 looks at the very start only, which makes this a test for a prefix.
    EXPECT_EQ(request.rfind("GET http://radio.example:8000/live HTTP/1.0\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
    EXPECT_NE(request.find("User-Agent: Orvalinta\r\n"), std::string::npos);
    EXPECT_NE(request.find("Icy-MetaData: 1\r\n"), std::string::npos);
  }
  // The reply began with "ICY 200 OK", so its headers are found under the ICY tag and not the HTTP
  // one.
  EXPECT_NE(tagList(BASS_ChannelGetTags(h, BASS_TAG_ICY)).find("icy-name:Shout Radio"), std::string::npos);
  expectPlaysWithTitleAndAudio(h, cap, "StreamTitle='Proxy Title';", mp3.substr(0, 30000));
  BASS_StreamFree(h);
}

TEST_F(Engine, LocalFileLengthSeekAndEnd) {
  ASSERT_FALSE(sinePath().empty());
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, "/nonexistent/file.mp3", 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  testkit::TempFolder tmp;
  // An .mp3 name with no audio in it: the content decides, so this is a format error and not a
  // failure to open.
  tmp.write("text.mp3", std::string(5000, 'x'));
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, tmp.file("text.mp3").c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);

  HSTREAM h = BASS_StreamCreateFile(FALSE, sinePath().c_str(), 0, 0, 0);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  QWORD len = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  double secs = BASS_ChannelBytes2Seconds(h, len);
  EXPECT_NEAR(secs, 20.0, 0.2);
  // The length is a whole number of 16-bit stereo frames of 4 bytes each. For 20 s it is near
  // 3528000.
  EXPECT_EQ(len % 4, 0u);
  SyncCount end;
  end.caller = std::this_thread::get_id();
  BASS_ChannelSetSync(h, BASS_SYNC_END | BASS_SYNC_MIXTIME, 0, &SyncCount::proc, &end);
  // One second is 176400 bytes, a multiple of 4, so the target falls on a frame boundary as len
  // does.
  QWORD target = len - 44100 * 4;  // the last second
  ASSERT_TRUE(BASS_ChannelSetPosition(h, target, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), target);
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  ASSERT_TRUE(waitUntil(6000ms, [&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }));
  EXPECT_EQ(end.n.load(), 1);
  QWORD pos = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
  // The final position may be off by a fifth of a second, 35280 bytes.
  EXPECT_NEAR(static_cast<double>(pos), static_cast<double>(len), 44100 * 4 * 0.2);
  // Not freed on its end (no auto-free flag): it plays again from the start.
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  ASSERT_TRUE(waitUntil(3000ms, [&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
  // Before this the stream stood near 20 s. A position below 3 s shows that it went back to the
  // start.
  EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), QWORD(44100 * 4 * 3));
  EXPECT_TRUE(BASS_ChannelStop(h));
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_TRUE(BASS_StreamFree(h));
  // The handle is gone after the first free, so a second one must report failure.
  EXPECT_FALSE(BASS_StreamFree(h));
}

// Everything the output took of a channel, through the engine's tap: the samples, and each
// run of blocks it had to pad with silence once sound had begun (a gap), with its length.
struct OutputTap {
  // Guards the fields below, which the engine's output fills while a test may be reading them.
  std::mutex mx;
  std::string pcm;
  std::vector<double> gapsMs;  // closed gaps
  // Moves to gapsMs when sound comes back. The silence after a stream's end therefore stays here
  // and is not counted as a gap.
  double openGapMs = 0;        // the gap under way
  // 176.4 bytes a millisecond, which holds for 16-bit stereo at 44100 Hz. A test that reads the
  // gaps needs a stream of that format.
  double bytesPerMs = 44100 * 4 / 1000.0;
  DWORD pulls = 0, firstGot = 0, firstWanted = 0;  // the output's first block
  // got is what the channel delivered and wanted what the output asked for; the difference was
  // filled with silence. A block of 3528 bytes with 1764 delivered adds 10 ms to the gap under
  // way.
  static void proc(const void* data, DWORD got, DWORD wanted, void* user) {
    auto* t = static_cast<OutputTap*>(user);
    std::lock_guard<std::mutex> lk(t->mx);
    if (t->pulls++ == 0) t->firstGot = got, t->firstWanted = wanted;
    // Read before the append, so silence ahead of the first sound is not taken for a gap, nor is
    // the missing part of the block that brings that first sound.
    bool begun = !t->pcm.empty();
    // Any sound ends the gap under way, even in a block that is only partly filled. Such a block
    // closes one gap here and opens the next below.
    if (got && t->openGapMs > 0) {
      t->gapsMs.push_back(t->openGapMs);
      t->openGapMs = 0;
    }
    t->pcm.append(static_cast<const char*>(data), got);
    if (begun && got < wanted) t->openGapMs += (wanted - got) / t->bytesPerMs;
  }
  size_t size() {
    std::lock_guard<std::mutex> lk(mx);
    return pcm.size();
  }
};

// Opens url and plays it with its output tapped; 0 (and the test failed) when it cannot.
HSTREAM playTapped(const std::string& url, OutputTap& tap) {
  HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, BASS_STREAM_AUTOFREE, nullptr, nullptr);
  EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
  // The tap is set before playback starts, or the first block could pass unseen. ADD_FAILURE is
  // used because ASSERT can't stand in a function that returns a value.
  if (h && !(ORVA_ChannelSetTap(h, &OutputTap::proc, &tap) && BASS_ChannelPlay(h, FALSE))) {
    ADD_FAILURE() << "not played, error " << BASS_ErrorGetCode();
    BASS_StreamFree(h);
    return 0;
  }
  return h;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plays h to its end with its output tapped; false (and the test failed, the stream freed)
// when it has not ended within 8 s.
bool playToTheEnd(HSTREAM h, OutputTap& tap) {
  // Lives in this call only, while the engine holds a pointer to it. On success its one end sync
  // has already run; on failure the stream is freed below.
  SyncCount end;
  end.caller = std::this_thread::get_id();
  // The chain stops at the first step that fails, and its order matters: the tap and the sync are
  // in place before playback can deliver a block or reach the end.
  const bool ended = ORVA_ChannelSetTap(h, &OutputTap::proc, &tap) &&
                     BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &SyncCount::proc, &end) && BASS_ChannelPlay(h, FALSE) &&
                     waitUntil(8000ms, [&] { return end.n.load() > 0; });
  if (!ended) {
    ADD_FAILURE() << "not played to the end, played " << tap.size() << " bytes, error " << BASS_ErrorGetCode();
    BASS_StreamFree(h);  // its sync must not outlive this call
  }
  return ended;
}

const auto pacedReply = testkit::LoopbackServer::paced_reply;

// Streams of each format, served by a loopback server under the type real stations use: the
// engine's output is sample for sample what FFmpeg's own decoder makes of the same bytes.
TEST_F(Engine, DecodesEachStreamFormatAsFfmpegDoes) {
  testkit::TempFolder tmp;
  struct Case {
    const char* file;
    const char* encode;
    const char* contentType;
    DWORD ctype;
    DWORD freq;
  } cases[] = {
      {"a.aac", "-c:a aac -b:a 64k -f adts", "audio/aacp", BASS_CTYPE_STREAM_AAC, 44100},
      {"a.ogg", "-c:a libvorbis -metadata title=T -f ogg", "application/ogg", BASS_CTYPE_STREAM_OGG, 44100},
      {"o.ogg", "-c:a libopus -b:a 64k -f ogg", "audio/ogg", BASS_CTYPE_STREAM_OGG, 48000},
      {"a.wma", "-c:a wmav2 -b:a 64k -f asf", "video/x-ms-asf", BASS_CTYPE_STREAM_WMA, 44100},
      {"a.wav", "-c:a pcm_s16le -f wav", "audio/x-wav", BASS_CTYPE_STREAM_WAV_PCM, 44100},
      {"b.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3", "audio/mpeg", BASS_CTYPE_STREAM_MP3, 44100},
      {"c.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3", "text/plain", BASS_CTYPE_STREAM_MP3, 44100},  // probed
  };
  // Each file is encoded, decoded once by the ffmpeg program to raw 16-bit samples as the
  // reference, and then streamed from a loopback server. Opus is expected at 48000 Hz although its
  // source has 44100, because it decodes at that rate.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = tmp.file(c.file);
    std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=330:duration=2:sample_rate=44100 -ac 2 ") +
                      c.encode + " '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string reference = path + ".raw";
    cmd = "ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f s16le -c:a pcm_s16le '" + reference + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string body = readFile(path), expected = readFile(reference);
    // More than one second of sound out of the two, so an empty or broken reference can't match an
    // equally empty output.
    ASSERT_GT(expected.size(), c.freq * 4u);
    testkit::LoopbackServer web(
        pacedReply(std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + c.contentType + "\r\n\r\n", body, 0));
    std::string url = "http://127.0.0.1:" + std::to_string(web.port()) + "/stream";
    HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, BASS_STREAM_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
    EXPECT_EQ(info.ctype, c.ctype);
    EXPECT_EQ(info.freq, c.freq);
    OutputTap tap;
    ASSERT_TRUE(playToTheEnd(h, tap));
    std::lock_guard<std::mutex> lk(tap.mx);
    // Sizes are checked first, because the loop below uses one index for both strings.
    ASSERT_EQ(tap.pcm.size(), expected.size());
    // Ends as the offset of the first byte that differs, or as the full size when none does.
    size_t differ = 0;
    while (differ < expected.size() && tap.pcm[differ] == expected[differ]) ++differ;
    EXPECT_EQ(differ, expected.size()) << "the output differs from FFmpeg's decode at byte " << differ;
  }
}

// Below full volume every sample of the output is the decoded sample times the volume, cut
// toward zero, over the whole range of sample values and to the stream's last sample.
TEST_F(Engine, TheGlobalVolumeScalesEverySample) {
  testkit::TempFolder tmp;
  const std::string path = tmp.file("noise.wav");
  // Full-scale noise; its last output block ends on samples outside the groups of eight.
  const std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i anoisesrc=color=white:amplitude=1:duration=1.5 "
      "-ac 2 -ar 44100 -c:a pcm_s16le -f wav '" + path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string body = readFile(path);
  testkit::LoopbackServer web(pacedReply("HTTP/1.0 200 OK\r\nContent-Type: audio/x-wav\r\n\r\n", body, 0));
  const std::string url = "http://127.0.0.1:" + std::to_string(web.port()) + "/noise";
  // Factors of 0.37 and 0.9999. The second lies so close to 1 that a shortcut to full volume would
  // show in the loudest samples.
  for (DWORD volume : {3700u, 9999u}) {
    SCOPED_TRACE(volume);
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, volume);
    HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, BASS_STREAM_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    OutputTap tap;
    ASSERT_TRUE(playToTheEnd(h, tap));
    std::lock_guard<std::mutex> lk(tap.mx);
    // The chunk's name and its length field take 4 bytes each, so the samples start 8 bytes after
    // the name begins.
    const size_t header = body.find("data") + 8;  // the samples follow and end the file
    // 1.5 s are 264600 bytes, which is 16537 groups of 16 and 8 bytes more.
    ASSERT_EQ(tap.pcm.size() % 16, 8u);  // the last four samples stand outside the groups of eight
    ASSERT_EQ(tap.pcm.size(), body.size() - header);
    const float g = volume / 10000.0f;
    int16_t lowest = 0, highest = 0;
    size_t differ = 0;
    for (size_t i = 0; i + 1 < tap.pcm.size(); i += 2) {
      int16_t in, out;
      std::memcpy(&in, body.data() + header + i, 2);
      std::memcpy(&out, tap.pcm.data() + i, 2);
      lowest = std::min(lowest, in);
      highest = std::max(highest, in);
      // The cast cuts toward zero: at 0.37 an input of -5 gives -1.85 and so -1. Each mismatch is
      // counted, but the first alone is printed, as differ is raised only when the samples differ
      // and is compared with 0 before that.
      if (out != static_cast<int16_t>(in * g) && differ++ == 0)
        ADD_FAILURE() << "sample " << i / 2 << ": " << in << " -> " << out;
    }
    EXPECT_EQ(differ, 0u);
    // Shows that the noise really came near both ends of the 16-bit range, without which the loop
    // would have proved little about large samples.
    EXPECT_LT(lowest, -30000);
    EXPECT_GT(highest, 30000);
  }
  BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000);
}

// A chained Ogg stream: each link's comments replace the last link's, in Vorbis and in Opus
// alike, and the change is told by its sync.
TEST_F(Engine, ChainedOggLinksCarryOnlyTheirOwnComments) {
  testkit::TempFolder tmp;
  for (const char* codec : {"libvorbis", "libopus"}) {
    SCOPED_TRACE(codec);
    std::string body;
    for (int link = 1; link <= 2; ++link) {
      std::string path = tmp.file(std::string(codec) + std::to_string(link) + ".ogg");
      std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=2 -ac 2 -c:a " + std::string(codec) +
                        " -metadata artist='Artist " + std::to_string(link) + "' -metadata title='Song " +
                        std::to_string(link) + "' -f ogg '" + path + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      // Two complete Ogg files set end to end make a chained stream of two links.
      body += readFile(path);
    }
    testkit::LoopbackServer web(pacedReply("HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n", body, 0));
    std::string url = "http://127.0.0.1:" + std::to_string(web.port()) + "/chain";
    HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, BASS_STREAM_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    std::string first = tagList(BASS_ChannelGetTags(h, BASS_TAG_OGG));
    // The value is searched for with its equals sign but without the key, so the spelling of the
    // key does not matter.
    EXPECT_NE(first.find("=Artist 1\n"), std::string::npos) << first;
    struct Change {
      std::mutex mx;
      std::vector<std::string> tags;
      // Reads the tags inside the callback, so they are the ones in force at the moment the change
      // is reported.
      static void proc(HSYNC, DWORD channel, DWORD, void* user) {
        auto* c = static_cast<Change*>(user);
        std::lock_guard<std::mutex> lk(c->mx);
        c->tags.push_back(tagList(BASS_ChannelGetTags(channel, BASS_TAG_OGG)));
      }
    } change;
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_OGG_CHANGE | BASS_SYNC_MIXTIME, 0, &Change::proc, &change), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(waitUntil(6000ms, [&] {
      std::lock_guard<std::mutex> lk(change.mx);
      return !change.tags.empty();
    }));
    std::lock_guard<std::mutex> lk(change.mx);
    ASSERT_EQ(change.tags.size(), 1u);
    EXPECT_NE(change.tags[0].find("=Artist 2\n"), std::string::npos) << change.tags[0];
    EXPECT_NE(change.tags[0].find("=Song 2\n"), std::string::npos) << change.tags[0];
    // Both values of the first link end in " 1", so this finds either of them if it was carried
    // over.
    EXPECT_EQ(change.tags[0].find(" 1"), std::string::npos) << change.tags[0];
    BASS_StreamFree(h);
  }
}

// A server that keeps sending what is no audio: the open ends at its deadline as an
// unsupported format, whether the type names a demuxer or the bytes are probed.
TEST_F(Engine, EndlessNonAudioEndsTheOpenPromptly) {
  std::string text;
  while (text.size() < 400000) text += "<html><body>This is no audio stream, only text.</body></html>\n";
  // At 20000 bytes a second the 400000 bytes of text last for 20 s, so data is still coming when
  // this time-out runs out.
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  for (const char* type : {"audio/mpeg", "application/octet-stream", "application/ogg", "audio/aacp"}) {
    SCOPED_TRACE(type);
    testkit::LoopbackServer web(pacedReply(std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + type + "\r\n\r\n", text, 20000));
    std::string url = "http://127.0.0.1:" + std::to_string(web.port()) + "/noise";
    auto t0 = Clock::now();
    HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
    EXPECT_EQ(h, 0u);
    // Bytes did arrive, so the answer must be a format error and not BASS_ERROR_TIMEOUT.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_LT(Clock::now() - t0, 3500ms);
    if (h) BASS_StreamFree(h);
  }
}

// An HLS playlist as a reply's body names a local file: nothing but our own reader is
// read, so the file is never opened.
TEST_F(Engine, AnHlsReplyOpensNoLocalFile) {
  ASSERT_FALSE(sinePath().empty());
  testkit::TempFolder tmp;
  std::string secret = tmp.file("secret.mp3");
  // Real audio, so that a reader which followed the playlist would have something to play. It is
  // written before the watch is set, which keeps this write out of the events.
  tmp.write("secret.mp3", sineBytes());
  // Non-blocking, or the read at the end would hang in the very case the test hopes for, when
  // there is no event.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
  std::string hls = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:20\n#EXT-X-MEDIA-SEQUENCE:0\n"
                    "#EXTINF:20.0,\nfile://" + secret + "\n#EXTINF:20.0,\n" + secret + "\n#EXT-X-ENDLIST\n";
  for (const char* type : {"application/octet-stream", "text/plain", "audio/mpeg"}) {
    SCOPED_TRACE(type);
    testkit::LoopbackServer web(pacedReply(std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + type + "\r\n\r\n", hls, 0));
    std::string url = "http://127.0.0.1:" + std::to_string(web.port()) + "/live";
    HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
    EXPECT_EQ(h, 0u);
    // Should the open succeed against expectation, playing for a moment gives the engine the
    // chance to touch the file and so to show it in the watch.
    if (h) {
      BASS_ChannelPlay(h, FALSE);
      std::this_thread::sleep_for(500ms);
      BASS_StreamFree(h);
    }
  }
  char events[4096];
  // With no event waiting, read gives -1. A positive count means that the file was opened or read.
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the local file was opened";
  close(watch);
}

// A server slower than the stream: when the sound runs out the channel stalls, reports it,
// and plays on once the buffer holds its pre-buffer share again, so the sound has a few
// long gaps instead of many short ones.
TEST_F(Engine, ASlowServerStallsInsteadOfPlayingCrumbs) {
  ASSERT_FALSE(sinePath().empty());
  std::string mp3 = sineBytes();
  // The stream needs 16000 bytes a second and gets 12800, so whatever is buffered drains and must
  // run out.
  testkit::LoopbackServer slow(pacedReply("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", mp3, 16000 * 0.8));
  std::string url = "http://127.0.0.1:" + std::to_string(slow.port()) + "/slow";
  OutputTap tap;
  HSTREAM h = playTapped(url, tap);
  ASSERT_NE(h, 0u);
  int stalls = 0;
  bool wasStalled = false;
  auto end = Clock::now() + 10s;
  while (Clock::now() < end) {
    bool stalled = BASS_ChannelIsActive(h) == BASS_ACTIVE_STALLED;
    // Counts the changes into the stalled state, not the polls that find it, so one long stall
    // counts once.
    if (stalled && !wasStalled) ++stalls;
    wasStalled = stalled;
    std::this_thread::sleep_for(10ms);
  }
  BASS_StreamFree(h);
  std::lock_guard<std::mutex> lk(tap.mx);
  // In 10 s the server delivers about 8 s of sound. More than 5 s must have been played in spite
  // of the waits.
  ASSERT_GT(tap.pcm.size(), 44100u * 4 * 5);
  ASSERT_GE(tap.gapsMs.size(), 1u) << "a server at 80 % of the rate must make the stream stall";
  // Each gap heard must have been reported as a stall. There may be one stall more than gaps,
  // because a gap still open at the end is not in the list.
  EXPECT_LE(tap.gapsMs.size(), static_cast<size_t>(stalls));
  for (double ms : tap.gapsMs) EXPECT_GT(ms, 150) << "a short gap: sound played as it trickled in";
}

// A stream that arrives in real time, with no burst: the output begins once the decoder
// holds its first block, so that block is all sound and no silence plays ahead of it.
TEST_F(Engine, TheFirstBlockTheOutputTakesIsAllSound) {
  ASSERT_FALSE(sinePath().empty());
  const std::string mp3 = sineBytes();
  testkit::LoopbackServer live(pacedReply("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", mp3, 16000));
  std::string url = "http://127.0.0.1:" + std::to_string(live.port()) + "/live";
  OutputTap tap;
  HSTREAM h = playTapped(url, tap);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(waitUntil(8000ms, [&] { return tap.size() > 44100u * 4; }));
  BASS_StreamFree(h);
  std::lock_guard<std::mutex> lk(tap.mx);
  // Makes sure that a block was asked for at all. Otherwise the comparison below would hold with 0
  // on both sides.
  EXPECT_GT(tap.firstWanted, 0u);
  EXPECT_EQ(tap.firstGot, tap.firstWanted);
  EXPECT_TRUE(tap.gapsMs.empty()) << "a stream in real time stalled after its start";
}

// Once playing, reads wait for a block of bytes rather than each packet; a server that
// trickles fewer bytes than a block within the time-out is not taken for a silent one, and
// the last bytes before the server closes all arrive.
TEST_F(Engine, ATricklingServerIsReadToTheLastByte) {
  ASSERT_FALSE(sinePath().empty());
  const std::string mp3 = sineBytes();
  // The burst is 3 s of sound at 16000 bytes a second. The tail follows in 15 pieces of 100 bytes,
  // 200 ms apart, and so takes another 3 s.
  const std::string burst = mp3.substr(0, 48000), tail = mp3.substr(48000, 1500);
  std::atomic<bool> trickling{false};
  testkit::LoopbackServer server([&](int fd) {
    testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    testkit::LoopbackServer::write_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + burst);
    std::this_thread::sleep_for(1500ms);  // playing from the burst now
    trickling = true;
    for (size_t at = 0; at < tail.size(); at += 100) {
      testkit::LoopbackServer::write_all(fd, tail.substr(at, 100));
      std::this_thread::sleep_for(200ms);
    }
  });
  // Longer than the 200 ms between pieces, yet only about 500 bytes arrive within it.
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1000);
  Capture cap;
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/trickle";
  HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, 0, &Capture::proc, &cap);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  ASSERT_TRUE(waitUntil(5000ms, [&] { return trickling.load(); }));
  // 100 bytes each 200 ms for 3 s: no time-out ends the download meanwhile.
  std::this_thread::sleep_for(2000ms);
  // About 2 s into the 3 s tail, twice the time-out, the connection must still be up.
  EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED), 1u);
  EXPECT_GT(cap.size(), burst.size());
  ASSERT_TRUE(waitUntil(5000ms, [&] { return BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED) == 0; }));
  BASS_StreamFree(h);
  std::lock_guard<std::mutex> lk(cap.mx);
  // The exact match also covers the last pieces, which are too few to fill a block and arrive just
  // before the close.
  EXPECT_EQ(cap.bytes, burst + tail);
  EXPECT_EQ(cap.finalCalls, 1);
}

TEST_F(Engine, OggCommentsAsOggTags) {
  testkit::TempFolder tmp;
  std::string ogg = tmp.file("t.ogg");
  std::string cmd = "ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=1 -c:a libvorbis "
                    "-metadata artist=X -metadata title=Y '" + ogg + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  HSTREAM h = BASS_StreamCreateFile(FALSE, ogg.c_str(), 0, 0, 0);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  BASS_CHANNELINFO info;
  BASS_ChannelGetInfo(h, &info);
  EXPECT_EQ(info.ctype, DWORD(BASS_CTYPE_STREAM_OGG));
  std::string tags = tagList(BASS_ChannelGetTags(h, BASS_TAG_OGG));
  EXPECT_NE(tags.find("=X\n"), std::string::npos) << tags;
  EXPECT_NE(tags.find("=Y\n"), std::string::npos) << tags;
  BASS_StreamFree(h);
}

TEST_F(Engine, PluginNeedsTheEntry) {
  std::string dir = std::string(getenv("ORVA_TEST_PLUGIN_DIR") ? getenv("ORVA_TEST_PLUGIN_DIR") : "");
  ASSERT_FALSE(dir.empty());
  HPLUGIN good = BASS_PluginLoad((dir + "/libtest_plugin_good.so").c_str(), 0);
  EXPECT_NE(good, 0u) << BASS_ErrorGetCode();
  // Loading the same library again gives 0 and BASS_ERROR_ALREADY, not the first handle once more.
  EXPECT_EQ(BASS_PluginLoad((dir + "/libtest_plugin_good.so").c_str(), 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  // A library that loads but lacks the entry is a format error, while a file that does not exist
  // is a failure to open.
  EXPECT_EQ(BASS_PluginLoad((dir + "/libtest_plugin_without_entry.so").c_str(), 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  EXPECT_EQ(BASS_PluginLoad((dir + "/missing.so").c_str(), 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

// A loopback HTTPS stream server (python's ssl module) with certificates made here by a
// test CA: one for localhost/127.0.0.1, one for another host name, one self-signed.
class TlsServer {
 public:
  TlsServer(const std::string& mp3) {
    const char* src = std::getenv("ORVA_SOURCE_DIR");
    std::string dir = std::string(src ? src : ".") + "/tests/audio/";
    std::string make = "cd '" + folder_.path() + "' && sh '" + dir + "make_test_certs.sh'";
    // On a failure the ports stay 0 and no process is started. The test looks at good to find out.
    if (std::system(make.c_str()) != 0) return;
    std::string portFile = folder_.file("ports");
    std::vector<std::string> args = {"python3", dir + "tls_stream_server.py", mp3, portFile};
    for (const char* name : {"good", "other", "self"})
      args.push_back(folder_.file(std::string(name) + ".pem") + ":" + folder_.file(std::string(name) + ".key"));
    // Dies with the test and keeps off its output, so a dying test never leaves ctest waiting.
    pid_ = testkit::spawn_with_env(args, {}, folder_.file("server.log"));
    waitUntil(10000ms, [&] {
      std::ifstream in(portFile);
      // The file is opened anew at each poll and counts as ready when all three numbers can be
      // read from it.
      return static_cast<bool>(in >> good >> otherHost >> selfSigned);
    });
  }
  // Runs before folder_ is destroyed, so the server has been ended by the time its certificates
  // and log go.
  ~TlsServer() { testkit::end_process(pid_); }
  std::string caFile() const { return folder_.file("ca.pem"); }
  int good = 0, otherHost = 0, selfSigned = 0;

 private:
  testkit::TempFolder folder_;
  pid_t pid_ = -1;
};

TEST_F(Engine, HttpsStreamsVerifyTheServer) {
  ASSERT_FALSE(sinePath().empty());
  std::string mp3 = sineBytes();
  TlsServer tls(sinePath());
  ASSERT_NE(tls.good, 0) << "the TLS test server did not start";
  auto https = [](const std::string& host, int port, const std::string& path) {
    return "https://" + host + ":" + std::to_string(port) + path;
  };
  {
    // Without the test CA the system's store alone does not know the server.
    HSTREAM h = BASS_StreamCreateURL(https("127.0.0.1", tls.good, "/stream").c_str(), 0, 0, nullptr, nullptr);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    if (h) BASS_StreamFree(h);
  }
  // Set after the check above, which needs the test CA to be unknown, and in force for the rest of
  // the test.
  testkit::ScopedEnv ca("ORVALINTA_CA_FILE", tls.caFile());

  // Plays; the callback gets the audio bytes as sent, ICY metadata taken out.
  Capture cap;
  HSTREAM h = BASS_StreamCreateURL(https("127.0.0.1", tls.good, "/stream").c_str(), 0, BASS_STREAM_STATUS,
                                   &Capture::proc, &cap);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  EXPECT_NE(tagList(BASS_ChannelGetTags(h, BASS_TAG_HTTP)).find("icy-name:TLS Radio"), std::string::npos);
  expectPlaysWithTitleAndAudio(h, cap, "StreamTitle='TLS Title';", mp3.substr(0, 40000));
  BASS_StreamFree(h);

  // Redirects between http and https and playlists naming https streams.
  testkit::LoopbackServer plain([&](int fd) {
    std::string req = testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    std::string path = req.substr(4, req.find(' ', 4) - 4);
    if (path == "/moved")
      testkit::LoopbackServer::write_all(fd, "HTTP/1.1 302 Found\r\nLocation: " +
                                                 https("localhost", tls.good, "/stream") + "\r\n\r\n");
    else
      testkit::LoopbackServer::write_all(
          fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name:Plain Radio\r\n\r\n" + mp3.substr(0, 40000));
  });
  std::string plainBase = "http://127.0.0.1:" + std::to_string(plain.port());
  struct Case {
    std::string url, name;
  } cases[] = {
      {plainBase + "/moved", "TLS Radio"},
      {https("localhost", tls.good, "/radio.pls"), "TLS Radio"},
      {https("127.0.0.1", tls.good, "/redirect?to=" + plainBase + "/plain"), "Plain Radio"},
  };
  // The cases cover http to https by redirect, an https playlist, and https back to http. The
  // station name tells which server finally answered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HSTREAM s = BASS_StreamCreateURL(c.url.c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
    EXPECT_NE(tagList(BASS_ChannelGetTags(s, BASS_TAG_HTTP)).find("icy-name:" + c.name), std::string::npos);
    BASS_StreamFree(s);
  }

  // A certificate for another host, a self-signed one, a redirect to either: as a failed connect.
  for (const std::string& url : {https("127.0.0.1", tls.otherHost, "/stream"), https("localhost", tls.otherHost, "/stream"),
                                 https("localhost", tls.selfSigned, "/stream"),
                                 https("localhost", tls.good, "/redirect?to=" + https("localhost", tls.selfSigned, "/stream"))}) {
    SCOPED_TRACE(url);
    // The test CA is still in force here, so it is the wrong host name or the missing signature
    // that must fail the open. In the last case the first server is accepted and the refusal
    // concerns the redirect's target.
    HSTREAM s = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    if (s) BASS_StreamFree(s);
  }

  // Through a proxy: a CONNECT tunnel with the proxy's credentials, TLS inside it.
  std::string request;
  std::mutex mx;
  testkit::LoopbackServer proxy([&](int fd) {
    std::string req = testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    {
      std::lock_guard<std::mutex> lk(mx);
      request = req;
    }
    // Connects to the good TLS port whatever the request asked for. The request itself is checked
    // further down.
    int up = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(tls.good));
    if (connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(up);
      return;
    }
    // Sent only once the far side is connected, for after this line the client starts its TLS
    // handshake through the tunnel.
    testkit::LoopbackServer::write_all(fd, "HTTP/1.0 200 Connection established\r\n\r\n");
    pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
    char buf[16384];
    // Carries bytes both ways until one side closes, a send falls short or nothing moves for 5 s.
    // With i as the readable end, 1 - i is the other one.
    for (bool open = true; open && poll(p, 2, 5000) > 0;) {
      for (int i = 0; i < 2 && open; ++i) {
        if (!p[i].revents) continue;
        ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
        open = n > 0 && send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
      }
    }
    close(up);
  });
  std::string proxySetting = "user:pass@127.0.0.1:" + std::to_string(proxy.port());
  BASS_SetConfigPtr(BASS_CONFIG_NET_PROXY, proxySetting.c_str());
  Capture viaProxy;
  h = BASS_StreamCreateURL(https("localhost", tls.good, "/stream").c_str(), 0, 0, &Capture::proc, &viaProxy);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  {
    std::lock_guard<std::mutex> lk(mx);
    std::string authority = "localhost:" + std::to_string(tls.good);
    EXPECT_EQ(request.rfind("CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
  }
  EXPECT_NE(tagList(BASS_ChannelGetTags(h, BASS_TAG_HTTP)).find("icy-name:TLS Radio"), std::string::npos);
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  // The callback's bytes come out of the tunnel decrypted, and 40000 is the amount of audio the
  // direct connection delivered above.
  EXPECT_TRUE(waitUntil(10000ms, [&] { return viaProxy.size() >= 40000; }));
  BASS_StreamFree(h);
}

// BASS_Free while one stream plays and two are being opened (one waits for the reply, one
// for audio after the reply): each open gives up at once, the playing stream's callbacks
// stop, and every handle is gone. The engine then starts again, syncs included.
TEST_F(Engine, FreeEndsPlayingAndOpeningStreams) {
  ASSERT_TRUE(source("/test.mp3")) << icecast().why();
  Capture cap;
  HSTREAM h = BASS_StreamCreateURL(icecast().url("/test.mp3").c_str(), 0, BASS_STREAM_AUTOFREE, &Capture::proc, &cap);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  ASSERT_TRUE(waitUntil(5000ms, [&] { return cap.size() > 0; }));

  std::atomic<int> asked{0};
  auto holdOn = [&asked](const std::string& reply) {
    // The reply is copied into the handler because the parameter it comes from is gone once holdOn
    // returns. asked belongs to the test and is shared by reference.
    return [&asked, reply](int fd) {
      testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
      if (!reply.empty()) testkit::LoopbackServer::write_all(fd, reply);
      ++asked;
      testkit::LoopbackServer::read_all(fd, 30000);  // until the engine leaves
    };
  };
  testkit::LoopbackServer silent(holdOn(""));
  testkit::LoopbackServer headersOnly(holdOn("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n"));
  // Far longer than the 10 s allowed for the opens to end below, so their end must come from
  // BASS_Free and not from a time-out.
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 30000);
  struct Open {
    int port;
    std::atomic<bool> done{false};
    // Starts as a nonzero value, so the 0 checked later must have been stored by the opening
    // thread.
    HSTREAM h = 1;
    int code = 0;
  };
  // Shared with the opening threads, which a failed check leaves behind.
  auto opens = std::make_shared<std::array<Open, 2>>();
  (*opens)[0].port = silent.port();
  (*opens)[1].port = headersOnly.port();
  for (Open& o : *opens) {
    // The copied shared pointer keeps the array alive for as long as the thread runs, and with it
    // the element that o refers to.
    std::thread([&o, keep = opens] {
      std::string url = "http://127.0.0.1:" + std::to_string(o.port) + "/stream";
      o.h = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
      o.code = BASS_ErrorGetCode();
      // Set last: a test that sees done as true may read h and code, which were written before it.
      o.done = true;
    }).detach();
  }
  // Both servers have the request now, so neither open is still on its way to connecting. The
  // short sleep after it gives the second one time to take in its headers and start waiting for
  // audio.
  ASSERT_TRUE(waitUntil(5000ms, [&] { return asked.load() == 2; }));
  std::this_thread::sleep_for(200ms);

  EXPECT_TRUE(BASS_Free());
  // Taken after BASS_Free has returned. From here on the count of bytes may not grow.
  size_t after = cap.size();
  bool opensEnded = waitUntil(10000ms, [&] { return (*opens)[0].done && (*opens)[1].done; });
  ASSERT_TRUE(opensEnded) << "an open went on after BASS_Free";
  for (Open& o : *opens) {
    EXPECT_EQ(o.h, 0u);
    EXPECT_EQ(o.code, BASS_ERROR_INIT);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(cap.size(), after) << "the download callback ran after BASS_Free";
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_EQ(BASS_StreamCreateURL(icecast().url("/test.mp3").c_str(), 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);

  // Checks that a restart works and also leaves the engine running for later tests of this suite,
  // because SetUpTestSuite runs before the first test only.
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  HSTREAM file = BASS_StreamCreateFile(FALSE, sinePath().c_str(), 0, 0, 0);
  ASSERT_NE(file, 0u) << BASS_ErrorGetCode();
  SyncCount end;
  end.caller = std::this_thread::get_id();
  ASSERT_NE(BASS_ChannelSetSync(file, BASS_SYNC_END, 0, &SyncCount::proc, &end), 0u);
  QWORD len = BASS_ChannelGetLength(file, BASS_POS_BYTE);
  // Half a second before the end, 88200 bytes, so the end sync is due soon.
  ASSERT_TRUE(BASS_ChannelSetPosition(file, len - 44100 * 4 / 2, BASS_POS_BYTE));
  ASSERT_TRUE(BASS_ChannelPlay(file, FALSE));
  EXPECT_TRUE(waitUntil(5000ms, [&] { return end.n.load() == 1; })) << "no sync after a new start";
  EXPECT_TRUE(end.onEngineThread.load());
  BASS_StreamFree(file);
}

// A program that ends without BASS_Free while a stream plays: by a return from main, or by
// exit() on one thread while another opened the stream and goes on using it (the player's
// open thread when the toolkit exits on the window thread); or before BASS_Init, while the
// start-up work begun ahead still runs. Each must end in order, soon.
TEST_F(Engine, AProgramThatEndsWithAStreamOpenExitsCleanly) {
  ASSERT_TRUE(source("/test.mp3")) << icecast().why();
  struct Case {
    const char* mode;
    bool plays;  // the helper says "playing" before it ends
  };
  for (const Case& c : {Case{"return", true}, Case{"exit-playing", true}, Case{"exit-opening", false},
                        Case{"prepared", false}, Case{"device-checked", false}}) {
    SCOPED_TRACE(c.mode);
    testkit::TempFolder dir;
    std::string out = dir.file("out"), err = dir.file("err");
    std::string url = icecast().url("/test.mp3");
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      freopen(out.c_str(), "w", stdout);
      freopen(err.c_str(), "w", stderr);
      execl(ENGINE_END_HELPER, ENGINE_END_HELPER, url.c_str(), c.mode, static_cast<char*>(nullptr));
      // Reached only if the helper could not be run. _exit skips the exit handlers copied from the
      // parent, one of which deletes the Icecast object.
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    // WNOHANG makes each call return at once, so the wait can be given up after 30 s. The process
    // is reaped by the call that returns its pid.
    bool ended = waitUntil(30000ms, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      // A helper that hangs is killed and reaped here, so none is left behind before the checks
      // report the failure.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::ifstream o(out), e(err);
    std::string said((std::istreambuf_iterator<char>(o)), {}), complaint((std::istreambuf_iterator<char>(e)), {});
    ASSERT_TRUE(ended) << "the program hung at its end";
    EXPECT_LT(Clock::now() - t0, 20000ms);
    // An end by a signal, such as a crash in the last moments, is told apart from an exit with an
    // error code.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << complaint;
    EXPECT_EQ(WEXITSTATUS(status), 0) << complaint;
    EXPECT_EQ(said, c.plays ? "playing\n" : "");
    EXPECT_EQ(complaint, "");
  }
}

TEST(EngineStart, NeedsInitAndReportsAMissingDevice) {
  // The engine may still run from the tests before. The result is ignored, since there may equally
  // be nothing to free.
  BASS_Free();
  EXPECT_EQ(BASS_StreamCreateURL("http://127.0.0.1:1/", 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  // The null output is switched off, so BASS_Init depends on SDL's driver: an unknown name has to
  // fail, the dummy one has to work.
  unsetenv("ORVA_AUDIO_OUTPUT");
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  // A second start without BASS_Free between is refused, and the BASS_Free below still finds the
  // first one running.
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  EXPECT_TRUE(BASS_Free());
}

}  // namespace
