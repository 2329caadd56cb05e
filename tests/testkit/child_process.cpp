/*
 * Forks, runs the callable in the child and brings its result back through the exit status.
 */
#include "testkit/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

int run_in_child(const std::function<int()>& fn) {
  pid_t pid = fork();
  // _exit skips the exit handlers and stream buffers copied from the parent. The status keeps the
  // low 8 bits, so 256 would read as 0.
  if (pid == 0) _exit(fn());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 99;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace testkit
