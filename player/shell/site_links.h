#pragma once
#include <string>

// Addresses and texts of the station popup's and the tray menu's site commands. Every
// address is built from the installation's endpoint settings only.
namespace shell {

// The station service's comment page of a station; empty for an empty id or "0".
std::string comment_page_url(const std::string& stationId);
// The web site's start page (tag not 0) or its help page (tag 0).
std::string site_page_url(int tag);
// "artist title" cut to 127 bytes (8-bit text); empty when shorter than 2 bytes, when
// the station name is copied instead.
std::string song_clipboard_text(const std::string& artist, const std::string& title);
// The editor's program file in the program folder.
std::string editor_program();

}  // namespace shell
