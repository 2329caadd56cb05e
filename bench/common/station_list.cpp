/*
 * Generates the station catalogue and its check list from a fixed random seed, in a forked child
 * that the caller waits for. Both texts are built whole in memory before either file is written.
 */
#include "common/station_list.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "support/build_constants.h"

namespace bench {
namespace {

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

// Ids, bit rates, countries and genres, names in Latin and Cyrillic letters, cities.
void write_lists(const std::string& folder, int genres, int countries) {
  // The fixed seed makes repeated runs of one build measure the same stations.
  std::mt19937 rng(100000);
  const char* words[] = {"Radio", "FM", "Jazz", "Rock", "Classic", "Hits", "\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE",
                         "Deep", "Lounge", "News", "\xD0\x9C\xD0\xB8\xD1\x80", "Dance", "Retro", "Chill", "Sound"};
  const int rates[] = {24, 32, 48, 56, 64, 96, 112, 128, 160, 192, 256, 320};
  std::string dat, check;
  dat.reserve(kStations * 64);
  for (int n = 0; n < kStations; ++n) {
    std::uint32_t id = station_id(n);
    std::string name = std::string(words[rng() % 15]) + " " + words[rng() % 15] + " " + std::to_string(n);
    // Numbers are stored as hex of the value XOR its mask; the same XOR gives the value back.
    // genres and countries must be above 0, being divisors here.
    dat += hex(id ^ build::kStationIdMask) + "\t" + hex(static_cast<std::uint32_t>(rates[rng() % 12]) ^ build::kBitrateMask) +
           "\t" + hex(static_cast<std::uint32_t>(rng() % countries) ^ build::kCountryMask) + "\t" +
           hex(static_cast<std::uint32_t>(rng() % genres) ^ build::kGenreMask) + "\t" + name + "\tCity " +
           std::to_string(rng() % 500) + "\r\n";
    // The id is plain decimal here: station 2 has 1000 + 2 * 7 = 1014.
    check += std::to_string(id) + "\t" + (rng() % 4 ? "1" : "0") + "\r\n";
  }
  platform::write_file_atomically(platform::join_path(folder, "stations.dat"), dat);
  platform::write_file_atomically(platform::join_path(folder, "stations.check"), check);
}

}  // namespace

bool write_station_list(const std::string& folder, int genres, int countries) {
  pid_t pid = fork();
  if (pid == 0) {
    write_lists(folder, genres, countries);
    // _exit skips the exit handlers and stream buffers inherited from the parent.
    _exit(0);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
