/*
 * Stands in for the player window in recorder tests. The recorder asks it for stream state,
 * titles, folder and disk space, and the test sets those answers through public members; what the
 * recorder reports back is collected in lists for the test to compare. Titles and lists are
 * guarded by one mutex, while the flags and the disk figure are atomic and need no lock.
 */
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "player/recording/recorder.h"

// A recorder host that keeps what the recorder asked the window to do.
namespace recording {

class FakeHost : public RecorderHost {
 public:
  explicit FakeHost(std::string folder) : folder_(std::move(folder)) {}
  bool streamOpen() override { return open; }
  bool streamActive() override { return active; }
  bool viewerRunning() override { return viewer; }
  bool mp3Playing() override { return mp3; }
  RecordTitles titles() override {
    std::lock_guard<std::mutex> l(m);
    return t;
  }
  std::string recordFolder() override { return folder_; }
  std::string tagComment() override { return "http://www.site.example"; }
  int64_t freeDiskBytes(const std::string& p) override {
    // Values from -1 up are returned as they are, so a test can fake a full disk with 0; lower
    // ones query the real file system for p.
    return freeBytes >= -1 ? freeBytes.load() : freeDiskBytesAt(p);
  }
  void setRecordButton(bool down) override { button = down; }
  void listRecording(const std::string& path, const std::string& title) override {
    std::lock_guard<std::mutex> l(m);
    // Path and title go in under one lock, so equal indexes in listed and listedTitles belong
    // together.
    listed.push_back(path);
    listedTitles.push_back(title);
  }
  void recordingWritten(const std::string& path) override {
    std::lock_guard<std::mutex> l(m);
    written.push_back(path);
  }
  void recordingLost(const std::string& path, const std::string& reason) override {
    std::lock_guard<std::mutex> l(m);
    lost.push_back(path);
    lostReasons.push_back(reason);
  }
  void balloon(const std::string& title, const std::string& text) override {
    std::lock_guard<std::mutex> l(m);
    balloons.push_back(title + "|" + text);
  }
  void setTitle(const std::string& title, const std::string& artist, const std::string& song) {
    std::lock_guard<std::mutex> l(m);
    t.currentTitle = title;
    t.songArtist = artist;
    t.songTitle = song;
  }

  // Hold this while reading t or the lists when the recorder may be running, but not while calling
  // a method that locks it, since it is not recursive.
  std::mutex m;
  RecordTitles t{"Radio X", "", "", ""};
  std::atomic<bool> open{true}, active{true}, viewer{false}, mp3{false}, button{false};
  std::atomic<int64_t> freeBytes{-2};  // -2: ask the real file system
  std::vector<std::string> listed, listedTitles, written, lost, lostReasons, balloons;

 private:
  std::string folder_;
};

inline std::string leadIn() { return std::string(reinterpret_cast<const char*>(kLeadIn), kLeadInSize); }

}  // namespace recording
