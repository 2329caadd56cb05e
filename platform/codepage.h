#pragma once
#include <string>
#include <string_view>

// Conversions between the 8-bit text of files, records and requests and the Unicode
// text of the GUI. Windows-1251 is fixed for the player and the viewer; "the system's
// ANSI code page" of the editor and the updater is a setting (ORVALINTA_ANSI_CODEPAGE,
// an iconv name) that defaults to Windows-1251 so the editor and the player agree.
namespace platform {

std::string cp1251_to_utf8(std::string_view text);
// Characters that Windows-1251 cannot hold become "?".
std::string utf8_to_cp1251(std::string_view text);

const std::string& ansi_code_page();
std::string ansi_to_utf8(std::string_view text);
std::string utf8_to_ansi(std::string_view text);

// Any pair of iconv code page names; unconvertible input becomes "?".
std::string convert_code_page(std::string_view text, const char* from, const char* to);

}  // namespace platform
