#pragma once
#include <cstdint>

// Reads the ID3v1 tag (with the v1.1 track byte) at the end of a local MP3 file, so
// the MP3 list can name a file by artist and title. Texts stay 8-bit as stored.
struct Mp3Details {
  const char* path;
  int32_t hasTag;       // 1 when the last 128 bytes are a tag
  char tagTitle[31];
  char tagArtist[31];
  char tagAlbum[31];
  char tagYear[5];
  char tagComment[31];
  uint8_t tagTrack;     // v1.1 track number, else 0
  uint8_t tagGenre;     // 255: the last 128 bytes were read but are no tag; 0: not read
};

// Zeroes the record, stores the path and reads the tag. Null when the file cannot be
// opened (the record then reads as a file without tag). The path is the 8-bit text of
// the lists; it is turned into the file system's form here.
Mp3Details* loadMp3Details(const char* path, Mp3Details* details);

// Removes trailing blanks, tabs, line feeds, vertical tabs, form feeds and CRs in place.
char* stripTrailingWhitespace(char* text);

// Pads the text with blanks to width characters and ends it there; a text already that
// long is left alone. The buffer must hold width + 1 bytes.
char* padRight(char* text, int width);
