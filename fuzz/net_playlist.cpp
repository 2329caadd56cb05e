// The .pls and .m3u/.m3u8 playlists that the network reader follows entry by
// entry, resolved against the playlist's own address.
#include <cstdint>
#include <string>

#include "audio/net_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  for (const char* base : {"http://radio.example:8000/lists/live.pls", "https://[::1]/a.m3u"}) {
    for (const std::string& next : orva_audio::playlistEntries(body, base)) {
      orva_audio::Url url;
      orva_audio::parseUrl(next, url);
    }
  }
  return 0;
}
