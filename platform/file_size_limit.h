#pragma once

namespace platform {

// Past the file size limit (ulimit -f) a write fails with EFBIG, as on a full disk,
// instead of SIGXFSZ ending the program: every writer of ours then says why and keeps
// the old file. Programs started from here get the signal's default action back.
void fail_writes_past_file_size_limit();

}  // namespace platform
