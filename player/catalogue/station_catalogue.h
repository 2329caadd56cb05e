#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/user_station_file.h"

// The station catalogue in memory: one StationRecord per station, in three groups
// (partner row, the user's own stations, the downloaded list), built from
// "stations.usr", "stations.dat" and "stations.check".

enum CheckState : std::int32_t {
  kCheckNone = 0,
  kCheckPassed = 1,
  kCheckFailed = 2,
  kCheckOwn = 3,  // partner or user station
};

// The user station record followed by the catalogue's codes; created zero-filled.
struct StationRecord : UserStationRecord {
  std::int32_t genreCode;     // line of genre.dat, -1 none
  std::int32_t bitrateIndex;  // entry of BitrateTexts
  std::int32_t countryCode;   // line of country.dat, -1 none
  std::int32_t gridRow;       // radioGrid row that shows the station
  std::int32_t checkState;    // CheckState
};
static_assert(sizeof(StationRecord) == 484, "station record layout");

// The distinct lower-cased bit-rate texts; lives for the whole run, a reload adds to it.
class BitrateTexts {
 public:
  static constexpr int kMaxEntries = 100;

  // Position of the entry equal to the lower-cased text; appended when new. -1 when the
  // list is full and the text is not in it.
  int add(std::string_view text);
  int find(std::string_view text) const;
  // Exchange sort by numeric value, as the filters expect the order to be.
  void sort();
  // The entry whose numeric value is nearest (ties: the first); 0 for an empty list.
  int nearest(int value) const;

  int size() const { return static_cast<int>(entries_.size()); }
  const std::string& entry(int i) const { return entries_[static_cast<size_t>(i)]; }
  // The leading number of the entry; 0 for an index outside the list.
  int value(int i) const;
  void clear() {
    entries_.clear();
    keys_.clear();
  }

 private:
  // A text of at most 7 bytes as one number (its length and bytes), else kNoKey: the
  // search of every row of a load compares numbers.
  static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
  static std::uint64_t key(std::string_view text);
  std::vector<std::string> entries_;
  std::vector<std::uint64_t> keys_;  // of each entry
};

// The codes of a station that the filters read and the refills write.
struct StationCodes {
  std::int32_t genreCode = 0;
  std::int32_t bitrateIndex = 0;
  std::int32_t countryCode = 0;
  std::int32_t gridRow = 0;
  std::int32_t checkState = 0;
};

// The text fields of a record that a view of the table gives, in record order; the stream
// URL is put together by StationRows::url().
enum class StationText { Name, Bitrate, City, Country, Genre, Id, Format };

// What many rows of a load have in common, kept once: a row whose URL is the playlist base
// followed by its id, or whose country or genre name is the line its code names, keeps no
// text of its own for it.
struct SharedStationTexts {
  std::string playlistBase;
  std::vector<std::string> countries, genres;
};

// Room for a stream URL and its NUL.
using UrlText = std::array<char, sizeof(UserStationRecord::streamUrl)>;

// The table of all stations; index i is the station's table index. A record whose fields
// are texts followed by zeros (every catalogue row) is kept as its texts alone, some 30
// bytes instead of 484, less what it shares with the other rows; any other is kept whole,
// byte for byte.
class StationRows {
 public:
  StationRows() = default;
  explicit StationRows(int count);  // count zero-filled records
  // An empty table whose rows share these texts where they can.
  explicit StationRows(std::shared_ptr<const SharedStationTexts> shared) : shared_(std::move(shared)) {}
  int size() const { return static_cast<int>(rows_.size()); }
  bool contains(int i) const { return i >= 0 && i < size(); }
  // A copy of the whole record; a zero-filled one outside the table. Const, so that a
  // write into the copy does not compile: the table is written through set().
  const StationRecord operator[](int i) const;
  // What the loops over the table read, without building records; i must be in the table.
  StationCodes codes(int i) const {
    const Row& row = rows_[static_cast<size_t>(i)];
    if (row.text & kWhole) [[unlikely]]
      return codesOfWhole(row);
    return {row.genreCode, row.bitrateIndex, row.countryCode, row.gridRow, row.checkState};
  }
  // A text field to its first NUL (the whole field when it has none); empty outside.
  std::string_view text(int i, StationText field) const;
  // The stream URL, in room or in the table; empty outside.
  std::string_view url(int i, UrlText& room) const;
  std::string url(int i) const;
  bool urlIs(int i, std::string_view url) const;

  void set(int i, const StationRecord& r);
  void setGridRow(int i, int row);
  void setBitrateIndex(int i, int index);
  void setCheckState(int i, int state);
  // Row to becomes a copy of row from (both in the table).
  void copyRow(int to, int from);
  // Appends a record whose fields are texts followed by zeros; a load knows its rows are.
  void appendClean(const StationRecord& r);
  void reserve(int rows, size_t textBytes);
  // Appends every row of part, in its order.
  void append(const StationRows& part);
  size_t textBytes() const { return texts_.size(); }
  // Room for parts appended in order: grow() once for all of them, then place() each one
  // (the places may be written on different threads at once).
  struct Place {
    int row = 0;
    std::uint32_t text = 0;
  };
  // False when the texts would reach beyond what an offset reaches, or a part shares other
  // texts (append() then).
  bool grow(const std::vector<const StationRows*>& parts, std::vector<Place>& places);
  void place(const StationRows& part, Place at);

 private:
  static constexpr int kTexts = 8;  // the record's text fields, the URL among them
  // Row::text: an offset in texts_, the shared texts the row takes, or kWhole | index in whole_.
  static constexpr std::uint32_t kWhole = 0x80000000u;
  static constexpr std::uint32_t kSharedCountry = 1u << 30, kSharedGenre = 1u << 29, kSharedUrl = 1u << 28;
  static constexpr std::uint32_t kOffsetMask = kSharedUrl - 1;
  // The codes in the sizes that every load gives (list lines, bit-rate entries, check
  // states); a row whose codes are larger is kept whole, and its codes with it.
  struct Row {
    std::int32_t gridRow = 0;
    std::uint32_t text = 0;
    std::int16_t genreCode = 0, countryCode = 0;
    std::int8_t bitrateIndex = 0;
    std::uint8_t checkState = 0;
    std::uint8_t length[kTexts] = {};  // of each text kept in texts_, 0 for a shared one
  };
  static_assert(sizeof(Row) == 24, "a row of the table");
  static bool fitsRow(const StationCodes& c);
  static void narrowInto(Row& row, const StationCodes& c);  // all but the grid row
  StationCodes codesOfWhole(const Row& row) const;
  Row packed(const StationRecord& r);
  Row kept(const StationRecord& r);  // whole
  // Sets a code in the row, or in its record when the row is whole or the value too large.
  template <typename Narrow>
  void setCode(int i, Narrow Row::*narrow, std::int32_t StationRecord::*wide, int value);
  // The shared text of field k that the row takes, if it takes one (not the URL).
  std::optional<std::string_view> sharedText(const Row& row, int k) const;
  std::string_view storedText(const Row& row, int k) const;
  bool fitsOffset(size_t bytes) const { return bytes < kOffsetMask - sizeof(UserStationRecord); }
  // Grows without zeroing what is written at once afterwards.
  template <typename T>
  struct Uninitialised : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = Uninitialised<U>;
    };
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... a) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
  };
  std::vector<Row> rows_;
  std::vector<char, Uninitialised<char>> texts_;
  std::vector<StationRecord> whole_;
  std::shared_ptr<const SharedStationTexts> shared_;
};

// The value at the start of a text: blanks, a sign, decimal digits; 0 without digits.
int leading_number(std::string_view text);

// Reads 1 to 8 hexadecimal digits of either case; nothing for any other text.
std::optional<std::uint32_t> parse_hex_field(std::string_view text);

// UTF-8 to Windows-1251 into a fixed field: what the code page lacks (and broken
// UTF-8) becomes "?", cut to size - 1 bytes, the rest zero.
void utf8_to_cp1251_field(std::string_view utf8, char* field, size_t size);

// Splits text into lines at CR LF, LF or CR; a final line break starts no line.
std::vector<std::string_view> split_text_lines(std::string_view text);

// What a catalogue line needs besides itself.
struct LineContext {
  const std::vector<std::string>* countryList = nullptr;
  const std::vector<std::string>* genreList = nullptr;
  std::string_view playlistBase;
};

// Parses one "stations.dat" line (UTF-8) into a zeroed record. The result holds the
// unmasked station id when field 0 was read.
std::optional<std::int32_t> parse_catalogue_line(std::string_view line, const LineContext& context,
                                                 StationRecord& record);

// One line of "stations.check": its first two fields (separated by blanks or control
// characters, runs counting as one).
struct CheckLine {
  std::string_view id;
  std::string_view result;
};
CheckLine split_check_line(std::string_view line);

// Everything a load reads, already taken from the files.
struct CatalogueInput {
  std::vector<UserStationRecord> userStations;
  std::string listText;        // "stations.dat" bytes, empty when missing
  std::string checkText;       // "stations.check" bytes
  bool checkPresent = false;   // "stations.check" exists
  int partnerId = 0;           // 0: no partner row
  const std::vector<std::string>* countryList = nullptr;
  const std::vector<std::string>* genreList = nullptr;
  std::string playlistBase;
  // Lines of "stations.dat" parsed per thread; 0 chooses by the list's size.
  int linesPerBlock = 0;
};

struct CatalogueLoad {
  StationRows table;
  int stationCount = 0;
  int specialRowCount = 0;
  int partnerId = 0;
  int partnerCatalogueRow = -1;  // table index of the catalogue row that carries partnerId
  int checkLines = -1;           // lines of "stations.check", -1 when absent
  int mismatchRow = -1;          // first catalogue table index whose check line did not match
};

// Row-level hooks of a load: each row after it is filled, and a check mismatch.
struct CatalogueLoadHooks {
  std::function<void(int i, int count)> rowDone;
  std::function<void()> mismatch;
};

// Builds the table: partner row, user rows, catalogue rows; updates bitrates (added to,
// then sorted) and every row's bitrateIndex.
CatalogueLoad build_catalogue(const CatalogueInput& input, BitrateTexts& bitrates,
                              const CatalogueLoadHooks& hooks = {});

// The three data files of a load.
struct CatalogueFiles {
  std::string userFile;   // stations.usr
  std::string listFile;   // stations.dat
  std::string checkFile;  // stations.check
};
CatalogueFiles catalogue_files(const std::string& dataFolder);
// The station list's two siblings: the download target and the time stamp.
std::string list_sibling(const std::string& listFile, const char* extension);

// Reads the files into an input; localListSize gets the list's size, -1 when it
// cannot be opened.
CatalogueInput read_catalogue_input(const CatalogueFiles& files, long long& localListSize);

// The partner id named by the language value: its leading decimal number.
int partner_id_from(const char* radioid);

// The splash gauge during a load: moves when the share done grew by a whole percent
// since the last move; the baseline is taken at the first row of the run.
class LoadProgress {
 public:
  // The gauge position to show, or nothing.
  std::optional<int> step(int i, int count);

 private:
  bool started_ = false;
  double baseline_ = 0;
};

// The grid cells of a station row, in Windows-1251: 0 empty, 1 list text, 2 bitrate,
// 3 table index, 4 URL, 5 genre, 6 city, 7 country. The texts are the table's own: they
// last while the table is not written.
class StationRowCells {
 public:
  static constexpr int kColumns = 8;
  // Catalogue rows always show their city, the partner and user rows only withCity.
  // numberLimit: at most this many bytes in column 1 (0: uncut). index must be in the table.
  void fill(const StationRows& table, int index, int specialRowCount, bool withCity, size_t numberLimit = 0);
  // The list text with the list number; cut to limit bytes (0: uncut).
  void fillNumbered(const StationRows& table, int index, int listNumber, bool withCity, size_t limit);
  const std::array<std::string_view, kColumns>& cells() const { return cells_; }

 private:
  void fillCommon(const StationRows& table, int index, bool withCity);
  std::array<std::string_view, kColumns> cells_{};
  UrlText urlText_;
  char listText_[192];
  char indexText_[16];
};

// Length of a fixed field's text (to its first NUL or its end).
template <size_t N>
std::string_view field_view(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::string_view(field, n);
}
