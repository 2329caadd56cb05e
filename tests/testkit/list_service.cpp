/*
 * Starts the Python list service as a child process and learns its port from a file that the
 * script writes into the shared folder. Files put there are what the service answers with, and its
 * request log is read back from the same place.
 */
#include "testkit/list_service.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "testkit/x_desktop.h"

namespace testkit {

ListService::ListService() {
  const char* source = std::getenv("ORVA_SOURCE_DIR");
  std::string script = std::string(source ? source : ".") + "/tests/testkit/list_service.py";
  std::string portFile = folder_.file("port");
  pid_ = spawn_with_env({"python3", script, folder_.path(), portFile}, {}, folder_.file("service.log"));
  // Waits up to 600 * 25 ms = 15 s. A missing or still empty file leaves port_ at 0, and if it
  // stays so, running() is false.
  for (int i = 0; i < 600 && port_ == 0; ++i) {
    std::ifstream in(portFile);
    if (!(in >> port_)) port_ = 0;
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

ListService::~ListService() {
  // Members are destroyed after this body, so the process ends while its folder still exists.
  end_process(pid_);
}

std::string ListService::requests() const {
  std::ifstream in(folder_.file("requests.log"));
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testkit
