// "stations.dat" lines and "stations.check" lines, as the catalogue load splits them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/catalogue/station_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the lists are built once and reused by later runs; context only points to them.
  static const std::vector<std::string> countries = {"Russia", "Ukraine", "Germany"};
  static const std::vector<std::string> genres = {"Pop", "Rock", "Jazz"};
  const LineContext context{&countries, &genres, "http://pl.example/p?id="};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view line : split_text_lines(text)) {
    StationRecord record;
    // A field the parser leaves alone then reads as empty and passes the terminator check below.
    std::memset(&record, 0, sizeof record);
    parse_catalogue_line(line, context, record);
    // Every text field stays terminated inside its field.
    if (!std::memchr(record.stationName, 0, sizeof record.stationName) ||
        !std::memchr(record.streamUrl, 0, sizeof record.streamUrl))
      __builtin_trap();
    CheckLine check = split_check_line(line);
    // Both parts come out of the line, so one longer than the line means a wrong split.
    if (check.id.size() > line.size() || check.result.size() > line.size()) __builtin_trap();
  }
  return 0;
}
