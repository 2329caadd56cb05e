/*
 * Joins strings into the site addresses, the clipboard text of a song and the editor's path.
 */
#include "player/shell/site_links.h"

#include "platform/endpoints.h"
#include "platform/folders.h"

namespace shell {

std::string comment_page_url(const std::string& stationId) {
  if (stationId.empty() || stationId == "0") return std::string();
  // A missing scheme is added and trailing slashes dropped, so "host//" with id 15 ends in
  // "host/comment/15".
  std::string host = platform::station_host();
  if (host.find("://") == std::string::npos) host = "http://" + host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + "/comment/" + stationId;
}

std::string site_page_url(int tag) {
  const std::string start = platform::site();
  return tag != 0 ? start : start + "help";
}

std::string song_clipboard_text(const std::string& artist, const std::string& title) {
  std::string text = artist + " " + title;
  if (text.size() > 127) text.resize(127);
  // Two empty names leave just the joining space, 1 byte, which counts as no song.
  if (text.size() < 2) return std::string();
  return text;
}

std::string editor_program() { return platform::join_path(platform::program_folder(), "Catalyra"); }

}  // namespace shell
