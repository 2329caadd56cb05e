#include "testkit/list_service.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testkit {

ListService::ListService() {
  const char* source = std::getenv("ORVA_SOURCE_DIR");
  std::string script = std::string(source ? source : ".") + "/tests/testkit/list_service.py";
  std::string portFile = folder_.file("port");
  pid_t pid = fork();
  if (pid == 0) {
    execlp("python3", "python3", script.c_str(), folder_.path().c_str(), portFile.c_str(), nullptr);
    _exit(127);
  }
  pid_ = pid;
  for (int i = 0; i < 600 && port_ == 0; ++i) {
    std::ifstream in(portFile);
    if (!(in >> port_)) port_ = 0;
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

ListService::~ListService() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string ListService::requests() const {
  std::ifstream in(folder_.file("requests.log"));
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testkit
