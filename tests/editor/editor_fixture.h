#pragma once
#include <filesystem>
#include <string>

#include "testkit/temp_folder.h"

namespace editor_test {

// A data folder, a home and a message layer of their own for one test (no window of
// another test is ever sent a message); submissions go to a closed loopback port
// unless the test names a service.
struct EditorFolders {
  testkit::TempFolder dir;
  testkit::ScopedEnv appData{"APPDATA", dir.file("appdata")};
  testkit::ScopedEnv profile{"USERPROFILE", dir.file("home")};
  testkit::ScopedEnv web{"ORVALINTA_WEB_HOST", "127.0.0.1:9"};
  testkit::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.file("run")};
  testkit::ScopedEnv temp{"TEMP", dir.file("tmp")};
  EditorFolders() {
    std::filesystem::create_directories(dir.file("appdata/Orvalinta"));
    std::filesystem::create_directories(dir.file("tmp"));
    std::filesystem::create_directory(dir.file("run"));
    std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
  }
  std::string data(const std::string& name) const { return dir.file("appdata/Orvalinta/" + name); }
};

// The add request as the station service must receive it.
inline std::string expected_add_request(const std::string& host, const std::string& body) {
  return "POST http://" + host + "/add HTTP/1.1\r\n" +
         "Host: " + host + "\r\n" +
         "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12) orvalinta/q-otter/marbelo\r\n"
         "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5\r\n"
         "Accept-Language: en-us,en;q=0.5\r\n"
         "Accept-Charset: windows-1251,utf-8;q=0.7,*;q=0.7\r\n"
         "Keep-Alive: 300\r\n"
         "Connection: keep-alive\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace editor_test
