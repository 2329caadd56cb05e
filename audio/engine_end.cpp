#include "audio/engine_end.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "audio/ffmpeg_api.h"
#include "audio/handle_table.h"
#include "audio/output.h"
#include "audio/sync_thread.h"

namespace orva_audio {
namespace {

// Ample for threads that were woken; a bound for one stuck in a callback or a sound server.
constexpr std::chrono::seconds kEndBound{5};

std::once_flag g_atExitOnce;
std::once_flag g_preparingOnce;
std::atomic<bool> g_processEnds{false};
pid_t g_preparingPid = 0;

void awaitPreparation() {
  if (getpid() != g_preparingPid) return;  // a forked child has no such threads
  auto deadline = std::chrono::steady_clock::now() + kEndBound;
  awaitPreload(deadline);
  // A check nobody took holds the sound system open: it is let go.
  if (awaitDeviceProbe(deadline)) discardDeviceProbe();
}

}  // namespace

void beginEngine(void (*atExit)()) {
  openTable();
  syncThread().reopen();
  std::call_once(g_atExitOnce, [atExit] {
    // OpenSSL started later (by the first https stream or libcurl) would register a clean-up
    // that runs before ours, under a TLS read still going on: it is told to register none. Its
    // error texts are never shown, and their tables would hold some 600 KB for the whole run.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
    std::atexit(atExit);
  });
}

void beginPreparing() {
  std::call_once(g_preparingOnce, [] {
    g_preparingPid = getpid();
    std::atexit(&awaitPreparation);
  });
}

void endEngine() {
  auto deadline = std::chrono::steady_clock::now() + kEndBound;
  endAllChannels(deadline);
  syncThread().stop(deadline);
  awaitPreload(deadline);
}

void markProcessEnd() { g_processEnds = true; }

void holdIfProcessEnds() {
  while (g_processEnds.load()) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace orva_audio
