// The player's sound as the real program has it: a station's sine reaches a real
// PulseAudio sink through SDL's own output; on a machine without a sound device each
// start tells the user so in the user's language (and the station service gets the
// untranslated report).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/service_request.h"
#include "testkit/catalogue_lines.h"
#include "testkit/icecast_server.h"
#include "testkit/loopback_services.h"
#include "testkit/player_process.h"
#include "testkit/station_service.h"
#include "testkit/temp_folder.h"
#include "testkit/x_desktop.h"

namespace fs = std::filesystem;
using testkit::PlayerProcess;
using testkit::ScopedEnv;

namespace {

const std::string kStation = testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Test", "Helsinki");

// A program folder of the built player that holds one language file only.
struct OneLanguageProgram {
  explicit OneLanguageProgram(const std::string& language) {
    fs::path built = std::getenv("ORVA_PROGRAM_FOLDER");
    fs::create_directories(folder.file("languages"));
    std::error_code ec;
    fs::create_hard_link(built / "Orvalinta", folder.file("Orvalinta"), ec);
    if (ec) fs::copy_file(built / "Orvalinta", folder.file("Orvalinta"));
    fs::copy_file(built / "languages" / language, folder.file("languages/" + language));
    fs::copy(built / "defaults", folder.file("defaults"), fs::copy_options::recursive);
  }
  testkit::TempFolder folder;
};

// One channel of interleaved 16-bit stereo, as -1..1.
std::vector<double> channelOf(const std::vector<int16_t>& stereo, int channel) {
  std::vector<double> x;
  for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2) x.push_back(stereo[i] / 32768.0);
  return x;
}

double meanPower(const std::vector<double>& x) {
  double total = 0;
  for (double v : x) total += v * v;
  return x.empty() ? 0 : total / static_cast<double>(x.size());
}

// Power of one frequency in a block of samples (Goertzel), on the scale of meanPower.
double powerAt(const std::vector<double>& x, double hz, double rate) {
  double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (double v : x) {
    double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double p = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * p / (static_cast<double>(x.size()) * static_cast<double>(x.size()));
}

// FFmpeg's own decode of an MP3 file: its first two seconds as 16-bit stereo.
std::vector<int16_t> ffmpegDecode(const std::string& mp3) {
  std::string raw;
  FILE* p = popen(("ffmpeg -hide_banner -loglevel error -i '" + mp3 + "' -t 2 -f s16le -ac 2 -ar 44100 -").c_str(), "r");
  if (!p) return {};
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) raw.append(buf, n);
  pclose(p);
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

}  // namespace

TEST(SoundOutput, AStationsSineReachesARealPulseAudioSink) {
  testkit::TempFolder media;
  chmod(media.path().c_str(), 0755);
  std::string sine = media.file("sine.mp3");
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=1000:sample_rate=44100:"
                         "duration=30 -ac 2 -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 -f mp3 '" +
                         sine + "'")
                            .c_str()),
            0);
  testkit::IcecastServer ice({{"/listen/101", "", 0}});
  ASSERT_TRUE(ice.start()) << ice.why();
  ASSERT_TRUE(ice.startSource(sine, "/listen/101", true));
  testkit::PulseSink sink;
  ASSERT_TRUE(sink.ok()) << sink.why();

  testkit::LoopbackServices services;
  ScopedEnv playlist("ORVALINTA_PLAYLIST_BASE", "http://127.0.0.1:" + std::to_string(ice.port()) + "/listen/");
  PlayerProcess player(kStation);
  player.autoplay(ice.url("/listen/101"));
  std::vector<std::string> env = sink.env();
  env.push_back("SDL_AUDIODRIVER=pulseaudio");  // SDL's own output, as on a desktop
  env.push_back("ORVA_AUDIO_OUTPUT=");
  ASSERT_GT(player.start(env), 0);
  ASSERT_TRUE(player.waitForLog("[Radio Test]")) << player.log();
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // Two seconds of what reached the sink, left and right apart, against FFmpeg's decode
  // of the same file at the player's volume of 50 (half the amplitude).
  std::vector<int16_t> captured = sink.capture(2300), decoded = ffmpegDecode(sine);
  ASSERT_GE(captured.size(), 2u * 2 * 44100);
  // The capture's own start takes a moment: its first samples are silence.
  captured.erase(captured.begin(), captured.end() - 2 * 2 * 44100);
  ASSERT_GE(decoded.size(), 2u * 44100);
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel ? "right" : "left");
    std::vector<double> x = channelOf(captured, channel);
    double power = meanPower(x), expected = meanPower(channelOf(decoded, channel)) / 4;
    EXPECT_NEAR(std::sqrt(power / expected), 1.0, 0.05);
    // Nearly all of it is the 1 kHz tone: no gaps, no noise, the right speed.
    EXPECT_GT(powerAt(x, 1000, 44100) / power, 0.95);
  }
  EXPECT_EQ(player.terminate(), 0);
}

TEST(SoundOutput, WithoutADeviceEachStartShowsTheErrorInTheUsersLanguage) {
  struct Case {  // the status line as the user reads it (the log holds it in UTF-8)
    const char* language;
    std::string status;
  } cases[] = {
      {"english.lang", "BASS_Init has not been successfully called"},
      {"russian.lang", "звуковое устройство не запущено"},
  };
  testkit::LoopbackServices services;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    testkit::StationService checks;
    ScopedEnv web("ORVALINTA_WEB_HOST", checks.host());
    ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
    ScopedEnv playlist("ORVALINTA_PLAYLIST_BASE", "http://127.0.0.1:1/listen/");
    OneLanguageProgram program(c.language);
    PlayerProcess player(kStation);
    player.autoplay("http://127.0.0.1:1/listen/101");
    // No output SDL can open: the machine has no sound device.
    ASSERT_GT(player.start({"SDL_AUDIODRIVER=no-such-driver", "ORVA_AUDIO_OUTPUT="}, program.folder.path()), 0);
    ASSERT_TRUE(player.waitForLog("Radio Test... \n" + c.status + "\n")) << player.log();
    ASSERT_TRUE(PlayerProcess::waitFor([&] { return checks.count() >= 1; }, 10000));
    EXPECT_EQ(checks.at(0), service::CheckRequest("stations.test", service::MachineId(), "Radio Test", "101",
                                                  "300|BASS_Init has not been successfully called"));
    EXPECT_EQ(player.terminate(), 0);
  }
}
