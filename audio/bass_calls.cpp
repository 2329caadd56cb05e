// The engine behind bass.h. A network stream runs three threads: the download thread
// (socket -> metadata removed -> download callback -> ring buffer), the decode thread (ring
// buffer -> FFmpeg through a custom AVIOContext -> libswresample -> PCM queue) and the
// output's own thread, which pulls from the PCM queue. A file stream has no download thread.
// Syncs marked mixtime run on the thread that sees the event; the others on one sync thread.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#include "audio/bass.h"
#include "audio/ffmpeg_api.h"
#include "audio/net_reader.h"
#include "audio/output.h"
#include "audio/plugin_entry.h"

namespace orva_audio {
namespace {

using Clock = std::chrono::steady_clock;

thread_local int t_error = 0;
template <class T>
T fail(int code, T value) {
  t_error = code;
  return value;
}
template <class T>
T ok(T value) {
  t_error = BASS_OK;
  return value;
}

// ---- configuration -------------------------------------------------------------------------
std::atomic<DWORD> g_bufferMs{1024};
std::atomic<DWORD> g_gvol{10000};
std::atomic<DWORD> g_netTimeout{5000};
std::atomic<DWORD> g_prebuf{75};
std::atomic<DWORD> g_playlist{0};
std::atomic<DWORD> g_outputMode{0};
std::mutex g_cfgMx;
std::string g_agent, g_proxy;

std::atomic<bool> g_initialised{false};
std::atomic<bool> g_nullOutput{false};
std::mutex g_initMx;

// Content-Type -> demuxer name, including what plug-ins add.
std::mutex g_typesMx;
std::map<std::string, std::string> g_extraTypes;

const AVInputFormat* formatForContentType(const std::string& ct) {
  static const std::pair<const char*, const char*> known[] = {
      {"audio/mpeg", "mp3"},        {"audio/mp3", "mp3"},         {"audio/x-mpeg", "mp3"},
      {"audio/aac", "aac"},         {"audio/aacp", "aac"},        {"audio/x-aac", "aac"},
      {"application/ogg", "ogg"},   {"audio/ogg", "ogg"},         {"audio/x-ogg", "ogg"},
      {"audio/vorbis", "ogg"},      {"video/x-ms-asf", "asf"},    {"audio/x-ms-wma", "asf"},
      {"application/vnd.ms-asf", "asf"}, {"audio/wav", "wav"},    {"audio/x-wav", "wav"},
      {"audio/wave", "wav"},        {"audio/flac", "flac"},       {"audio/x-flac", "flac"},
  };
  for (auto& k : known)
    if (ct == k.first) return ff().av_find_input_format(k.second);
  std::lock_guard<std::mutex> lk(g_typesMx);
  auto it = g_extraTypes.find(ct);
  if (it != g_extraTypes.end()) return ff().av_find_input_format(it->second.c_str());
  return nullptr;
}

// The only demuxers FFmpeg may pick: the audio formats we play, and what plug-ins add.
// Others (HLS, concat and the like) open further resources by themselves.
std::string demuxerWhitelist() {
  std::string list = "mp3,aac,ogg,asf,wav,flac,aiff";
  std::lock_guard<std::mutex> lk(g_typesMx);
  for (auto& [type, demuxer] : g_extraTypes) list += "," + demuxer;
  return list;
}

// ---- sync thread ---------------------------------------------------------------------------
class SyncThread {
 public:
  void post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lk(mx_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    q_.push_back(std::move(fn));
    cv_.notify_one();
  }
  ~SyncThread() {
    {
      std::lock_guard<std::mutex> lk(mx_);
      quit_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lk(mx_);
    while (true) {
      cv_.wait(lk, [&] { return quit_ || !q_.empty(); });
      if (q_.empty()) return;
      auto fn = std::move(q_.front());
      q_.pop_front();
      lk.unlock();
      fn();
      lk.lock();
    }
  }
  std::mutex mx_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool quit_ = false;
  std::thread thread_;
};
SyncThread& syncThread() {
  static SyncThread* t = new SyncThread;  // lives to the end of the process
  return *t;
}

// ---- byte ring -----------------------------------------------------------------------------
class ByteRing {
 public:
  void reserve(size_t cap) {
    if (cap <= buf_.size()) return;
    std::vector<uint8_t> nb(cap);
    size_t n = fill_;
    read(nb.data(), n);
    buf_.swap(nb);
    head_ = 0;
    fill_ = n;
  }
  size_t capacity() const { return buf_.size(); }
  size_t size() const { return fill_; }
  size_t space() const { return buf_.size() - fill_; }
  size_t write(const uint8_t* p, size_t n) {
    n = std::min(n, space());
    size_t tail = (head_ + fill_) % buf_.size();
    size_t first = std::min(n, buf_.size() - tail);
    memcpy(buf_.data() + tail, p, first);
    memcpy(buf_.data(), p + first, n - first);
    fill_ += n;
    return n;
  }
  size_t read(uint8_t* p, size_t n) {
    n = std::min(n, fill_);
    if (!n) return 0;
    size_t first = std::min(n, buf_.size() - head_);
    memcpy(p, buf_.data() + head_, first);
    memcpy(p + first, buf_.data(), n - first);
    head_ = (head_ + n) % buf_.size();
    fill_ -= n;
    return n;
  }
  void clear() { head_ = fill_ = 0; }

 private:
  std::vector<uint8_t> buf_;
  size_t head_ = 0, fill_ = 0;
};

// ---- channel -------------------------------------------------------------------------------
struct Sync {
  HSYNC id;
  DWORD type;
  bool mixtime;
  SYNCPROC* proc;
  void* user;
};

class Channel;
void releaseChannel(const std::shared_ptr<Channel>& ch);

class Channel : public std::enable_shared_from_this<Channel> {
 public:
  DWORD handle = 0;
  DWORD flags = 0;
  bool isUrl = false;
  PcmFormat pcm;
  DWORD ctype = BASS_CTYPE_STREAM;
  DWORD origres = 0;
  std::string filename;

  // network side
  std::unique_ptr<Connection> conn;
  HttpReply reply;
  DOWNLOADPROC* dproc = nullptr;
  void* duser = nullptr;
  int timeoutMs = 5000;
  std::atomic<bool> connected{false};
  std::atomic<uint64_t> downloaded{0};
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

  // tags
  std::mutex tagMx;
  std::string httpTags, icyTags, metaTag, oggTags;
  std::deque<std::string> tagKeep;  // texts handed out stay valid for a while

  // syncs
  std::mutex syncMx;
  std::vector<Sync> syncs;

  ~Channel() {
    if (swr) ff().swr_free(&swr);
    ff().av_channel_layout_uninit(&swrInLayout);
    if (dec) ff().avcodec_free_context(&dec);
    if (fmt) ff().avformat_close_input(&fmt);
    if (avio) {
      ff().av_freep(&avio->buffer);
      ff().avio_context_free(&avio);
    }
    if (frame) ff().av_frame_free(&frame);
    if (pkt) ff().av_packet_free(&pkt);
  }

  bool ownThread() const {
    auto id = std::this_thread::get_id();
    return id == downloadThread.get_id() || id == decodeThread.get_id();
  }

  void fireSyncs(DWORD type, DWORD data = 0) {
    std::vector<Sync> list;
    {
      std::lock_guard<std::mutex> lk(syncMx);
      for (auto& s : syncs)
        if (s.type == type) list.push_back(s);
    }
    for (auto& s : list) {
      if (s.mixtime) {
        s.proc(s.id, handle, data, s.user);
      } else {
        DWORD h = handle;
        syncThread().post([s, h, data] { s.proc(s.id, h, data, s.user); });
      }
    }
  }

  // Stops every thread; afterwards nothing of this channel runs.
  void shutdown() {
    {
      std::lock_guard<std::mutex> lk(mx);
      stopAll = true;
    }
    cv.notify_all();
    if (conn) conn->shutdown();
    {
      std::lock_guard<std::mutex> lk(outMx);
      out.reset();
    }
    if (downloadThread.joinable()) downloadThread.join();
    if (decodeThread.joinable()) decodeThread.join();
  }

  // ---- download thread ----
  void setTag(std::string& slot, std::string value) {
    std::lock_guard<std::mutex> lk(tagMx);
    slot = std::move(value);
  }

  void pushAudio(const uint8_t* p, size_t n) {
    if (!n) return;
    if (dproc) dproc(p, static_cast<DWORD>(n), duser);
    downloaded += n;
    std::unique_lock<std::mutex> lk(mx);
    while (n && !stopAll) {
      if (ring.space() == 0) {
        waitingForRoom = true;
        cv.wait(lk, [&] { return stopAll || ring.space() > 0; });
        waitingForRoom = false;
        continue;
      }
      size_t w = ring.write(p, n);
      p += w;
      n -= w;
      if (waitingForBytes) cv.notify_all();
    }
  }

  void downloadLoop() {
    std::vector<uint8_t> buf(16384);
    long metaint = reply.metaint;
    long untilMeta = metaint;
    int metaLen = -1;  // -1: not inside a metadata block
    std::string meta;
    bool blockSet = false;
    while (true) {
      int block = 0;
      {
        std::lock_guard<std::mutex> lk(mx);
        if (stopAll) break;
        // Once playing, a read waits for a quarter of the buffer instead of each packet.
        if (!blockSet && prebuffered) {
          blockSet = true;
          block = static_cast<int>(std::clamp<size_t>(ring.capacity() / 4, 1024, 16384));
        }
      }
      if (block) conn->setReadBlock(block);
      long n = conn->read(reinterpret_cast<char*>(buf.data()), buf.size(), timeoutMs);
      if (n == -2) {
        std::lock_guard<std::mutex> lk(mx);
        openTimedOut = opening;  // a silent server while opening is a time-out, not a bad format
      }
      if (n <= 0) break;
      const uint8_t* p = buf.data();
      size_t left = static_cast<size_t>(n);
      while (left) {
        if (metaint <= 0) {
          pushAudio(p, left);
          break;
        }
        if (metaLen < 0 && untilMeta > 0) {
          size_t k = std::min(left, static_cast<size_t>(untilMeta));
          pushAudio(p, k);
          p += k;
          left -= k;
          untilMeta -= static_cast<long>(k);
          continue;
        }
        if (metaLen < 0) {  // the length byte
          metaLen = *p * 16;
          ++p;
          --left;
          meta.clear();
        }
        size_t k = std::min(left, static_cast<size_t>(metaLen) - meta.size());
        meta.append(reinterpret_cast<const char*>(p), k);
        p += k;
        left -= k;
        if (meta.size() == static_cast<size_t>(metaLen)) {
          if (metaLen > 0) {
            size_t end = meta.find('\0');
            if (end != std::string::npos) meta.resize(end);
            setTag(metaTag, meta);
            fireSyncs(BASS_SYNC_META);
          }
          metaLen = -1;
          untilMeta = metaint;
        }
      }
    }
    connected = false;
    bool stopping;
    {
      std::lock_guard<std::mutex> lk(mx);
      downloadEnded = true;
      stopping = stopAll;
    }
    cv.notify_all();
    if (stopping) return;
    if (dproc) dproc(nullptr, 0, duser);
    fireSyncs(BASS_SYNC_DOWNLOAD);
  }

  // ---- AVIO over the ring ----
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

  size_t prebufferBytes() const { return ring.capacity() * g_prebuf.load() / 100; }

  static int readPacket(void* opaque, uint8_t* dst, int size) {
    auto* c = static_cast<Channel*>(opaque);
    std::unique_lock<std::mutex> lk(c->mx);
    auto ready = [&] { return c->stopAll || c->ring.size() > 0 || c->downloadEnded; };
    ++c->waitingForBytes;
    struct Done {
      int& n;
      ~Done() { --n; }
    } done{c->waitingForBytes};
    if (c->opening) {
      auto idleEnd = Clock::now() + std::chrono::milliseconds(c->timeoutMs);
      if (!c->cv.wait_until(lk, std::min(idleEnd, c->openDeadline), ready)) {
        if (c->decoderRead > 0 && Clock::now() >= c->openDeadline) return AVERROR_INVALIDDATA;
        c->openTimedOut = true;
        return AVERROR(ETIMEDOUT);
      }
      if (Clock::now() >= c->openDeadline) return AVERROR_INVALIDDATA;
    } else {
      c->cv.wait(lk, [&] { return c->stopAll || c->downloadEnded || (!c->stalled && c->ring.size() > 0); });
    }
    if (c->stopAll) return AVERROR_EXIT;
    if (c->ring.size() == 0) return AVERROR_EOF;
    size_t n = c->ring.read(dst, static_cast<size_t>(size));
    c->decoderRead += n;
    if (c->waitingForRoom) c->cv.notify_all();
    return static_cast<int>(n);
  }

  static int interruptCb(void* opaque) {
    auto* c = static_cast<Channel*>(opaque);
    std::lock_guard<std::mutex> lk(c->mx);
    return c->stopAll || (c->opening && Clock::now() >= c->openDeadline) ? 1 : 0;
  }

  // No demuxer opens anything of its own: a network stream reads our reader alone, a file
  // stream its one file.
  int (*defaultIoOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
  bool mainFileOpened = false;
  static int ioOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** opts) {
    auto* c = static_cast<Channel*>(s->opaque);
    if (c->isUrl || c->mainFileOpened || !c->defaultIoOpen) return AVERROR(EPERM);
    c->mainFileOpened = true;
    return c->defaultIoOpen(s, pb, url, flags, opts);
  }

  // Opens the demuxer and decoder and decodes the first frame, which fixes the format.
  int openDecoder(const AVInputFormat* inFmt, const char* path) {
    fmt = ff().avformat_alloc_context();
    if (!fmt) return BASS_ERROR_MEM;
    fmt->interrupt_callback.callback = &Channel::interruptCb;
    fmt->interrupt_callback.opaque = this;
    fmt->opaque = this;
    defaultIoOpen = fmt->io_open;
    fmt->io_open = &Channel::ioOpen;
    AVDictionary* opts = nullptr;
    ff().av_dict_set(&opts, "format_whitelist", demuxerWhitelist().c_str(), 0);
    ff().av_dict_set(&opts, "protocol_whitelist", isUrl ? "" : "file", 0);
    if (isUrl) {
      openDeadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      const int bufSize = 4096;
      auto* ioBuf = static_cast<uint8_t*>(ff().av_malloc(bufSize));
      avio = ff().avio_alloc_context(ioBuf, bufSize, 0, this, &Channel::readPacket, nullptr, nullptr);
      if (!avio) {
        ff().av_free(ioBuf);
        return BASS_ERROR_MEM;
      }
      avio->seekable = 0;
      fmt->pb = avio;
      fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
      if (!inFmt) {
        ff().av_dict_set(&opts, "probesize", "32768", 0);
        fmt->max_analyze_duration = 500000;
      }
    }
    int rc = ff().avformat_open_input(&fmt, path, inFmt, &opts);
    ff().av_dict_free(&opts);
    if (rc < 0) {
      fmt = nullptr;  // freed by avformat_open_input
      if (openTimedOut) return BASS_ERROR_TIMEOUT;
      return isUrl ? BASS_ERROR_FILEFORM : (rc == AVERROR(ENOENT) ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM);
    }
    if (!inFmt || !isUrl) {
      if (ff().avformat_find_stream_info(fmt, nullptr) < 0 && openTimedOut) return BASS_ERROR_TIMEOUT;
    }
    streamIndex = ff().av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Without stream info the rate and channels are not known yet; the best stream then
    // is simply the first audio one.
    for (unsigned i = 0; streamIndex < 0 && i < fmt->nb_streams; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) streamIndex = static_cast<int>(i);
    if (streamIndex < 0) {
      if (isUrl && fmt->nb_streams == 0 && openTimedOut) return BASS_ERROR_TIMEOUT;
      return BASS_ERROR_FILEFORM;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (static_cast<int>(i) != streamIndex) fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = fmt->streams[streamIndex];
    const AVCodec* codec = ff().avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return BASS_ERROR_CODEC;
    dec = ff().avcodec_alloc_context3(codec);
    if (!dec || ff().avcodec_parameters_to_context(dec, st->codecpar) < 0) return BASS_ERROR_MEM;
    if (ff().avcodec_open2(dec, codec, nullptr) < 0) return BASS_ERROR_CODEC;
    frame = ff().av_frame_alloc();
    pkt = ff().av_packet_alloc();
    if (!frame || !pkt) return BASS_ERROR_MEM;

    // The first frame gives the real rate and channel count.
    for (int tries = 0; tries < 500 && !havePending; ++tries) {
      int r = ff().avcodec_receive_frame(dec, frame);
      if (r == 0) {
        havePending = true;
        break;
      }
      if (r != AVERROR(EAGAIN)) break;
      r = ff().av_read_frame(fmt, pkt);
      if (r < 0) break;
      if (pkt->stream_index == streamIndex) ff().avcodec_send_packet(dec, pkt);
      ff().av_packet_unref(pkt);
    }
    if (!havePending) return openTimedOut ? BASS_ERROR_TIMEOUT : BASS_ERROR_FILEFORM;

    pcm.freq = frame->sample_rate > 0 ? frame->sample_rate : 44100;
    pcm.chans = std::clamp(frame->ch_layout.nb_channels, 1, 8);
    pcm.isFloat = (flags & BASS_SAMPLE_FLOAT) != 0;
    ctype = channelType(st->codecpar->codec_id);
    origres = static_cast<DWORD>(st->codecpar->bits_per_raw_sample ? st->codecpar->bits_per_raw_sample
                                                                   : st->codecpar->bits_per_coded_sample);
    readOggTags(st);
    if (!isUrl) {
      double secs = 0;
      if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) secs = st->duration * av_q2d(st->time_base);
      else if (fmt->duration > 0) secs = fmt->duration / static_cast<double>(AV_TIME_BASE);
      fileLength = static_cast<uint64_t>(std::llround(secs * pcm.freq)) * pcm.bytesPerFrame();
    }
    // Half a second of decoded sound ahead of the output is plenty.
    pcmQueue.reserve(static_cast<size_t>(pcm.freq / 2) * pcm.bytesPerFrame());
    return 0;
  }

  DWORD channelType(AVCodecID id) const {
    std::string name = fmt && fmt->iformat ? fmt->iformat->name : "";
    switch (id) {
      case AV_CODEC_ID_MP3: return name == "asf" ? BASS_CTYPE_STREAM_WMA_MP3 : BASS_CTYPE_STREAM_MP3;
      case AV_CODEC_ID_MP2: return BASS_CTYPE_STREAM_MP2;
      case AV_CODEC_ID_MP1: return BASS_CTYPE_STREAM_MP1;
      case AV_CODEC_ID_AAC: return BASS_CTYPE_STREAM_AAC;
      case AV_CODEC_ID_WMAV1:
      case AV_CODEC_ID_WMAV2:
      case AV_CODEC_ID_WMAPRO:
      case AV_CODEC_ID_WMAVOICE:
      case AV_CODEC_ID_WMALOSSLESS: return BASS_CTYPE_STREAM_WMA;
      case AV_CODEC_ID_PCM_F32LE:
      case AV_CODEC_ID_PCM_F64LE: return BASS_CTYPE_STREAM_WAV_FLOAT;
      default: break;
    }
    if (name.find("ogg") != std::string::npos) return BASS_CTYPE_STREAM_OGG;
    if (name.find("wav") != std::string::npos) return BASS_CTYPE_STREAM_WAV_PCM;
    if (name.find("aiff") != std::string::npos) return BASS_CTYPE_STREAM_AIFF;
    if (name.find("caf") != std::string::npos) return BASS_CTYPE_STREAM_CA;
    return BASS_CTYPE_STREAM;
  }

  void readOggTags(AVStream* st) {
    if (ctype != BASS_CTYPE_STREAM_OGG) return;
    std::string tags;
    for (AVDictionary* d : {fmt->metadata, st->metadata}) {
      const AVDictionaryEntry* e = nullptr;
      while ((e = ff().av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX))) {
        tags += e->key;
        tags += '=';
        tags += e->value;
        tags += '\0';
      }
    }
    setTag(oggTags, tags);
    st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
    // The next link's comments must not add to these (the Opus reader appends to what
    // the stream holds; the Vorbis reader replaces it).
    ff().av_dict_free(&st->metadata);
  }

  // ---- decode thread ----
  bool convertAndQueue() {
    if (!swr || frame->sample_rate != swrInRate || frame->format != swrInFormat ||
        ff().av_channel_layout_compare(&frame->ch_layout, &swrInLayout) != 0) {
      if (swr) ff().swr_free(&swr);
      AVChannelLayout outLayout;
      ff().av_channel_layout_default(&outLayout, pcm.chans);
      int rc = ff().swr_alloc_set_opts2(&swr, &outLayout, pcm.isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16,
                                   pcm.freq, &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                   frame->sample_rate, 0, nullptr);
      ff().av_channel_layout_uninit(&outLayout);
      if (rc < 0 || ff().swr_init(swr) < 0) {
        if (swr) ff().swr_free(&swr);
        return false;
      }
      swrInRate = frame->sample_rate;
      swrInFormat = frame->format;
      ff().av_channel_layout_uninit(&swrInLayout);
      ff().av_channel_layout_copy(&swrInLayout, &frame->ch_layout);
    }
    int outSamples = ff().swr_get_out_samples(swr, frame->nb_samples);
    if (outSamples <= 0) return true;
    convBuf.resize(static_cast<size_t>(outSamples) * pcm.bytesPerFrame());
    uint8_t* outPtr = convBuf.data();
    int got = ff().swr_convert(swr, &outPtr, outSamples, const_cast<const uint8_t**>(frame->extended_data),
                          frame->nb_samples);
    if (got <= 0) return true;
    size_t n = static_cast<size_t>(got) * pcm.bytesPerFrame();
    const uint8_t* p = convBuf.data();
    std::unique_lock<std::mutex> lk(mx);
    while (n && !stopAll && !seekPending) {
      if (pcmQueue.space() == 0) {
        // Decoded in blocks: the decoder sleeps until the output has taken half the queue.
        waitingForPcmRoom = true;
        cv.wait(lk, [&] { return stopAll || seekPending || pcmQueue.space() >= pcmRefill(); });
        waitingForPcmRoom = false;
        continue;
      }
      size_t w = pcmQueue.write(p, n);
      p += w;
      n -= w;
    }
    return !stopAll;
  }
  std::vector<uint8_t> convBuf;
  size_t pcmRefill() const { return pcmQueue.capacity() / 2; }

  void doSeek(uint64_t bytes) {
    double secs = bytes / static_cast<double>(pcm.freq * pcm.bytesPerFrame());
    int64_t ts = static_cast<int64_t>(secs * AV_TIME_BASE);
    ff().av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
    ff().avcodec_flush_buffers(dec);
    if (swr) ff().swr_free(&swr);
    havePending = false;
  }

  void decodeLoop() {
    if (isUrl) {  // prebuffer before the first sample
      std::unique_lock<std::mutex> lk(mx);
      size_t want = prebufferBytes();
      ++waitingForBytes;
      cv.wait(lk, [&] { return stopAll || downloadEnded || ring.size() >= want; });
      --waitingForBytes;
      prebuffered = true;
    }
    bool eof = false;
    while (true) {
      bool seekNow = false;
      uint64_t target = 0;
      {
        std::lock_guard<std::mutex> lk(mx);
        if (stopAll) return;
        if (seekPending) {
          seekPending = false;
          seekNow = true;
          target = seekTarget;
          decodeEof = false;
        }
      }
      // The demuxer's interrupt callback takes mx, so the seek runs without it.
      if (seekNow) {
        doSeek(target);
        eof = false;
      }
      if (havePending) {
        havePending = false;
        if (!convertAndQueue()) return;
        continue;
      }
      if (eof) break;
      int r = ff().avcodec_receive_frame(dec, frame);
      if (r == 0) {
        havePending = true;
        continue;
      }
      if (r == AVERROR_EOF) {
        eof = true;
        continue;
      }
      r = ff().av_read_frame(fmt, pkt);
      if (r == AVERROR(EAGAIN)) continue;
      if (r < 0) {
        ff().avcodec_send_packet(dec, nullptr);  // drain
        // receive_frame now gives the rest, then EOF
        while (ff().avcodec_receive_frame(dec, frame) == 0) {
          if (!convertAndQueue()) return;
        }
        eof = true;
        continue;
      }
      if (pkt->pos >= 0) filePos = static_cast<uint64_t>(pkt->pos);
      if (pkt->stream_index == streamIndex) {
        AVStream* st = fmt->streams[streamIndex];
        if (st->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) {
          std::string before;
          {
            std::lock_guard<std::mutex> lk(tagMx);
            before = oggTags;
          }
          readOggTags(st);
          bool changed;
          {
            std::lock_guard<std::mutex> lk(tagMx);
            changed = before != oggTags;
          }
          if (changed) fireSyncs(BASS_SYNC_OGG_CHANGE);
        }
        ff().avcodec_send_packet(dec, pkt);
      }
      ff().av_packet_unref(pkt);
    }
    // Played to the end once the output has taken everything.
    {
      std::unique_lock<std::mutex> lk(mx);
      decodeEof = true;
      waitingForDrain = true;
      cv.wait(lk, [&] { return stopAll || seekPending || (pcmQueue.size() == 0 && playing); });
      waitingForDrain = false;
      if (stopAll) return;
      if (seekPending) {
        lk.unlock();
        decodeLoopAgain = true;
        return;
      }
      ended = true;
      playing = false;
      decodeRunning = false;
    }
    {
      std::lock_guard<std::mutex> lk(outMx);
      if (out) out->pause();
    }
    fireSyncs(BASS_SYNC_END);
    if (flags & BASS_STREAM_AUTOFREE) releaseChannel(shared_from_this());
  }
  bool decodeLoopAgain = false;

  void decodeThreadBody() {
    do {
      decodeLoopAgain = false;
      decodeLoop();
    } while (decodeLoopAgain);
  }

  // ---- output ----
  ORVA_TAPPROC* tap = nullptr;  // under mx
  void* tapUser = nullptr;

  size_t pull(uint8_t* dst, size_t n) {
    size_t got;
    ORVA_TAPPROC* tapNow;
    void* tapArg;
    bool wake;
    {
      std::lock_guard<std::mutex> lk(mx);
      if (!playing) return 0;
      tapNow = tap;
      tapArg = tapUser;
      bool resumed = stalled && (ring.size() >= prebufferBytes() || downloadEnded);
      if (resumed) stalled = false;
      size_t whole = n - n % pcm.bytesPerFrame();
      got = stalled ? 0 : pcmQueue.read(dst, whole);
      played += got;
      if (got == whole) {
        soundFlowing = true;
      } else if (soundFlowing && isUrl && !downloadEnded && !decodeEof) {
        stalled = true;
        soundFlowing = false;
      }
      wake = resumed || (waitingForPcmRoom && pcmQueue.space() >= pcmRefill()) ||
             (waitingForDrain && pcmQueue.size() == 0);
    }
    if (wake) cv.notify_all();
    DWORD vol = g_gvol.load();
    if (vol < 10000 && got) {
      float g = vol / 10000.0f;
      if (pcm.isFloat) {
        auto* s = reinterpret_cast<float*>(dst);
        for (size_t i = 0; i < got / 4; ++i) s[i] *= g;
      } else {
        auto* s = reinterpret_cast<int16_t*>(dst);
        for (size_t i = 0; i < got / 2; ++i) s[i] = static_cast<int16_t>(s[i] * g);
      }
    }
    if (tapNow) tapNow(dst, static_cast<DWORD>(got), static_cast<DWORD>(n), tapArg);
    return got;
  }

  bool play(bool restart) {
    {
      std::lock_guard<std::mutex> lk(outMx);
      if (!out) {
        out = makeOutput(g_nullOutput.load(), pcm, [this](uint8_t* d, size_t n) { return pull(d, n); });
        if (!out) return fail(BASS_ERROR_START, false);
      }
    }
    std::unique_lock<std::mutex> lk(mx);
    if (stopAll) return fail(BASS_ERROR_HANDLE, false);
    if (isUrl && ended) return fail(BASS_ERROR_ENDED, false);
    if (!isUrl && (ended || restart)) {
      seekTarget = 0;
      seekPending = true;
      played = 0;
      pcmQueue.clear();
      ended = false;
    }
    playing = true;
    bool startDecoder = !decodeRunning;
    decodeRunning = true;
    lk.unlock();
    cv.notify_all();
    if (startDecoder) {
      if (decodeThread.joinable()) decodeThread.join();
      decodeThread = std::thread([this] { decodeThreadBody(); });
    }
    std::lock_guard<std::mutex> g(outMx);
    if (out) out->start();
    return ok(true);
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lk(mx);
      playing = false;
    }
    std::lock_guard<std::mutex> lk(outMx);
    if (out) out->pause();
  }
};

// ---- handle table --------------------------------------------------------------------------
std::mutex g_tableMx;
std::map<DWORD, std::shared_ptr<Channel>> g_channels;
DWORD g_nextHandle = 0x10001;
std::atomic<DWORD> g_nextSync{1};

std::shared_ptr<Channel> lookup(DWORD h) {
  std::lock_guard<std::mutex> lk(g_tableMx);
  auto it = g_channels.find(h);
  return it == g_channels.end() ? nullptr : it->second;
}

DWORD addChannel(const std::shared_ptr<Channel>& ch) {
  std::lock_guard<std::mutex> lk(g_tableMx);
  DWORD h = g_nextHandle++;
  if (g_nextHandle == 0) g_nextHandle = 0x10001;
  ch->handle = h;
  g_channels[h] = ch;
  return h;
}

// Removes the channel and stops its threads; from one of its own threads the stopping is
// left to a thread of its own, which cannot deadlock on itself.
void releaseChannel(const std::shared_ptr<Channel>& ch) {
  {
    std::lock_guard<std::mutex> lk(g_tableMx);
    g_channels.erase(ch->handle);
  }
  if (ch->ownThread()) {
    std::shared_ptr<Channel> keep = ch;
    std::thread([keep] { keep->shutdown(); }).detach();
    return;
  }
  ch->shutdown();
}

struct PluginRec {
  void* lib;
  std::string file;
};
std::mutex g_pluginMx;
std::map<HPLUGIN, PluginRec> g_plugins;
HPLUGIN g_nextPlugin = 1;

}  // namespace
}  // namespace orva_audio

using namespace orva_audio;

extern "C" {

BOOL BASS_Init(int device, DWORD, DWORD, void*, const void*) {
  std::lock_guard<std::mutex> lk(g_initMx);
  if (g_initialised) return fail(BASS_ERROR_ALREADY, FALSE);
  if (device < -1) return fail(BASS_ERROR_DEVICE, FALSE);
  preloadFfmpeg();
  const char* env = getenv("ORVA_AUDIO_OUTPUT");
  bool wantNull = device == 0 || g_outputMode.load() == 1 || (env && std::string(env) == "null");
  if (!wantNull && !deviceAvailable()) return fail(BASS_ERROR_DEVICE, FALSE);
  g_nullOutput = wantNull;
  g_initialised = true;
  return ok(TRUE);
}

BOOL BASS_Free(void) {
  std::lock_guard<std::mutex> lk(g_initMx);
  if (!g_initialised) return fail(BASS_ERROR_INIT, FALSE);
  std::map<DWORD, std::shared_ptr<Channel>> all;
  {
    std::lock_guard<std::mutex> t(g_tableMx);
    all.swap(g_channels);
  }
  for (auto& [h, ch] : all) ch->shutdown();
  if (!g_nullOutput) releaseDevice();
  g_initialised = false;
  return ok(TRUE);
}

BOOL BASS_SetDevice(DWORD device) {
  if (!g_initialised) return fail(BASS_ERROR_INIT, FALSE);
  if (device > 1) return fail(BASS_ERROR_DEVICE, FALSE);
  return ok(TRUE);
}

int BASS_ErrorGetCode(void) { return t_error; }

BOOL BASS_SetConfig(DWORD option, DWORD value) {
  switch (option) {
    case BASS_CONFIG_BUFFER: g_bufferMs = std::clamp<DWORD>(value, 10, 60000); break;
    case BASS_CONFIG_GVOL_STREAM: g_gvol = std::min<DWORD>(value, 10000); break;
    case BASS_CONFIG_NET_TIMEOUT: g_netTimeout = std::max<DWORD>(value, 1); break;
    case BASS_CONFIG_NET_PREBUF: g_prebuf = std::min<DWORD>(value, 100); break;
    case BASS_CONFIG_NET_PLAYLIST: g_playlist = value; break;
    case BASS_CONFIG_ORVA_OUTPUT: g_outputMode = value; break;
    default: return fail(BASS_ERROR_ILLTYPE, FALSE);
  }
  return ok(TRUE);
}

DWORD BASS_GetConfig(DWORD option) {
  switch (option) {
    case BASS_CONFIG_BUFFER: return ok(g_bufferMs.load());
    case BASS_CONFIG_GVOL_STREAM: return ok(g_gvol.load());
    case BASS_CONFIG_NET_TIMEOUT: return ok(g_netTimeout.load());
    case BASS_CONFIG_NET_PREBUF: return ok(g_prebuf.load());
    case BASS_CONFIG_NET_PLAYLIST: return ok(g_playlist.load());
    case BASS_CONFIG_ORVA_OUTPUT: return ok(g_outputMode.load());
    default: return fail(BASS_ERROR_ILLTYPE, DWORD(-1));
  }
}

BOOL BASS_SetConfigPtr(DWORD option, const void* value) {
  const char* text = static_cast<const char*>(value);
  std::lock_guard<std::mutex> lk(g_cfgMx);
  switch (option) {
    case BASS_CONFIG_NET_AGENT: g_agent = text ? text : ""; break;
    case BASS_CONFIG_NET_PROXY: g_proxy = text ? text : ""; break;
    default: return fail(BASS_ERROR_ILLTYPE, FALSE);
  }
  return ok(TRUE);
}

HPLUGIN BASS_PluginLoad(const char* file, DWORD) {
  if (!file || !*file) return fail(BASS_ERROR_FILEOPEN, HPLUGIN(0));
  std::string path = file;
  if (path.find('/') == std::string::npos) path = "./" + path;  // a bare name means this folder
  std::lock_guard<std::mutex> lk(g_pluginMx);
  for (auto& [h, rec] : g_plugins)
    if (rec.file == path) return fail(BASS_ERROR_ALREADY, HPLUGIN(0));
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return fail(BASS_ERROR_FILEOPEN, HPLUGIN(0));
  auto* entry = reinterpret_cast<OrvaAudioPluginEntry*>(dlsym(lib, ORVA_AUDIO_PLUGIN_ENTRY));
  const OrvaAudioPluginInfo* info = entry ? entry() : nullptr;
  if (!info) {
    dlclose(lib);
    return fail(BASS_ERROR_FILEFORM, HPLUGIN(0));
  }
  if (info->abi != ORVA_AUDIO_PLUGIN_ABI) {
    dlclose(lib);
    return fail(BASS_ERROR_VERSION, HPLUGIN(0));
  }
  if (info->content_types) {
    std::lock_guard<std::mutex> t(g_typesMx);
    for (const char* const* p = info->content_types; p[0] && p[1]; p += 2) g_extraTypes[p[0]] = p[1];
  }
  HPLUGIN h = g_nextPlugin++;
  g_plugins[h] = {lib, path};
  return ok(h);
}

BOOL BASS_PluginFree(HPLUGIN handle) {
  std::lock_guard<std::mutex> lk(g_pluginMx);
  auto it = g_plugins.find(handle);
  if (it == g_plugins.end()) return fail(BASS_ERROR_HANDLE, FALSE);
  // Its content types stay known; the library itself stays mapped while streams may use it.
  g_plugins.erase(it);
  return ok(TRUE);
}

HSTREAM BASS_StreamCreateURL(const char* url, DWORD, DWORD flags, DOWNLOADPROC* proc, void* user) {
  if (!g_initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (!url) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
  if (!loadFfmpeg()) return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
  NetConfig cfg;
  cfg.timeoutMs = static_cast<int>(g_netTimeout.load());
  cfg.resolvePlaylists = g_playlist.load() != 0;
  {
    std::lock_guard<std::mutex> lk(g_cfgMx);
    cfg.agent = g_agent;
    cfg.proxy = g_proxy;
  }
  auto ch = std::make_shared<Channel>();
  ch->isUrl = true;
  ch->flags = flags;
  ch->filename = url;
  ch->timeoutMs = cfg.timeoutMs;
  ch->dproc = proc;
  ch->duser = user;
  std::atomic<bool> cancel{false};
  int rc = openHttp(url, cfg, cancel, ch->conn, ch->reply);
  if (rc) return fail(rc, HSTREAM(0));
  ch->connected = true;

  std::string headers;
  for (auto& l : ch->reply.lines) {
    headers += l;
    headers += '\0';
  }
  (ch->reply.icy ? ch->icyTags : ch->httpTags) = headers;
  if (proc && (flags & BASS_STREAM_STATUS)) {
    std::string block = headers + '\0';
    proc(block.data(), 0, user);
  }

  long kbps = ch->reply.bitrateKbps > 0 ? ch->reply.bitrateKbps : 128;
  ch->ring.reserve(std::max<size_t>(8192, static_cast<size_t>(g_bufferMs.load()) * kbps / 8));
  ch->downloadThread = std::thread([c = ch.get()] { c->downloadLoop(); });

  ch->opening = true;
  rc = ch->openDecoder(formatForContentType(ch->reply.contentType), url);
  {
    std::lock_guard<std::mutex> lk(ch->mx);
    ch->opening = false;
  }
  if (rc) {
    ch->shutdown();
    return fail(rc, HSTREAM(0));
  }
  // The buffer holds its length of the stream at the stream's real bit rate.
  int64_t br = ch->dec->bit_rate > 0 ? ch->dec->bit_rate : ch->fmt->streams[ch->streamIndex]->codecpar->bit_rate;
  if (br > 0) {
    std::lock_guard<std::mutex> lk(ch->mx);
    ch->ring.reserve(static_cast<size_t>(g_bufferMs.load() * (br / 8) / 1000));
  }
  return ok(addChannel(ch));
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
  if (!g_initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (mem || !file) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
  if (flags & BASS_UNICODE) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
  if (!loadFfmpeg()) return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
  const char* path = static_cast<const char*>(file);
  if (access(path, R_OK) != 0) return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
  auto ch = std::make_shared<Channel>();
  ch->flags = flags;
  ch->filename = path;
  int rc = ch->openDecoder(nullptr, path);
  if (rc) return fail(rc, HSTREAM(0));
  AVIOContext* pb = ch->fmt->pb;
  int64_t size = pb ? ff().avio_size(pb) : -1;
  ch->downloaded = size > 0 ? static_cast<uint64_t>(size) : 0;
  return ok(addChannel(ch));
}

BOOL BASS_StreamFree(HSTREAM handle) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  releaseChannel(ch);
  return ok(TRUE);
}

QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, QWORD(-1));
  std::lock_guard<std::mutex> lk(ch->mx);
  switch (mode) {
    case BASS_FILEPOS_CURRENT: return ok(ch->isUrl ? ch->decoderRead : ch->filePos.load());
    case BASS_FILEPOS_DOWNLOAD: return ok(ch->downloaded.load());
    case BASS_FILEPOS_END: return ok(ch->isUrl ? QWORD(ch->ring.capacity()) : ch->downloaded.load());
    case BASS_FILEPOS_START: return ok(QWORD(0));
    case BASS_FILEPOS_CONNECTED:
      if (!ch->isUrl) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
      return ok(QWORD(ch->connected.load() ? 1 : 0));
    case BASS_FILEPOS_BUFFER:
      if (!ch->isUrl) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
      return ok(QWORD(ch->ring.size()));
    default: return fail(BASS_ERROR_ILLTYPE, QWORD(-1));
  }
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  return ch->play(restart != 0) ? TRUE : FALSE;
}

BOOL BASS_ChannelStop(DWORD handle) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  if (ch->flags & BASS_STREAM_AUTOFREE) {
    releaseChannel(ch);
    return ok(TRUE);
  }
  ch->stop();
  return ok(TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, DWORD(BASS_ACTIVE_STOPPED));
  std::lock_guard<std::mutex> lk(ch->mx);
  if (!ch->playing) return ok(DWORD(BASS_ACTIVE_STOPPED));
  // Out of decoded sound after playback began, with more to come.
  if (ch->stalled || (ch->played > 0 && ch->pcmQueue.size() == 0 && !ch->decodeEof))
    return ok(DWORD(BASS_ACTIVE_STALLED));
  return ok(DWORD(BASS_ACTIVE_PLAYING));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, QWORD(-1));
  if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
  std::lock_guard<std::mutex> lk(ch->mx);
  return ok(ch->played);
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, QWORD(-1));
  if (mode != BASS_POS_BYTE || ch->isUrl || ch->fileLength == 0) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
  return ok(ch->fileLength.load());
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  if (mode != BASS_POS_BYTE || ch->isUrl) return fail(BASS_ERROR_NOTAVAIL, FALSE);
  if (ch->fileLength && pos > ch->fileLength) return fail(BASS_ERROR_POSITION, FALSE);
  pos -= pos % static_cast<QWORD>(ch->pcm.bytesPerFrame());
  bool running;
  {
    std::lock_guard<std::mutex> lk(ch->mx);
    running = ch->decodeRunning;
    ch->pcmQueue.clear();
    ch->played = pos;
    ch->decodeEof = false;
    if (running) {
      ch->seekTarget = pos;
      ch->seekPending = true;
    } else {
      ch->ended = false;
    }
  }
  ch->cv.notify_all();
  if (!running) {
    if (ch->decodeThread.joinable()) ch->decodeThread.join();
    ch->doSeek(pos);  // no thread uses the demuxer now
  }
  return ok(TRUE);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, -1.0);
  return ok(static_cast<double>(pos) / (ch->pcm.freq * ch->pcm.bytesPerFrame()));
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  if (!info) return fail(BASS_ERROR_ILLPARAM, FALSE);
  *info = {};
  info->freq = static_cast<DWORD>(ch->pcm.freq);
  info->chans = static_cast<DWORD>(ch->pcm.chans);
  info->flags = ch->flags;
  info->ctype = ch->ctype;
  info->origres = ch->origres;
  info->filename = ch->filename.c_str();
  return ok(TRUE);
}

const char* BASS_ChannelGetTags(DWORD handle, DWORD tags) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, static_cast<const char*>(nullptr));
  std::lock_guard<std::mutex> lk(ch->tagMx);
  const std::string* src = nullptr;
  bool list = true;
  switch (tags) {
    case BASS_TAG_OGG: src = &ch->oggTags; break;
    case BASS_TAG_HTTP: src = &ch->httpTags; break;
    case BASS_TAG_ICY: src = &ch->icyTags; break;
    case BASS_TAG_META: src = &ch->metaTag; list = false; break;
    default: return fail(BASS_ERROR_ILLTYPE, static_cast<const char*>(nullptr));
  }
  if (src->empty()) return fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
  // A copy that outlives later changes of the tag for a while (the caller reads it unlocked).
  ch->tagKeep.push_back(*src + std::string(list ? 2 : 1, '\0'));
  if (ch->tagKeep.size() > 32) ch->tagKeep.pop_front();
  return ok(ch->tagKeep.back().c_str());
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, HSYNC(0));
  DWORD base = type & ~DWORD(BASS_SYNC_MIXTIME);
  if (!proc || (base != BASS_SYNC_END && base != BASS_SYNC_META && base != BASS_SYNC_DOWNLOAD &&
                base != BASS_SYNC_OGG_CHANGE))
    return fail(BASS_ERROR_ILLTYPE, HSYNC(0));
  HSYNC id = g_nextSync++;
  std::lock_guard<std::mutex> lk(ch->syncMx);
  ch->syncs.push_back({id, base, (type & BASS_SYNC_MIXTIME) != 0, proc, user});
  return ok(id);
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<std::mutex> lk(ch->syncMx);
  auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const Sync& s) { return s.id == sync; });
  if (it == ch->syncs.end()) return fail(BASS_ERROR_HANDLE, FALSE);
  ch->syncs.erase(it);
  return ok(TRUE);
}

BOOL ORVA_ChannelSetTap(DWORD handle, ORVA_TAPPROC* proc, void* user) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<std::mutex> lk(ch->mx);
  ch->tap = proc;
  ch->tapUser = user;
  return ok(TRUE);
}

BOOL ORVA_NullOutputStats(DWORD handle, QWORD* bytes, float* peak) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  uint64_t b = 0;
  float p = 0;
  std::lock_guard<std::mutex> lk(ch->outMx);
  if (!ch->out || !ch->out->stats(b, p)) return fail(BASS_ERROR_NOTAVAIL, FALSE);
  if (bytes) *bytes = b;
  if (peak) *peak = p;
  return ok(TRUE);
}

}  // extern "C"
