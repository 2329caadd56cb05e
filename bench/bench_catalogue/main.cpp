// Prints "name value unit" lines for a generated list of 100,000 stations: the catalogue
// load into the station table and the shown grid, a genre filter pass, a narrow and a
// wide name search (each with the window shown and the grid painted), the median and
// the best of the rounds, the resident and the peak memory; the first load in fresh
// processes; the time from the real player's start to its station grid on an X display
// and the real player's resident size.
// Usage: bench_catalogue [rounds] [player starts]   (default 7 5)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/station_list.h"
#include "platform/folders.h"
#include "player/catalogue/name_list.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "testkit/x_desktop.h"
#include "ui/qt_app.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long status_kb(const char* key) {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

struct Figure {
  std::vector<double> ms;
  void add(double v) { ms.push_back(v); }
  double best() const { return *std::min_element(ms.begin(), ms.end()); }
  double median() const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
  void print(const char* name) const {
    std::printf("%s_ms %.1f ms\n", name, median());
    std::printf("%s_best_ms %.1f ms\n", name, best());
  }
};

// Runs a step, the grid's paint and the window's pending events, also those that the
// step left for later (a view lays its rows out on a zero timer), so that a step's
// cost is not paid by the next one.
template <typename Step>
double timed_until_painted(TForm3& form, Step step) {
  auto t = Clock::now();
  step();
  form.radioGrid->viewport()->repaint();
  for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
  return ms_since(t);
}

// ---- the real program's start to its shown station grid -------------------------

// The top-level window named name that is viewable, or 0.
xcb_window_t viewable_window(xcb_connection_t* c, xcb_window_t root, const char* name) {
  xcb_window_t found = 0;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) return 0;
  xcb_window_t* kids = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
    bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    if (!viewable) continue;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (p && xcb_get_property_value_length(p) == static_cast<int>(std::strlen(name)) &&
        std::memcmp(xcb_get_property_value(p), name, std::strlen(name)) == 0)
      found = kids[i];
    free(p);
  }
  free(tree);
  return found;
}

// Whether the window's pixels show the station grid with its rows: a large area of the
// grid's background colour and, inside it, the light pixels of row texts.
bool grid_with_rows_shown(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return false;
  const int width = g->width, height = g->height;
  free(g);
  xcb_get_image_reply_t* img = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
      nullptr);
  if (!img) return false;
  const int length = xcb_get_image_data_length(img);
  const uint8_t* px = xcb_get_image_data(img);
  if (length < width * height * 4) {
    free(img);
    return false;
  }
  int background = 0, text = 0;
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = px + (y * width + x) * 4;  // B G R X
      if (p[2] == 0x0E && p[1] == 0x23 && p[0] == 0x31) {
        ++background;
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
    }
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const uint8_t* p = px + (y * width + x) * 4;
      if (p[0] + p[1] + p[2] > 3 * 140) ++text;
    }
  free(img);
  return background > 20000 && text > 300;
}

double resident_mb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// How long a shown player settles (its one-second tick trims freed memory) before its
// resident size is read.
constexpr int kSettleMs = 3000;

// Milliseconds from the start of the player to the first frame that shows its grid with
// rows; -1 when it does not come within 30 s. rssMb: the player's resident size once it
// has settled after that.
// One connection for all starts: the display stays up between them (an X server resets
// when its last client goes).
double start_to_grid(xcb_connection_t* c, const std::vector<std::string>& env, double& rssMb) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto t0 = Clock::now();
  pid_t player = testkit::spawn_with_env({ORVA_PLAYER_PROGRAM}, env);
  double ms = -1;
  while (player > 0 && ms_since(t0) < 30000) {
    xcb_window_t w = viewable_window(c, root, "Orvalinta");
    if (w && grid_with_rows_shown(c, w)) {
      ms = ms_since(t0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    rssMb = resident_mb(player);
  }
  testkit::end_process(player, 0);
  return ms;
}

// ---- the first load of a fresh process -------------------------------------------------

// In a process of its own (bench_catalogue --first-load <data folder>): the window shown,
// then one load until the grid is painted; prints its milliseconds.
int first_load(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::after_application_created();
  DataFolder = argv[2];
  genreList = read_name_list(std::string(ORVA_DATA_SOURCE) + "/genre.dat");
  countryList = read_name_list(std::string(ORVA_DATA_SOURCE) + "/country.dat");
  TForm3 form;
  form.resize(480, 700);
  form.show();
  QCoreApplication::processEvents();
  countryFilter = genreFilter = bitrateFilter = 999;
  std::printf("%.3f\n", timed_until_painted(form, [&] { form.LoadRadios(); }));
  std::fflush(stdout);
  std::_Exit(form.stationCount == bench::kStations ? 0 : 1);
}

// Runs the first load in a fresh process; its milliseconds, or -1.
double first_load_apart(const std::string& folder) {
  std::string cmd = "'/proc/" + std::to_string(getpid()) + "/exe' --first-load '" + folder + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double ms = -1;
  if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
  return pclose(p) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--first-load") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::prepare_environment();
    return first_load(argc, argv);
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int starts = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5;
  char root[] = "/tmp/bench_catalogue_XXXXXX";
  if (!mkdtemp(root)) return 1;
  const std::string folder = std::string(root) + "/appdata/Orvalinta";
  platform::ensure_folder(std::string(root) + "/appdata");
  platform::ensure_folder(folder);

  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();

  DataFolder = folder;
  genreList = read_name_list(std::string(ORVA_DATA_SOURCE) + "/genre.dat");
  countryList = read_name_list(std::string(ORVA_DATA_SOURCE) + "/country.dat");
  if (!bench::write_station_list(folder, static_cast<int>(genreList.size()), static_cast<int>(countryList.size())))
    return 1;

  // Before this process's own window: each first load in a process of its own.
  Figure firstLoad;
  for (int r = 0; r < rounds; ++r) {
    double ms = first_load_apart(folder);
    if (ms < 0) {
      std::fprintf(stderr, "bench_catalogue: a first load failed\n");
      return 1;
    }
    firstLoad.add(ms);
  }

  TForm3 form;
  form.resize(480, 700);
  form.show();
  QCoreApplication::processEvents();
  const double baseRss = status_kb("VmRSS:") / 1024.0;
  countryFilter = genreFilter = bitrateFilter = 999;

  auto search = [&](const char* text) {
    filterSuppressed = true;
    form.searchEdit->setText(text);
    filterSuppressed = false;
    double ms = timed_until_painted(form, [&] { form.filterRadio(); });
    return ms;
  };
  Figure load, genre, narrow, wide;
  int genreRows = 0, narrowRows = 0, wideRows = 0;
  for (int r = 0; r < rounds; ++r) {
    load.add(timed_until_painted(form, [&] { form.LoadRadios(); }));

    genreFilter = 5;
    genre.add(timed_until_painted(form, [&] { form.filterRadio(); }));
    genreRows = form.radioGrid->rowCount();
    genreFilter = 999;

    narrow.add(search("jazz rock 12"));
    narrowRows = form.radioGrid->rowCount();
    wide.add(search("radio"));
    wideRows = form.radioGrid->rowCount();
    filterSuppressed = true;
    form.searchEdit->clear();
    filterSuppressed = false;
  }
  form.LoadRadios();
  QCoreApplication::processEvents();
  const double rss = status_kb("VmRSS:") / 1024.0;
  const double peak = status_kb("VmHWM:") / 1024.0;

  std::printf("stations %d count\n", form.stationCount);
  load.print("load");
  firstLoad.print("load_first");
  genre.print("filter_genre");
  std::printf("filter_genre_rows %d rows\n", genreRows);
  narrow.print("search_narrow");
  std::printf("search_narrow_rows %d rows\n", narrowRows);
  wide.print("search_wide");
  std::printf("search_wide_rows %d rows\n", wideRows);
  std::printf("rss_mb %.1f MB\n", rss);
  std::printf("peak_rss_mb %.1f MB\n", peak);
  std::printf("rss_before_load_mb %.1f MB\n", baseRss);
  std::printf("grid_text_mb %.1f MB\n", form.radioGrid->cellsModel()->arenaBytes() / 1048576.0);
  std::fflush(stdout);

  if (starts > 0) {
    testkit::XDesktop desk(false);
    if (!desk.ok()) {
      std::fprintf(stderr, "bench_catalogue: no X display: %s\n", desk.why().c_str());
      return 1;
    }
    std::vector<std::string> env = desk.env();
    const std::string r = root;
    for (const char* sub : {"home", "temp", "run", "config"}) platform::ensure_folder(r + "/" + sub);
    chmod((r + "/run").c_str(), 0700);
    env.insert(env.end(), {"APPDATA=" + r + "/appdata", "USERPROFILE=" + r + "/home", "TEMP=" + r + "/temp",
                           "XDG_RUNTIME_DIR=" + r + "/run", "XDG_CONFIG_HOME=" + r + "/config",
                           "ORVALINTA_WEB_HOST=127.0.0.1:1", "ORVALINTA_STATION_HOST=127.0.0.1:1",
                           "ORVALINTA_LIST_SERVICE=http://127.0.0.1:1", "ORVALINTA_SITE=http://127.0.0.1:1/",
                           "ORVALINTA_PROXY_HOST=127.0.0.1", "ORVA_AUDIO_OUTPUT=null"});
    xcb_connection_t* c = xcb_connect(desk.display().c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
      std::fprintf(stderr, "bench_catalogue: cannot reach the display %s\n", desk.display().c_str());
      return 1;
    }
    Figure start, resident;
    for (int k = 0; k < starts; ++k) {
      double rssMb = 0;
      double ms = start_to_grid(c, env, rssMb);
      if (ms < 0) {
        std::fprintf(stderr, "bench_catalogue: the player showed no station grid\n");
        return 1;
      }
      start.add(ms);
      resident.add(rssMb);
    }
    start.print("start_to_grid");
    std::printf("player_rss_mb %.1f MB\n", resident.median());
    xcb_disconnect(c);
  }
  std::string cleanup = std::string("rm -rf ") + root;
  if (std::system(cleanup.c_str()) != 0) return 1;
  std::fflush(nullptr);
  std::_Exit(0);  // the window's own shutdown is not part of the figures
}
