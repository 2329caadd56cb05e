/*
 * Splits delimited channel text into rows of raw string fields and converts single fields on
 * request. Loading reads the whole file and passes it to the parser, which picks one delimiter
 * from the first line and uses it for all the lines. The rows keep the URL and number fields
 * undecoded; the two converters at the end work on one field's text at a time. No state is kept
 * between calls.
 */
#include "player/tv/tv_list.h"

#include <charconv>
#include <cstring>

#include "platform/atomic_file.h"
#include "support/base64ed.h"

namespace tvlist {

namespace {

// Ties are settled by order: comma beats both others, and semicolon beats tab. A first line
// "a;b,c;d" counts two semicolons and one comma, so ';' is chosen.
char find_delimiter(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (char c : first) {
    // A doubled quote flips the flag twice, so it leaves the quoted state as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

}  // namespace

std::vector<TvRow> parse_tv_list(std::string_view text, int maxRows) {
  std::vector<TvRow> rows;
  const char delimiter = find_delimiter(text);
  std::size_t pos = 0;
  while (pos < text.size() && static_cast<int>(rows.size()) < maxRows) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a line end this is one past the text, which ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;  // blank lines hold no channel
    TvRow row;
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c == '"' && (field.empty() && !wasQuoted)) {
        // A quote opens quoting only at the very start of a field; later ones are kept as text.
        quoted = wasQuoted = true;
      } else if (c == delimiter) {
        row.fields.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
      } else {
        field += c;
      }
    }
    // No delimiter follows the last field, so it is stored here; "a,b," therefore gives three
    // fields, the last one empty.
    row.fields.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TvRow> load_tv_list(const std::string& path, int maxRows) {
  std::string text;
  if (!platform::read_whole_file(path, text)) return {};
  return parse_tv_list(text, maxRows);
}

std::string decode_channel_url(const std::string& encoded) {
  char url[260] = {};
  char text[261] = {};
  std::size_t n = std::min<std::size_t>(encoded.size(), 260);
  std::memcpy(text, encoded.data(), n);
  // At most 260 characters make 65 groups of three bytes, so 195 bytes fit in the zero-filled
  // buffer and a NUL follows them.
  base64_decode(text, static_cast<int>(n), url);
  url[255] = 0;  // the block's field holds 255 characters and a NUL
  return url;
}

std::int32_t channel_number(const std::string& text) {
  std::int32_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  // std::from_chars takes a minus sign but no plus sign, so the plus is passed over by hand.
  if (begin < end && *begin == '+') ++begin;
  auto [stop, ec] = std::from_chars(begin, end, value);
  // The whole rest must be the number: "12a" stops early and gives 0, as does a value beyond 32
  // bits.
  if (ec != std::errc() || stop != end || begin == end) return 0;
  return value;
}

}  // namespace tvlist
