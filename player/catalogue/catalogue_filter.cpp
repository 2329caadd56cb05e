#include "player/catalogue/catalogue_filter.h"

#include <algorithm>
#include <cstring>

#include "support/util.h"

namespace {

// Maps byte to byte, so lengths never change: 0x41 becomes 0x61 and 0xC0 becomes 0xE0. Bytes
// outside the two ranges, 0xA8 for one, stay as they are.
struct LowerTable {
  unsigned char map[256];
  LowerTable() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) map[c] = static_cast<unsigned char>(c + 0x20);
    for (int c = 0xC0; c <= 0xDF; ++c) map[c] = static_cast<unsigned char>(c + 0x20);
  }
};
const LowerTable kLower;

std::string cut(std::string_view text, size_t n) { return std::string(text.substr(0, std::min(text.size(), n))); }

}  // namespace

// Neighbouring classes share their bounds: 64 passes classes 0 and 1, 128 passes 1 and 2. A bit
// rate of 0 passes none of the three.
bool bitrate_class_passes(int bitrateClass, int b) {
  switch (bitrateClass) {
    case 0:
      return b >= 8 && b <= 64;
    case 1:
      return b >= 64 && b <= 128;
    case 2:
      return b >= 128 && b <= 320;
    default:
      return true;
  }
}

std::string lower_copy(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(kLower.map[static_cast<unsigned char>(c)]);
  return s;
}

bool contains_text(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

bool is_reset_search(const CatalogueFilters& filters, std::string_view searchText, std::string_view placeholder) {
  return filters.all() && (searchText.empty() || searchText == placeholder);
}

SearchPlan plan_search(std::string_view searchText, std::string_view placeholder) {
  SearchPlan plan;
  // Texts are taken as C strings: a NUL ends them.
  searchText = searchText.substr(0, std::min(searchText.size(), std::strlen(std::string(searchText).c_str())));
  std::string place = lower_copy(cut(placeholder, 255));
  std::string text = lower_copy(cut(searchText, 255));
  // Typed text that has the placeholder anywhere in it counts as empty. An empty placeholder rules
  // nothing out, because contains_text never finds an empty needle.
  plan.nameTest = !text.empty() && !contains_text(text, place);
  if (plan.nameTest) plan.searchText = cut(text, 32);
  plan.number = leading_number(text);
  return plan;
}

// With 3 special rows and 10 stations, number 1 gives index 3 and 7 gives 9, while 8 gives -1. The
// sum is made in long long so that a huge typed number cannot overflow.
int list_number_station(int number, int specialRowCount, int stationCount) {
  if (number >= 1 && static_cast<long long>(number) + specialRowCount <= stationCount)
    return specialRowCount + number - 1;
  return -1;
}

StationMatcher::StationMatcher(const CatalogueFilters& filters, const BitrateTexts& bitrates,
                               std::string_view nameNeedle, bool nameTest)
    : filters_(filters), needle_(nameNeedle), nameTest_(nameTest) {
  // Each entry's class test once, not once per station.
  for (int i = 0; i < bitrates.size(); ++i)
    bitrateOk_.push_back(bitrate_class_passes(filters.bitrateFilter, bitrates.value(i)) ? 1 : 0);
  bitrateOutsideOk_ = bitrate_class_passes(filters.bitrateFilter, 0);
  countryTest_ = filters.countryFilter != kFilterAll;
  genreTest_ = filters.genreFilter != kFilterAll;
  // An empty needle would match every name, so dropping the test changes no result and spares
  // reading the names.
  if (needle_.empty()) nameTest_ = false;
}

bool StationMatcher::passesCodes(const StationCodes& r) const {
  if (filters_.bitrateFilter != kFilterAll) {
    // A station's index may lie outside the list, for example -1; it must not reach the vector and
    // is judged by the precomputed answer for bit rate 0.
    const bool inside = r.bitrateIndex >= 0 && r.bitrateIndex < static_cast<int>(bitrateOk_.size());
    if (!(inside ? bitrateOk_[static_cast<size_t>(r.bitrateIndex)] : bitrateOutsideOk_)) return false;
  }
  if (genreTest_ && r.genreCode != filters_.genreFilter) return false;
  if (countryTest_ && r.countryCode != filters_.countryFilter) return false;
  return true;
}

// Lowers the name into a stack buffer, avoiding an allocation per station; bytes beyond the
// record's field size are ignored.
bool StationMatcher::nameMatches(std::string_view name) const {
  char low[sizeof StationRecord::stationName];
  const size_t n = std::min(name.size(), sizeof low);
  for (size_t k = 0; k < n; ++k) low[k] = static_cast<char>(kLower.map[static_cast<unsigned char>(name[k])]);
  return std::string_view(low, n).find(needle_) != std::string_view::npos;
}

FilterPass run_filter_pass(const StationRows& table, const StationMatcher& matcher,
                           const std::function<bool()>& keepGoing, int every) {
  FilterPass pass;
  // A step of 0 would never advance the loop. With 600 stations and a step of 256, keepGoing is
  // asked before rows 0, 256 and 512.
  if (every < 1) every = 1;
  for (int start = 0; start < table.size(); start += every) {
    if (keepGoing && !keepGoing()) {
      pass.stopped = true;
      return pass;
    }
    const int end = std::min(table.size(), start + every);
    for (int j = start; j < end; ++j)
      if (matcher.passes(table, j)) pass.stations.push_back(j);
  }
  return pass;
}

int station_for_url(const StationRows& table, std::string_view text) {
  if (text.find("://") != std::string_view::npos) {
    for (int j = 0; j < table.size(); ++j)
      if (table.urlIs(j, text)) return j;
    return -1;
  }
  int n = leading_number(text);
  return n < 0 || n >= table.size() ? -1 : n;
}

// The name is sought in the text, not the reverse, and case counts. For "Radio Rock" a station
// "Radio" at row 2 wins over "Radio Rock" at row 5; empty names never match.
int station_for_name(const StationRows& table, std::string_view text) {
  for (int j = 0; j < table.size(); ++j)
    if (contains_text(text, table.text(j, StationText::Name))) return j;
  return -1;
}

FilterCounts count_stations(const StationRows& table, const BitrateTexts& bitrates, const CatalogueFilters& filters,
                            CountBy by, std::string_view searchText, std::string_view placeholder) {
  FilterCounts counts{};
  // Here the placeholder must be the whole text to count as empty, whereas plan_search looks for
  // it anywhere.
  bool nameTest = !(searchText.empty() || searchText == placeholder);
  std::string needle = nameTest ? lower_copy(cut(searchText, 255)) : std::string();
  CatalogueFilters others = filters;
  // The list's own filter is lifted, so each line counts the stations that choosing it would
  // leave.
  if (by == CountBy::Country) others.countryFilter = kFilterAll;
  else others.genreFilter = kFilterAll;
  StationMatcher matcher(others, bitrates, needle, nameTest);
  for (int j = 0; j < table.size(); ++j) {
    if (!matcher.passes(table, j)) continue;
    const StationCodes& r = table.codes(j);
    int code = by == CountBy::Country ? r.countryCode : r.genreCode;
    if (code >= 0 && code < kCountSlots) ++counts[static_cast<size_t>(code)];
  }
  return counts;
}

// Line i takes counts[i] and becomes item i + 1: "Jazz" with 12 stations reads "Jazz  -  12". One
// empty last line is dropped, and lines beyond the counters show no number.
std::vector<std::string> filter_list_items(std::string_view allItem, const std::vector<std::string>& lines,
                                           const FilterCounts& counts) {
  std::vector<std::string> items;
  items.reserve(lines.size() + 1);
  items.emplace_back(allItem);
  size_t n = lines.size();
  if (n > 0 && lines.back().empty()) --n;
  for (size_t i = 0; i < n; ++i) {
    if (i < counts.size() && counts[i] != 0) items.push_back(lines[i] + "  -  " + std::to_string(counts[i]));
    else items.push_back(lines[i]);
  }
  return items;
}

std::vector<std::string> bitrate_list_items(std::string_view allItem) {
  // "от 8 до 64", "от 64 до 128", "от 128 до 320" in Windows-1251.
  return {std::string(allItem), "\xEE\xF2 8 \xE4\xEE 64", "\xEE\xF2 64 \xE4\xEE 128", "\xEE\xF2 128 \xE4\xEE 320"};
}

// Each box ends 2 pixels above its edit. With the panel at top 500 and the edit at 10 within it,
// country and genre span 74 to 508 and bit rate 460 to 508. A genre edit 100 wide gets a 180 wide
// box, shifted 40 left to stay centred.
BoxPlace filter_box_place(FilterListKind kind, int downPanelLeft, int downPanelTop, const EditPlace& edit) {
  constexpr int kListTop = 74;
  switch (kind) {
    case FilterListKind::Country: {
      int width = std::max(edit.width, 180);
      return {downPanelLeft + edit.left, kListTop, width, downPanelTop + edit.top - kListTop - 2};
    }
    case FilterListKind::Genre: {
      int width = std::max(edit.width, 180);
      return {downPanelLeft + edit.left - (width - edit.width) / 2, kListTop, width,
              downPanelTop + edit.top - kListTop - 2};
    }
    case FilterListKind::Bitrate:
    default:
      // Right edges line up; the list is as wide as the edit.
      return {downPanelLeft + edit.left, downPanelTop - 40, edit.width, edit.top + 38};
  }
}
