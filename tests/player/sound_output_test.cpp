// The player's sound as the real program has it: on a machine without a sound device
// each start tells the user so in the user's language (and the station service gets
// the untranslated report).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/service_request.h"
#include "testkit/catalogue_lines.h"
#include "testkit/loopback_services.h"
#include "testkit/player_process.h"
#include "testkit/station_service.h"
#include "testkit/temp_folder.h"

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

}  // namespace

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
