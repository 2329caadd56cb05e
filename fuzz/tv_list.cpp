// "stations.tv": the channel rows, and each channel's URL and number as the TV page
// takes them.
#include <cstdint>
#include <string_view>

#include "player/tv/tv_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto rows = tvlist::parse_tv_list(text);
  if (rows.size() > static_cast<std::size_t>(tvlist::kMaxRows)) __builtin_trap();
  for (const tvlist::TvRow& row : rows) {
    tvlist::decode_channel_url(row.field(1));
    tvlist::channel_number(row.field(2));
  }
  return 0;
}
