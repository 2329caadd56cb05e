#pragma once
// The benchmarks' catalogue: a list of 100,000 stations like the list service's, with its
// check list, written into a data folder.
#include <cstdint>
#include <string>

namespace bench {

inline constexpr int kStations = 100000;

// The id of station n (0-based) of the list; its stream is the playlist base followed by it.
inline std::uint32_t station_id(int n) { return 1000 + static_cast<std::uint32_t>(n) * 7; }

// Writes "stations.dat" and "stations.check" into folder, in a child process so that the
// generator's memory is not in the caller's peak; false when it fails.
bool write_station_list(const std::string& folder, int genres, int countries);

}  // namespace bench
