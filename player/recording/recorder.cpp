#include "player/recording/recorder.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "player/lists/local_path.h"
#include "player/lists/mp3_details.h"
#include "support/lang.h"

namespace recording {

// Each new buffer begins with these bytes, so one no longer than kLeadInSize holds no stream data
// yet.
const unsigned char kLeadIn[kLeadInSize] = {
    0xFF, 0xFB, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The refusal balloons: fixed texts, not translated.
static const char kRefusedTitle[] = "Запись невозможна";
static const char kLowMemoryText[] = "Не хватает свободной память ";

// Replaces in place, byte for byte, so the length stays the same. Example: "AC/DC: Live" becomes
// "AC_DC-_Live". As slashes and dots go too, the result stays a single path component and cannot
// bring an extension of its own.
char* cleanNamePart(char* text) {
  for (char* p = text; *p; ++p) {
    switch (*p) {
      case '\\': case '/': case '|': case '\'': case '%': case '"':
      case ' ': case ';': case '!': case '*': case '?':
        *p = '_';
        break;
      case ',': case ':': case '.':
        *p = '-';
        break;
      default:
        break;
    }
  }
  return text;
}

std::string cleanNamePart(std::string text) {
  cleanNamePart(text.data());
  return text;
}

// Works on a whole path, so slashes, dots and spaces stay. The first keep bytes are left
// untouched; if keep reaches past the end, nothing changes.
char* cleanPath(char* text, size_t keep) {
  size_t n = std::strlen(text);
  for (size_t i = keep; i < n; ++i) {
    switch (text[i]) {
      case '|': case '\'': case '%': case '"': case ':':
      case ',': case ';': case '!': case '*': case '?':
        text[i] = '_';
        break;
      default:
        break;
    }
  }
  return text;
}

namespace {

// The record folder is the user's choice and may contain characters such as a comma; cleaning them
// would point to a different folder. A path that does not begin with the folder is cleaned from
// its first byte.
std::string cleanRecordPath(std::string path, const std::string& folder) {
  size_t keep = path.compare(0, folder.size(), folder) == 0 ? folder.size() : 0;
  cleanPath(path.data(), keep);
  return path;
}

std::string stationPartOf(const RecordTitles& t) {
  return cleanNamePart(t.playingName.substr(0, kStationPartMax));
}

// Without a title the station name is used, so the file becomes station/station.mp3.
std::string titlePartOf(const RecordTitles& t) {
  if (t.currentTitle.empty()) return stationPartOf(t);
  return cleanNamePart(t.currentTitle.substr(0, kTitlePartMax));
}

}  // namespace

std::string formRecordFileName(const std::string& folder, const std::string& stationPart,
                               const std::string& titlePart,
                               const std::function<bool(const std::string&)>& exists,
                               const char* extension) {
  std::string base = folder + "/" + stationPart + "/" + titlePart;
  const std::string ext = extension;
  // Cut the name, never the extension or the number, so every candidate stays distinct.
  std::string plain = base.substr(0, kPathMax - ext.size()) + ext;
  if (!exists(plain)) return plain;
  std::string numbered = base.substr(0, kPathMax - 6 - ext.size());
  char suffix[16];
  for (int i = 1; i <= 99999; ++i) {
    std::snprintf(suffix, sizeof suffix, "_%05d", i);
    std::string candidate = numbered + suffix + ext;
    if (!exists(candidate)) return candidate;
  }
  return plain;
}

// Fills the fixed 128-byte ID3v1 layout: "TAG", then title, artist, album, year and comment at
// offsets 3, 33, 63, 93 and 97, and the genre in the last byte. Longer texts are cut to their
// field; the year is left blank.
void buildId3v1Tag(unsigned char tag[128], const std::string& title, const std::string& artist,
                   const std::string& album, const std::string& comment) {
  std::memset(tag, 0, 128);
  std::memcpy(tag, "TAG", 3);
  auto field = [&](size_t offset, const std::string& text, int width) {
    char padded[64] = {};
    std::strncpy(padded, text.c_str(), static_cast<size_t>(width));
    padRight(padded, width);
    std::memcpy(tag + offset, padded, static_cast<size_t>(width));
  };
  field(3, title, 30);
  field(33, artist, 30);
  field(63, album, 30);
  field(93, std::string(), 4);
  field(97, comment, 30);
  tag[127] = 0;
}

uint64_t RecorderHost::tickCount() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed, so differences between two
  // ticks stay valid.
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void removeLeftoverRecordings(const std::string& folder8) {
  for (const char* extension : {".mp3", ".ogg"})
    platform::remove_leftover_temporaries_ending(local_path::to_file_system(folder8), extension);
}

namespace {

// Stands in until the window gives the recorder its host: nothing plays, nothing records.
class IdleHost : public RecorderHost {
 public:
  // True makes onStreamData and resetRecordBuffer return at once, so the recorder needs no null
  // test for its host.
  bool closingDown() override { return true; }
  bool streamOpen() override { return false; }
  bool streamActive() override { return false; }
  RecordTitles titles() override { return {}; }
  std::string recordFolder() override { return {}; }
  std::string tagComment() override { return {}; }
  // A negative value means unknown, which onStreamData does not treat as a full disk.
  int64_t freeDiskBytes(const std::string&) override { return -1; }
  void setRecordButton(bool) override {}
  void listRecording(const std::string&, const std::string&) override {}
  void recordingWritten(const std::string&) override {}
  void recordingLost(const std::string&, const std::string&) override {}
  void balloon(const std::string&, const std::string&) override {}
};

IdleHost idleHost;

}  // namespace

// The file and its folder may not exist yet, so this climbs to the nearest parent that does:
// /m/Radio/Song.mp3, then /m/Radio, then /m, then "/". The result is what ordinary users may still
// fill, or -1 if no level answers.
int64_t freeDiskBytesAt(const std::string& path8) {
  std::string path = local_path::to_file_system(path8);
  struct statvfs fs;
  while (!path.empty()) {
    if (statvfs(path.c_str(), &fs) == 0) return static_cast<int64_t>(fs.f_bavail) * fs.f_frsize;
    size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) break;
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return -1;
}

Recorder::Recorder(RecorderHost* host) : host_(host ? host : &idleHost) {}

// Null brings back the idle host. The pointer is not owned, so a host must outlive its use here or
// be replaced first.
void Recorder::setHost(RecorderHost* host) { host_ = host ? host : &idleHost; }

// Returns a copy made under the lock, as the stream side may rename the file at any moment.
std::string Recorder::recordFileName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recordFileName_;
}

bool Recorder::hasBuffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasBuffer_;
}

size_t Recorder::bufferSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(titleBytesLocked());
}

void Recorder::newBufferLocked(const std::vector<unsigned char>& carried) {
  hasPendingCut_ = false;
  linkStarts_.clear();
  // A fresh block each time: the room a long title grew to goes back to the system, and
  // the rolling buffer never grows past its cap and one piece of the stream.
  std::vector<unsigned char>().swap(buffer_);
  buffer_.reserve(kRollingLimit + 262144);
  if (!ogg_)
    buffer_.insert(buffer_.end(), kLeadIn, kLeadIn + kLeadInSize);
  else if (!OggPages::startsLink(carried.data(), carried.size()))
    buffer_ = oggPages_.linkHeaders();  // a file that starts inside a link still plays
  prefixBytes_ = buffer_.size();
  buffer_.insert(buffer_.end(), carried.begin(), carried.end());
  hasBuffer_ = true;
  uint64_t now = host_->tickCount();
  recordStartTick = now;
  host_->bufferRestarted(now);
}

void Recorder::resetRecordBuffer() {
  if (host_->closingDown()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  newBufferLocked();
}

std::string Recorder::formNameNow(const RecordTitles& t) const {
  std::string folder = host_->recordFolder();
  return formRecordFileName(folder, stationPartOf(t), titlePartOf(t),
                            [](const std::string& p) { return local_path::file_exists(p); },
                            ogg_ ? ".ogg" : ".mp3");
}

// Keeps a name chosen when the button was pressed and forms one only if there is none, as after a
// title change. The tag texts are captured now, because by the time the file is finished the host
// may already report the next title.
void Recorder::nameFileLocked(const RecordTitles& t) {
  if (recordFileName_.empty()) recordFileName_ = formNameNow(t);
  recordFileName_ = cleanRecordPath(recordFileName_, host_->recordFolder());
  recordFileStartTick = recordStartTick.load();
  id3Title_ = t.songTitle.substr(0, 127);
  id3Artist_ = t.songArtist.substr(0, 127);
}

void Recorder::openFileLocked(std::string& listPath, std::string& listTitle, size_t bytes) {
  RecordTitles t = host_->titles();
  nameFileLocked(t);
  listPath = recordFileName_;
  listTitle = t.currentTitle;
  fileListed_ = true;
  recordFileOpen = true;
  recordedBytes = static_cast<int32_t>(bytes);
}

Recorder::Detached Recorder::detachLocked(const std::string& name, bool cutAtMark) {
  Detached d;
  std::vector<unsigned char> carried;
  uint64_t onDisk = spill_ ? spill_->size() : 0;
  cutAtMark = cutAtMark && hasPendingCut_ && pendingCut_ <= onDisk + buffer_.size();
  if (hasBuffer_) {
    uint64_t cut = cutAtMark ? pendingCut_ : onDisk + buffer_.size();
    bool valid = !titleLost_;
    if (cut >= onDisk) {
      auto at = buffer_.begin() + static_cast<long>(cut - onDisk);
      carried.assign(at, buffer_.end());
      buffer_.erase(at, buffer_.end());
    } else {  // the new title began in what is on disk already
      carried = std::move(buffer_);
      buffer_.clear();
      std::string error;
      if (!spill_->takeTail(cut, carried, error)) valid = false;
    }
    d.bytes = std::move(buffer_);
    if (!ogg_) {
      unsigned char tag[128];
      buildId3v1Tag(tag, id3Title_, id3Artist_, host_->titles().playingName, host_->tagComment());
      d.bytes.insert(d.bytes.end(), tag, tag + sizeof tag);
    }
    d.file = std::move(spill_);
    d.name = d.file ? d.file->path8() : cleanRecordPath(name, host_->recordFolder());
    d.listed = fileListed_ && (name == recordFileName_ || d.file);
    d.valid = valid;
    buffer_ = {};
    hasBuffer_ = false;
    recordFileName_.clear();
    fileListed_ = false;
  }
  titleLost_ = false;
  // The next buffer starts in the same breath, so no byte of the next title is lost;
  // it takes along what arrived of the new title since its metadata block.
  if (!host_->closingDown()) newBufferLocked(carried);
  id3Title_.clear();
  id3Artist_.clear();
  return d;
}

bool Recorder::spillLocked(std::string& error) {
  if (!spill_) {
    auto file = std::make_unique<RecordFile>();
    if (!file->open(recordFileName_, error)) return false;
    spill_ = std::move(file);
  }
  if (!spill_->append(buffer_.data(), buffer_.size(), error)) return false;
  buffer_.clear();
  return true;
}

bool Recorder::writeDetached(Detached& d) {
  if (!d.valid) return false;
  if (d.name.empty()) {
    // A recording that never got its first byte after a title change has no file.
    return false;
  }
  if (!d.listed) {
    RecordTitles t = host_->titles();
    host_->listRecording(d.name, t.currentTitle.empty() ? t.playingName : t.currentTitle);
  }
  std::string error;
  bool written = d.file ? d.file->append(d.bytes.data(), d.bytes.size(), error) && d.file->commit(error)
                        : writeRecordFile(d.name, d.bytes.data(), d.bytes.size(), error);
  if (!written) {
    host_->recordingLost(d.name, error);
    return false;
  }
  host_->recordingWritten(d.name);
  return true;
}

bool Recorder::saveRecordFile(const std::string& name) {
  Detached d;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string target = name.empty() ? recordFileName_ : name;
    // Right after a title change the new title's first bytes are here before the next
    // stream data has named their file; they are this title's, so it gets its file now.
    if (target.empty() && recordingOn && !recordFileOpen && buffer_.size() > prefixBytes_) {
      nameFileLocked(host_->titles());
      target = recordFileName_;
    }
    d = detachLocked(target);
  }
  return writeDetached(d);
}

void Recorder::oggCutLocked(uint64_t decodedUpTo, std::vector<LinkStart>& later) {
  // The decoder is in the last link that began before what it has read; the links after
  // it are still ahead. Without such a link the title changed where the stream began.
  hasPendingCut_ = false;
  later.clear();
  for (const LinkStart& link : linkStarts_) {
    if (link.streamAt <= decodedUpTo) {
      pendingCut_ = link.bufferAt;
      hasPendingCut_ = true;
    }
  }
  for (const LinkStart& link : linkStarts_)
    if (!hasPendingCut_ || link.bufferAt > pendingCut_) later.push_back(link);
  if (!hasPendingCut_ && !recordingOn) {  // nothing ends: every byte is the new title's
    pendingCut_ = prefixBytes_;
    hasPendingCut_ = true;
  }
}

bool Recorder::onTitleChange(uint64_t decodedUpTo) {
  Detached d;
  bool ended = false;
  std::string listPath, listTitle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LinkStart> later;
    uint64_t cut = 0;
    if (ogg_) {
      oggCutLocked(decodedUpTo, later);
      cut = hasPendingCut_ ? pendingCut_ : titleBytesLocked();
    }
    if (recordingOn) {
      d = detachLocked(recordFileName_, true);
      if (recordMode == SaveCurrent) {
        recordingOn = false;
        ended = true;
      }
      recordFileOpen = false;
      // The new title's first bytes are here already: its file is named now, under its
      // own title, even when no more data comes (a stream whose download has ended).
      if (recordingOn && hasBuffer_ && buffer_.size() > prefixBytes_)
        openFileLocked(listPath, listTitle, buffer_.size() - prefixBytes_);
    } else if (!host_->closingDown()) {
      std::vector<unsigned char> carried;
      if (hasPendingCut_ && pendingCut_ <= buffer_.size())
        carried.assign(buffer_.begin() + static_cast<long>(pendingCut_), buffer_.end());
      newBufferLocked(carried);
    }
    for (LinkStart link : later) {  // the links still ahead, now in the new buffer
      link.bufferAt = link.bufferAt - cut + (hasBuffer_ ? prefixBytes_ : 0);
      if (hasBuffer_ && link.bufferAt < titleBytesLocked()) linkStarts_.push_back(link);
    }
  }
  if (ended) host_->setRecordButton(false);
  writeDetached(d);
  if (!listPath.empty()) host_->listRecording(listPath, listTitle);
  return ended;
}

void Recorder::markTitleBoundary(const char* metadata) {
  if (!metadata) return;
  const char* start = std::strstr(metadata, "StreamTitle='");
  if (!start) return;
  start += 13;
  const char* end = std::strstr(start, "';");
  std::string title = end ? std::string(start, end) : std::string(start);
  std::lock_guard<std::mutex> lock(mutex_);
  if (title == lastMarkedTitle_) return;
  lastMarkedTitle_ = title;
  if (!hasBuffer_ || ogg_) return;  // an Ogg title begins with its link's first page
  pendingCut_ = titleBytesLocked();
  hasPendingCut_ = true;
}

void Recorder::abandonRecording() {
  std::string name;
  bool listed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listed = recordFileOpen && fileListed_;
    name = recordFileName_;
    recordingOn = false;
    recordFileOpen = false;
    recordFileName_.clear();
    fileListed_ = false;
    id3Title_.clear();
    id3Artist_.clear();
    if (spill_) {  // what went to disk goes; a new title's mark stays where it stood
      uint64_t onDisk = spill_->size();
      hasPendingCut_ = hasPendingCut_ && pendingCut_ >= onDisk;
      pendingCut_ -= hasPendingCut_ ? onDisk : 0;
      spill_.reset();
    }
    titleLost_ = false;
  }
  host_->setRecordButton(false);
  if (listed) host_->recordingLost(name, std::string());
}

Recorder::Press Recorder::pressRecordButton(bool resume) {
  if (host_->viewerRunning()) {
    host_->setRecordButton(false);
    return Press::Ignored;
  }
  if (host_->mp3Playing()) {
    host_->setRecordButton(recordingOn);
    return Press::Ignored;
  }
  if (lowMemory) {
    host_->balloon(kRefusedTitle, kLowMemoryText);
    abandonRecording();
    return Press::Refused;
  }
  bool wasOn = recordingOn;
  if (wasOn) {
    saveRecordFile();
  } else if (recordMode == SaveNow && !resume) {
    resetRecordBuffer();
  }
  if (!host_->streamActive()) {
    host_->setRecordButton(false);
    return Press::NotActive;
  }
  if (wasOn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      recordingOn = false;
      recordFileOpen = false;
      id3Title_.clear();
      id3Artist_.clear();
    }
    host_->setRecordButton(false);
    host_->repaintRecordRow();
    return Press::Stopped;
  }
  RecordTitles t = host_->titles();
  std::string folder = host_->recordFolder();
  // The station folder is made now; a failure shows when the file is written.
  std::string name = formNameNow(t);
  std::string folderError;
  makeRecordFolder(name, folderError);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    recordFileOpen = false;
    id3Title_.clear();
    id3Artist_.clear();
    recordFileName_ = name;
    fileListed_ = false;
    recordingOn = true;
  }
  host_->setRecordButton(true);
  return Press::Started;
}

void Recorder::onStreamData(const void* bytes, uint32_t length) {
  if (host_->closingDown() || bytes == nullptr) return;
  if (length == 0) {  // the reply headers: a new connection's stream follows
    std::lock_guard<std::mutex> lock(mutex_);
    connectionStart_ = true;
    return;
  }
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::string listPath, listTitle, lostPath, lostReason;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connectionStart_) {
      connectionStart_ = false;
      ogg_ = length >= 4 && std::memcmp(p, "OggS", 4) == 0;
      oggPages_.reset();
    }
    // Ogg pages are followed from the connection's first byte, the open's included, so
    // the link's header pages are known.
    std::vector<OggPages::Page> pages;
    uint64_t chunkStart = oggPages_.fed();
    if (ogg_) oggPages_.feed(p, length, pages);
    if (!host_->streamOpen()) return;
    if (hasBuffer_) {
      if (!recordingOn && buffer_.size() > kRollingLimit) newBufferLocked();
      if (!lowMemory && !titleLost_) {
        uint64_t at = titleBytesLocked();
        buffer_.insert(buffer_.end(), p, p + length);
        // A new link begins a new title: the cut is made at its first page.
        for (const OggPages::Page& page : pages) {
          // A page begun in the previous piece counts only when that piece is here too.
          int64_t offset = static_cast<int64_t>(at) + static_cast<int64_t>(page.start) - static_cast<int64_t>(chunkStart);
          if (page.firstOfLink && offset >= static_cast<int64_t>(prefixBytes_))
            linkStarts_.push_back({page.start, static_cast<uint64_t>(offset)});
        }
      }
    }
    recordedBytes += static_cast<int32_t>(length);
    if (recordingOn && !recordFileOpen) openFileLocked(listPath, listTitle, length);
    if (recordingOn && recordFileOpen && hasBuffer_ && !titleLost_ && buffer_.size() >= kSpillBytes &&
        !spillLocked(lostReason)) {
      // This title's file cannot be written; the next title tries again.
      lostPath = recordFileName_;
      titleLost_ = true;
      spill_.reset();
      buffer_.clear();
      fileListed_ = false;
    }
  }
  if (!listPath.empty()) host_->listRecording(listPath, listTitle);
  if (!lostPath.empty()) host_->recordingLost(lostPath, lostReason);
  if (recordingOn) {
    std::string where = recordFileName();
    if (where.empty()) where = host_->recordFolder();
    int64_t freeBytes = host_->freeDiskBytes(where);
    if (freeBytes >= 0 && freeBytes < kMinFreeDiskBytes) stopForLowDisk();
  }
}

void Recorder::stopForLowDisk() {
  // Tested again because the recording may have ended on another thread since the caller looked.
  if (!recordingOn) return;
  host_->balloon(kRefusedTitle, platform::cp1251_to_utf8(lang_lookup("Not enough free disk space")));
  abandonRecording();
}

Recorder& recorder() {
  // Created at the first call, so the references in player_globals.h can bind to its flags while
  // globals are still being initialised.
  static Recorder instance;
  return instance;
}

}  // namespace recording

// Has the shape of a stream callback; the user pointer is not needed because there is one shared
// recorder.
void onStreamData(const void* buffer, uint32_t length, void* /*user*/) {
  recording::recorder().onStreamData(buffer, length);
}

void resetRecordBuffer() { recording::recorder().resetRecordBuffer(); }

bool saveRecordFile(const std::string& name) { return recording::recorder().saveRecordFile(name); }
