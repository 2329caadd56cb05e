// Bounded fuzzing of the readers of outside files: random and mutated inputs from a
// fixed seed, for a fixed number of rounds, checking that every record stays sane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "catalogue_fixture.h"
#include "player/catalogue/catalogue_filter.h"
#include "testkit/temp_folder.h"

using namespace cattest;

namespace {

// Each fuzz loop measures its own time against this limit before starting a round, so a slow
// machine runs fewer rounds instead of taking much longer.
constexpr auto kBudget = std::chrono::seconds(3);

// Applies one to eight random edits to its own copy, so the caller's seed stays intact.
// Overwriting and erasing need an existing byte, while inserting a piece also works on an empty
// string or at the very end.
std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  int edits = 1 + static_cast<int>(rng() % 8);
  static const char* pieces[] = {"\t", "\t\t", "\n", "\r", "\r\n", "0", "FF", "FFFF", "ffff", "\xEF\xBB\xBF",
                                 "\xD0", "\xE2\x82", "\xF0\x9F\x98\x80", "\0", "123456789"};
  for (int k = 0; k < edits; ++k) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(byte(rng));
        break;
      case 1:
        if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 16);
        break;
      case 2: {
        const char* p = pieces[rng() % (sizeof pieces / sizeof *pieces)];
        // strlen gives 0 for the piece that holds only a NUL, so the minimum of 1 makes that piece
        // insert its NUL byte instead of nothing.
        s.insert(at, p, std::max<size_t>(1, std::strlen(p)));
        break;
      }
      default:
        if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), rng() % 64));
    }
  }
  return s;
}

// The length is 0 to max - 1, so max must not be 0.
std::string noise(std::mt19937& rng, size_t max) {
  std::string s(rng() % max, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Returns void because gtest's ASSERT macros leave the function with a plain return.
void expect_sane(const StationRecord& r, int bitrates) {
  ASSERT_LT(std::strlen(r.stationName), sizeof r.stationName);
  ASSERT_LT(std::strlen(r.cityName), sizeof r.cityName);
  ASSERT_LT(std::strlen(r.streamUrl), sizeof r.streamUrl);
  ASSERT_LT(std::strlen(r.stationId), sizeof r.stationId);
  ASSERT_LT(std::strlen(r.bitrateText), sizeof r.bitrateText);
  ASSERT_GE(r.bitrateIndex, 0);
  // With no bit rates listed, index 0 is still accepted, hence the minimum of 1.
  ASSERT_LT(r.bitrateIndex, std::max(1, bitrates));
}

}  // namespace

TEST(CatalogueFuzz, LineParserAndLoad) {
  Lists lists;
  LineContext ctx{&lists.countries, &lists.genres, "http://pl.example/"};
  std::mt19937 rng(20261221);
  std::vector<std::string> seeds = {line(1, 128, 0, 1, "Name", "City"), line(-5, 8, 2, 3, "\xD0\xA0", ""),
                                    masked_id(9) + "\tFF\tFFFF\tFFFF", "\t\t\t", "0\t0\t0\t0\t0\t0"};
  auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < 200000 && std::chrono::steady_clock::now() - start < kBudget; ++rounds) {
    // A third of the rounds use pure noise. The others start from a nearly valid line, which gets
    // past the first field more often.
    std::string text = rounds % 3 == 0 ? noise(rng, 200) : mutate(seeds[rng() % seeds.size()], rng);
    StationRecord r{};
    parse_catalogue_line(text, ctx, r);
    ASSERT_LT(std::strlen(r.stationName), sizeof r.stationName) << rounds;
    ASSERT_LT(std::strlen(r.countryName), sizeof r.countryName);
    ASSERT_GE(r.countryCode, -1);
    ASSERT_LT(r.countryCode, 3);
    ASSERT_GE(r.genreCode, -1);
    ASSERT_LT(r.genreCode, 4);
    if (rounds % 50 == 0) {
      std::string dat, check;
      // An edit can add or remove line breaks, so 20 pieces need not give 20 rows. The checks
      // below therefore go by stationCount.
      for (int k = 0; k < 20; ++k) dat += mutate(seeds[rng() % seeds.size()], rng) + "\n";
      for (int k = 0; k < 10; ++k) check += mutate("1\t1", rng) + "\n";
      BitrateTexts b;
      CatalogueInput in = input(lists, dat, check, true, static_cast<int>(rng() % 3));
      if (rng() % 2) {
        UserStationRecord u;
        // Random bytes may leave a text field without a NUL, and the load has to terminate it
        // before expect_sane calls strlen.
        for (size_t k = 0; k < sizeof u; ++k) reinterpret_cast<char*>(&u)[k] = static_cast<char>(rng());
        in.userStations.push_back(u);
      }
      CatalogueLoad load = build_catalogue(in, b);
      for (int i = 0; i < load.stationCount; ++i) expect_sane(load.table[i], b.size());
      // The search results are not compared with anything; these calls only have to get through
      // random text and odd filter values.
      SearchPlan plan = plan_search(noise(rng, 40), "Search");
      StationMatcher m({}, b, plan.searchText, plan.nameTest);
      run_filter_pass(load.table, m);
      station_for_name(load.table, noise(rng, 40));
      count_stations(load.table, b, {static_cast<int>(rng() % 5), kFilterAll, static_cast<int>(rng() % 4)},
                     CountBy::Genre, noise(rng, 20), "Search");
    }
  }
  // Guards against a pass in which the time limit ended the loop after hardly any input.
  EXPECT_GT(rounds, 100);
}

TEST(CatalogueFuzz, UserStationFileReader) {
  testkit::TempFolder tmp;
  std::mt19937 rng(464);
  std::vector<UserStationRecord> one = {user_record("Own", "User", "", "http://u.example/")};
  ASSERT_TRUE(write_user_station_file(tmp.file("seed.usr"), one));
  const std::string seed = tmp.read("seed.usr");
  auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < 1500 && std::chrono::steady_clock::now() - start < kBudget; ++rounds) {
    // Odd rounds write noise of 0 to 1393 bytes, even rounds a damaged pair of valid records.
    std::string bytes = rounds % 2 ? noise(rng, 3 * 464 + 2) : mutate(seed + seed, rng);
    tmp.write("stations.usr", bytes);
    std::vector<UserStationRecord> records = read_user_station_file(tmp.file("stations.usr"));
    // The division rounds down: bytes left over after the last whole record must not produce
    // another one.
    ASSERT_EQ(records.size(), bytes.size() / sizeof(UserStationRecord));
    Lists lists;
    CatalogueInput in = input(lists, "");
    in.userStations = records;
    BitrateTexts b;
    CatalogueLoad load = build_catalogue(in, b);
    for (int i = 0; i < load.stationCount; ++i) {
      expect_sane(load.table[i], b.size());
      // The catalogue text is empty, so each row comes from the user file and must carry the
      // own-station state.
      ASSERT_EQ(load.table[i].checkState, kCheckOwn);
    }
  }
  EXPECT_GT(rounds, 100);
}
