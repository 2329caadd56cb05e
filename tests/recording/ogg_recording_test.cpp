// Recordings of a chained Ogg Vorbis station, as the player makes them in "Save current and
// all next": one file per link, each a file that players read as Ogg Vorbis, starting with
// its link's header pages and ending where its link ends, and the MP3 list plays it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/bass.h"
#include "platform/atomic_file.h"
#include "player/lists/list_rows.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "player/recording/recorder.h"
#include "file_checks.h"
#include "support/lang.h"
#include "testkit/event_pump.h"
#include "testkit/loopback_server.h"
#include "testkit/temp_folder.h"
#include "testkit/user_folders.h"

using testkit::ScopedEnv;

namespace {

using recording::exists;
using recording::fileBytes;

// The size of a link's first page and the header pages after it (granule position 0),
// read page by page.
size_t headerPagesSize(const std::string& link) {
  size_t at = 0;
  bool first = true;
  while (at + 27 <= link.size() && link.compare(at, 4, "OggS") == 0) {
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | static_cast<unsigned char>(link[at + 6 + i]);
    if (!first && granule != 0) return at;
    size_t segments = static_cast<unsigned char>(link[at + 26]);
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(link[at + 27 + i]);
    at += 27 + segments + body;
    first = false;
  }
  return 0;
}

// What ffprobe reads in a file: "<format> <codec>".
std::string probe(const std::string& path) {
  std::string cmd = "ffprobe -v error -show_entries format=format_name:stream=codec_name -of "
                    "default=noprint_wrappers=1:nokey=1 '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  std::string words;
  for (char c : out) words += c == '\n' ? ' ' : c;
  return words;
}

TEST(OggRecording, EachLinkOfAChainedStationBecomesAnOggFileThatPlays) {
  testkit::TempFolder tmp;
  std::vector<std::string> links;
  std::string body;
  for (int n = 1; n <= 3; ++n) {
    std::string path = tmp.file("link" + std::to_string(n) + ".ogg");
    std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i anoisesrc=duration=4:amplitude=0.3:seed=" +
                      std::to_string(n) + " -ar 44100 -ac 2 -c:a libvorbis -metadata artist='Artist " + std::to_string(n) +
                      "' -metadata title='Song " + std::to_string(n) + "' -f ogg '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    links.push_back(fileBytes(path));
    body += links.back();
  }
  // A live station: a little faster than the sound plays, so the download runs ahead.
  testkit::LoopbackServer web(testkit::LoopbackServer::paced_reply(
      "HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n", body, body.size() / 12.0 * 1.3));

  TForm3 f;
  f.FormCreate();
  f.radioGrid->setRowCount(1);
  f.radioGrid->setCell(1, 0, "Ogg Radio");
  f.radioGrid->setCell(3, 0, "0");
  f.stationCount = 1;
  f.stationSource = [&](int index, TForm3::PlayStation& out) {
    out = {"Ogg Radio", "1", "http://127.0.0.1:" + std::to_string(web.port()) + "/chain.ogg"};
    return index == 0;
  };
  f.changeRecordMode(recording::SaveCurrentAndNext);
  f.radioGrid->setCurrentCell(0, 1);
  f.radioGridDblClick();
  ASSERT_TRUE(testkit::pump_until([&] { return f.currentTitle == "Artist 1 - Song 1" && streamOpen; }));
  f.bsSkinButton6Click();
  ASSERT_TRUE(recordingOn);

  const std::string folder = RecordFolder.get() + "/Ogg_Radio/";
  std::vector<std::string> files;
  for (int n = 1; n <= 3; ++n) files.push_back(folder + "Artist_" + std::to_string(n) + "_-_Song_" + std::to_string(n) + ".ogg");
  // The third link's file is written when the stream ends and the station starts again.
  ASSERT_TRUE(testkit::pump_until([&] { return exists(files[2]); }, 30000)) << f.currentTitle << "\n" << [&] {
    std::string listed;
    for (const auto& r : f.mp3Rows) listed += r[2] + "\n";
    return listed;
  }();
  f.bsSkinButton5Click();

  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    std::string file = fileBytes(files[i]);
    EXPECT_EQ(probe(files[i]), "vorbis ogg ");
    size_t headers = headerPagesSize(links[i]);
    ASSERT_GT(headers, 0u);
    ASSERT_GT(file.size(), headers);
    EXPECT_EQ(file.substr(0, headers), links[i].substr(0, headers)) << "the link's header pages";
    if (i == 0) {  // recorded from the open on: the header pages, then the link to its end
      std::string rest = file.substr(headers);
      ASSERT_LE(rest.size(), links[0].size());
      EXPECT_EQ(rest, links[0].substr(links[0].size() - rest.size())) << "not the link's end";
    } else {
      EXPECT_TRUE(file == links[i]) << "not the link byte for byte: " << file.size() << " of " << links[i].size();
    }
    EXPECT_GE(lists::findPathRow(f.mp3Rows, files[i]), 0);
  }

  // The MP3 list plays a recording.
  int row = lists::findPathRow(f.mp3Rows, files[1]);
  ASSERT_GE(row, 0);
  f.formTabs->setCurrentIndex(3);
  f.mp3Grid->setCurrentCell(row, 0);
  f.mp3GridDblClick();
  EXPECT_TRUE(testkit::pump_until([] { return mp3Playing && BASS_ChannelGetPosition(mp3Channel, 0) > 0; }));
  BASS_CHANNELINFO info{};
  EXPECT_TRUE(BASS_ChannelGetInfo(mp3Channel, &info));
  EXPECT_EQ(info.ctype, DWORD(BASS_CTYPE_STREAM_OGG));
  f.bsSkinButton5Click();
  f.hide();
}

}  // namespace

int main(int argc, char** argv) {
  testkit::UserFolders folders;
  ScopedEnv output("ORVA_AUDIO_OUTPUT", "null");
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  lang_load();
  return RUN_ALL_TESTS();
}
