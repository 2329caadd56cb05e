#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "stations.usr": the user's own stations as a flat array of 464-byte records,
// scrambled with an XOR key that depends on the byte's offset in the file.

struct UserStationRecord {
  char stationName[128];
  char bitrateText[16];
  char cityName[32];
  char countryName[32];
  char genreName[32];
  char stationId[16];
  char streamUrl[128];
  char spareBytes[64];
  char formatText[16];
};
static_assert(sizeof(UserStationRecord) == 464, "stations.usr record layout");

inline constexpr size_t kUserStationRecordSize = sizeof(UserStationRecord);

// Scrambles or unscrambles (the same operation) bytes that stand at file offset base.
void scramble_user_stations(std::uint8_t* data, size_t size, size_t base = 0);

// The whole records of the file, unscrambled; none when it is missing or unreadable.
std::vector<UserStationRecord> read_user_station_file(const std::string& path);
// Writes the records scrambled, replacing the file; false when it cannot be written.
bool write_user_station_file(const std::string& path, const std::vector<UserStationRecord>& records);

// Fixed-field text: a reader stops at the first NUL or the field's end; a writer
// stores at most size - 1 bytes and zero-fills the rest.
std::string field_text(const char* field, size_t size);
void set_field(char* field, size_t size, std::string_view text);

template <size_t N>
std::string field_text(const char (&field)[N]) { return field_text(field, N); }
template <size_t N>
void set_field(char (&field)[N], std::string_view text) { set_field(field, N, text); }

// The file's place in the data folder.
std::string user_station_file_path();
