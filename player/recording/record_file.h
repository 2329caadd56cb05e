#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A record file on disk while it is written: a temporary beside its final name, in a
// station folder that is opened without following a link and must be a directory of this
// user, so that a link planted in the record folder cannot send a recording elsewhere.
// The temporary becomes the file only when the title is complete.

namespace recording {

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();  // a temporary not made final is removed
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Creates the temporary for path8 (8-bit), making its folder when missing. False with
  // the reason in error.
  bool open(const std::string& path8, std::string& error);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path8() const { return path8_; }
  uint64_t size() const { return size_; }
  bool append(const unsigned char* data, size_t n, std::string& error);
  // The bytes from offset on leave the file and go to out.
  bool takeTail(uint64_t offset, std::vector<unsigned char>& out, std::string& error);
  // The temporary becomes the file under its final name, replacing one there.
  bool commit(std::string& error);
  void discard();

 private:
  int dir_ = -1;
  int fd_ = -1;
  std::string tmpName_, finalName_, path8_;
  uint64_t size_ = 0;
};

// Makes the folder of a record file (its last folder never through a link); false with
// the reason in error.
bool makeRecordFolder(const std::string& path8, std::string& error);

// Writes bytes to path (8-bit), replacing a file there only once all are written.
// False with errno's text in error when it fails.
bool writeRecordFile(const std::string& path8, const unsigned char* data, size_t size,
                     std::string& error);

}  // namespace recording
