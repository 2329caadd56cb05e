/*
 * Builds the station table from the user station file, the downloaded list and its check file, and
 * keeps it in a compact form. read_catalogue_input() gathers the file texts. build_catalogue()
 * parses the list lines in blocks, possibly on several threads, joins them behind the partner and
 * user rows, then settles check states and bit-rate indexes in row order. StationRows keeps a
 * record either packed, as narrow codes plus bytes in one shared text pool, or whole when packing
 * would lose something, and its readers hide the difference. Texts are handed out as views, so
 * they last only until the table grows or changes.
 */
#include "player/catalogue/station_catalogue.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>
#include <thread>
#include <sys/stat.h>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "support/build_constants.h"
#include "support/util.h"

namespace {

// Windows-1251 from Unicode, built once from the code page's own table.
class Cp1251Encoder {
 public:
  // Asks the code page for each byte above ASCII and keeps the answer as a pair, so byte 0xA8
  // becomes {U+0401, 0xA8}. A byte that decodes to nothing or to "?" has no character and is left
  // out.
  Cp1251Encoder() {
    for (int b = 0x80; b <= 0xFF; ++b) {
      char in[2] = {static_cast<char>(b), 0};
      std::string u = platform::cp1251_to_utf8(std::string_view(in, 1));
      char32_t cp = decode_one(u);
      if (cp != 0 && u != "?") high_.push_back({cp, static_cast<unsigned char>(b)});
    }
    // encode() searches this vector by bisection, so it must be in code point order.
    std::sort(high_.begin(), high_.end(), [](const Pair& a, const Pair& b) { return a.cp < b.cp; });
  }
  // ASCII and the main Cyrillic block are answered by arithmetic: U+0430 gives 0xC0 + 0x20 = 0xE0.
  // Other characters go through the table, and one the code page lacks becomes '?'.
  char encode(char32_t cp) const {
    if (cp < 0x80) return static_cast<char>(cp);
    if (cp >= 0x410 && cp <= 0x44F) return static_cast<char>(0xC0 + (cp - 0x410));
    auto it = std::lower_bound(high_.begin(), high_.end(), cp, [](const Pair& p, char32_t v) { return p.cp < v; });
    if (it != high_.end() && it->cp == cp) return static_cast<char>(it->byte);
    return '?';
  }

 private:
  struct Pair {
    char32_t cp;
    unsigned char byte;
  };
  // Reads one character of up to three bytes, which is enough because no Windows-1251 character
  // lies beyond U+FFFF. Returns 0 for anything else, which the constructor skips.
  static char32_t decode_one(const std::string& u) {
    if (u.empty()) return 0;
    auto c = static_cast<unsigned char>(u[0]);
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0 && u.size() >= 2) return ((c & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    if ((c & 0xF0) == 0xE0 && u.size() >= 3) return ((c & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    return 0;
  }
  std::vector<Pair> high_;
};

// Built on the first call. The language makes that initialisation thread-safe, and the object is
// const afterwards, so the parsing threads can share it without a lock.
const Cp1251Encoder& encoder() {
  static const Cp1251Encoder e;
  return e;
}

// Decodes one UTF-8 character at p; a broken sequence gives U+FFFD and one byte.
char32_t next_utf8(const unsigned char*& p, const unsigned char* end) {
  // The first byte is read without a test, so p must be below end on entry.
  unsigned char c = *p++;
  if (c < 0x80) return c;
  int extra;
  char32_t cp;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return 0xFFFD;
  }
  // Up to here only the lead byte has been consumed. A cut or broken sequence therefore costs one
  // byte, and decoding resumes at the byte after it.
  if (end - p < extra) return 0xFFFD;
  for (int k = 0; k < extra; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0xFFFD;
  for (int k = 0; k < extra; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  p += extra;
  // Smallest value that needs 1, 2 or 3 continuation bytes, indexed by extra. The bytes C0 80
  // decode to 0, which is below 0x80, and are refused as overlong; surrogates and values above
  // U+10FFFF are refused too. p already stands after the whole sequence here.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Converts into out (at most limit bytes); returns the bytes written.
size_t encode_into(std::string_view utf8, char* out, size_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  const Cp1251Encoder& e = encoder();
  size_t n = 0;
  // Each character becomes exactly one byte, so stopping at the limit cannot split a character. A
  // broken sequence arrives as U+FFFD, which the encoder turns into '?'.
  while (p < end && n < limit) {
    if (*p < 0x80) {
      out[n++] = static_cast<char>(*p++);
      continue;
    }
    out[n++] = e.encode(next_utf8(p, end));
  }
  return n;
}

// Cuts the text to size - 1 bytes and fills the rest with zeros, so the field is terminated; size
// must be at least 1. The zero fill matters beyond the terminator: StationRows::set() packs a
// record only if zeros follow its texts.
void copy_field(char* field, size_t size, std::string_view text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

template <size_t N>
void copy_field(char (&field)[N], std::string_view text) {
  copy_field(field, N, text);
}

void write_int(char* field, size_t size, long long value) {
  // A 64-bit number takes at most 20 characters with its sign, so to_chars cannot run out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  copy_field(field, size, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// A record text that came from a file: a field with no NUL loses its last byte, so
// every reader can rely on the terminator.
void terminate_fields(StationRecord& r) {
  r.stationName[sizeof r.stationName - 1] = 0;
  r.bitrateText[sizeof r.bitrateText - 1] = 0;
  r.cityName[sizeof r.cityName - 1] = 0;
  r.countryName[sizeof r.countryName - 1] = 0;
  r.genreName[sizeof r.genreName - 1] = 0;
  r.stationId[sizeof r.stationId - 1] = 0;
  r.streamUrl[sizeof r.streamUrl - 1] = 0;
  r.formatText[sizeof r.formatText - 1] = 0;
}

// Lowers a copy in place as a C string, then cuts it at its first NUL, so anything after an
// embedded NUL is dropped.
std::string lowered(std::string_view text) {
  std::string s(text);
  lower_cp1251(s.data());
  s.resize(std::strlen(s.c_str()));
  return s;
}

// A code masked into a list: its line, or -1 with an empty name.
void set_listed(std::string_view field, std::uint32_t mask, const std::vector<std::string>* list,
                std::int32_t& code, char* name, size_t nameSize) {
  // Code and name are reset first, so each early return below leaves the "not listed" state and
  // never a code without its name.
  code = -1;
  std::memset(name, 0, nameSize);
  if (field == "FFFF") return;
  auto value = parse_hex_field(field);
  if (!value) return;
  // A value with the top bit set turns negative in the cast and is refused by the range test, as
  // is a line past the end of the list.
  auto c = static_cast<std::int32_t>(*value ^ mask);
  if (!list || c < 0 || c >= static_cast<std::int32_t>(list->size())) return;
  code = c;
  copy_field(name, nameSize, (*list)[static_cast<size_t>(c)]);
}

// Where each text field of a record lies, in StationText order.
struct FieldPlace {
  size_t offset, size;
};
// The order is a contract: the k...Field constants, field_of() and the per-row length array all
// index by it. A field moved here must be moved in those places too.
constexpr FieldPlace kTextPlaces[] = {
    {offsetof(UserStationRecord, stationName), sizeof UserStationRecord::stationName},
    {offsetof(UserStationRecord, bitrateText), sizeof UserStationRecord::bitrateText},
    {offsetof(UserStationRecord, cityName), sizeof UserStationRecord::cityName},
    {offsetof(UserStationRecord, countryName), sizeof UserStationRecord::countryName},
    {offsetof(UserStationRecord, genreName), sizeof UserStationRecord::genreName},
    {offsetof(UserStationRecord, stationId), sizeof UserStationRecord::stationId},
    {offsetof(UserStationRecord, streamUrl), sizeof UserStationRecord::streamUrl},
    {offsetof(UserStationRecord, formatText), sizeof UserStationRecord::formatText},
};

const char* field_at(const UserStationRecord& r, int k) {
  return reinterpret_cast<const char*>(&r) + kTextPlaces[k].offset;
}
char* field_at(UserStationRecord& r, int k) { return reinterpret_cast<char*>(&r) + kTextPlaces[k].offset; }

std::string_view text_of(const UserStationRecord& r, int k) {
  const char* f = field_at(r, k);
  // Bounded by the field size, so a field without a NUL is read up to its end and no further.
  return std::string_view(f, strnlen(f, kTextPlaces[k].size));
}

// Places in kTextPlaces.
constexpr int kCountryField = 3, kGenreField = 4, kIdField = 5, kUrlField = 6;
// Format maps to place 7, since place 6 is the URL. Any other StationText value is taken as its
// place directly, so the enum and kTextPlaces must keep the same order.
constexpr int field_of(StationText t) { return t == StationText::Format ? 7 : static_cast<int>(t); }

// The line a code names, cut as a record field of that size holds it; nothing outside.
std::optional<std::string_view> listed_text(const std::vector<std::string>& list, std::int32_t code, size_t size) {
  // No value and an empty text are different answers: a comparison with an empty field succeeds
  // for an empty list line but fails for a code outside the list.
  if (code < 0 || static_cast<size_t>(code) >= list.size()) return std::nullopt;
  return std::string_view(list[static_cast<size_t>(code)]).substr(0, size - 1);
}

// Only zeros follow the field's text.
bool zeros_after_text(const char* field, size_t size) {
  // Bytes after the terminator would be lost in the packed form, so set() uses this to decide
  // whether a record may be packed.
  for (size_t k = strnlen(field, size); k < size; ++k)
    if (field[k]) return false;
  return true;
}

StationCodes codes_of(const StationRecord& r) {
  return {r.genreCode, r.bitrateIndex, r.countryCode, r.gridRow, r.checkState};
}

}  // namespace

StationRows::StationRows(int count) : rows_(static_cast<size_t>(count < 0 ? 0 : count)) {}

// Reserves rows and text bytes only; records kept whole are not counted.
void StationRows::reserve(int rows, size_t textBytes) {
  rows_.reserve(static_cast<size_t>(std::max(0, rows)));
  texts_.reserve(textBytes);
}

bool StationRows::fitsRow(const StationCodes& c) {
  // A value fits if it survives the cast to the narrow type and back. A bit-rate index of 127 fits
  // 8 signed bits, while 128 would come back as -128 and does not.
  auto in = [](std::int32_t v, auto narrow) { return v == static_cast<decltype(narrow)>(v); };
  return in(c.genreCode, std::int16_t{}) && in(c.countryCode, std::int16_t{}) && in(c.bitrateIndex, std::int8_t{}) &&
         in(c.checkState, std::uint8_t{});
}

// The casts lose nothing only if fitsRow() has accepted these codes first.
void StationRows::narrowInto(Row& row, const StationCodes& c) {
  row.genreCode = static_cast<std::int16_t>(c.genreCode);
  row.countryCode = static_cast<std::int16_t>(c.countryCode);
  row.bitrateIndex = static_cast<std::int8_t>(c.bitrateIndex);
  row.checkState = static_cast<std::uint8_t>(c.checkState);
}

StationCodes StationRows::codesOfWhole(const Row& row) const { return codes_of(whole_[row.text & ~kWhole]); }

// Stores the record unpacked; the row then holds kWhole and the record's index in whole_ in place
// of a text offset. The narrow codes of such a row are not filled in, so readers must take them
// from whole_.
StationRows::Row StationRows::kept(const StationRecord& r) {
  Row row;
  row.gridRow = r.gridRow;
  row.text = kWhole | static_cast<std::uint32_t>(whole_.size());
  whole_.push_back(r);
  return row;
}

// Copies the record's texts to the end of the pool and returns a row pointing at them. It does not
// look at spare bytes or at bytes after a terminator, which would be dropped; the caller must know
// that they are zero. Falls back to kept() when the pool offset or a code is too large.
StationRows::Row StationRows::packed(const StationRecord& r) {
  const StationCodes codes = codes_of(r);
  if (!fitsOffset(texts_.size()) || !fitsRow(codes)) return kept(r);
  Row row;
  row.gridRow = codes.gridRow;
  narrowInto(row, codes);
  std::string_view texts[kTexts];
  for (int k = 0; k < kTexts; ++k) texts[k] = text_of(r, k);
  row.text = static_cast<std::uint32_t>(texts_.size());
  if (shared_) {
    // A shared text is taken only where it gives back exactly the record's own.
    if (listed_text(shared_->countries, r.countryCode, kTextPlaces[kCountryField].size) == texts[kCountryField]) {
      row.text |= kSharedCountry;
      texts[kCountryField] = {};
    }
    if (listed_text(shared_->genres, r.genreCode, kTextPlaces[kGenreField].size) == texts[kGenreField]) {
      row.text |= kSharedGenre;
      texts[kGenreField] = {};
    }
    // Equal total length plus matching start and end proves that url is base followed by id,
    // without building the string. A URL that was cut to its field fails the length test and is
    // stored in full.
    const std::string_view base = shared_->playlistBase, url = texts[kUrlField], id = texts[kIdField];
    if (url.size() == base.size() + id.size() && url.starts_with(base) && url.ends_with(id)) {
      row.text |= kSharedUrl;
      texts[kUrlField] = {};
    }
  }
  size_t total = 0;
  for (int k = 0; k < kTexts; ++k) {
    // A length is held in one byte, so no text field may hold more than 255 characters. A shared
    // text has been emptied above and counts as 0.
    row.length[k] = static_cast<std::uint8_t>(texts[k].size());
    total += texts[k].size();
  }
  texts_.resize(texts_.size() + total);
  // Taken after the resize, which may move the buffer. The offset is masked because row.text may
  // already carry shared flags.
  char* out = texts_.data() + (row.text & kOffsetMask);
  for (const std::string_view t : texts) {
    if (!t.empty()) std::memcpy(out, t.data(), t.size());
    out += t.size();
  }
  return row;
}

// Skips the checks that set() makes, so the record must hold zeros after each text and in its
// spare bytes. Lines from parse_catalogue_line() in a zeroed record meet this.
void StationRows::appendClean(const StationRecord& r) { rows_.push_back(packed(r)); }

// Adds the rows of another table in bulk by shifting their offsets. That needs the same shared_
// object on both sides, because the shared flags of a row are resolved against the table it lives
// in.
void StationRows::append(const StationRows& part) {
  if (!fitsOffset(texts_.size() + part.texts_.size()) || part.shared_ != shared_) {
    // Beyond what an offset reaches, or other shared texts: row by row, as packed() decides anew.
    for (int k = 0; k < part.size(); ++k) {
      // The new row is only a slot for set(), which examines the record and chooses packed or
      // whole.
      rows_.emplace_back();
      set(size() - 1, part[k]);
    }
    return;
  }
  // Both bases are the sizes before the inserts; taken afterwards they would point past the added
  // data.
  const auto textBase = static_cast<std::uint32_t>(texts_.size());
  const auto wholeBase = static_cast<std::uint32_t>(whole_.size());
  texts_.insert(texts_.end(), part.texts_.begin(), part.texts_.end());
  whole_.insert(whole_.end(), part.whole_.begin(), part.whole_.end());
  for (Row row : part.rows_) {
    // Whole rows move by record count, packed ones by text bytes: with 1000 bytes already in the
    // pool, offset 40 becomes 1040. The flags survive the addition because the combined size was
    // checked above.
    row.text = (row.text & kWhole) ? kWhole | ((row.text & ~kWhole) + wholeBase) : row.text + textBase;
    rows_.push_back(row);
  }
}

// First half of a parallel append: makes room for the parts and works out where each goes. On
// false the table is unchanged, and the caller can use append() instead. On true place() must run
// once for each part before the new rows are read.
bool StationRows::grow(const std::vector<const StationRows*>& parts, std::vector<Place>& places) {
  size_t text = texts_.size(), rows = rows_.size();
  for (const StationRows* part : parts)
    if (!part->whole_.empty() || part->shared_ != shared_) return false;  // only packed rows alike are placed
  places.clear();
  for (const StationRows* part : parts) {
    // Running totals: a table with 2 rows and 10 bytes, given a part of 3 rows and 100 bytes and
    // then another, yields the places {2, 10} and {5, 110}.
    places.push_back({static_cast<int>(rows), static_cast<std::uint32_t>(text)});
    text += part->texts_.size();
    rows += part->rows_.size();
    if (!fitsOffset(text)) return false;
  }
  rows_.resize(rows);
  texts_.resize(text);  // not zeroed: every byte is placed
  return true;
}

// Writes only inside the range that grow() assigned to this part and resizes nothing, so different
// parts can be placed at the same time without a lock.
void StationRows::place(const StationRows& part, Place at) {
  if (!part.texts_.empty()) std::memcpy(texts_.data() + at.text, part.texts_.data(), part.texts_.size());
  Row* out = rows_.data() + at.row;
  for (Row row : part.rows_) {
    row.text += at.text;  // the offset alone: it stays below the flags
    *out++ = row;
  }
}

// Replaces the row, ignoring an index outside the table. A record with anything besides texts and
// zeros is kept whole so that it reads back byte for byte. The new texts go to the end of the
// pool; the old bytes are not overwritten, since a row made by copyRow() may share them.
void StationRows::set(int i, const StationRecord& r) {
  if (!contains(i)) return;
  bool clean = std::all_of(std::begin(r.spareBytes), std::end(r.spareBytes), [](char c) { return c == 0; });
  for (int k = 0; k < kTexts && clean; ++k) clean = zeros_after_text(field_at(r, k), kTextPlaces[k].size);
  rows_[static_cast<size_t>(i)] = clean ? packed(r) : kept(r);
}

template <typename Narrow>
void StationRows::setCode(int i, Narrow Row::*narrow, std::int32_t StationRecord::*wide, int value) {
  // Sets one code wherever the row keeps it. A value too wide for a packed row, such as bit-rate
  // index 200 in 8 signed bits, turns the row into a whole record. The index is not checked here
  // and must lie inside the table.
  Row& row = rows_[static_cast<size_t>(i)];
  if (row.text & kWhole) {
    whole_[row.text & ~kWhole].*wide = value;
  } else if (value == static_cast<Narrow>(value)) {
    row.*narrow = static_cast<Narrow>(value);
  } else {
    // operator[] gives an independent copy, and kept() grows whole_ but not rows_, so the
    // reference row is still valid for the assignment.
    StationRecord r = (*this)[i];
    r.*wide = value;
    row = kept(r);
  }
}

// A whole row has its grid row in two places, in the row and in the record; both are written so
// that they cannot disagree.
void StationRows::setGridRow(int i, int gridRow) {
  Row& row = rows_[static_cast<size_t>(i)];
  row.gridRow = gridRow;
  if (row.text & kWhole) whole_[row.text & ~kWhole].gridRow = gridRow;
}

void StationRows::setBitrateIndex(int i, int index) {
  setCode(i, &Row::bitrateIndex, &StationRecord::bitrateIndex, index);
}

void StationRows::setCheckState(int i, int state) { setCode(i, &Row::checkState, &StationRecord::checkState, state); }

// A copied packed row points at the same text bytes as its source. That works because set() writes
// a changed text elsewhere in the pool, never over the old one. Both indexes must lie inside the
// table.
void StationRows::copyRow(int to, int from) {
  const Row& row = rows_[static_cast<size_t>(from)];
  // A whole row gets a record of its own, so that its codes are set apart.
  rows_[static_cast<size_t>(to)] = (row.text & kWhole) ? kept(whole_[row.text & ~kWhole]) : row;
}

// No value means that the row has its own text in the pool. The URL is not handled here, since it
// has to be assembled from two parts.
std::optional<std::string_view> StationRows::sharedText(const Row& row, int k) const {
  if (k == kCountryField && (row.text & kSharedCountry))
    return listed_text(shared_->countries, row.countryCode, kTextPlaces[k].size);
  if (k == kGenreField && (row.text & kSharedGenre))
    return listed_text(shared_->genres, row.genreCode, kTextPlaces[k].size);
  return std::nullopt;
}

// The texts of a row lie back to back, so a field starts after the lengths before it: with lengths
// 10, 3, 0 and 0, field 4 begins 13 bytes in. Valid for packed rows only, as a whole row has an
// index in place of the offset.
std::string_view StationRows::storedText(const Row& row, int k) const {
  size_t at = row.text & kOffsetMask;
  for (int m = 0; m < k; ++m) at += row.length[m];
  return std::string_view(texts_.data() + at, row.length[k]);
}

// Rebuilds the full record as a copy; a change to it reaches the table only through set(). An
// index outside the table gives a zeroed record. For one field, text() or url() is cheaper.
const StationRecord StationRows::operator[](int i) const {
  StationRecord out{};
  if (!contains(i)) return out;
  const Row& row = rows_[static_cast<size_t>(i)];
  if (row.text & kWhole) {
    out = whole_[row.text & ~kWhole];
  } else {
    for (int k = 0; k < kTexts; ++k) {
      // The copy starts zeroed, so texts need no terminator written. The URL is left for the step
      // below, which may have to join base and id.
      std::string_view t = k == kUrlField ? std::string_view{} : sharedText(row, k).value_or(storedText(row, k));
      if (!t.empty()) std::memcpy(field_at(out, k), t.data(), t.size());
    }
    UrlText room;
    const std::string_view u = url(i, room);
    if (!u.empty()) std::memcpy(out.streamUrl, u.data(), u.size());
  }
  const StationCodes c = codes(i);
  out.genreCode = c.genreCode;
  out.bitrateIndex = c.bitrateIndex;
  out.countryCode = c.countryCode;
  out.gridRow = c.gridRow;
  out.checkState = c.checkState;
  return out;
}

// The view points into the table or its shared lists and is not NUL-terminated in a packed row.
// Anything that adds rows or replaces a record may invalidate it; copy it to keep it.
std::string_view StationRows::text(int i, StationText field) const {
  if (!contains(i)) return {};
  const Row& row = rows_[static_cast<size_t>(i)];
  const int k = field_of(field);
  if (row.text & kWhole) return text_of(whole_[row.text & ~kWhole], k);
  if (auto shared = sharedText(row, k)) return *shared;
  return storedText(row, k);
}

// The result lies either in the table or in room, depending on the row, so both must outlive the
// view, and a second call with the same room may overwrite the first result.
std::string_view StationRows::url(int i, UrlText& room) const {
  if (!contains(i)) return {};
  const Row& row = rows_[static_cast<size_t>(i)];
  if (row.text & kWhole) return text_of(whole_[row.text & ~kWhole], kUrlField);
  if (!(row.text & kSharedUrl)) return storedText(row, kUrlField);
  // It fitted its field when the row was packed.
  const std::string_view base = shared_->playlistBase, id = storedText(row, kIdField);
  std::memcpy(room.data(), base.data(), base.size());
  if (!id.empty()) std::memcpy(room.data() + base.size(), id.data(), id.size());
  return std::string_view(room.data(), base.size() + id.size());
}

std::string StationRows::url(int i) const {
  UrlText room;
  return std::string(url(i, room));
}

// Compares a shared URL by its two parts, with the same length, start and end test as packed(), so
// a search over many rows joins no strings.
bool StationRows::urlIs(int i, std::string_view url) const {
  if (!contains(i)) return false;
  const Row& row = rows_[static_cast<size_t>(i)];
  if ((row.text & kWhole) || !(row.text & kSharedUrl)) {
    UrlText room;
    return this->url(i, room) == url;
  }
  const std::string_view base = shared_->playlistBase, id = storedText(row, kIdField);
  return url.size() == base.size() + id.size() && url.starts_with(base) && url.ends_with(id);
}

// Reads spaces, one sign and digits, and stops at the first other character: "128k" gives 128,
// "-5" gives -5, and an empty text or one with no leading number gives 0.
int leading_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i++] - '0');
    // Held at INT_MAX + 1 so that v * 10 cannot overflow however many digits follow. The extra 1
    // lets "-2147483648" come out exactly; a positive value is brought back to INT_MAX by the
    // clamp.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

std::optional<std::uint32_t> parse_hex_field(std::string_view text) {
  // Each byte's digit value, 16 for a byte that is none; four fields of every line use it.
  static const auto digits = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(16);
    for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return t;
  }();
  // Eight digits fill 32 bits exactly, so a longer field is refused rather than losing its top
  // digits. "1F" gives 31; one bad character refuses the whole field.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text) {
    const std::uint8_t d = digits[static_cast<unsigned char>(c)];
    if (d == 16) return std::nullopt;
    v = (v << 4) | d;
  }
  return v;
}

// Leaves room for the terminator and zeroes the rest of the field, which appendClean() relies on.
void utf8_to_cp1251_field(std::string_view utf8, char* field, size_t size) {
  if (size == 0) return;
  size_t n = encode_into(utf8, field, size - 1);
  std::memset(field + n, 0, size - n);
}

std::vector<std::string_view> split_text_lines(std::string_view text) {
  // The lines are views into the caller's text, which must outlive them. "a\r\nb\n" gives "a" and
  // "b", "a\n\nb" gives "a", "" and "b", and an empty text gives no lines.
  std::vector<std::string_view> lines;
  // As many as there are LFs (CR-only lines are rare and merely grow the vector).
  size_t count = 1;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); !text.empty() && p < end &&
                                    (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));
       ++p)
    ++count;
  lines.reserve(count);
  size_t pos = 0;
  const char* d = text.data();
  const size_t n = text.size();
  // The next CR and the next LF, each found by a fast scan and kept until passed.
  auto next = [&](char c, size_t from) {
    const void* hit = from < n ? std::memchr(d + from, c, n - from) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - d) : n;
  };
  // Both positions are remembered between lines. In a text with LF alone, cr stays at n after one
  // scan; searching for it again on each line would read the rest of the text every time.
  size_t cr = next('\r', 0), lf = next('\n', 0);
  while (pos < n) {
    if (cr < pos) cr = next('\r', pos);
    if (lf < pos) lf = next('\n', pos);
    size_t end = std::min(cr, lf);
    lines.emplace_back(d + pos, end - pos);
    // The last line had no break after it.
    if (end == n) break;
    pos = end + 1;
    // CR LF is one break. The remembered LF now lies before pos, so the next round searches for a
    // new one.
    if (d[end] == '\r' && pos < n && d[pos] == '\n') ++pos;
  }
  return lines;
}

std::optional<std::int32_t> parse_catalogue_line(std::string_view line, const LineContext& context,
                                                 StationRecord& record) {
  // Splits at TABs into id, bit rate, country, genre, name and city, numbered 0 to 5, and ignores
  // what follows. The record must be zeroed beforehand, because skipped or unreadable fields are
  // left as they are. No value is returned when the id is missing, "0" or not hexadecimal, though
  // the other fields may still be filled. A line that starts with a TAB yields nothing.
  std::optional<std::int32_t> id;
  size_t pos = 0;
  int number = 0;
  const size_t n = line.size();
  while (pos < n && line[pos] != '\t' && number <= 5) {
    size_t end = line.find('\t', pos);
    if (end == std::string_view::npos) end = n;
    std::string_view field = line.substr(pos, end - pos);
    if (field != "0") {
      switch (number) {
        case 0:
          if (auto v = parse_hex_field(field)) {
            auto value = static_cast<std::int32_t>(*v ^ build::kStationIdMask);
            id = value;
            // The id is written as decimal text first, because the URL below is put together from
            // that field.
            write_int(record.stationId, sizeof record.stationId, value);
            // The playlist base and the id, cut to the field.
            const std::string_view base = context.playlistBase, digits = field_view(record.stationId);
            const size_t room = sizeof record.streamUrl - 1;
            // The base has first claim on the room and the digits get what is left, so a long base
            // shortens the id and cannot overrun the field.
            const size_t b = std::min(base.size(), room), k = std::min(digits.size(), room - b);
            std::memcpy(record.streamUrl, base.data(), b);
            std::memcpy(record.streamUrl + b, digits.data(), k);
            std::memset(record.streamUrl + b + k, 0, sizeof record.streamUrl - b - k);
          }
          break;
        case 1:
          if (field != "FF") {
            if (auto v = parse_hex_field(field))
              write_int(record.bitrateText, sizeof record.bitrateText,
                        static_cast<std::int32_t>(*v ^ build::kBitrateMask));
          }
          break;
        case 2:
          set_listed(field, build::kCountryMask, context.countryList, record.countryCode, record.countryName,
                     sizeof record.countryName);
          break;
        case 3:
          set_listed(field, build::kGenreMask, context.genreList, record.genreCode, record.genreName,
                     sizeof record.genreName);
          break;
        case 4:
          utf8_to_cp1251_field(field, record.stationName, sizeof record.stationName);
          break;
        case 5:
          utf8_to_cp1251_field(field, record.cityName, sizeof record.cityName);
          break;
      }
    }
    pos = end;
    ++number;
    if (pos < n) ++pos;  // the TAB after the field
    // An empty field has no text to visit, so further TABs just advance the number: in "A\t\tB"
    // the text B is field 2.
    while (pos < n && line[pos] == '\t') {
      ++pos;
      ++number;
    }
  }
  return id;
}

CheckLine split_check_line(std::string_view line) {
  CheckLine out;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // separators.
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  size_t pos = 0;
  std::string_view* slots[] = {&out.id, &out.result};
  for (std::string_view* slot : slots) {
    while (pos < line.size() && separator(line[pos])) ++pos;
    // "123 1" gives id "123" and result "1". When a part is missing its view is empty, so a blank
    // line matches no station id.
    size_t start = pos;
    while (pos < line.size() && !separator(line[pos])) ++pos;
    *slot = line.substr(start, pos - start);
  }
  return out;
}

// Returns the entry's index, or -1, ignoring letter case. Texts of up to seven bytes are compared
// as one integer, longer ones as strings.
int BitrateTexts::find(std::string_view text) const {
  // A bit-rate text is short: lowered on the stack, as every row of a load asks.
  char small[64];
  std::string large;
  std::string_view low;
  if (text.size() < sizeof small) {
    if (!text.empty()) std::memcpy(small, text.data(), text.size());  // an empty view may have no data
    small[text.size()] = 0;
    lower_cp1251(small);
    low = std::string_view(small, std::strlen(small));
  } else {
    large = lowered(text);
    low = large;
  }
  const std::uint64_t k = key(low);
  if (k != kNoKey) {
    // Different short texts have different keys, so when no key matches, the strings need not be
    // searched.
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] == k) return static_cast<int>(i);
    return -1;
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i] == low) return static_cast<int>(i);
  return -1;
}

std::uint64_t BitrateTexts::key(std::string_view text) {
  if (text.size() > 7) return kNoKey;
  // The length goes in the lowest byte and the characters above it: "128" gives 0x38323103. With
  // the length included, a text and the same text followed by a NUL do not collide.
  std::uint64_t k = text.size();
  for (size_t i = 0; i < text.size(); ++i) k |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * (i + 1));
  return k;
}

// Gives the index of an equal entry or adds a new one. Returns -1 once the list is full;
// build_catalogue() then falls back to nearest().
int BitrateTexts::add(std::string_view text) {
  int i = find(text);
  if (i >= 0) return i;
  if (size() >= kMaxEntries) return -1;
  entries_.push_back(lowered(text));
  // keys_ runs parallel to entries_, so the two must change together.
  keys_.push_back(key(entries_.back()));
  return size() - 1;
}

int BitrateTexts::value(int i) const { return i >= 0 && i < size() ? leading_number(entry(i)) : 0; }

// Orders by number: "320", "128", "64" becomes "64", "128", "320". Entries with equal numbers may
// change their relative order. Indexes handed out earlier no longer hold after this, so the caller
// must translate them.
void BitrateTexts::sort() {
  for (size_t j = 0; j < entries_.size(); ++j)
    for (size_t k = j; k < entries_.size(); ++k)
      if (leading_number(entries_[k]) < leading_number(entries_[j])) std::swap(entries_[j], entries_[k]);
  keys_.clear();
  for (const std::string& e : entries_) keys_.push_back(key(e));
}

// On a tie the lower index wins: with 64 and 128, a value of 96 gives 64. An empty list gives 0.
// The distance is 64-bit because the difference of two ints may not fit an int.
int BitrateTexts::nearest(int v) const {
  int best = 0;
  long long bestDistance = LLONG_MAX;
  for (int i = 0; i < size(); ++i) {
    long long d = std::llabs(static_cast<long long>(value(i)) - v);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

namespace {

// Lines parsed apart from the rest of a load: their rows, and what the load needs of them.
struct ParsedBlock {
  // Built with the same shared object as the final table, otherwise grow() refuses the block.
  StationRows rows;  // sharing the load's texts
  // Counted in list lines, not table rows; build_catalogue() adds specialRowCount. -1 means none.
  int firstMismatch = -1;     // the block's first line whose check line did not match
  int lastPartnerLine = -1;   // the block's last line that carries the partner id
};

// Parses lines [from, to) as rows firstRow + line; check states as if every earlier line
// matched its check line (the load clears them after the first mismatch).
void parse_block(const std::vector<std::string_view>& lines, int from, int to, int firstRow,
                 const std::vector<std::string_view>& checks, const CatalogueInput& input, ParsedBlock& out) {
  // Runs on several threads at once. It reads the common inputs and writes only to its own block.
  const LineContext context{input.countryList, input.genreList, input.playlistBase};
  size_t lineBytes = 0;
  for (int j = from; j < to; ++j) lineBytes += lines[static_cast<size_t>(j)].size();
  // A row's texts: at most its line, the URL and id, and the list names.
  out.rows.reserve(to - from, lineBytes + static_cast<size_t>(to - from) * (input.playlistBase.size() + 80));
  StationRecord r;
  for (int j = from; j < to; ++j) {
    std::memset(&r, 0, sizeof r);
    auto id = parse_catalogue_line(lines[static_cast<size_t>(j)], context, r);
    if (id) {
      // Check line j belongs to list line j, and the ids are compared as decimal text. With id
      // "15" on both sides, result "1" means passed and anything else failed. A list line without
      // a readable id is not compared, so it causes no mismatch.
      if (j < static_cast<int>(checks.size())) {
        CheckLine c = split_check_line(checks[static_cast<size_t>(j)]);
        if (c.id == field_view(r.stationId)) r.checkState = c.result == "1" ? kCheckPassed : kCheckFailed;
        else if (out.firstMismatch < 0) out.firstMismatch = j;
      }
      // Overwritten on each hit, so the last line with the partner's id wins.
      if (input.partnerId != 0 && *id == input.partnerId) out.lastPartnerLine = j;
    }
    // Equals the row's index in the final table, where the list lines follow the special rows.
    r.gridRow = firstRow + j;
    // A parsed line's fields are texts followed by zeros.
    out.rows.appendClean(r);
  }
}

// Runs work(0) .. work(count - 1), each on a thread of its own but the first, and waits
// for all; the first exception is thrown on after that.
void run_in_parallel(int count, const std::function<void(int)>& work) {
  // One slot for each call, so the threads can record failures without a lock. Calls of work
  // overlap in time and must not write to common data.
  std::vector<std::exception_ptr> failed(static_cast<size_t>(count));
  auto run = [&](int k) {
    // An exception that left a thread function would end the program, so it is kept here and
    // thrown on by the caller's thread.
    try {
      work(k);
    } catch (...) {
      failed[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(std::max(0, count - 1)));  // no growth once threads run
  for (int k = 1; k < count; ++k) {
    try {
      workers.emplace_back(run, k);
    } catch (const std::system_error&) {
      run(k);  // no thread to be had: the work is done here
    }
  }
  if (count > 0) run(0);
  // Joined before anything is thrown, because the workers refer to locals of this function.
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

// The lines parsed in blocks on threads of their own, the blocks in line order.
std::vector<ParsedBlock> parse_lines(const std::vector<std::string_view>& lines, int firstRow,
                                     const std::vector<std::string_view>& checks, const CatalogueInput& input,
                                     const std::shared_ptr<const SharedStationTexts>& shared) {
  const int n = static_cast<int>(lines.size());
  // A positive linesPerBlock fixes the block size; otherwise it follows from the list length and
  // the processor. 40000 lines on 8 threads give 40000 / 8192 = 4 blocks of 10000 lines.
  int perBlock = input.linesPerBlock;
  if (perBlock <= 0) {
    // Threads pay off only for a long list; a few are enough to hide the page faults.
    constexpr int kMinLines = 8192, kMaxThreads = 8;
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into
    // one thread.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{kMaxThreads}));
    const int blocks = std::clamp(n / kMinLines, 1, threads);
    perBlock = std::max(1, (n + blocks - 1) / blocks);
  }
  // An empty list still gets one block, which stays empty, so the callers need no special case.
  const int blocks = std::max(1, (n + perBlock - 1) / perBlock);
  std::vector<ParsedBlock> out(static_cast<size_t>(blocks));
  for (ParsedBlock& b : out) b.rows = StationRows(shared);
  run_in_parallel(blocks, [&](int b) {
    parse_block(lines, b * perBlock, std::min(n, (b + 1) * perBlock), firstRow, checks, input,
                out[static_cast<size_t>(b)]);
  });
  return out;
}

}  // namespace

CatalogueLoad build_catalogue(const CatalogueInput& input, BitrateTexts& bitrates, const CatalogueLoadHooks& hooks) {
  CatalogueLoad load;
  std::string_view list = input.listText;
  // A UTF-8 byte order mark would otherwise be part of the first id and make it unreadable.
  if (list.size() >= 3 && list.substr(0, 3) == "\xEF\xBB\xBF") list.remove_prefix(3);
  std::vector<std::string_view> lines = split_text_lines(list);
  // The splitter starts no line after a final break, so this drops one blank line at the end of
  // the list; further ones remain and become rows.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<std::string_view> checks;
  if (input.checkPresent) {
    checks = split_text_lines(input.checkText);
    load.checkLines = static_cast<int>(checks.size());
  }

  const int p = input.partnerId != 0 ? 1 : 0;
  const int nUser = static_cast<int>(input.userStations.size());
  load.partnerId = input.partnerId;
  load.specialRowCount = p + nUser;
  load.stationCount = load.specialRowCount + static_cast<int>(lines.size());

  // The lists are copied, so the table does not depend on the input's list pointers after the
  // load. The object is shared by table and blocks and must not change once rows have been packed
  // against it.
  auto shared = std::make_shared<SharedStationTexts>();
  shared->playlistBase = input.playlistBase;
  if (input.countryList) shared->countries = *input.countryList;
  if (input.genreList) shared->genres = *input.genreList;
  load.table = StationRows(shared);

  // The lines first, apart; all that depends on the rows before a row follows in order.
  std::vector<ParsedBlock> blocks = parse_lines(lines, load.specialRowCount, checks, input, shared);
  size_t catalogueText = 0;
  for (const ParsedBlock& b : blocks) catalogueText += b.rows.textBytes();
  StationRows& t = load.table;
  t.reserve(load.stationCount, catalogueText + static_cast<size_t>(load.specialRowCount) * sizeof(UserStationRecord));

  StationRecord r;
  for (int i = 0; i < load.specialRowCount; ++i) {
    std::memset(&r, 0, sizeof r);
    if (i < p) {
      // Stands in row 0 until the partner's row is found in the list, and remains if it is not.
      copy_field(r.stationName, "Partner not found");
      r.genreCode = -1;
      r.countryCode = -1;
    } else {
      static_cast<UserStationRecord&>(r) = input.userStations[static_cast<size_t>(i - p)];
      terminate_fields(r);
      r.genreCode = r.genreName[0] ? 0 : -1;
      r.countryCode = r.countryName[0] ? 0 : -1;
    }
    r.checkState = kCheckOwn;
    r.gridRow = i;
    // These rows are looked at: a user record may hold more than texts and zeros.
    t.appendClean(StationRecord{});
    t.set(i, r);
  }
  int mismatchLine = -1;
  std::vector<const StationRows*> parts;
  for (const ParsedBlock& b : blocks) parts.push_back(&b.rows);
  std::vector<StationRows::Place> places;
  // Each block copied into its place on a thread of its own: the fresh pages fault in parallel.
  if (t.grow(parts, places))
    run_in_parallel(static_cast<int>(parts.size()), [&](int b) { t.place(*parts[static_cast<size_t>(b)], places[static_cast<size_t>(b)]); });
  else
    for (const StationRows* part : parts) t.append(*part);
  for (const ParsedBlock& b : blocks) {
    // The blocks are in line order, so the first one with a mismatch holds the first of the whole
    // list, and the last partner hit is the one that stays.
    if (mismatchLine < 0) mismatchLine = b.firstMismatch;
    if (b.lastPartnerLine >= 0) load.partnerCatalogueRow = load.specialRowCount + b.lastPartnerLine;
  }
  // Frees the parsed copies early. The pointers in parts are invalid from here on.
  blocks.clear();
  if (mismatchLine >= 0) load.mismatchRow = load.specialRowCount + mismatchLine;
  // After the first mismatch the check list counts for no row.
  const int uncheckedFrom = mismatchLine >= 0 ? load.mismatchRow + 1 : load.stationCount;
  for (int i = uncheckedFrom; i < load.stationCount && i < load.specialRowCount + load.checkLines; ++i)
    t.setCheckState(i, kCheckNone);

  // Entries that the list had before this load keep their place until the sort.
  std::vector<int> preSort(static_cast<size_t>(load.stationCount), -1);
  // Runs in row order on one thread, because an entry's index depends on what was added before it.
  // The hooks are called from here too, so they see rows in ascending order.
  for (int i = 0; i < load.stationCount; ++i) {
    if (i == load.mismatchRow && hooks.mismatch) hooks.mismatch();
    preSort[static_cast<size_t>(i)] = bitrates.add(t.text(i, StationText::Bitrate));
    if (hooks.rowDone) hooks.rowDone(i, load.stationCount);
  }

  // The copy brings the list row's grid row with it, so that is set back to 0.
  if (p && load.partnerCatalogueRow >= 0) {
    t.copyRow(0, load.partnerCatalogueRow);
    t.setGridRow(0, 0);
  }

  // Sort, then point every row at its text's new place.
  std::vector<std::string> before;
  before.reserve(static_cast<size_t>(bitrates.size()));
  for (int k = 0; k < bitrates.size(); ++k) before.push_back(bitrates.entry(k));
  bitrates.sort();
  // Maps old index to new. If "320", "128" was sorted to "128", "320", moved is {1, 0}, and a row
  // that had index 0 gets 1.
  std::vector<int> moved(before.size(), 0);
  for (size_t k = 0; k < before.size(); ++k) moved[k] = bitrates.find(before[k]);
  for (int i = 0; i < load.stationCount; ++i) {
    // Row 0 now carries the texts of the copied list row, so it needs that row's index; its own
    // belonged to the placeholder.
    int old = (i == 0 && p && load.partnerCatalogueRow >= 0) ? preSort[static_cast<size_t>(load.partnerCatalogueRow)]
                                                            : preSort[static_cast<size_t>(i)];
    // A negative index means that the list was full when the row's text was offered; the row then
    // takes the entry closest in value.
    if (old >= 0) t.setBitrateIndex(i, moved[static_cast<size_t>(old)]);
    else t.setBitrateIndex(i, bitrates.nearest(leading_number(t.text(i, StationText::Bitrate))));
  }
  return load;
}

CatalogueFiles catalogue_files(const std::string& dataFolder) {
  return {platform::join_path(dataFolder, "stations.usr"), platform::join_path(dataFolder, "stations.dat"),
          platform::join_path(dataFolder, "stations.check")};
}

std::string list_sibling(const std::string& listFile, const char* extension) {
  // The dot must lie after the last slash, or it belongs to a folder: "/a.b/list" with ".tmp"
  // gives "/a.b/list.tmp", while "/a/stations.dat" gives "/a/stations.tmp".
  size_t slash = listFile.rfind('/');
  size_t dot = listFile.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return listFile + extension;
  return listFile.substr(0, dot) + extension;
}

// Fills in the file contents only; name lists, playlist base and partner id are for the caller to
// set before build_catalogue().
CatalogueInput read_catalogue_input(const CatalogueFiles& files, long long& localListSize) {
  CatalogueInput in;
  in.userStations = read_user_station_file(files.userFile);
  struct stat st {};
  // Presence and content are separate: a check file that exists but cannot be read counts as
  // present with an empty text.
  in.checkPresent = ::stat(files.checkFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (in.checkPresent && !platform::read_whole_file(files.checkFile, in.checkText)) in.checkText.clear();
  // Opened just to tell a list that cannot be opened, size -1, from an empty one, size 0.
  std::ifstream f(files.listFile, std::ios::binary);
  if (!f) {
    localListSize = -1;
    return in;
  }
  if (!platform::read_whole_file(files.listFile, in.listText)) in.listText.clear();
  localListSize = static_cast<long long>(in.listText.size());
  return in;
}

// 0 stands for no partner, so a null pointer or a text without a leading number means that the
// table gets no partner row.
int partner_id_from(const char* radioid) { return radioid ? leading_number(radioid) : 0; }

// Gives a percentage only when at least one point has been gained since the last one reported, so
// the display is not redrawn for each row. The first call just sets the baseline. With a count of
// 4, steps 0 to 3 give nothing, 26, 51 and 76.
std::optional<int> LoadProgress::step(int i, int count) {
  if (count <= 0) return std::nullopt;
  double q = static_cast<double>(i) / count * 100.0;
  if (!started_) {
    started_ = true;
    baseline_ = q;
  }
  if (q - baseline_ < 1) return std::nullopt;
  baseline_ = q;
  return static_cast<int>(q) + 1;
}

// Fills the cells except the name in cell 1, which the callers set. The cells are views into the
// table and into this object's buffers, so they last until the next fill or a change to the table.
void StationRowCells::fillCommon(const StationRows& table, int index, bool withCity) {
  cells_[0] = {};
  cells_[2] = table.text(index, StationText::Bitrate);
  auto res = std::to_chars(indexText_, indexText_ + sizeof indexText_, index);
  cells_[3] = std::string_view(indexText_, static_cast<size_t>(res.ptr - indexText_));
  cells_[4] = table.url(index, urlText_);
  cells_[5] = table.text(index, StationText::Genre);
  cells_[6] = withCity ? table.text(index, StationText::City) : std::string_view{};
  cells_[7] = table.text(index, StationText::Country);
}

void StationRowCells::fillNumbered(const StationRows& table, int index, int listNumber, bool withCity,
                                   size_t limit) {
  fillCommon(table, index, withCity);
  // An int takes at most 11 characters, so 16 are enough and leave room for the dot and the space.
  auto res = std::to_chars(listText_, listText_ + 16, listNumber);
  char* p = res.ptr;
  *p++ = '.';
  *p++ = ' ';
  std::string_view name = table.text(index, StationText::Name);
  // The name gets what the buffer has left, and the limit is applied afterwards to number and name
  // together: number 7, name "Jazz" and limit 5 give "7. Ja". A limit of 0 means no limit.
  size_t room = static_cast<size_t>(listText_ + sizeof listText_ - p);
  size_t take = std::min(name.size(), room);
  if (take) std::memcpy(p, name.data(), take);
  size_t len = static_cast<size_t>(p - listText_) + take;
  if (limit && len > limit) len = limit;
  cells_[1] = std::string_view(listText_, len);
}

void StationRowCells::fill(const StationRows& table, int index, int specialRowCount, bool withCity,
                           size_t numberLimit) {
  // List rows are numbered from 1: with 3 special rows, index 3 shows as "1. ". They show the city
  // whatever withCity says; special rows carry no number and follow withCity.
  if (index >= specialRowCount) {
    fillNumbered(table, index, index - specialRowCount + 1, true, numberLimit);
  } else {
    fillCommon(table, index, withCity);
    cells_[1] = table.text(index, StationText::Name);
  }
}
