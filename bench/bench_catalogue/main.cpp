// Prints "name value unit" lines: the catalogue load into the station table and the
// grid, a genre filter pass, a name search, and the resident memory afterwards.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "player/catalogue/name_list.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "support/build_constants.h"
#include "ui/qt_app.h"

namespace {

constexpr int kStations = 100000;

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

// A list like the service's: ids, bit rates, countries and genres, names in Latin and
// Cyrillic letters, cities; and the check list for it.
void write_catalogue(const std::string& folder, int genres, int countries) {
  std::mt19937 rng(100000);
  const char* words[] = {"Radio", "FM", "Jazz", "Rock", "Classic", "Hits", "\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE",
                         "Deep", "Lounge", "News", "\xD0\x9C\xD0\xB8\xD1\x80", "Dance", "Retro", "Chill", "Sound"};
  const int rates[] = {24, 32, 48, 56, 64, 96, 112, 128, 160, 192, 256, 320};
  std::string dat, check;
  dat.reserve(kStations * 64);
  for (int n = 0; n < kStations; ++n) {
    std::uint32_t id = 1000 + static_cast<std::uint32_t>(n) * 7;
    std::string name = std::string(words[rng() % 15]) + " " + words[rng() % 15] + " " + std::to_string(n);
    dat += hex(id ^ build::kStationIdMask) + "\t" + hex(static_cast<std::uint32_t>(rates[rng() % 12]) ^ build::kBitrateMask) +
           "\t" + hex(static_cast<std::uint32_t>(rng() % countries) ^ build::kCountryMask) + "\t" +
           hex(static_cast<std::uint32_t>(rng() % genres) ^ build::kGenreMask) + "\t" + name + "\tCity " +
           std::to_string(rng() % 500) + "\r\n";
    check += std::to_string(id) + "\t" + (rng() % 4 ? "1" : "0") + "\r\n";
  }
  platform::write_file_atomically(platform::join_path(folder, "stations.dat"), dat);
  platform::write_file_atomically(platform::join_path(folder, "stations.check"), check);
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

long rss_kb() {
  std::ifstream f("/proc/self/status");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "VmRSS:") {
      f >> value;
      return value;
    }
    f.ignore(1 << 16, '\n');
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char folder[] = "/tmp/bench_catalogue_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();

  DataFolder = folder;
  genreList = read_name_list(std::string(ORVA_DATA_SOURCE) + "/genre.dat");
  countryList = read_name_list(std::string(ORVA_DATA_SOURCE) + "/country.dat");
  write_catalogue(folder, static_cast<int>(genreList.size()), static_cast<int>(countryList.size()));

  TForm3 form;
  form.resize(480, 700);
  const double baseRss = rss_kb() / 1024.0;
  countryFilter = genreFilter = bitrateFilter = 999;

  const int rounds = 5;
  double load = 1e9, genre = 1e9, search = 1e9;
  int genreRows = 0, searchRows = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t = std::chrono::steady_clock::now();
    form.LoadRadios();
    load = std::min(load, ms_since(t));

    genreFilter = 5;
    t = std::chrono::steady_clock::now();
    form.filterRadio();
    genre = std::min(genre, ms_since(t));
    genreRows = form.radioGrid->rowCount();
    genreFilter = 999;

    filterSuppressed = true;
    form.searchEdit->setText("jazz rock 12");
    filterSuppressed = false;
    t = std::chrono::steady_clock::now();
    form.filterRadio();
    search = std::min(search, ms_since(t));
    searchRows = form.radioGrid->rowCount();
    filterSuppressed = true;
    form.searchEdit->clear();
    filterSuppressed = false;
  }
  form.LoadRadios();
  const double rss = rss_kb() / 1024.0;

  std::printf("stations %d count\n", form.stationCount);
  std::printf("load_ms %.1f ms\n", load);
  std::printf("filter_genre_ms %.1f ms\n", genre);
  std::printf("filter_genre_rows %d rows\n", genreRows);
  std::printf("search_ms %.1f ms\n", search);
  std::printf("search_rows %d rows\n", searchRows);
  std::printf("rss_mb %.1f MB\n", rss);
  std::printf("rss_before_load_mb %.1f MB\n", baseRss);
  std::printf("grid_text_mb %.1f MB\n", form.radioGrid->cellsModel()->arenaBytes() / 1048576.0);
  std::string cleanup = std::string("rm -rf ") + folder;
  if (std::system(cleanup.c_str()) != 0) return 1;
  std::fflush(nullptr);
  std::_Exit(0);  // the window's own shutdown is not part of the figures
}
