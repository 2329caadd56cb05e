/*
 * Holds an INI file as sections of lines in file order, so that Text can give back what was not
 * changed. parse fills the list, the readers look lines up through find, and the writers all end
 * in WriteString, which touches memory only until UpdateFile is called. The first section is
 * nameless and keeps the lines ahead of the first header. A key line whose raw text is empty is
 * one that was added or changed, and Text builds it from key and value.
 */
#include "platform/ini_file.h"

#include <cstdlib>
#include <climits>
#include <sys/stat.h>

#include "platform/atomic_file.h"

namespace platform {
namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Folds only A to Z, so bytes of 8-bit code pages must match exactly and the locale plays no part.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  struct stat st {};
  std::string text;
  if (stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Set before the read, so a file that exists but cannot be read still counts as existing.
    existed_ = true;
    if (read_whole_file(path_, text)) parse(text);
  }
  // Without a parse there is no nameless section yet; adding it keeps the rule that one stands in
  // front.
  if (sections_.empty() || !sections_.front().name.empty()) sections_.insert(sections_.begin(), Section{});
}

void IniFile::parse(const std::string& text) {
  sections_.push_back(Section{});
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string raw = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    // Text ends each line with CR LF itself, so a CR kept here would be doubled on writing.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string t = trim(raw);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      // A "[" line without "]" falls through and is kept as an ordinary line. Text after the "]"
      // survives in the stored header.
      if (close != std::string::npos) {
        sections_.push_back(Section{trim(t.substr(1, close - 1)), raw, {}});
        continue;
      }
    }
    Line line{raw, {}, {}};
    // Splits at the first "=": "a=b=c" has the key "a" and the value "b=c". A line such as "=x"
    // gets an empty key and is merely carried along.
    size_t eq = raw.find('=');
    if (!t.empty() && t.front() != ';' && eq != std::string::npos) {
      line.key = trim(raw.substr(0, eq));
      line.value = raw.substr(eq + 1);
    }
    sections_.back().lines.push_back(std::move(line));
  }
}

const IniFile::Section* IniFile::find_section(const std::string& section) const {
  // The nameless section is passed over, so keys ahead of the first header cannot be read or
  // changed by name.
  for (const Section& s : sections_)
    if (!s.name.empty() && same_name(s.name, section)) return &s;
  return nullptr;
}

IniFile::Section* IniFile::find_section(const std::string& section) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->find_section(section));
}

const IniFile::Line* IniFile::find(const std::string& section, const std::string& key) const {
  // Like the profile functions: the first section of the name, the first key in it.
  const Section* s = find_section(section);
  if (!s) return nullptr;
  for (const Line& l : s->lines)
    if (!l.key.empty() && same_name(l.key, key)) return &l;
  return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const Line* l = find(section, key);
  if (!l) return def;
  std::string v = trim(l->value);
  // Quotes come off after trimming, so spaces inside them survive. The length test keeps a lone
  // quote from counting as a pair.
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    v = v.substr(1, v.size() - 2);
  return v;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string v = ReadString(section, key, "");
  if (v.empty()) return def;
  const char* p = v.c_str();
  bool negative = false;
  // The sign comes before the base prefix, so "-0x10" reads as -16.
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int base = 10;
  if (*p == '$') {
    base = 16;
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (!*p) return def;
  char* end = nullptr;
  long long n = std::strtoll(p, &end, base);
  // strtoll would take a sign or space of its own, so "--5" has to be refused here, as is anything
  // left after the digits.
  if (*end || *p == '-' || *p == '+' || *p == ' ') return def;
  if (negative) n = -n;
  // Hexadecimal values of 32 bits wrap to signed: "$FFFFFFFF" gives -1, while decimal 4294967295
  // is out of range and gives def.
  if (base == 16 && n > INT_MAX && n <= static_cast<long long>(UINT_MAX)) n = static_cast<int>(static_cast<unsigned>(n));
  if (n < INT_MIN || n > INT_MAX) return def;
  return static_cast<int>(n);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // Words such as "yes" are not integers and therefore give def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const std::string& section) const { return find_section(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return find(section, key) != nullptr;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = find_section(section);
  if (!s) {
    sections_.push_back(Section{section, "[" + section + "]", {}});
    // Taken after push_back, which may move the sections and leave older pointers dangling.
    s = &sections_.back();
  }
  for (Line& l : s->lines)
    if (!l.key.empty() && same_name(l.key, key)) {
      l.value = value;
      // Without this Text would write the old line again, as it prefers raw text.
      l.raw.clear();
      return;
    }
  // After the section's last key, before the blank lines that part it from the next.
  size_t at = s->lines.size();
  while (at > 0 && s->lines[at - 1].key.empty() && trim(s->lines[at - 1].raw).empty()) --at;
  // With lines "a=1", "b=2" and a blank one, at drops from 3 to 2 and the new key lands before the
  // blank. Comments are not blank, so the key follows them.
  s->lines.insert(s->lines.begin() + static_cast<long>(at), Line{{}, key, value});
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    // A parsed header goes out as it was read, with its spacing and any trailing text.
    if (!s.name.empty()) out += (s.header.empty() ? "[" + s.name + "]" : s.header) + "\r\n";
    for (const Line& l : s.lines) out += (l.key.empty() || !l.raw.empty() ? l.raw : l.key + "=" + l.value) + "\r\n";
  }
  return out;
}

bool IniFile::UpdateFile() const { return write_file_atomically(path_, Text()); }

}  // namespace platform
