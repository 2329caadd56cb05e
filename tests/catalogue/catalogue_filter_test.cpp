/*
 * Checks searching, filtering, counting and listing of a station catalogue. Tests that need rows
 * each build their own sample: list lines are encoded with the fixture's masks, build_catalogue
 * turns them into a table, and that table is read by filter passes, by lookups on URL or name, and
 * by counts per filter line. The sample's attributes follow remainders of n, so expected sizes can
 * be worked out by hand. Two user rows come first, which puts station n at row n + 1. The
 * remaining tests check the plain rules for bit rates, search texts, list numbers and box places
 * without a catalogue.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "player/catalogue/catalogue_filter.h"

using namespace cattest;

namespace {

// Two user rows, then catalogue stations 1..100: station n has bit rate 8/64/128/320/0
// by n mod 5, country n mod 3, genre n mod 4, name "Station n" (n = 7: "Jazz Café 7").
struct Catalogue {
  Lists lists;
  BitrateTexts bitrates;
  CatalogueLoad load;
  Catalogue() {
    std::string dat;
    const int rates[] = {8, 64, 128, 320, 0};
    for (int n = 1; n <= 100; ++n) {
      std::string name = n == 7 ? "Jazz Caf\xC3\xA9 7" : "Station " + std::to_string(n);
      int rate = rates[n % 5];
      // Stations with n mod 5 = 4, twenty in all, get a handwritten line instead: a fixed second
      // field in place of a masked bit rate, and no city field at the end.
      std::string l = rate ? line(1000 + n, rate, n % 3, n % 4, name, "C")
                           : masked_id(1000 + n) + "\tFF\t" + masked_country(n % 3) + "\t" + masked_genre(n % 4) +
                                 "\t" + name;
      dat += l + "\n";
    }
    // The input holds pointers into lists, so lists must stay alive until build_catalogue has run.
    CatalogueInput in = input(lists, dat);
    in.userStations.push_back(user_record("My Own", "User", "", "http://own.example/1"));
    in.userStations.push_back(user_record("\xC4\xEE\xEC", "", "", "http://own.example/1"));  // "Дом"
    load = build_catalogue(in, bitrates);
  }
  // Mirrors a user's search: the text is planned first, then the filters and the planned text go
  // to one matcher. Results are row indexes, not station ids.
  std::vector<int> pass(const CatalogueFilters& f, std::string_view text, std::string_view placeholder = "Search") {
    SearchPlan plan = plan_search(text, placeholder);
    // A text that yields a non-zero number switches the name test off, so "500" leaves just the
    // filters to decide.
    StationMatcher m(f, bitrates, plan.searchText, plan.nameTest && plan.number == 0);
    return run_filter_pass(load.table, m).stations;
  }
};

}  // namespace

TEST(BitrateClasses, BoundsAreInclusive) {
  // Neighbouring classes share their bounds: 64 passes in 0 and 1, 128 in 1 and 2. Class numbers
  // such as 5 and 999 accept even 0 and negative rates.
  struct Case {
    int cls, b;
    bool passes;
  } cases[] = {{0, 8, true},    {0, 7, false},   {0, 64, true},  {1, 64, true},  {1, 128, true},
               {2, 128, true},  {2, 320, true},  {2, 321, false}, {1, 0, false}, {5, 0, true},
               {999, -3, true}, {0, 65, false}};
  for (const Case& c : cases) EXPECT_EQ(bitrate_class_passes(c.cls, c.b), c.passes) << c.cls << " " << c.b;
}

TEST(SearchPlanTest, PlaceholderNumbersAndCut) {
  // The placeholder inside a longer text, in another case, is enough to drop the name test.
  SearchPlan research = plan_search("Research", "Search");
  EXPECT_FALSE(research.nameTest);
  SearchPlan number = plan_search("80s", "Search");
  EXPECT_EQ(number.number, 80);
  EXPECT_TRUE(number.nameTest);
  SearchPlan zero = plan_search("0", "Search");
  EXPECT_EQ(zero.number, 0);
  EXPECT_EQ(zero.searchText, "0");
  // The planned text is lower case and cut to 32 characters.
  SearchPlan longText = plan_search(std::string(40, 'A'), "Search");
  EXPECT_EQ(longText.searchText, std::string(32, 'a'));
  SearchPlan cyr = plan_search("\xC4\xCE\xCC", "Search");  // upper-case Cyrillic
  EXPECT_EQ(cyr.searchText, "\xE4\xEE\xEC");
  EXPECT_FALSE(plan_search("", "Search").nameTest);
  EXPECT_TRUE(is_reset_search({}, "", "Search"));
  EXPECT_TRUE(is_reset_search({}, "Search", "Search"));
  // Reset compares the placeholder exactly, unlike the name test above, and also needs every
  // filter at its default.
  EXPECT_FALSE(is_reset_search({}, "search", "Search"));
  EXPECT_FALSE(is_reset_search({1, kFilterAll, kFilterAll}, "", "Search"));
}

TEST(ListNumber, RangeOfTheCatalogue) {
  // Arguments are the number, the count of user rows and the count of all rows. Number 5 gives row
  // 2 + 5 - 1 = 6; with 10 rows, 8 is the last valid number.
  EXPECT_EQ(list_number_station(5, 2, 10), 6);
  EXPECT_EQ(list_number_station(8, 2, 10), 9);
  EXPECT_EQ(list_number_station(9, 2, 10), -1);
  EXPECT_EQ(list_number_station(0, 2, 10), -1);
  EXPECT_EQ(list_number_station(-1, 2, 10), -1);
  // Adding the user rows to the largest int would overflow, so the range check has to hold for
  // this number too.
  EXPECT_EQ(list_number_station(2147483647, 2, 10), -1);
}

TEST(FilterPassTest, FiltersAndNames) {
  Catalogue c;
  ASSERT_EQ(c.load.stationCount, 102);
  // Genre 0: the first user row (genre code 0) and stations n with n mod 4 == 0.
  auto genre = c.pass({kFilterAll, 0, kFilterAll}, "");
  ASSERT_EQ(genre.size(), 1u + 25u);
  EXPECT_EQ(genre.front(), 0);
  // Row k holds station k - 1, hence the shift before the remainder: station 4 is row 5.
  for (size_t k = 1; k < genre.size(); ++k) EXPECT_EQ((genre[k] - 1) % 4, 0);
  // Bit-rate class 0: 8 and 64, never the stations without a bit rate.
  auto slow = c.pass({kFilterAll, kFilterAll, 0}, "");
  for (int j : slow) {
    int b = c.bitrates.value(c.load.table[j].bitrateIndex);
    EXPECT_TRUE(b == 8 || b == 64) << j;
  }
  // Two of the five rates fit, giving 40 of 100 stations; both user rows have 128 and fall out.
  EXPECT_EQ(slow.size(), 40u);
  // Names ignore case, Cyrillic included.
  EXPECT_EQ(c.pass({}, "JAZZ").size(), 1u);
  EXPECT_EQ(c.pass({}, "\xE4\xEE\xEC").size(), 1u);
  EXPECT_EQ(c.pass({}, "station 1").size(), 12u);  // 1, 10..19, 100
  // A number outside the catalogue applies no name test: only the filters count.
  EXPECT_EQ(c.pass({kFilterAll, 1, kFilterAll}, "500").size(), 25u);
  EXPECT_EQ(c.pass({kFilterAll, 1, kFilterAll}, "-3").size(), 25u);
  // Country and genre together.
  auto both = c.pass({2, 3, kFilterAll}, "");
  for (int j : both) {
    EXPECT_EQ(c.load.table[j].countryCode, 2);
    EXPECT_EQ(c.load.table[j].genreCode, 3);
  }
  EXPECT_TRUE(c.pass({}, "nothing like this").empty());
}

TEST(FilterPassTest, StopsWhenAskedWithRowsSoFar) {
  Catalogue c;
  StationMatcher all({}, c.bitrates, "", false);
  int asked = 0;
  // The callback is asked once per 10 rows, first before any row is tested. Its third answer is
  // false, at row 20, so 20 matches are kept.
  FilterPass pass = run_filter_pass(c.load.table, all, [&] { return ++asked < 3; }, 10);
  EXPECT_TRUE(pass.stopped);
  EXPECT_EQ(pass.stations.size(), 20u);
  FilterPass whole = run_filter_pass(c.load.table, all, [] { return true; }, 10);
  EXPECT_FALSE(whole.stopped);
  EXPECT_EQ(whole.stations.size(), 102u);
}

TEST(Lookups, UrlAndName) {
  Catalogue c;
  const StationRows& t = c.load.table;
  EXPECT_EQ(station_for_url(t, "http://own.example/1"), 0);  // two rows share it: the lower index
  // Station 5 has id 1005 and stands at row 6. The id must match to its end, as the next check
  // shows.
  EXPECT_EQ(station_for_url(t, "http://pl.example/p?id=1005"), 6);
  EXPECT_EQ(station_for_url(t, "http://pl.example/p?id=1005x"), -1);
  // A plain number is taken as a row index, valid from 0 to 101. Text without digits reads as 0
  // and so gives the first row.
  EXPECT_EQ(station_for_url(t, "12"), 12);
  EXPECT_EQ(station_for_url(t, "abc"), 0);
  EXPECT_EQ(station_for_url(t, "102"), -1);
  EXPECT_EQ(station_for_url(t, "-1"), -1);
  // The first station whose name occurs in the text: "Station 1" stands before "Station 12".
  EXPECT_EQ(station_for_name(t, "12. Station 12"), 2);
  EXPECT_EQ(station_for_name(t, "My Own"), 0);
  EXPECT_EQ(station_for_name(t, "unknown"), -1);
}

TEST(FilterCountsTest, CountsIgnoreTheirOwnFilter) {
  Catalogue c;
  CatalogueFilters f{1, 2, kFilterAll};
  FilterCounts byCountry = count_stations(c.load.table, c.bitrates, f, CountBy::Country, "", "Search");
  for (int code = 0; code < 3; ++code) {
    CatalogueFilters chosen = f;
    // Replacing the country in f by each code in turn must give the same number as the count,
    // which proves that f's own country 1 was ignored.
    chosen.countryFilter = code;
    EXPECT_EQ(byCountry[static_cast<size_t>(code)], static_cast<int>(c.pass(chosen, "").size())) << code;
  }
  // Counts look for "80s"-like texts as names and keep the placeholder word.
  FilterCounts named = count_stations(c.load.table, c.bitrates, {}, CountBy::Genre, "station 10", "Search");
  int total = 0;
  for (int n : named) total += n;
  EXPECT_EQ(total, 2);  // 10 and 100
  FilterCounts all = count_stations(c.load.table, c.bitrates, {}, CountBy::Genre, "Search", "Search");
  EXPECT_EQ(all[0], 26);  // user row with a genre counts under line 0
  EXPECT_EQ(all[1], 25);
}

TEST(FilterLists, ItemsAndPlaces) {
  FilterCounts counts{};
  counts[0] = 3;
  counts[2] = 0;
  // Counts are indexed by name, one behind the items, since item 0 is the "all" line. An empty
  // name adds no item, and a zero count leaves the name bare.
  auto items = filter_list_items("All country", {"A", "B", ""}, counts);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], "All country");
  EXPECT_EQ(items[1], "A  -  3");
  EXPECT_EQ(items[2], "B");
  EXPECT_EQ(filter_list_items("All genres", {}, counts).size(), 1u);
  auto rates = bitrate_list_items("All kbps");
  ASSERT_EQ(rates.size(), 4u);
  EXPECT_EQ(rates[1], "\xEE\xF2 8 \xE4\xEE 64");

  BoxPlace country = filter_box_place(FilterListKind::Country, 0, 469, {4, 24, 100});
  EXPECT_EQ(country.left, 4);
  EXPECT_EQ(country.width, 180);
  EXPECT_EQ(country.top, 74);
  // The box ends at 74 + 417 = 491; the bit-rate box below ends there too, 429 + 62.
  EXPECT_EQ(country.height, 469 + 24 - 74 - 2);
  BoxPlace genre = filter_box_place(FilterListKind::Genre, 0, 469, {110, 24, 101});
  EXPECT_EQ(genre.width, 180);
  EXPECT_EQ(genre.left, 110 - 39);  // (180 - 101) / 2 rounds toward zero
  BoxPlace rate = filter_box_place(FilterListKind::Bitrate, 0, 469, {220, 24, 60});
  EXPECT_EQ(rate.width, 60);
  // This box keeps the button's right edge, 220 + 60 = 280.
  EXPECT_EQ(rate.left + rate.width, 280);
  EXPECT_EQ(rate.top, 429);
  EXPECT_EQ(rate.height, 62);
}
