#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/build_constants.h"

namespace testkit {

// The line index of name in the program folder's shipped list ("country.dat" or
// "genre.dat"), -1 when it is not there.
inline int shipped_code(const char* list, const std::string& name) {
  std::ifstream in(std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/defaults/" + list, std::ios::binary);
  int index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == name) return index;
  }
  return -1;
}

// One station line of "stations.dat" as the station list service sends it: id, bit
// rate, country and genre masked, then the name and the city (UTF-8).
inline std::string catalogue_line(int id, int kbps, const char* country, const char* genre, const std::string& name,
                                  const std::string& city) {
  char head[64];
  std::snprintf(head, sizeof head, "%X\t%X\t%X\t%X\t", static_cast<unsigned>(id) ^ build::kStationIdMask,
                static_cast<unsigned>(kbps) ^ build::kBitrateMask,
                static_cast<unsigned>(shipped_code("country.dat", country)) ^ build::kCountryMask,
                static_cast<unsigned>(shipped_code("genre.dat", genre)) ^ build::kGenreMask);
  return head + name + "\t" + city + "\r\n";
}

}  // namespace testkit
