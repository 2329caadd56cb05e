/*
 * Loads and stores station records as one block of fixed-size structs, scrambled on disk and plain
 * in memory. Reading copies the bytes into records and applies the XOR in place; writing applies
 * it to a copy, so the caller's records stay readable, and hands that to the atomic file
 * replacement. Both work from offset 0.
 */
#include "support/user_station_file.h"

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "support/build_constants.h"

void scramble_user_stations(std::uint8_t* data, size_t size, size_t base) {
  // The key repeats every 256 bytes of file offset, so a part decodes correctly only when base is
  // its true offset.
  for (size_t i = 0; i < size; ++i)
    data[i] ^= static_cast<std::uint8_t>(((base + i) & 0xFF) | build::kUserStationKey);
}

std::vector<UserStationRecord> read_user_station_file(const std::string& path) {
  std::string raw;
  std::vector<UserStationRecord> out;
  if (!platform::read_whole_file(path, raw)) return out;
  // Integer division drops an incomplete last record: 1000 bytes give 2 records, and the remaining
  // 72 are ignored.
  size_t count = raw.size() / kUserStationRecordSize;
  out.resize(count);
  if (count == 0) return out;
  std::memcpy(out.data(), raw.data(), count * kUserStationRecordSize);
  scramble_user_stations(reinterpret_cast<std::uint8_t*>(out.data()), count * kUserStationRecordSize);
  return out;
}

bool write_user_station_file(const std::string& path, const std::vector<UserStationRecord>& records) {
  std::vector<UserStationRecord> buf(records);
  scramble_user_stations(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size() * kUserStationRecordSize);
  return platform::write_file_atomically(path, buf.data(), buf.size() * kUserStationRecordSize);
}

std::string field_text(const char* field, size_t size) {
  const void* nul = std::memchr(field, 0, size);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}

void set_field(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  // One byte is kept back for the NUL: a 16-byte field takes at most 15 bytes of text.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

std::string user_station_file_path() { return platform::join_path(platform::data_folder(), "stations.usr"); }
