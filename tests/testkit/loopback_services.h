#pragma once
#include "testkit/temp_folder.h"

namespace testkit {

// Points every service address of the programs at a loopback port where nothing
// answers, for tests that start a program without a service of their own.
struct LoopbackServices {
  ScopedEnv web{"ORVALINTA_WEB_HOST", "127.0.0.1:1"};
  ScopedEnv station{"ORVALINTA_STATION_HOST", "127.0.0.1:1"};
  ScopedEnv list{"ORVALINTA_LIST_SERVICE", "http://127.0.0.1:1"};
  ScopedEnv playlist{"ORVALINTA_PLAYLIST_BASE", "http://127.0.0.1:1/listen/"};
  ScopedEnv site{"ORVALINTA_SITE", "http://127.0.0.1:1/"};
  ScopedEnv proxy{"ORVALINTA_PROXY_HOST", "127.0.0.1"};
};

}  // namespace testkit
