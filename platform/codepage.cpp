/*
 * Converts text between code pages with iconv, opening one descriptor per call; the named helpers
 * all go through convert_code_page. Its loop drains the input through a fixed buffer, puts "?" for
 * what fails and ends with a flush.
 */
#include "platform/codepage.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <string>

namespace platform {

std::string convert_code_page(std::string_view text, const char* from, const char* to) {
  if (text.empty()) return {};
  // Transliteration first ("é" becomes "e"); what has no stand-in becomes "?".
  iconv_t cd = iconv_open((std::string(to) + "//TRANSLIT").c_str(), from);
  // An unknown code page name gives the text back unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buf[4096];
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, o - buf);
    if (r == static_cast<size_t>(-1)) {
      // Only the buffer is full: iconv has already advanced in and in_left, so the next round goes
      // on from there.
      if (errno == E2BIG) continue;
      // Invalid or incomplete sequence: put a "?" and skip one character.
      out += '?';
      bool utf8 = std::string_view(from) == "UTF-8";
      // In UTF-8 the continuation bytes (10xxxxxx) go with their lead byte, so a three-byte
      // character gives one "?" and not three.
      do {
        ++in;
        --in_left;
      } while (utf8 && in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* o = buf;
  size_t o_left = sizeof buf;
  // A null input makes iconv write out any shift sequence it still holds.
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buf, o - buf);
  iconv_close(cd);
  return out;
}

std::string cp1251_to_utf8(std::string_view text) { return convert_code_page(text, "CP1251", "UTF-8"); }
std::string utf8_to_cp1251(std::string_view text) { return convert_code_page(text, "UTF-8", "CP1251"); }

const std::string& ansi_code_page() {
  // Read once per process; a later change of the variable has no effect.
  static const std::string cp = [] {
    const char* v = std::getenv("ORVALINTA_ANSI_CODEPAGE");
    return std::string(v && *v ? v : "CP1251");
  }();
  return cp;
}

std::string ansi_to_utf8(std::string_view text) {
  return convert_code_page(text, ansi_code_page().c_str(), "UTF-8");
}
std::string utf8_to_ansi(std::string_view text) {
  return convert_code_page(text, "UTF-8", ansi_code_page().c_str());
}

}  // namespace platform
