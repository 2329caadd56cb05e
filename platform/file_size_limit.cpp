/*
 * Sets SIGXFSZ to ignored for the whole process; exec keeps that, so exec_child resets it.
 */
#include "platform/file_size_limit.h"

#include <csignal>

namespace platform {

void fail_writes_past_file_size_limit() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace platform
