// Stream titles: the ICY metadata text, Ogg comments and the header list's station name.
// The bytes run to their end with a NUL appended, and once more ended by two NULs as a
// list of texts.
#include <cstdint>
#include <string>

#include "player/playback/stream_titles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\0');
  bool found = false;
  std::string title = playback::titleFromMeta(bytes.c_str(), &found);
  if (title.size() > 100) __builtin_trap();
  std::string artist, song;
  playback::splitTitle(title, artist, song);
  playback::cutAtNonPrintable(bytes);
  bytes.assign(reinterpret_cast<const char*>(data), size);
  bytes.append(2, '\0');
  if (playback::titleFromOgg(bytes.c_str()).size() > 99) __builtin_trap();
  playback::announcedName(bytes.c_str());
  return 0;
}
