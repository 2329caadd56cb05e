/*
 * Feeds small station lists, built with the fixture's line() and masked helpers, through the line
 * parser, the catalogue builder and the row table, and compares what comes out. A line and a
 * LineContext (country names, genre names, URL base) give one record; build_catalogue joins such
 * records with a partner row, user stations, a check list and a bit-rate list. In a loaded table
 * the special rows come first, partner before user stations, so a catalogue line's row is its
 * position plus the number of special rows. One table test takes its expected records from
 * parse_catalogue_line, so look at failures of the line tests first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "catalogue_fixture.h"
#include "testkit/temp_folder.h"

using namespace cattest;

namespace {

// Returns an owned string rather than a view, so the name stays valid after the record it was read
// from is gone.
std::string name_of(const StationRecord& r) { return std::string(field_view(r.stationName)); }

// One line and what the parser must make of it. The label goes into the failure trace, the texts
// are the expected record fields, and idRead says whether the parser returns an id at all.
struct LineCase {
  const char* what;
  std::string line;
  std::string id, url, bitrate, name, city, country, genre;
  int countryCode, genreCode;
  bool idRead;
};

}  // namespace

// A damaged field costs its own value and not the whole line: with nine digits in the id field the
// id is absent, yet the bit-rate behind it is still read as 1.
TEST(CatalogueLine, FieldsAndSplittingRules) {
  Lists lists;
  // The context holds pointers to the lists, so lists must outlive it.
  LineContext ctx{&lists.countries, &lists.genres, "http://pl.example/p?id="};
  const std::string base = "http://pl.example/p?id=";
  // The codes tell three outcomes apart. 0 with a name is list entry 0, such as Austria; 0 with an
  // empty name means the field was missing or a plain 0; -1 means the field was there but gave no
  // entry: FF or FFFF, bad hex, or a number outside the list. Code that reads a bare 0 as the
  // first country would therefore misjudge lines without that field.
  const LineCase cases[] = {
      {"full line", line(4711, 128, 1, 2, "Radio One", "Graz"), "4711", base + "4711", "128", "Radio One", "Graz",
       "Belgium", "Pop", 1, 2, true},
      {"line starting with TAB has no field", "\t" + masked_bitrate(64) + "\t\t\tName", "", "", "", "", "", "", "", 0, 0,
       false},
      {"two TABs skip field 1", masked_id(5) + "\t\t" + masked_country(2), "5", base + "5", "", "", "", "Canada", "", 2,
       0, true},
      {"a zero field is ignored", masked_id(6) + "\t0\t0\t0\t0\t0", "6", base + "6", "", "", "", "", "", 0, 0, true},
      {"FF and FFFF mean none", masked_id(7) + "\tFF\tFFFF\tFFFF\tN", "7", base + "7", "", "N", "", "", "", -1, -1,
       true},
      {"lower-case ffff is a masked value", masked_id(8) + "\t" + masked_bitrate(32) + "\tffff\tffff", "8", base + "8",
       "32", "", "", "", "", -1, -1, true},
      {"bad hex counts as absent", "XYZ\t12345678Z\tQQ\t-1\tName", "", "", "", "Name", "", "", "", -1, -1, false},
      {"nine digits are too many", "123456789\t" + masked_bitrate(1), "", "", "1", "", "", "", "", 0, 0, false},
      {"code outside the list", masked_id(9) + "\t\t" + masked_country(3) + "\t" + masked_genre(400), "9", base + "9",
       "", "", "", "", "", -1, -1, true},
      {"fields after the sixth are ignored", line(10, 8, 0, 0, "A", "B") + "\tC\tD", "10", base + "10", "8", "A", "B",
       "Austria", "Jazz", 0, 0, true},
      {"negative ids are signed decimal", line(-2, 320, 0, 3, "Neg", ""), "-2", base + "-2", "320", "Neg", "",
       "Austria", "News", 0, 3, true},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh zeroed record for each case, so a field the parser leaves out cannot show the value
    // of the case before.
    StationRecord r{};
    auto id = parse_catalogue_line(c.line, ctx, r);
    EXPECT_EQ(id.has_value(), c.idRead);
    EXPECT_EQ(field_view(r.stationId), c.id);
    EXPECT_EQ(field_view(r.streamUrl), c.url);
    EXPECT_EQ(field_view(r.bitrateText), c.bitrate);
    EXPECT_EQ(field_view(r.stationName), c.name);
    EXPECT_EQ(field_view(r.cityName), c.city);
    EXPECT_EQ(field_view(r.countryName), c.country);
    EXPECT_EQ(field_view(r.genreName), c.genre);
    EXPECT_EQ(r.countryCode, c.countryCode);
    EXPECT_EQ(r.genreCode, c.genreCode);
  }
  StationRecord lower{};
  std::string lowHex = masked_id(123);
  // tolower is undefined for negative values other than EOF, and char may be signed, hence the
  // cast to unsigned char first. The lower-case id must still give 123.
  for (char& ch : lowHex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(parse_catalogue_line(lowHex, ctx, lower));
  EXPECT_EQ(field_view(lower.stationId), "123");
}

// Record texts hold one byte per character, so a list in UTF-8 shrinks when it is read, and
// lengths are counted after the conversion.
TEST(CatalogueLine, TextBecomesWindows1251AndIsCut) {
  Lists lists;
  LineContext ctx{&lists.countries, &lists.genres, ""};
  StationRecord r{};
  // "Радио €" and a character the code page lacks, then broken UTF-8.
  parse_catalogue_line("0\t0\t0\t0\t\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE \xE2\x82\xAC \xE4\xB8\xAD\xFF", ctx, r);
  // Each two-byte Cyrillic letter becomes one byte and the three-byte euro sign becomes 88. The
  // three-byte character without a counterpart gives one question mark, and the stray FF gives the
  // second.
  EXPECT_EQ(field_view(r.stationName), "\xD0\xE0\xE4\xE8\xEE \x88 ??");
  StationRecord longer{};
  // Over-long texts are cut, not refused: of 300 bytes the name keeps 127, and of 50 the city
  // keeps 31.
  parse_catalogue_line("0\t0\t0\t0\t" + std::string(300, 'n') + "\t" + std::string(50, 'c'), ctx, longer);
  EXPECT_EQ(field_view(longer.stationName).size(), 127u);
  EXPECT_EQ(field_view(longer.cityName).size(), 31u);
  StationRecord zero{};
  // A lone 0 means "no value" in text fields as well, so a station cannot be called "0".
  parse_catalogue_line("0\t0\t0\t0\t0\t0", ctx, zero);
  EXPECT_EQ(field_view(zero.stationName), "");
}

TEST(CatalogueText, LinesAndHexAndNumbers) {
  // CR LF counts as one line end, while a lone LF and a lone CR count as one each: a, b, c and d
  // make four lines.
  EXPECT_EQ(split_text_lines("a\r\nb\nc\rd").size(), 4u);
  // A line end closes a line and opens none, so the last one adds nothing; a second end in a row
  // does close an empty line, which counts.
  EXPECT_EQ(split_text_lines("a\n").size(), 1u);
  EXPECT_EQ(split_text_lines("a\n\n").size(), 2u);
  EXPECT_EQ(split_text_lines("").size(), 0u);
  // Zero is a valid hex value, so failure has to be an empty optional: no digits, or a character
  // such as the x of 0x1. Eight digits F are the largest value that fits.
  EXPECT_EQ(parse_hex_field("fF"), 255u);
  EXPECT_FALSE(parse_hex_field(""));
  EXPECT_FALSE(parse_hex_field("0x1"));
  EXPECT_EQ(parse_hex_field("FFFFFFFF"), 0xFFFFFFFFu);
  // Leading blanks are skipped and reading stops at the first character that is no digit. Text
  // without a number gives 0, and a number too large stays at the top of a 32-bit int instead of
  // wrapping round.
  EXPECT_EQ(leading_number("  -12abc"), -12);
  EXPECT_EQ(leading_number("80s"), 80);
  EXPECT_EQ(leading_number("abc"), 0);
  EXPECT_EQ(leading_number("99999999999"), 2147483647);
  EXPECT_EQ(partner_id_from("radioid"), 0);
  EXPECT_EQ(partner_id_from("42 partner"), 42);
  // The id and the result come out without the blanks, the TAB and the control byte around them,
  // and words after the result are dropped.
  auto check = split_check_line("  4711 \t\x01 1 extra");
  EXPECT_EQ(check.id, "4711");
  EXPECT_EQ(check.result, "1");
  EXPECT_EQ(split_check_line("4711").result, "");
}

TEST(CatalogueLoad, GroupsInOrderWithPartnerAndUsers) {
  Lists lists;
  std::string dat;
  // The ids run from 100 to 107, so partner id 105 is the line at index 5.
  for (int k = 0; k < 8; ++k) dat += line(100 + k, 128, 0, 1, "Station " + std::to_string(k), "City") + "\r\n";
  // Line 5 carries the partner id 105.
  CatalogueInput in = input(lists, "\xEF\xBB\xBF" + dat, {}, false, 105);
  in.userStations.push_back(user_record("Mine", "User", "", "http://me.example/s"));
  in.userStations.push_back(user_record("Other", "", "Somewhere", "http://me.example/t"));
  BitrateTexts bitrates;
  CatalogueLoad load = build_catalogue(in, bitrates);
  // One partner row, two user stations and eight lines make 11 rows. The partner station appears
  // twice: as a copy in row 0 and in its own place, 3 + 5 = 8.
  ASSERT_EQ(load.stationCount, 11);
  EXPECT_EQ(load.specialRowCount, 3);
  EXPECT_EQ(load.partnerCatalogueRow, 3 + 5);
  const StationRows& t = load.table;
  EXPECT_EQ(name_of(t[0]), "Station 5");
  // The copy has a grid row of its own. Had it kept the one of the original, row 0 would claim
  // grid row 8.
  EXPECT_EQ(t[0].gridRow, 0);
  EXPECT_EQ(t[0].checkState, kCheckNone);
  EXPECT_EQ(name_of(t[8]), "Station 5");
  EXPECT_EQ(t[8].gridRow, 8);
  EXPECT_EQ(name_of(t[1]), "Mine");
  EXPECT_EQ(t[1].checkState, kCheckOwn);
  EXPECT_EQ(t[1].genreCode, 0);  // any genre counts under line 0
  // For user stations a code only says whether the text is filled in: an empty country gives -1,
  // while "Somewhere", which is in no list, gives 0.
  EXPECT_EQ(t[1].countryCode, -1);
  EXPECT_EQ(t[2].genreCode, -1);
  EXPECT_EQ(t[2].countryCode, 0);
  EXPECT_EQ(field_view(t[1].streamUrl), "http://me.example/s");
  EXPECT_EQ(name_of(t[3]), "Station 0");
  EXPECT_EQ(name_of(t[10]), "Station 7");

  StationRowCells cells;
  // The shown number counts catalogue stations alone: row 3 less 3 special rows, plus 1, is 1.
  // Cell 3 carries the table row itself. Special rows get no number, as the next fill shows.
  cells.fill(t, 3, load.specialRowCount, false);
  EXPECT_EQ(cells.cells()[1], "1. Station 0");
  EXPECT_EQ(cells.cells()[3], "3");
  EXPECT_EQ(cells.cells()[6], "City");
  cells.fill(t, 1, load.specialRowCount, false);
  EXPECT_EQ(cells.cells()[1], "Mine");
  EXPECT_EQ(cells.cells()[6], "");
  // Here the caller gives the number, 8, and a length. The cut applies to the finished text,
  // number included, so five characters leave "8. St".
  cells.fillNumbered(t, 10, 8, true, 5);
  EXPECT_EQ(cells.cells()[1], "8. St");
  EXPECT_EQ(cells.cells()[6], "City");
}

// No partner id and an unknown one differ: the first adds no row, the second adds a placeholder
// row with an empty URL, which moves the stations down by one.
TEST(CatalogueLoad, PartnerMissingOrNotFound) {
  Lists lists;
  std::string dat = line(1, 64, 0, 0, "A", "") + "\n" + line(2, 64, 0, 0, "B", "") + "\n";
  BitrateTexts bitrates;
  CatalogueLoad none = build_catalogue(input(lists, dat), bitrates);
  EXPECT_EQ(none.specialRowCount, 0);
  EXPECT_EQ(name_of(none.table[0]), "A");
  CatalogueLoad missing = build_catalogue(input(lists, dat, {}, false, 999), bitrates);
  ASSERT_EQ(missing.stationCount, 3);
  EXPECT_EQ(name_of(missing.table[0]), "Partner not found");
  EXPECT_EQ(missing.table[0].checkState, kCheckOwn);
  EXPECT_EQ(field_view(missing.table[0].streamUrl), "");
  EXPECT_EQ(missing.table[0].genreCode, -1);
}

TEST(CatalogueLoad, LineCountsAndEmptyLines) {
  Lists lists;
  BitrateTexts b;
  // An empty line in the middle still becomes a row, which keeps the positions in the station list
  // and the check list in step.
  EXPECT_EQ(build_catalogue(input(lists, "x\n\ny\n"), b).stationCount, 3);
  EXPECT_EQ(build_catalogue(input(lists, "x\n\ny\n\n"), b).stationCount, 3);
  EXPECT_EQ(build_catalogue(input(lists, "x\ry"), b).stationCount, 2);
  EXPECT_EQ(build_catalogue(input(lists, ""), b).stationCount, 0);
  // A byte order mark alone is not a line.
  EXPECT_EQ(build_catalogue(input(lists, "\xEF\xBB\xBF"), b).stationCount, 0);
}

// Check lines belong to stations by position, and the id in each guards that pairing. It is
// compared as text, so 012 does not match 12.
TEST(CatalogueLoad, CheckListStatesAndMismatch) {
  Lists lists;
  std::string dat;
  for (int k = 0; k < 6; ++k) dat += line(10 + k, 128, 0, 0, "S", "") + "\n";
  BitrateTexts b;
  {
    // Shorter list: rows past its end keep state 0.
    CatalogueLoad load = build_catalogue(input(lists, dat, "10\t1\n11\t0\n12\n", true), b);
    EXPECT_EQ(load.checkLines, 3);
    EXPECT_EQ(load.table[0].checkState, kCheckPassed);
    EXPECT_EQ(load.table[1].checkState, kCheckFailed);
    EXPECT_EQ(load.table[2].checkState, kCheckFailed);  // id matches, no result
    EXPECT_EQ(load.table[3].checkState, kCheckNone);
    EXPECT_EQ(load.mismatchRow, -1);
  }
  {
    // A leading zero is a mismatch: that row and every later one keep state 0.
    int mismatches = 0;
    CatalogueLoadHooks hooks;
    // The hook must fire once for the whole load, not once for each row after the mismatch.
    hooks.mismatch = [&] { ++mismatches; };
    std::string check = "10\t1\n11\t1\n012\t1\n13\t1\n14\t1\n15\t1\n16\t1\n17\t1\n";  // longer than the list
    CatalogueLoad load = build_catalogue(input(lists, dat, check, true), b, hooks);
    EXPECT_EQ(load.table[0].checkState, kCheckPassed);
    EXPECT_EQ(load.table[1].checkState, kCheckPassed);
    for (int i = 2; i < 6; ++i) EXPECT_EQ(load.table[i].checkState, kCheckNone) << i;
    EXPECT_EQ(load.mismatchRow, 2);
    EXPECT_EQ(mismatches, 1);
  }
  {
    // A check list that is present but empty is no mismatch: there is nothing to compare, and the
    // states stay at none.
    CatalogueLoad load = build_catalogue(input(lists, dat, "", true), b);
    EXPECT_EQ(load.checkLines, 0);
    EXPECT_EQ(load.table[0].checkState, kCheckNone);
  }
}

// A long list is parsed in blocks on several threads; whatever the block size, the load
// equals the one of a single block: rows, check states after a mismatch in any block, the
// partner row, the bit-rate order and the hooks' calls.
TEST(CatalogueLoad, BlocksGiveTheSingleBlockLoad) {
  Lists lists;
  const int kLines = 13;
  // The three kinds of line end take turns, so a block may begin after each of them.
  const char* ends[] = {"\r\n", "\n", "\r"};
  std::string dat;
  for (int k = 0; k < kLines; ++k) {
    // New bit-rates appear late, the partner id twice, one line has no id.
    std::string l = k == 6 ? "\t" + masked_bitrate(48) + "\t\tNo id" : line(100 + k % 9, 32 * (k % 5 + 1) + k / 7, k % 4, k % 3, "S" + std::to_string(k), "C");
    dat += l + ends[k % 3];
  }
  // Both ends of this range mean no mismatch: neither -1 nor 13 is ever reached by k, which runs
  // from 0 to 12.
  for (int mismatchAt = -1; mismatchAt < kLines + 1; ++mismatchAt) {
    std::string check;
    for (int k = 0; k < kLines; ++k) check += std::to_string(k == mismatchAt ? 1 : 100 + k % 9) + (k % 2 ? "\t1\n" : "\t0\n");
    // Runs the same input with a given block size and records the hooks' calls as texts, so their
    // order can be compared as well as their number.
    auto run = [&](int perBlock, std::vector<std::string>& calls, BitrateTexts& bitrates) {
      CatalogueInput in = input(lists, dat, check, true, 104);
      in.userStations.push_back(user_record("Mine", "User", "", "http://me.example/s"));
      in.linesPerBlock = perBlock;
      CatalogueLoadHooks hooks;
      hooks.rowDone = [&](int i, int count) { calls.push_back(std::to_string(i) + "/" + std::to_string(count)); };
      hooks.mismatch = [&] { calls.push_back("mismatch"); };
      return build_catalogue(in, bitrates, hooks);
    };
    std::vector<std::string> serialCalls;
    BitrateTexts serialBitrates;
    serialBitrates.add("320");  // a reload keeps what the list had
    // 1000 lines per block is far more than the 13 there are, so this load is the single block the
    // others are measured against.
    CatalogueLoad serial = run(1000, serialCalls, serialBitrates);
    ASSERT_EQ(serial.stationCount, kLines + 2);
    // The line without an id is not compared with its check line.
    const bool compared = mismatchAt >= 0 && mismatchAt < kLines && mismatchAt != 6;
    EXPECT_EQ(serial.mismatchRow, compared ? mismatchAt + 2 : -1);
    // The sizes go from one line per block to more lines than the list has; 12 leaves a single
    // line over. 0 must give the same load too.
    for (int perBlock : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14}) {
      SCOPED_TRACE("mismatch at " + std::to_string(mismatchAt) + ", lines per block " + std::to_string(perBlock));
      std::vector<std::string> calls;
      BitrateTexts bitrates;
      bitrates.add("320");
      CatalogueLoad load = run(perBlock, calls, bitrates);
      ASSERT_EQ(load.stationCount, serial.stationCount);
      EXPECT_EQ(load.mismatchRow, serial.mismatchRow);
      EXPECT_EQ(load.partnerCatalogueRow, serial.partnerCatalogueRow);
      EXPECT_EQ(load.checkLines, serial.checkLines);
      EXPECT_EQ(calls, serialCalls);
      ASSERT_EQ(bitrates.size(), serialBitrates.size());
      for (int k = 0; k < bitrates.size(); ++k) EXPECT_EQ(bitrates.entry(k), serialBitrates.entry(k));
      for (int i = 0; i < load.stationCount; ++i) {
        const StationRecord a = load.table[i], b = serial.table[i];
        // Comparing bytes also finds differences behind a text's NUL, which a comparison of texts
        // would miss.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "row " << i;
      }
    }
  }
}

// Entries are sorted by number, not as text, where 128 would come before 64. The line without a
// bit-rate adds an empty entry, which sorts first, and the second 64 adds none.
TEST(BitrateListTest, SortAndIndexes) {
  Lists lists;
  std::string dat = line(1, 128, 0, 0, "a", "") + "\n" + masked_id(2) + "\tFF\n" + line(3, 64, 0, 0, "c", "") + "\n" +
                    line(4, 320, 0, 0, "d", "") + "\n" + line(5, 64, 0, 0, "e", "") + "\n";
  BitrateTexts b;
  CatalogueLoad load = build_catalogue(input(lists, dat), b);
  ASSERT_EQ(b.size(), 4);
  EXPECT_EQ(b.entry(0), "");
  EXPECT_EQ(b.entry(1), "64");
  EXPECT_EQ(b.entry(2), "128");
  EXPECT_EQ(b.entry(3), "320");
  // 128 is the first bit-rate in the list but ends at index 2, so rows must hold indexes into the
  // sorted list and not into the order of arrival.
  for (int i = 0; i < load.stationCount; ++i)
    EXPECT_EQ(b.entry(load.table[i].bitrateIndex), field_view(load.table[i].bitrateText)) << i;
  // A reload keeps the old entries and adds new ones.
  CatalogueLoad again = build_catalogue(input(lists, line(9, 32, 0, 0, "z", "") + "\n"), b);
  EXPECT_EQ(b.size(), 5);
  // The new 32 sorts in front of the 64 that was already there, so an index taken from an earlier
  // load may no longer fit after a reload.
  EXPECT_EQ(b.entry(again.table[0].bitrateIndex), "32");
  // User texts are lower-cased.
  BitrateTexts u;
  EXPECT_EQ(u.add("128K"), 0);
  EXPECT_EQ(u.add("128k"), 0);
  EXPECT_EQ(u.entry(0), "128k");
}

// 130 different bit-rates are more than the list holds. A row whose value finds no place must
// still get a usable index, because the index is used to read the list.
TEST(BitrateListTest, FullListKeepsIndexesInside) {
  Lists lists;
  std::string dat;
  for (int k = 0; k < 130; ++k) dat += line(k + 1, 1000 + k, 0, 0, "s", "") + "\n";
  BitrateTexts b;
  CatalogueLoad load = build_catalogue(input(lists, dat), b);
  EXPECT_EQ(b.size(), BitrateTexts::kMaxEntries);
  for (int i = 0; i < load.stationCount; ++i) {
    ASSERT_GE(load.table[i].bitrateIndex, 0);
    ASSERT_LT(load.table[i].bitrateIndex, b.size());
  }
  // The last line has 1129, which is not in the list; 1099 is the largest value kept and so the
  // closest.
  EXPECT_EQ(b.entry(load.table[129].bitrateIndex), "1099");  // the nearest value
}

// step returns a value only when the gauge has to move. The object remembers how far it got, so a
// second run over the same 300 rows returns nothing.
TEST(LoadProgressTest, MovesOnlyOnTheFirstLoad) {
  LoadProgress p;
  std::vector<int> moves;
  for (int i = 0; i < 300; ++i)
    if (auto g = p.step(i, 300)) moves.push_back(*g);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.front(), 2);
  EXPECT_LE(moves.back(), 100);
  int later = 0;
  for (int i = 0; i < 300; ++i)
    if (p.step(i, 300)) ++later;
  EXPECT_EQ(later, 0);
}

TEST(CatalogueFiles, ReadsWhatIsThere) {
  testkit::TempFolder tmp;
  CatalogueFiles files = catalogue_files(tmp.path());
  // The sibling keeps the folder and the base name and changes the extension alone.
  EXPECT_EQ(list_sibling(files.listFile, ".tmp"), tmp.file("stations.tmp"));
  EXPECT_EQ(list_sibling(files.listFile, ".chk"), tmp.file("stations.chk"));
  long long size = 0;
  CatalogueInput none = read_catalogue_input(files, size);
  // -1 means there is no list file, which a size of 0 could not express. An empty check file, in
  // the same way, counts as present further down.
  EXPECT_EQ(size, -1);
  EXPECT_FALSE(none.checkPresent);
  EXPECT_TRUE(none.userStations.empty());
  tmp.write("stations.dat", "abc\n");
  tmp.write("stations.check", "");
  ASSERT_TRUE(write_user_station_file(files.userFile, {user_record("U", "User", "", "http://u.example/")}));
  CatalogueInput some = read_catalogue_input(files, size);
  EXPECT_EQ(size, 4);
  EXPECT_TRUE(some.checkPresent);
  ASSERT_EQ(some.userStations.size(), 1u);
  EXPECT_EQ(field_text(some.userStations[0].stationName), "U");
}

TEST(StationTable, RecordsComeBackByteForByte) {
  StationRecord plain{};
  std::strcpy(plain.stationName, "Plain");
  std::strcpy(plain.streamUrl, "http://pl.example/7");
  std::strcpy(plain.formatText, "MP3");
  plain.genreCode = 4;
  plain.checkState = kCheckPassed;
  // Bytes after a text's NUL and in the spare bytes, as a user station file may hold them.
  StationRecord odd = plain;
  // Ten bytes are "Town", a NUL, "left" and the closing NUL. strcpy would stop at the first NUL
  // and leave nothing behind it to test.
  std::memcpy(odd.cityName, "Town\0left", 10);
  odd.spareBytes[63] = 'x';
  std::memset(odd.bitrateText, '9', sizeof odd.bitrateText);  // no NUL at all

  StationRows t(3);
  t.set(0, plain);
  t.set(1, odd);
  for (int i : {0, 1}) {
    const StationRecord& expected = i == 0 ? plain : odd;
    StationRecord got = t[i];
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << i;
  }
  EXPECT_EQ(t.text(1, StationText::City), "Town");
  // A text without a NUL ends with its field: reading gives the 16 nines and does not run on into
  // the next field.
  EXPECT_EQ(t.text(1, StationText::Bitrate), std::string(16, '9'));
  EXPECT_EQ(t.url(0), "http://pl.example/7");
  EXPECT_EQ(t.text(0, StationText::Format), "MP3");
  EXPECT_EQ(t.codes(0).genreCode, 4);
  // A row copied and then given its own grid row; an untouched row and one outside read empty.
  t.copyRow(2, 0);
  // Setting the grid row of the copy must leave row 0 alone, which the check of codes(0) below
  // confirms.
  t.setGridRow(2, 9);
  EXPECT_EQ(t.text(2, StationText::Name), "Plain");
  EXPECT_EQ(t.codes(2).gridRow, 9);
  EXPECT_EQ(t.codes(0).gridRow, 0);
  StationRows fresh(1);
  StationRecord zero{};
  StationRecord first = fresh[0];
  EXPECT_EQ(std::memcmp(&first, &zero, sizeof zero), 0);
  EXPECT_EQ(fresh.text(5, StationText::Name), "");
  // A row index outside the table, even a negative one, reads as a zeroed record.
  StationRecord outside = fresh[-1];
  EXPECT_EQ(std::memcmp(&outside, &zero, sizeof zero), 0);
}

namespace {

// Every field as a view of the table, against the record's own.
void expect_views(const StationRows& t, int i, const StationRecord& r) {
  SCOPED_TRACE("row " + std::to_string(i));
  const std::pair<StationText, std::string_view> fields[] = {
      {StationText::Name, field_view(r.stationName)}, {StationText::Bitrate, field_view(r.bitrateText)},
      {StationText::City, field_view(r.cityName)},    {StationText::Country, field_view(r.countryName)},
      {StationText::Genre, field_view(r.genreName)},  {StationText::Id, field_view(r.stationId)},
      {StationText::Format, field_view(r.formatText)}};
  for (const auto& [field, text] : fields) EXPECT_EQ(t.text(i, field), text);
  const std::string url(field_view(r.streamUrl));
  EXPECT_EQ(t.url(i), url);
  EXPECT_TRUE(t.urlIs(i, url));
  // One character more and one character less must both fail, which rules out a comparison that
  // looks at a common beginning only.
  EXPECT_FALSE(t.urlIs(i, url + "0"));
  // For an empty URL size() - 1 wraps round, and substr would return the same empty text, which
  // rightly matches.
  if (!url.empty()) {
    EXPECT_FALSE(t.urlIs(i, url.substr(0, url.size() - 1)));
  }
  StationRowCells cells;
  cells.fill(t, i, 0, true);
  EXPECT_EQ(cells.cells()[4], url);
  EXPECT_EQ(cells.cells()[5], field_view(r.genreName));
  EXPECT_EQ(cells.cells()[7], field_view(r.countryName));
}

}  // namespace

// A table may take country and genre names from shared lists and build URLs from the shared base
// and the id. What it gives back must still equal the record the parser makes from the same line.
TEST(StationTable, SharedListNamesAndUrlsGiveBackTheParsedRecords) {
  Lists lists;
  lists.countries.push_back(std::string(40, 'L'));  // longer than the field: cut in the record
  lists.genres.push_back("");
  // 18 + 105 + 4 characters make 127, the longest URL a record holds, so no digit of the id fits
  // behind this base.
  const std::string longBase = "http://pl.example/" + std::string(105, 'b') + "?id=";
  const std::string lines[] = {
      line(4711, 128, 1, 2, "Radio One", "Graz"),
      line(12, 64, 3, 4, "Long country, empty genre", ""),
      masked_id(9) + "		" + masked_country(7) + "	" + masked_genre(400) + "	Outside the lists",
      "	" + masked_bitrate(48) + "			No id",
      line(-2, 320, 0, 3, "Negative", "Wien"),
      line(123456, 32, 2, 0, "Long id", "C"),
  };
  for (const std::string& base : {std::string("http://pl.example/p?id="), longBase, std::string()}) {
    std::string dat;
    for (const std::string& l : lines) dat += l + "\n";
    CatalogueInput in = input(lists, dat);
    in.playlistBase = base;
    in.userStations.push_back(user_record("Mine", "Jazz", "Austria", "http://me.example/s"));  // as lines 0 say
    in.userStations.push_back(user_record("Other", "Blues", "Elsewhere", base + "4711"));
    for (int perBlock : {0, 1, 4}) {
      SCOPED_TRACE("base of " + std::to_string(base.size()) + " bytes, lines per block " + std::to_string(perBlock));
      in.linesPerBlock = perBlock;
      BitrateTexts bitrates;
      CatalogueLoad load = build_catalogue(in, bitrates);
      ASSERT_EQ(load.stationCount, 2 + 6);
      const LineContext ctx{&lists.countries, &lists.genres, base};
      for (int i = 0; i < load.stationCount; ++i) {
        StationRecord expected{};
        if (i < 2) {
          // Assigning through the base type fills in the user's part alone; the codes of the
          // expected record stay zero.
          static_cast<UserStationRecord&>(expected) = in.userStations[static_cast<size_t>(i)];
        } else {
          parse_catalogue_line(lines[i - 2], ctx, expected);
        }
        const StationRecord got = load.table[i];
        // Only the user-record part is compared, because a load also sets values such as the grid
        // row, which the expected record lacks.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(UserStationRecord)), 0) << "row " << i;
        expect_views(load.table, i, expected);
      }
      EXPECT_EQ(load.table.text(2, StationText::Country), "Belgium");
      // Row 3 is the second line, after two user stations; its 40-letter country name is cut to
      // the 31 characters a record holds.
      EXPECT_EQ(load.table.text(3, StationText::Country), std::string(31, 'L'));
    }
  }
}

TEST(StationTable, RowsMovedBetweenTablesOfOtherSharedTexts) {
  // Builds the texts a table shares among its rows; genre 0 is Jazz in both tables, while base and
  // country 0 differ.
  auto texts = [](std::string base, std::vector<std::string> countries) {
    auto s = std::make_shared<SharedStationTexts>();
    s->playlistBase = std::move(base);
    s->countries = std::move(countries);
    s->genres = {"Jazz"};
    return s;
  };
  StationRecord r{};
  std::strcpy(r.stationName, "Moved");
  std::strcpy(r.stationId, "77");
  std::strcpy(r.streamUrl, "http://a.example/77");
  std::strcpy(r.countryName, "Austria");
  std::strcpy(r.genreName, "Jazz");
  r.countryCode = 0;
  r.genreCode = 0;
  StationRows part(texts("http://a.example/", {"Austria"}));
  // This record fits the shared texts of its table exactly: base plus id gives the URL, and
  // country 0 is Austria. In the second table neither is true, so its rows need texts of their
  // own.
  part.appendClean(r);
  part.appendClean(r);
  part.setGridRow(1, 5);
  // The other table shares another base and another line 0: the rows must keep their own texts.
  StationRows whole(texts("http://b.example/", {"Belgium"}));
  whole.appendClean(r);
  whole.append(part);
  ASSERT_EQ(whole.size(), 3);
  for (int i = 0; i < 3; ++i) {
    StationRecord expected = r;
    // Row 0 was there before the append, so row 2 is the second row of the other table, the one
    // given grid row 5.
    expected.gridRow = i == 2 ? 5 : 0;
    const StationRecord got = whole[i];
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << i;
    expect_views(whole, i, expected);
  }
  std::vector<StationRows::Place> places;
  EXPECT_FALSE(whole.grow({&part}, places));  // placed rows would read the other table's texts
}

TEST(StationTable, CodesOfAnySizeComeBack) {
  StationRecord base{};
  std::strcpy(base.stationName, "Codes");
  std::strcpy(base.streamUrl, "http://c.example/1");
  struct Case {
    const char* what;
    std::int32_t genre, country, bitrateIndex, checkState;
  };
  // Each case after the first steps outside one narrow integer type: 40000 is above 32767, -40000
  // below -32768, 300 above 255, and -1 is negative. A table that packs codes tightly must still
  // return them unchanged.
  const Case cases[] = {
      {"a load's sizes", 3, -1, 99, kCheckOwn},
      {"genre beyond 16 bits", 40000, 0, 0, 0},
      {"country below 16 bits", 0, -40000, 0, 0},
      {"bit-rate index beyond 8 bits", 0, 0, 300, 0},
      {"negative check state", 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationRecord r = base;
    r.genreCode = c.genre;
    r.countryCode = c.country;
    r.bitrateIndex = c.bitrateIndex;
    r.checkState = c.checkState;
    r.gridRow = 70000;
    StationRows t(4);
    t.set(0, r);
    // Reads a row both ways, as a whole record and through codes(), since the two must agree
    // whatever the size of the codes.
    auto expect_row = [&](int i, const StationRecord& e) {
      const StationRecord got = t[i];
      EXPECT_EQ(std::memcmp(&got, &e, sizeof got), 0) << i;
      const StationCodes codes = t.codes(i);
      EXPECT_EQ(codes.genreCode, e.genreCode);
      EXPECT_EQ(codes.countryCode, e.countryCode);
      EXPECT_EQ(codes.bitrateIndex, e.bitrateIndex);
      EXPECT_EQ(codes.checkState, e.checkState);
      EXPECT_EQ(codes.gridRow, e.gridRow);
      EXPECT_EQ(t.text(i, StationText::Name), "Codes");
    };
    expect_row(0, r);
    // A copy is set apart from its original; codes of any size are set on either.
    t.copyRow(1, 0);
    t.setGridRow(1, 2);
    t.setBitrateIndex(1, 1000);
    t.setCheckState(1, kCheckPassed);
    StationRecord copy = r;
    copy.gridRow = 2;
    copy.bitrateIndex = 1000;
    copy.checkState = kCheckPassed;
    expect_row(0, r);
    expect_row(1, copy);
    // Now the bit-rate index goes from large to small while the check state goes from small to
    // large. Row 0 is read again afterwards, because a copy that still shared its codes would
    // change the original too.
    t.setBitrateIndex(1, 5);
    t.setCheckState(1, 400);
    copy.bitrateIndex = 5;
    copy.checkState = 400;
    expect_row(1, copy);
    expect_row(0, r);
  }
}

TEST(CatalogueBadInput, UserRecordsWithoutNulsAreTerminated) {
  Lists lists;
  CatalogueInput in = input(lists, "");
  UserStationRecord r;
  // Fills the whole record with letters, so no text in it has an end. The strlen calls below are
  // valid only if the load puts a NUL in the last byte of each field.
  std::memset(&r, 'A', sizeof r);
  in.userStations.push_back(r);
  BitrateTexts b;
  CatalogueLoad load = build_catalogue(in, b);
  ASSERT_EQ(load.stationCount, 1);
  const StationRecord& s = load.table[0];
  EXPECT_EQ(std::strlen(s.stationName), 127u);
  EXPECT_EQ(std::strlen(s.bitrateText), 15u);
  EXPECT_EQ(std::strlen(s.streamUrl), 127u);
  EXPECT_EQ(std::strlen(s.formatText), 15u);
  // Fifteen letters are no number, yet the row still needs an index that is not negative.
  EXPECT_GE(s.bitrateIndex, 0);
}

TEST(CatalogueBadInput, HugeLinesAndNoise) {
  Lists lists;
  // Three lines of about a megabyte each, with an endless hex field, an endless name and nothing
  // but TABs, come before one ordinary line. Each must cost one row and leave the lines after it
  // readable.
  std::string huge = masked_id(1) + "\t" + std::string(1 << 20, 'F') + "\n" + "0\t0\t0\t0\t" +
                     std::string(1 << 20, 'x') + "\n" + std::string(1 << 20, '\t') + "\n" + line(3, 8, 0, 0, "ok", "");
  BitrateTexts b;
  CatalogueLoad load = build_catalogue(input(lists, huge, std::string(1 << 20, '1'), true), b);
  ASSERT_EQ(load.stationCount, 4);
  // A hex field with too many digits counts as absent, while the over-long name in the next row is
  // merely cut.
  EXPECT_EQ(field_view(load.table[0].bitrateText), "");
  EXPECT_EQ(field_view(load.table[1].stationName).size(), 127u);
  EXPECT_EQ(name_of(load.table[3]), "ok");
}
