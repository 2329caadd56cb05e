#pragma once
// One stream. A network stream runs three threads: the download thread (socket -> metadata
// removed -> download callback -> ring buffer), the decode thread (ring buffer -> FFmpeg
// through a custom AVIOContext -> libswresample -> PCM queue) and the output's own thread,
// which pulls from the PCM queue. A file stream has no download thread. Syncs marked
// mixtime run on the thread that sees the event; the others on the sync thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/bass.h"
#include "audio/byte_ring.h"
#include "audio/ffmpeg_api.h"
#include "audio/net_reader.h"
#include "audio/output.h"

namespace orva_audio {

using Clock = std::chrono::steady_clock;

struct Sync {
  HSYNC id;
  DWORD type;
  bool mixtime;
  SYNCPROC* proc;
  void* user;
};

class Channel : public std::enable_shared_from_this<Channel> {
 public:
  DWORD handle = 0;
  DWORD flags = 0;
  bool isUrl = false;
  PcmFormat pcm;
  DWORD ctype = BASS_CTYPE_STREAM;
  DWORD origres = 0;
  std::string filename;
  // What frees an auto-free stream at its end (the handle table's release).
  void (*autoFree)(const std::shared_ptr<Channel>&) = nullptr;

  // network side
  std::unique_ptr<Connection> conn;
  HttpReply reply;
  DOWNLOADPROC* dproc = nullptr;
  void* duser = nullptr;
  int timeoutMs = 5000;
  std::atomic<bool> connected{false};
  std::atomic<uint64_t> downloaded{0};
  std::atomic<bool> cancelOpen{false};  // the engine ends: the open gives up
  std::thread downloadThread;

  // shared by the threads, under mx
  std::mutex mx;
  std::condition_variable cv;
  ByteRing ring;
  bool downloadEnded = false;
  uint64_t decoderRead = 0;
  ByteRing pcmQueue;
  bool decodeEof = false;
  bool playing = false;   // ChannelPlay given, not stopped
  bool ended = false;     // played to its end
  bool stopAll = false;   // being freed
  bool decodeRunning = false;
  uint64_t played = 0;    // bytes the output has taken
  bool seekPending = false;
  uint64_t seekTarget = 0;
  // Who waits for what, so that a change wakes a thread only when it has work: the
  // decoder (or an opening caller) for stream bytes, the download for room in the buffer,
  // the decoder for room for a block of samples or for the output to drain.
  int waitingForBytes = 0;
  bool waitingForRoom = false;
  bool waitingForPcmRoom = false;
  bool waitingForDrain = false;

  // decoder
  AVFormatContext* fmt = nullptr;
  AVIOContext* avio = nullptr;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  int swrInRate = 0, swrInFormat = -1;
  AVChannelLayout swrInLayout{};
  int streamIndex = -1;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  bool havePending = false;  // frame holds a decoded frame not yet queued
  std::atomic<uint64_t> fileLength{0};
  std::atomic<uint64_t> filePos{0};
  std::thread decodeThread;

  std::mutex outMx;  // never held while mx is
  std::unique_ptr<Output> out;
  // A stream's output opens once the decoder holds its first period: a device opened
  // earlier plays silence meanwhile, which the first sound then waits behind.
  std::atomic<bool> outputDeferred{false};
  std::atomic<bool> soundWanted{false};  // ChannelPlay given, not stopped
  size_t firstPeriodBytes = 0;
  void openDeferredOutput();
  // Held while play starts threads or the output and while shutdown stops them, so that a
  // play cannot start them on a channel being stopped; taken before outMx and mx. (The
  // decode thread's deferred output looks at stopAll instead.)
  std::mutex lifeMx;

  // tags
  std::mutex tagMx;
  std::string httpTags, icyTags, metaTag, oggTags;
  std::deque<std::string> tagKeep;  // texts handed out stay valid for a while

  // syncs
  std::mutex syncMx;
  std::vector<Sync> syncs;

  // While the stream is being opened each read waits at most the time-out, and the whole
  // open ends at its deadline: a server that keeps sending what does not decode is told
  // apart from a silent one by whether any byte came.
  bool opening = false;
  Clock::time_point openDeadline;
  std::atomic<bool> openTimedOut{false};
  // The sound ran out while more is to come: the output plays silence and the decoder
  // takes nothing until the buffer holds its pre-buffer share again, rather than playing
  // crumbs as they arrive. soundFlowing: a whole block has played since the start or the
  // last stall (a short block before that is the decoder catching up, not a stall).
  bool stalled = false;
  bool soundFlowing = false;
  bool prebuffered = false;  // the first pre-buffer share has been reached

  // output
  ORVA_TAPPROC* tap = nullptr;  // under mx
  void* tapUser = nullptr;

  ~Channel();

  bool ownThread() const;
  void fireSyncs(DWORD type, DWORD data = 0);
  // Stops every thread; afterwards nothing of this channel runs.
  void shutdown();
  // Wakes every thread and the open for the engine's end, at once and from any thread; the
  // stopping itself is shutdown's.
  void cancel();
  // The opened connection, unless the channel has been cancelled meanwhile.
  bool adoptConnection(std::unique_ptr<Connection> c);
  void setTag(std::string& slot, std::string value);
  size_t prebufferBytes() const;
  size_t startBytes() const;

  // download thread (channel_download.cpp)
  void pushAudio(const uint8_t* p, size_t n);
  void downloadLoop();

  // decoder over FFmpeg (channel_decode.cpp)
  // Opens the demuxer and decoder and decodes the first frame, which fixes the format.
  int openDecoder(const AVInputFormat* inFmt, const char* path);
  void doSeek(uint64_t bytes);
  void decodeThreadBody();

  // output side (channel.cpp)
  size_t pull(uint8_t* dst, size_t n);
  bool play(bool restart);
  void stop();

 private:
  void wake();  // every thread sees stopAll
  static int readPacket(void* opaque, uint8_t* dst, int size);
  static int interruptCb(void* opaque);
  static int ioOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** opts);
  DWORD channelType(AVCodecID id) const;
  void readOggTags(AVStream* st);
  bool convertAndQueue();
  size_t pcmRefill() const { return pcmQueue.capacity() / 2; }
  void decodeLoop();

  // No demuxer opens anything of its own: a network stream reads our reader alone, a file
  // stream its one file.
  int (*defaultIoOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
  bool mainFileOpened = false;
  std::vector<uint8_t> convBuf;
  bool decodeLoopAgain = false;
};

}  // namespace orva_audio
