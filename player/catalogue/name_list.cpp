/*
 * Cuts a text into its lines, taken from memory or from a whole file; a file that cannot be read
 * gives an empty list.
 */
#include "player/catalogue/name_list.h"

#include "platform/atomic_file.h"

std::vector<std::string> split_name_list(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    // Without this a CR LF pair would add an empty line.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> read_name_list(const std::string& path) {
  std::string text;
  if (!platform::read_whole_file(path, text)) return {};
  return split_name_list(text);
}
