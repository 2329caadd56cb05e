// The player's list files ("favorites.dat", "history.dat", "mp3.dat") and the .m3u
// playlists that the MP3 list takes in, all from the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "player/lists/list_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<lists::Row> rows;
  lists::loadFavorites(fuzz::scratch_file("favorites.dat", data, size), rows);
  lists::loadHistory(fuzz::scratch_file("history.dat", data, size), rows);
  lists::loadMp3List(fuzz::scratch_file("mp3.dat", data, size), rows);
  for (const lists::Row& row : rows)
    for (const std::string& cell : row)
      if (cell.size() > 256) __builtin_trap();  // no field is longer
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : lists::parseM3u(text, "/music/list.m3u"))
    if (path.size() > 259) __builtin_trap();
  return 0;
}
