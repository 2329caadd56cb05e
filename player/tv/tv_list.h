#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The TV list "stations.tv": comma-separated text, one channel a line, fields optionally
// in double quotes ("" inside a quoted field is one quote). The delimiter is found from
// the first line (comma, semicolon or tab, comma when none shows). Texts stay 8-bit.
namespace tvlist {

inline constexpr int kMaxRows = 1000;

struct TvRow {
  std::vector<std::string> fields;  // as many as the line has; a row shows fields 0..2
  std::string field(std::size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

std::vector<TvRow> parse_tv_list(std::string_view text, int maxRows = kMaxRows);
// A missing or unreadable file gives no rows.
std::vector<TvRow> load_tv_list(const std::string& path, int maxRows = kMaxRows);

// A channel's stream URL from its encoded field: the first 260 characters decoded, cut
// to what the control block holds.
std::string decode_channel_url(const std::string& encoded);
// The channel's number field as an integer; text that is no integer gives 0.
std::int32_t channel_number(const std::string& text);

}  // namespace tvlist
