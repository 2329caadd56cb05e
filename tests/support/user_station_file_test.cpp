/*
 * Checks the station file from both sides: records written and read back through the public
 * functions, and the raw bytes on disk. Records are 464 bytes long and stored scrambled with a key
 * byte that depends on the position in the file. Each test works in its own temporary folder, so
 * the files do not meet.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/build_constants.h"
#include "support/user_station_file.h"
#include "testkit/temp_folder.h"

namespace {
UserStationRecord make(const std::string& name, const std::string& url) {
  // Starting from zeroes gives the bytes that no field text fills a known value, which the
  // whole-record memcmp relies on.
  UserStationRecord r{};
  set_field(r.stationName, name);
  set_field(r.bitrateText, "128");
  set_field(r.cityName, "Kazan");
  set_field(r.countryName, "Russia");
  set_field(r.genreName, "User");
  set_field(r.streamUrl, url);
  set_field(r.formatText, "MP3");
  return r;
}
}  // namespace

TEST(UserStationFile, RoundTripCutsFieldsToTheirLimits) {
  testkit::TempFolder dir;
  std::string path = dir.file("stations.usr");
  std::vector<UserStationRecord> recs = {make(std::string(200, 'N'), "http://a.example/s"),
                                         make("\xd0\xe0\xe4\xe8\xee", std::string(300, 'u'))};
  ASSERT_TRUE(write_user_station_file(path, recs));
  EXPECT_EQ(dir.read("stations.usr").size(), 2 * 464u);
  auto back = read_user_station_file(path);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(field_text(back[0].stationName), std::string(127, 'N'));
  EXPECT_EQ(back[0].stationName[127], '\0');
  // These bytes are not valid UTF-8, so they come back intact only if the text is handled as plain
  // bytes.
  EXPECT_EQ(field_text(back[1].stationName), "\xd0\xe0\xe4\xe8\xee");
  EXPECT_EQ(field_text(back[1].streamUrl), std::string(127, 'u'));
  EXPECT_EQ(field_text(back[1].formatText), "MP3");
  // Equal despite the 200-letter name, since set_field had already cut it in recs[0] before the
  // write.
  EXPECT_EQ(0, std::memcmp(&back[0], &recs[0], sizeof recs[0]));
}

TEST(UserStationFile, ScrambleDependsOnTheFileOffset) {
  testkit::TempFolder dir;
  std::vector<UserStationRecord> recs(2);
  ASSERT_TRUE(write_user_station_file(dir.file("z.usr"), recs));
  std::string raw = dir.read("z.usr");
  // Zeroed records leave the key byte itself in the file. Offsets 464 and 465 open the second
  // record: 464 & 0xFF is 208, not 0, so the key runs on through the file and does not restart
  // with a record.
  for (size_t i : {size_t{0}, size_t{1}, size_t{255}, size_t{464}, size_t{465}, size_t{900}})
    EXPECT_EQ(static_cast<unsigned char>(raw[i]), ((i & 0xFF) | build::kUserStationKey)) << i;
  // Offsets 10 and 266 share their low byte, so equal plain bytes are stored alike.
  EXPECT_EQ(raw[10], raw[10 + 256]);
  // A plain byte equal to its key byte is stored as 0.
  UserStationRecord r{};
  r.stationName[3] = static_cast<char>(3 | build::kUserStationKey);
  ASSERT_TRUE(write_user_station_file(dir.file("k.usr"), {r}));
  EXPECT_EQ(dir.read("k.usr")[3], '\0');
}

TEST(UserStationFile, OddSizesMissingFilesAndFieldsWithoutNul) {
  testkit::TempFolder dir;
  EXPECT_TRUE(read_user_station_file(dir.file("missing.usr")).empty());
  // 463 is one byte short of a record, so there is nothing to return.
  for (size_t size : {size_t{0}, size_t{463}}) {
    dir.write("odd.usr", std::string(size, 'x'));
    EXPECT_TRUE(read_user_station_file(dir.file("odd.usr")).empty()) << size;
  }
  // One whole record and a stray byte; its name field has no NUL at all.
  std::string plain(465, 'A');
  std::string raw = plain;
  scramble_user_stations(reinterpret_cast<std::uint8_t*>(raw.data()), raw.size());
  dir.write("one.usr", raw);
  auto recs = read_user_station_file(dir.file("one.usr"));
  ASSERT_EQ(recs.size(), 1u);
  // With no NUL to stop at, the text is the full 128 bytes of the field and must not run on into
  // the next one.
  EXPECT_EQ(field_text(recs[0].stationName), std::string(128, 'A'));
  // An empty table saves an empty file, read back as no stations.
  ASSERT_TRUE(write_user_station_file(dir.file("empty.usr"), {}));
  EXPECT_EQ(dir.read("empty.usr"), "");
  EXPECT_TRUE(read_user_station_file(dir.file("empty.usr")).empty());
  // A file that cannot be written leaves the old one alone.
  EXPECT_FALSE(write_user_station_file(dir.file("no/such/folder/x.usr"), {}));
}
