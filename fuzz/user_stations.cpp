// "stations.usr", the user's own stations, as the player and the editor read it.
#include <cstdint>
#include <cstring>

#include "fuzz_scratch.h"
#include "support/user_station_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = fuzz::scratch_file("stations.usr", data, size);
  for (const UserStationRecord& r : read_user_station_file(path)) {
    if (field_text(r.stationName).size() > sizeof r.stationName || field_text(r.streamUrl).size() > sizeof r.streamUrl)
      __builtin_trap();
  }
  return 0;
}
