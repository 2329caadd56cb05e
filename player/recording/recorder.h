#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/recording/ogg_pages.h"
#include "player/recording/record_file.h"

// Stream recording without decoding: the download callback keeps every received byte
// in a rolling buffer that starts anew with each title; a recording writes that buffer,
// and what follows, into one MP3 file per title with an ID3v1 tag behind it. An Ogg
// stream's titles are its links: each file is cut where its link's first page begins,
// starts with that link's header pages and has neither the lead-in nor the tag.
//
// The buffer, the record file name and the tag texts sit behind one lock. A title change
// detaches the finished buffer and starts the next one in the same critical section, so
// a byte received at any moment lands in exactly one file. Files are written outside the
// lock. Everything a window must do (list a file, move the record button, show a balloon)
// goes through RecorderHost, whose window implementation queues it to the window thread.

namespace recording {

inline constexpr size_t kLeadInSize = 52;
// Starts every buffer and so every record file; its first bytes have the form of an
// MPEG-1 Layer III frame header.
extern const unsigned char kLeadIn[kLeadInSize];
// A buffer that passes this while not recording starts anew.
inline constexpr size_t kRollingLimit = 4194304;
// A recorded title's bytes beyond this go on into its file on disk.
inline constexpr size_t kSpillBytes = kRollingLimit;
// Below this much free space where recordings go, recording stops.
inline constexpr int64_t kMinFreeDiskBytes = 104857600;
inline constexpr size_t kStationPartMax = 31;
inline constexpr size_t kTitlePartMax = 63;
inline constexpr size_t kPathMax = 259;

enum RecordMode : int { SaveCurrent = 0, SaveCurrentAndNext = 1, SaveNow = 2 };

// In place: the characters that could change what path a name part makes (separators,
// dots) or that shells and players trip over become '_' or '-'.
char* cleanNamePart(char* text);
std::string cleanNamePart(std::string text);
// In place, from position keep on: | ' % " : , ; ! * ? become '_'; separators, blanks and
// dots stay. keep is the length of the record folder, which is the user's own choice.
char* cleanPath(char* text, size_t keep);

// "<folder>/<station>/<title>.mp3", or "<folder>/<station>/<title>_00001.mp3" and on
// when the name is taken; at most kPathMax characters. The parts must be cleaned.
std::string formRecordFileName(const std::string& folder, const std::string& stationPart,
                               const std::string& titlePart,
                               const std::function<bool(const std::string&)>& exists,
                               const char* extension = ".mp3");

// The 128-byte ID3v1 tag of a recording: each text its first 30 characters, filled with
// blanks; year four blanks; genre 0.
void buildId3v1Tag(unsigned char tag[128], const std::string& title, const std::string& artist,
                   const std::string& album, const std::string& comment);

// The titles the recorder names files and tags after (8-bit texts).
struct RecordTitles {
  std::string playingName;   // the station
  std::string currentTitle;  // the stream title, empty when none is known
  std::string songTitle;     // the song part of the last title holding a '-'
  std::string songArtist;    // its artist part
};

class RecorderHost {
 public:
  virtual ~RecorderHost() = default;
  // State of other modules; called from any thread.
  virtual bool closingDown() { return false; }
  virtual bool streamOpen() = 0;
  virtual bool streamActive() = 0;  // the radio stream plays, stalls or is paused
  virtual bool viewerRunning() { return false; }
  virtual bool mp3Playing() { return false; }
  virtual RecordTitles titles() = 0;
  virtual std::string recordFolder() = 0;  // 8-bit text
  virtual std::string tagComment() = 0;    // the web site's address without its final '/'
  // Free bytes of the file system at path, or -1 when they cannot be read.
  virtual int64_t freeDiskBytes(const std::string& path8) = 0;
  virtual uint64_t tickCount();

  // Window work; the window implementation queues each call to the window thread in order.
  virtual void setRecordButton(bool down) = 0;
  virtual void listRecording(const std::string& path8, const std::string& title8) = 0;
  virtual void recordingWritten(const std::string& path8) = 0;
  // The file is not on disk: a listed row of it must go, and the user is told why.
  virtual void recordingLost(const std::string& path8, const std::string& reason) = 0;
  virtual void balloon(const std::string& titleUtf8, const std::string& textUtf8) = 0;
  virtual void repaintRecordRow() {}
  virtual void bufferRestarted(uint64_t /*tick*/) {}
};

class Recorder {
 public:
  explicit Recorder(RecorderHost* host = nullptr);
  void setHost(RecorderHost* host);
  RecorderHost* host() const { return host_; }

  // The record button: starts or stops recording. What the window does around it
  // (focus, tabs, scrolling the station grid) stays with the window.
  enum class Press { Ignored, Refused, NotActive, Stopped, Started };
  // resume: a recording that goes on after its station came back; the buffer is kept
  // in every mode.
  Press pressRecordButton(bool resume = false);

  // The stream's download callback. The reply headers (bytes, length 0) mark a new
  // connection; the final call (no bytes) is ignored.
  void onStreamData(const void* bytes, uint32_t length);
  void resetRecordBuffer();
  // Writes the buffer with its tag to name (the current file when name is empty) and
  // starts the next buffer. True when a file was written.
  bool saveRecordFile(const std::string& name = std::string());
  // A title change as the title reader sees it: while recording the finished title is
  // written, else the buffer restarts. True when a "Save current" recording ended here.
  // decodedUpTo: the stream bytes the decoder has read; an Ogg stream's title changes at
  // the last link that begins before it.
  bool onTitleChange(uint64_t decodedUpTo = UINT64_MAX);
  // The stream's metadata as it arrives, on the download thread where the metadata block
  // stood. A new StreamTitle marks where its title begins, so that the title change,
  // handled a moment later on another thread, cuts there and not where the buffer has
  // got to by then.
  void markTitleBoundary(const char* metadata);
  // A recording ended without its file: a new station start, the memory check. A listed
  // file of it leaves the MP3 list.
  void abandonRecording();

  std::atomic<int> recordMode{SaveCurrent};
  std::atomic<bool> recordingOn{false};
  std::atomic<bool> recordFileOpen{false};
  std::atomic<bool> lowMemory{false};
  std::atomic<int32_t> recordedBytes{0};
  std::atomic<uint64_t> recordStartTick{0};
  std::atomic<uint64_t> recordFileStartTick{0};

  std::string recordFileName() const;
  bool hasBuffer() const;
  // The current buffer's bytes, those already on disk included.
  size_t bufferSize() const;
  // The stream of the current connection is Ogg.
  bool oggStream() const { return ogg_; }

 private:
  struct Detached {
    std::vector<unsigned char> bytes;
    std::unique_ptr<RecordFile> file;  // what went to disk before bytes
    std::string name;
    bool listed = false;
    bool valid = false;
  };
  // With mutex_ held: takes the buffer and its file out and starts the next buffer.
  // cutAtMark: the buffer ends where the latest new title began; the rest goes on.
  Detached detachLocked(const std::string& name, bool cutAtMark = false);
  // With mutex_ held: a new buffer, its lead-in (or an Ogg link's header pages, unless
  // carried begins a link) in front of carried.
  void newBufferLocked(const std::vector<unsigned char>& carried = {});
  // With mutex_ held: names the current title's file (when the button has not named it
  // already) and takes its tag texts from t.
  void nameFileLocked(const RecordTitles& t);
  // With mutex_ held: names the file and marks it listed; the caller lists it (path and
  // title) once the lock is released. bytes: what it holds of the stream so far.
  void openFileLocked(std::string& listPath, std::string& listTitle, size_t bytes);
  // With mutex_ held: the buffer goes on into the title's temporary on disk. False with
  // the reason when it cannot: the title's recording is then lost.
  bool spillLocked(std::string& error);
  uint64_t titleBytesLocked() const { return (spill_ ? spill_->size() : 0) + buffer_.size(); }
  bool writeDetached(Detached& d);
  std::string formNameNow(const RecordTitles& t) const;
  void stopForLowDisk();

  RecorderHost* host_;
  mutable std::mutex mutex_;
  std::vector<unsigned char> buffer_;
  bool hasBuffer_ = false;
  std::string recordFileName_;
  bool fileListed_ = false;  // the current name is in the MP3 list
  std::string id3Title_, id3Artist_;
  // Where the latest new title began, counted from the buffer's start (its bytes on disk
  // included), when it has not been cut there yet.
  uint64_t pendingCut_ = 0;
  bool hasPendingCut_ = false;
  std::string lastMarkedTitle_;
  size_t prefixBytes_ = 0;  // the lead-in or header pages in front of the stream bytes
  std::unique_ptr<RecordFile> spill_;  // the current title's bytes already on disk
  bool titleLost_ = false;  // its file could not be written: its bytes are not kept
  std::atomic<bool> ogg_{false};
  // Where the links received since the buffer began start: in the stream, and in the buffer.
  struct LinkStart {
    uint64_t streamAt, bufferAt;
  };
  std::vector<LinkStart> linkStarts_;
  // With mutex_ held: the cut of an Ogg title change; the link starts after it are kept in
  // later, counted from the cut.
  void oggCutLocked(uint64_t decodedUpTo, std::vector<LinkStart>& later);
  bool connectionStart_ = true;
  OggPages oggPages_;
};

// The player's one recorder.
Recorder& recorder();

}  // namespace recording

// The player's recorder under the names the playback code uses.
// The stream's download callback (the engine's DOWNLOADPROC): bytes as received.
void onStreamData(const void* buffer, uint32_t length, void* user);
// Starts a new rolling buffer: at every successful open, at a title change while not
// recording.
void resetRecordBuffer();
// Writes the current recording (the name empty: the current record file's).
bool saveRecordFile(const std::string& name = std::string());

namespace recording {

// Free bytes of the file system that holds path or its nearest existing folder; -1 when
// they cannot be read.
int64_t freeDiskBytesAt(const std::string& path8);

// Removes the temporaries ("<title>.mp3.XXXXXX", "<title>.ogg.XXXXXX") that a player killed while writing a
// recording left in the record folder (8-bit) and its station folders.
void removeLeftoverRecordings(const std::string& folder8);

}  // namespace recording
