/*
 * Builds input for catalogue tests: encoded station lines, the country and genre lists, and user
 * station records. Numbers are XORed with the build's masks and printed as hex, then joined by
 * tabs into a line; input gathers such text with the lists into what build_catalogue takes.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "player/catalogue/station_catalogue.h"
#include "support/build_constants.h"

// Lines of "stations.dat" as the station list service writes them.
namespace cattest {

// Eight digits at most for 32 bits, so 16 bytes suffice; leading zeros are not written.
inline std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}
// XOR with the same mask restores the value. The cast keeps negative ids well defined.
inline std::string masked_id(std::int32_t id) { return hex(static_cast<std::uint32_t>(id) ^ build::kStationIdMask); }
inline std::string masked_bitrate(int kbps) { return hex(static_cast<std::uint32_t>(kbps) ^ build::kBitrateMask); }
inline std::string masked_country(int code) { return hex(static_cast<std::uint32_t>(code) ^ build::kCountryMask); }
inline std::string masked_genre(int code) { return hex(static_cast<std::uint32_t>(code) ^ build::kGenreMask); }

// No line end is added, so callers append it themselves.
inline std::string line(std::int32_t id, int kbps, int country, int genre, const std::string& name,
                        const std::string& city) {
  return masked_id(id) + "\t" + masked_bitrate(kbps) + "\t" + masked_country(country) + "\t" + masked_genre(genre) +
         "\t" + name + "\t" + city;
}

struct Lists {
  std::vector<std::string> countries{"Austria", "Belgium", "Canada"};
  std::vector<std::string> genres{"Jazz", "Rock", "Pop", "News"};
};

// Only the addresses of the lists are stored: the Lists object must outlive the returned input, so
// a temporary won't do.
inline CatalogueInput input(const Lists& lists, std::string listText, std::string checkText = {},
                            bool checkPresent = false, int partnerId = 0) {
  CatalogueInput in;
  in.listText = std::move(listText);
  in.checkText = std::move(checkText);
  in.checkPresent = checkPresent;
  in.partnerId = partnerId;
  in.countryList = &lists.countries;
  in.genreList = &lists.genres;
  in.playlistBase = "http://pl.example/p?id=";
  return in;
}

inline UserStationRecord user_record(const std::string& name, const std::string& genre, const std::string& country,
                                     const std::string& url, const std::string& bitrate = "128") {
  // Zeroed first, so that fields not set below don't hold random bytes.
  UserStationRecord r{};
  set_field(r.stationName, name);
  set_field(r.genreName, genre);
  set_field(r.countryName, country);
  set_field(r.streamUrl, url);
  set_field(r.bitrateText, bitrate);
  set_field(r.formatText, "MP3");
  return r;
}

}  // namespace cattest
