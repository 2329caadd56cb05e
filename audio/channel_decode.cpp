// A channel's decoder over FFmpeg: the demuxer reads the ring buffer (a network stream) or
// its one file, the decode thread turns packets into the PCM queue, seeks, and sees the end.
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "audio/channel.h"
#include "audio/stream_formats.h"

namespace orva_audio {

// Pulls packets through FFmpeg, resamples decoded frames to the output format that the first frame
// fixed, and hands them to pcmQueue. openDecoder must succeed first: it sets fmt, dec and pcm and
// leaves that first frame pending, and decodeLoop converts it before reading on. mx guards ring,
// pcmQueue and the stop, seek and end flags. FFmpeg calls back into readPacket and interruptCb,
// which take mx, so reads and seeks must run without it. One frame and one packet are reused
// throughout, so a frame has to be converted before the next receive.
int Channel::readPacket(void* opaque, uint8_t* dst, int size) {
  auto* c = static_cast<Channel*>(opaque);
  std::unique_lock<std::mutex> lk(c->mx);
  auto ready = [&] { return c->stopAll || c->ring.size() > 0 || c->downloadEnded; };
  ++c->waitingForBytes;
  // pushAudio notifies cv when this count is not zero, so it must cover the whole wait. The guard
  // is declared after lk and so destroyed before it: the count drops under mx on every return
  // path.
  struct Done {
    int& n;
    ~Done() { --n; }
  } done{c->waitingForBytes};
  if (c->opening) {
    auto idleEnd = Clock::now() + std::chrono::milliseconds(c->timeoutMs);
    if (!c->cv.wait_until(lk, std::min(idleEnd, c->openDeadline), ready)) {
      // Bytes that came but made no stream by the deadline count as a bad format. With nothing
      // read at all, openTimedOut makes openDecoder report a time-out instead.
      if (c->decoderRead > 0 && Clock::now() >= c->openDeadline) return AVERROR_INVALIDDATA;
      c->openTimedOut = true;
      return AVERROR(ETIMEDOUT);
    }
    // The deadline holds even when bytes are ready, so a server that trickles data cannot keep the
    // open going.
    if (Clock::now() >= c->openDeadline) return AVERROR_INVALIDDATA;
  } else {
    // Once open there is no time limit. stalled holds back bytes that are already in the ring, but
    // a finished download lifts that, so the tail still plays.
    c->cv.wait(lk, [&] { return c->stopAll || c->downloadEnded || (!c->stalled && c->ring.size() > 0); });
  }
  if (c->stopAll) return AVERROR_EXIT;
  // With stopAll ruled out, an empty ring here means the download has ended. Bytes left in it are
  // handed out first.
  if (c->ring.size() == 0) return AVERROR_EOF;
  size_t n = c->ring.read(dst, static_cast<size_t>(size));
  c->decoderRead += n;
  if (c->waitingForRoom) c->cv.notify_all();
  return static_cast<int>(n);
}

// A result of 1 makes FFmpeg give up a blocking call. The deadline counts while opening;
// afterwards a stop is the one reason.
int Channel::interruptCb(void* opaque) {
  auto* c = static_cast<Channel*>(opaque);
  std::lock_guard<std::mutex> lk(c->mx);
  return c->stopAll || (c->opening && Clock::now() >= c->openDeadline) ? 1 : 0;
}

// FFmpeg calls this when a demuxer wants to open something. The first open of a file channel
// passes; a second one, such as a file named inside the container, gets EPERM, and so does any
// open from a network channel, whose bytes come through readPacket.
int Channel::ioOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** opts) {
  auto* c = static_cast<Channel*>(s->opaque);
  if (c->isUrl || c->mainFileOpened || !c->defaultIoOpen) return AVERROR(EPERM);
  c->mainFileOpened = true;
  return c->defaultIoOpen(s, pb, url, flags, opts);
}

int Channel::openDecoder(const AVInputFormat* inFmt, const char* path) {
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
      // A failed avio_alloc_context does not take the buffer over, so it is freed here.
      ff().av_free(ioBuf);
      return BASS_ERROR_MEM;
    }
    avio->seekable = 0;
    fmt->pb = avio;
    // Marks pb as the caller's: FFmpeg does not close avio, even when the open fails.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (!inFmt) {
      // Without a known format FFmpeg has to probe. At most 32768 bytes and 500000 microseconds,
      // half a second of sound, keep the start short.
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
  // A network stream of known format skips this analysis, which would read ahead; its rate and
  // channels then come from the first decoded frame. A failure that is not a time-out is let pass,
  // as the checks below decide.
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
  // Packets of other streams, such as cover pictures, are dropped by the demuxer.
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
    // The decoder is asked before it is fed: EAGAIN means it needs another packet. A packet it
    // rejects is passed over, and 500 rounds bound the search. The frame found stays in frame for
    // decodeLoop.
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
  // Must come before readOggTags, which does nothing unless ctype is Ogg.
  ctype = channelType(st->codecpar->codec_id);
  origres = static_cast<DWORD>(st->codecpar->bits_per_raw_sample ? st->codecpar->bits_per_raw_sample
                                                                 : st->codecpar->bits_per_coded_sample);
  readOggTags(st);
  if (!isUrl) {
    double secs = 0;
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) secs = st->duration * av_q2d(st->time_base);
    else if (fmt->duration > 0) secs = fmt->duration / static_cast<double>(AV_TIME_BASE);
    // Rounded to whole frames before the multiplication, so the length ends on a frame boundary:
    // 2.5 s at 44100 Hz is 110250 frames, or 441000 bytes at 4 bytes a frame. It is 0 when no
    // duration is known.
    fileLength = static_cast<uint64_t>(std::llround(secs * pcm.freq)) * pcm.bytesPerFrame();
  }
  // Half a second of decoded sound ahead of the output is plenty.
  pcmQueue.reserve(static_cast<size_t>(pcm.freq / 2) * pcm.bytesPerFrame());
  return 0;
}

// The codec decides before the container: MP3 inside a WAV file is MP3, while 16-bit PCM there
// falls through to the name and gives WAV_PCM.
DWORD Channel::channelType(AVCodecID id) const {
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

// Joins container tags, then stream tags, as KEY=value entries that each end in a zero byte.
void Channel::readOggTags(AVStream* st) {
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
  // FFmpeg sets this flag and leaves clearing it to the caller; left set, decodeLoop would read
  // the tags again at the next packet.
  st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
  // The next link's comments must not add to these (the Opus reader appends to what
  // the stream holds; the Vorbis reader replaces it).
  ff().av_dict_free(&st->metadata);
}

// False tells decodeLoop to quit, after a stop or when no converter can be built. A frame that
// yields no samples yet, or is cut short by a seek, still gives true.
bool Channel::convertAndQueue() {
  // The input may change midway, as between chained links. The converter is then rebuilt towards
  // the same pcm format, so the output does not notice.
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
  // An upper bound that includes samples the resampler holds back; swr_convert gives the true
  // count.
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
  // A pending seek drops the rest of this frame, which belongs to the old position.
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
    if (outputDeferred && pcmQueue.size() >= firstPeriodBytes) {
      // mx is let go for the call, and the loop condition then catches a stop or seek that came
      // meanwhile.
      lk.unlock();
      openDeferredOutput();
      lk.lock();
    }
  }
  return !stopAll;
}

// Turns a PCM byte position into microseconds: 176400 bytes at 44100 Hz and 4 bytes a frame is 1
// s, so ts is 1000000. The seek lands at or before it. Flushing also lets a drained decoder take
// packets again, and freeing swr discards its old tail.
void Channel::doSeek(uint64_t bytes) {
  double secs = bytes / static_cast<double>(pcm.freq * pcm.bytesPerFrame());
  int64_t ts = static_cast<int64_t>(secs * AV_TIME_BASE);
  ff().av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
  ff().avcodec_flush_buffers(dec);
  if (swr) ff().swr_free(&swr);
  havePending = false;
}

void Channel::decodeLoop() {
  if (isUrl) {  // prebuffer before the first sample
    std::unique_lock<std::mutex> lk(mx);
    size_t want = startBytes();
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
        // Cleared and copied under one lock, so a request that comes during doSeek sets the flag
        // anew and gets its own turn.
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
    // Any other error ends the stream like a true end, so what was decoded still plays. If a seek
    // comes during the drain, the next turn performs it and clears eof.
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
          // Compared so that a link repeating the same tags fires no sync.
          changed = before != oggTags;
        }
        if (changed) fireSyncs(BASS_SYNC_OGG_CHANGE);
      }
      ff().avcodec_send_packet(dec, pkt);
    }
    ff().av_packet_unref(pkt);
  }
  // Played to the end once the output has taken everything.
  openDeferredOutput();  // a stream shorter than the first period
  {
    std::unique_lock<std::mutex> lk(mx);
    decodeEof = true;
    waitingForDrain = true;
    // A paused channel with an empty queue has not ended yet: it waits for play, a seek or a stop.
    cv.wait(lk, [&] { return stopAll || seekPending || (pcmQueue.size() == 0 && playing); });
    waitingForDrain = false;
    if (stopAll) return;
    if (seekPending) {
      lk.unlock();
      // seekPending stays set, so the next decodeLoop run performs the seek.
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
  // Fired after the end state is set and with mx and outMx released, so a callback that uses the
  // channel cannot block on this thread's locks.
  fireSyncs(BASS_SYNC_END);
  if ((flags & BASS_STREAM_AUTOFREE) && autoFree) autoFree(shared_from_this());
}

void Channel::decodeThreadBody() {
  do {
    decodeLoopAgain = false;
    decodeLoop();
  } while (decodeLoopAgain);
}

}  // namespace orva_audio
