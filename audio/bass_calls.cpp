// The engine's calls (bass.h): each checks its arguments, finds its channel in the handle
// table and hands the work to the channel, the plug-ins or the settings.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "audio/bass.h"
#include "audio/channel.h"
#include "audio/engine_config.h"
#include "audio/engine_end.h"
#include "audio/handle_table.h"
#include "audio/last_error.h"
#include "audio/plugins.h"
#include "audio/stream_formats.h"

namespace orva_audio {
namespace {

// Written under g_initMx, but the calls that create streams read it without the lock. That read is
// only an early check: beginOpen and finishOpen can still refuse, and the caller then gets
// BASS_ERROR_INIT too.
std::atomic<bool> g_initialised{false};
std::mutex g_initMx;
pid_t g_enginePid = 0;  // under g_initMx

// The process ends without BASS_Free (a return from main, exit() on any thread): the same
// end. A forked child has none of the threads and leaves them alone.
void endAtExit() {
  bool here;
  {
    // Held only for the comparison: BASS_Free below takes the same mutex, which is not recursive,
    // so keeping it would deadlock the exit.
    std::lock_guard<std::mutex> lk(g_initMx);
    here = g_enginePid == getpid();
  }
  if (!here) return;
  markProcessEnd();
  BASS_Free();
}

// An open that failed, or that the engine's end cancelled (BASS_Free came first).
HSTREAM openFailed(const std::shared_ptr<Channel>& ch, int rc) {
  abandonOpen(ch);
  // cancelOpen decides which error the caller sees. A connection cut by the engine's end may come
  // back as a time-out or a failed open, and it is reported as BASS_ERROR_INIT instead of that rc.
  if (!ch->cancelOpen) return fail(rc, HSTREAM(0));
  holdIfProcessEnds();
  return fail(BASS_ERROR_INIT, HSTREAM(0));
}

// ORVA_AUDIO_OUTPUT=null: the null output, whatever the program asks for.
bool nullOutputAsked() {
  const char* env = getenv("ORVA_AUDIO_OUTPUT");
  return env && std::string(env) == "null";
}

}  // namespace
}  // namespace orva_audio

using namespace orva_audio;

extern "C" {

BOOL BASS_Init(int device, DWORD, DWORD, void*, const void*) {
  std::lock_guard<std::mutex> lk(g_initMx);
  if (g_initialised) return fail(BASS_ERROR_ALREADY, FALSE);
  if (device < -1) return fail(BASS_ERROR_DEVICE, FALSE);
  // Device 0, option value 1 or the environment each suffice for the null output; deviceAvailable
  // is then not asked, so a missing sound device cannot fail the call. Device -1 and all numbers
  // from 1 up mean the one sound device.
  bool wantNull = device == 0 || config().outputMode.load() == 1 || nullOutputAsked();
  if (wantNull) discardDeviceProbe();
  else if (!deviceAvailable()) return fail(BASS_ERROR_DEVICE, FALSE);
  // Stored before g_initialised turns true, because play and BASS_Free go by this choice and not
  // by the option, which may change later.
  config().nullOutput = wantNull;
  g_enginePid = getpid();
  beginEngine(&endAtExit);
  g_initialised = true;
  return ok(TRUE);
}

BOOL BASS_Free(void) {
  std::lock_guard<std::mutex> lk(g_initMx);
  // A second call ends here, so endAtExit does no harm after a program's own BASS_Free: endEngine
  // does not run twice for one BASS_Init.
  if (!g_initialised) return fail(BASS_ERROR_INIT, FALSE);
  endEngine();
  if (!config().nullOutput) releaseDevice();
  g_initialised = false;
  return ok(TRUE);
}

BOOL BASS_SetDevice(DWORD device) {
  // Only the number is checked, 0 and 1 being accepted; the output stays the one BASS_Init chose.
  if (!g_initialised) return fail(BASS_ERROR_INIT, FALSE);
  if (device > 1) return fail(BASS_ERROR_DEVICE, FALSE);
  return ok(TRUE);
}

int BASS_ErrorGetCode(void) { return t_error; }

BOOL BASS_SetConfig(DWORD option, DWORD value) {
  // Numbers out of range are cut, not refused: a buffer of 5 ms becomes 10, a volume of 20000
  // becomes 10000, a time-out of 0 becomes 1. Volume and pre-buffer share act on playing streams,
  // since pull reads them each time; buffer length, time-out and playlist setting are read when a
  // stream opens, the output mode by BASS_Init.
  switch (option) {
    case BASS_CONFIG_BUFFER: config().bufferMs = std::clamp<DWORD>(value, 10, 60000); break;
    case BASS_CONFIG_GVOL_STREAM: config().gvol = std::min<DWORD>(value, 10000); break;
    case BASS_CONFIG_NET_TIMEOUT: config().netTimeout = std::max<DWORD>(value, 1); break;
    case BASS_CONFIG_NET_PREBUF: config().prebuf = std::min<DWORD>(value, 100); break;
    case BASS_CONFIG_NET_PLAYLIST: config().playlist = value; break;
    case BASS_CONFIG_ORVA_OUTPUT: config().outputMode = value; break;
    default: return fail(BASS_ERROR_ILLTYPE, FALSE);
  }
  return ok(TRUE);
}

DWORD BASS_GetConfig(DWORD option) {
  switch (option) {
    case BASS_CONFIG_BUFFER: return ok(config().bufferMs.load());
    case BASS_CONFIG_GVOL_STREAM: return ok(config().gvol.load());
    case BASS_CONFIG_NET_TIMEOUT: return ok(config().netTimeout.load());
    case BASS_CONFIG_NET_PREBUF: return ok(config().prebuf.load());
    case BASS_CONFIG_NET_PLAYLIST: return ok(config().playlist.load());
    case BASS_CONFIG_ORVA_OUTPUT: return ok(config().outputMode.load());
    // All ones and not 0, because 0 is a valid value of several options.
    default: return fail(BASS_ERROR_ILLTYPE, DWORD(-1));
  }
}

BOOL BASS_SetConfigPtr(DWORD option, const void* value) {
  const char* text = static_cast<const char*>(value);
  EngineConfig& c = config();
  // BASS_StreamCreateURL copies both texts under this lock, so an open never reads one while it is
  // being replaced. A null value is stored like an empty text.
  std::lock_guard<std::mutex> lk(c.textMx);
  switch (option) {
    case BASS_CONFIG_NET_AGENT: c.agent = text ? text : ""; break;
    case BASS_CONFIG_NET_PROXY: c.proxy = text ? text : ""; break;
    default: return fail(BASS_ERROR_ILLTYPE, FALSE);
  }
  return ok(TRUE);
}

HPLUGIN BASS_PluginLoad(const char* file, DWORD) { return loadPlugin(file); }

BOOL BASS_PluginFree(HPLUGIN handle) { return freePlugin(handle); }

HSTREAM BASS_StreamCreateURL(const char* url, DWORD, DWORD flags, DOWNLOADPROC* proc, void* user) {
  if (!g_initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (!url) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
  NetConfig cfg;
  // FFmpeg's libraries load while the server answers, which takes far longer. Not before the
  // request is out: while they are mapped the dynamic loader holds up the name lookup's own
  // libraries and every new thread of the process.
  cfg.requestSent = &preloadFfmpeg;
  cfg.timeoutMs = static_cast<int>(config().netTimeout.load());
  cfg.resolvePlaylists = config().playlist.load() != 0;
  {
    EngineConfig& c = config();
    std::lock_guard<std::mutex> lk(c.textMx);
    cfg.agent = c.agent;
    cfg.proxy = c.proxy;
  }
  auto ch = std::make_shared<Channel>();
  ch->isUrl = true;
  ch->flags = flags;
  ch->filename = url;
  ch->timeoutMs = cfg.timeoutMs;
  ch->dproc = proc;
  ch->duser = user;
  ch->autoFree = &releaseChannel;
  // The channel's fields are filled in before this call. After it, each failure has to leave
  // through openFailed, so that abandonOpen runs for the channel.
  if (!beginOpen(ch)) return fail(BASS_ERROR_INIT, HSTREAM(0));
  std::unique_ptr<Connection> conn;
  int rc = openHttp(url, cfg, ch->cancelOpen, conn, ch->reply);
  if (!loadFfmpeg()) rc = BASS_ERROR_NOTAVAIL;  // without FFmpeg no stream opens at all
  // Refused once cancel has set stopAll: wake shuts down only a connection the channel already
  // holds, so one moved in later would leave its reader blocked.
  if (!rc && !ch->adoptConnection(std::move(conn))) rc = BASS_ERROR_INIT;
  if (rc) return openFailed(ch, rc);
  ch->connected = true;

  // Each line gets its own NUL: "a: 1" and "b: 2" become a: 1, NUL, b: 2, NUL. The empty text that
  // ends the list is added where the block is handed out, here for the callback and in
  // BASS_ChannelGetTags.
  std::string headers;
  for (auto& l : ch->reply.lines) {
    headers += l;
    headers += '\0';
  }
  (ch->reply.icy ? ch->icyTags : ch->httpTags) = headers;
  // Called on the caller's thread before the download thread exists, so the headers come ahead of
  // any audio. The block is gone after the call; proc has to copy what it keeps.
  if (proc && (flags & BASS_STREAM_STATUS)) {
    std::string block = headers + '\0';
    proc(block.data(), 0, user);
  }

  // Milliseconds times kbit/s over 8 gives bytes: 1024 ms at the assumed 128 kbit/s is 16384. At
  // 32 kbit/s it would be 4096, which the minimum lifts to 8192. The ring needs its size before
  // the download thread starts, as ByteRing cannot be written at capacity 0.
  long kbps = ch->reply.bitrateKbps > 0 ? ch->reply.bitrateKbps : 128;
  ch->ring.reserve(std::max<size_t>(8192, static_cast<size_t>(config().bufferMs.load()) * kbps / 8));
  ch->opening = true;
  // The thread holds a bare pointer, so the channel must live until shutdown has joined it. It
  // starts before openDecoder, which needs the bytes it brings to decode the first frame.
  ch->downloadThread = std::thread([c = ch.get()] { c->downloadLoop(); });

  rc = ch->openDecoder(formatForContentType(ch->reply.contentType), url);
  {
    std::lock_guard<std::mutex> lk(ch->mx);
    ch->opening = false;
  }
  if (rc) return openFailed(ch, rc);
  // The buffer holds its length of the stream at the stream's real bit rate.
  int64_t br = ch->dec->bit_rate > 0 ? ch->dec->bit_rate : ch->fmt->streams[ch->streamIndex]->codecpar->bit_rate;
  // 320000 bit/s is 40000 bytes a second, so 1024 ms need 40960 bytes. reserve only grows: a rate
  // below the first estimate leaves the ring as it is. The lock is needed because the download
  // thread is already writing.
  if (br > 0) {
    std::lock_guard<std::mutex> lk(ch->mx);
    ch->ring.reserve(static_cast<size_t>(config().bufferMs.load() * (br / 8) / 1000));
  }
  DWORD h = finishOpen(ch);
  if (!h) return openFailed(ch, BASS_ERROR_INIT);
  return ok(h);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
  if (!g_initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (mem || !file) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
  if (flags & BASS_UNICODE) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
  if (!loadFfmpeg()) return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
  const char* path = static_cast<const char*>(file);
  // Tested before the open begins, so a missing or unreadable file gives BASS_ERROR_FILEOPEN
  // rather than an error of the demuxer, and nothing has to be undone.
  if (access(path, R_OK) != 0) return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
  auto ch = std::make_shared<Channel>();
  ch->flags = flags;
  ch->filename = path;
  ch->autoFree = &releaseChannel;
  if (!beginOpen(ch)) return fail(BASS_ERROR_INIT, HSTREAM(0));
  int rc = ch->openDecoder(nullptr, path);
  if (rc) return openFailed(ch, rc);
  AVIOContext* pb = ch->fmt->pb;
  int64_t size = pb ? ff().avio_size(pb) : -1;
  // A file counts as wholly received, so the DOWNLOAD and END positions both give its size, or 0
  // when the size is unknown.
  ch->downloaded = size > 0 ? static_cast<uint64_t>(size) : 0;
  DWORD h = finishOpen(ch);
  if (!h) return openFailed(ch, BASS_ERROR_INIT);
  return ok(h);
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
  // The ring and decoderRead change under this lock. With a 16384-byte ring holding 4000 bytes,
  // END gives 16384 and BUFFER 4000. Errors are all ones, since 0 is a valid position.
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
  // play sets the error code itself. restart matters for files only; a network stream that has
  // ended cannot be played again and gives BASS_ERROR_ENDED.
  return ch->play(restart != 0) ? TRUE : FALSE;
}

BOOL BASS_ChannelStop(DWORD handle) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  // For an auto-free stream stopping is freeing, and the handle is done with. Any other stream
  // keeps its queued samples, so a later play without restart goes on from there.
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
  // Also the answer while a stream still gathers its first sound, since played is 0 then.
  // BASS_ACTIVE_PAUSED is never returned.
  return ok(DWORD(BASS_ACTIVE_PLAYING));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, QWORD(-1));
  if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
  std::lock_guard<std::mutex> lk(ch->mx);
  // Counts what the output has taken, which runs ahead of what is heard by whatever the output
  // still holds.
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
  // A fileLength of 0 means unknown, and then no upper limit is checked. A position equal to the
  // length is accepted.
  if (ch->fileLength && pos > ch->fileLength) return fail(BASS_ERROR_POSITION, FALSE);
  // Down to a whole frame, or the channels would be read out of step: with 16-bit stereo, 4 bytes
  // a frame, 1003 becomes 1000.
  pos -= pos % static_cast<QWORD>(ch->pcm.bytesPerFrame());
  bool running;
  {
    std::lock_guard<std::mutex> lk(ch->mx);
    running = ch->decodeRunning;
    // The queue is emptied and played moved under one lock, so pull cannot count old samples from
    // the new position. A running decoder owns the demuxer and is only asked to seek; the notify
    // below wakes it if it waits for room or for the drain.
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
    // Taken only after mx is released, because lifeMx comes before mx in the lock order.
    std::lock_guard<std::mutex> life(ch->lifeMx);
    if (ch->decodeThread.joinable()) ch->decodeThread.join();
    ch->doSeek(pos);  // no thread uses the demuxer now
  }
  return ok(TRUE);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, -1.0);
  // At 44100 Hz and 4 bytes a frame a second is 176400 bytes, so 352800 gives 2.0.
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
  // Points into the channel and is valid only until the stream is freed.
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
  // The reply's headers went to either the ICY or the HTTP tags, so asking for the other kind ends
  // here.
  if (src->empty()) return fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
  // A copy that outlives later changes of the tag for a while (the caller reads it unlocked).
  ch->tagKeep.push_back(*src + std::string(list ? 2 : 1, '\0'));
  // A deque leaves its other elements in place when it grows or drops its first, so earlier
  // pointers hold. A text goes when the 32nd later one is handed out, or with the channel.
  if (ch->tagKeep.size() > 32) ch->tagKeep.pop_front();
  return ok(ch->tagKeep.back().c_str());
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, HSYNC(0));
  // The mixtime bit is split off, so 0x40000004 is stored as type 4 with mixtime set. fireSyncs
  // compares the bare type.
  DWORD base = type & ~DWORD(BASS_SYNC_MIXTIME);
  if (!proc || (base != BASS_SYNC_END && base != BASS_SYNC_META && base != BASS_SYNC_DOWNLOAD &&
                base != BASS_SYNC_OGG_CHANGE))
    return fail(BASS_ERROR_ILLTYPE, HSYNC(0));
  HSYNC id = nextSyncHandle();
  std::lock_guard<std::mutex> lk(ch->syncMx);
  ch->syncs.push_back({id, base, (type & BASS_SYNC_MIXTIME) != 0, proc, user});
  return ok(id);
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  // fireSyncs copies the matching syncs under this lock and calls them without it, so a callback
  // may set or remove syncs itself. A sync already copied or posted can still run after its
  // removal, so its user data has to last that long.
  std::lock_guard<std::mutex> lk(ch->syncMx);
  auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const Sync& s) { return s.id == sync; });
  if (it == ch->syncs.end()) return fail(BASS_ERROR_HANDLE, FALSE);
  ch->syncs.erase(it);
  return ok(TRUE);
}

BOOL ORVA_ChannelSetTap(DWORD handle, ORVA_TAPPROC* proc, void* user) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  // pull copies both fields under this lock and calls the tap after releasing it. A replaced tap
  // may thus still finish one call with its old user pointer.
  std::lock_guard<std::mutex> lk(ch->mx);
  ch->tap = proc;
  ch->tapUser = user;
  return ok(TRUE);
}

void ORVA_PrepareInit(void) {
  beginPreparing();
  preloadFfmpeg();
  // Only the environment is looked at here. When the null output is chosen by option or device
  // number, BASS_Init discards the probe.
  if (!nullOutputAsked()) probeDeviceAhead();
}

void ORVA_PrepareDevice(void) {
  beginPreparing();
  if (!nullOutputAsked()) probeDeviceAhead();
}

BOOL ORVA_NullOutputStats(DWORD handle, QWORD* bytes, float* peak) {
  auto ch = lookup(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  uint64_t b = 0;
  float p = 0;
  std::lock_guard<std::mutex> lk(ch->outMx);
  // There is no output before the first play, nor while a network stream's output is deferred.
  // outMx keeps it from being taken away during the query, and on failure the caller's variables
  // stay untouched.
  if (!ch->out || !ch->out->stats(b, p)) return fail(BASS_ERROR_NOTAVAIL, FALSE);
  if (bytes) *bytes = b;
  if (peak) *peak = p;
  return ok(TRUE);
}

}  // extern "C"
