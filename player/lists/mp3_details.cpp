/*
 * Fills a caller's record from the last 128 bytes of a file. The record is zeroed before reading,
 * and that is what terminates the texts: each field is one byte longer than its part of the tag,
 * and the copies never reach the last byte. The path is kept as a pointer, so its text must
 * outlive the use of details->path.
 */
#include "player/lists/mp3_details.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "player/lists/local_path.h"

namespace {

// 0, or 4 when the end of the file cannot be reached.
int readId3v1Tag(FILE* file, Mp3Details* details) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 4;
  long size = std::ftell(file);
  if (size < 128) return 0;
  if (std::fseek(file, -128, SEEK_END) != 0) {
    std::fprintf(stderr, "ERROR: Couldn't read last 128 bytes of %s!!\n", details->path);
    return 4;
  }
  unsigned char tag[128];
  size_t got = std::fread(tag, 1, sizeof tag, file);
  // Set before the signature check, so that a file without a tag also ends up with 255.
  details->tagGenre = 255;
  if (got < 3 || std::memcmp(tag, "TAG", 3) != 0) return 0;
  if (got < sizeof tag) return 4;  // the file shrank under us
  details->hasTag = 1;
  std::memcpy(details->tagTitle, tag + 3, 30);
  std::memcpy(details->tagArtist, tag + 33, 30);
  std::memcpy(details->tagAlbum, tag + 63, 30);
  std::memcpy(details->tagYear, tag + 93, 4);
  std::memcpy(details->tagComment, tag + 97, 30);
  // In ID3v1.1 a zero at byte 125 marks byte 126 as the track number; in plain ID3v1 both belong
  // to the comment.
  if (tag[97 + 28] == 0) details->tagTrack = tag[97 + 29];
  details->tagGenre = tag[127];
  stripTrailingWhitespace(details->tagTitle);
  stripTrailingWhitespace(details->tagArtist);
  stripTrailingWhitespace(details->tagAlbum);
  stripTrailingWhitespace(details->tagYear);
  stripTrailingWhitespace(details->tagComment);
  return 0;
}

bool isTagSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

Mp3Details* loadMp3Details(const char* path, Mp3Details* details) {
  std::memset(details, 0, sizeof *details);
  details->path = path;
  FILE* file = std::fopen(local_path::to_file_system(path).c_str(), "rb");
  if (!file) return nullptr;
  // The result is not passed on; callers tell a tag by hasTag.
  readId3v1Tag(file, details);
  std::fclose(file);
  return details;
}

char* stripTrailingWhitespace(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && isTagSpace(text[n - 1])) text[--n] = '\0';
  return text;
}

char* padRight(char* text, int width) {
  int n = static_cast<int>(std::strlen(text));
  if (n >= width) return text;
  // "abc" at width 5 gets blanks at 3 and 4 and its NUL at 5.
  std::memset(text + n, ' ', static_cast<size_t>(width - n));
  text[width] = '\0';
  return text;
}
