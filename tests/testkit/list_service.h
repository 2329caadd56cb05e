#pragma once
#include <string>

#include "testkit/temp_folder.h"

namespace testkit {

// The station list service of the tests (list_service.py under python3) on a loopback
// port, serving the files of its own folder. Stopped on destruction.
class ListService {
 public:
  ListService();
  ~ListService();
  ListService(const ListService&) = delete;
  ListService& operator=(const ListService&) = delete;
  bool running() const { return port_ > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void serve(const std::string& name, const std::string& bytes) const { folder_.write(name, bytes); }
  // The "mode" words of list_service.py, separated by blanks; "" for plain answers.
  void set_mode(const std::string& words) const { folder_.write("mode", words); }
  // "METHOD path" lines of every request so far.
  std::string requests() const;

 private:
  TempFolder folder_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace testkit
