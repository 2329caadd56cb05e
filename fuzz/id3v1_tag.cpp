// The ID3v1 tag at the end of a local MP3 file, and the list title made from it.
#include <cstdint>
#include <cstring>

#include "fuzz_scratch.h"
#include "player/lists/list_files.h"
#include "player/lists/mp3_details.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = fuzz::scratch_file("song.mp3", data, size);
  Mp3Details details;
  if (!loadMp3Details(path.c_str(), &details)) return 0;
  for (const char* text : {details.tagTitle, details.tagArtist, details.tagAlbum, details.tagComment})
    if (!std::memchr(text, 0, 31)) __builtin_trap();
  if (lists::mp3ListTitle(path, details.hasTag == 1, details.tagArtist, details.tagTitle).size() > 259)
    __builtin_trap();
  return 0;
}
