#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "player/catalogue/station_catalogue.h"

// Filtering and searching the station catalogue, and the counts of the filter lists.
// Texts are Windows-1251.

inline constexpr int kFilterAll = 999;

struct CatalogueFilters {
  int countryFilter = kFilterAll;
  int genreFilter = kFilterAll;
  int bitrateFilter = kFilterAll;
  bool all() const { return countryFilter == kFilterAll && genreFilter == kFilterAll && bitrateFilter == kFilterAll; }
};

// Bit-rate class 0 (8..64), 1 (64..128), 2 (128..320), bounds inclusive; any other class
// lets every bit rate pass.
bool bitrate_class_passes(int bitrateClass, int bitrate);

// Lowers a copy (A-Z and the Windows-1251 capitals).
std::string lower_copy(std::string_view text);
// Whether needle occurs in haystack; an empty needle never does.
bool contains_text(std::string_view haystack, std::string_view needle);

// The whole catalogue, filters and the search text empty or the placeholder.
bool is_reset_search(const CatalogueFilters& filters, std::string_view searchText, std::string_view placeholder);

// What a filter pass does with the search text.
struct SearchPlan {
  bool nameTest = false;   // the text does not count as empty
  std::string searchText;  // at most 32 lower-cased bytes for the name test
  int number = 0;          // leading number of the lower-cased text
};
SearchPlan plan_search(std::string_view searchText, std::string_view placeholder);

// The list-number search: the table index shown for the number, or -1.
int list_number_station(int number, int specialRowCount, int stationCount);

// One station against the filters and the name test.
class StationMatcher {
 public:
  StationMatcher(const CatalogueFilters& filters, const BitrateTexts& bitrates, std::string_view nameNeedle,
                 bool nameTest);
  // Station j of the table (which must hold it).
  bool passes(const StationRows& table, int j) const {
    return passesCodes(table.codes(j)) && (!nameTest_ || nameMatches(table.text(j, StationText::Name)));
  }

 private:
  bool passesCodes(const StationCodes& codes) const;
  bool nameMatches(std::string_view name) const;
  CatalogueFilters filters_;
  std::vector<char> bitrateOk_;  // per BitrateList entry, under the bit-rate filter
  bool bitrateOutsideOk_ = false;  // an index outside the list counts as bit rate 0
  std::string needle_;
  bool nameTest_;
  bool countryTest_ = true;
  bool genreTest_ = true;
};

// A filter pass over the table in order. keepGoing is asked before the first station
// and then every `every` stations; when it says no, the pass stops with what it found.
struct FilterPass {
  std::vector<int> stations;  // table indices, in order
  bool stopped = false;
};
FilterPass run_filter_pass(const StationRows& table, const StationMatcher& matcher,
                           const std::function<bool()>& keepGoing = {}, int every = 256);

// url2ind: a text with "://" is looked up as a stream URL (first exact match), any
// other as a table index by its leading number; -1 when nothing fits.
int station_for_url(const StationRows& table, std::string_view text);
// name2ind: the first station whose name occurs within the text, or -1.
int station_for_name(const StationRows& table, std::string_view text);

// The counters of a filter list: stations per country (or genre) that pass the other
// two filters and the search text.
inline constexpr int kCountSlots = 512;
using FilterCounts = std::array<int, kCountSlots>;
enum class CountBy { Country, Genre };
FilterCounts count_stations(const StationRows& table, const BitrateTexts& bitrates, const CatalogueFilters& filters,
                            CountBy by, std::string_view searchText, std::string_view placeholder);

// The items of a country or genre list: the item that lifts the filter, then each line
// with "  -  " and its count when it is not 0.
std::vector<std::string> filter_list_items(std::string_view allItem, const std::vector<std::string>& lines,
                                           const FilterCounts& counts);
// The bit-rate list: the lifting item and the three fixed class texts (UTF-8 texts
// converted to Windows-1251).
std::vector<std::string> bitrate_list_items(std::string_view allItem);

// Where FilterBox opens, in the main window's client area.
struct BoxPlace {
  int left, top, width, height;
};
enum class FilterListKind { Bitrate = 0, Genre = 1, Country = 2 };
struct EditPlace {
  int left, top, width;  // the edit, relative to DownPanel
};
BoxPlace filter_box_place(FilterListKind kind, int downPanelLeft, int downPanelTop, const EditPlace& edit);
