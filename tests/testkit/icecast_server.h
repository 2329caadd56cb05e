#pragma once
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testkit {

// A real Icecast 2 server on 127.0.0.1 with a source of ffmpeg, for tests that need a
// live stream. Icecast refuses to run as root, so it runs as "nobody" when the test is
// root; its configuration, logs and the source file sit in a folder of its own.
class IcecastServer {
 public:
  struct Mount {
    std::string name;
    std::string charset;  // e.g. "cp1251"; empty: Icecast's default (UTF-8)
    int metaint;          // bytes between metadata blocks; 0: Icecast's default
    int burstSize = -1;   // bytes a new listener gets at once; -1: the server's 65535
  };
  IcecastServer();  // one mount, "/live.mp3"
  explicit IcecastServer(std::vector<Mount> mounts);
  ~IcecastServer();
  IcecastServer(const IcecastServer&) = delete;
  IcecastServer& operator=(const IcecastServer&) = delete;

  // Starts the server and waits until it listens; false (with why()) when it cannot.
  bool start();
  int port() const { return port_; }
  std::string url(const std::string& mount = "/live.mp3") const;
  const std::string& why() const { return why_; }

  // Plays an MP3 file to the mount through ffmpeg in real time, frames copied as they are.
  // Each mount may have a source of its own at the same time.
  bool startSource(const std::string& mp3File, const std::string& mount = "/live.mp3",
                   bool loop = false);
  // Loops a noise MP3 of the given length, made in the server's own folder, to the mount and
  // waits until listeners can connect: the live station most tests need.
  bool startNoiseSource(const std::string& mount, int seconds = 10);
  void stopSource();                          // every source
  void stopSource(const std::string& mount);  // the mount's source
  // Waits until the mount has a source (a listener can connect).
  bool waitForMount(const std::string& mount = "/live.mp3", int timeoutMs = 15000);
  // Sets the stream title through the admin interface; the bytes go as they are
  // (the mount's charset decides how listeners get them).
  bool setTitle(const std::string& title, const std::string& mount = "/live.mp3");
  void stop();

  // Makes a constant bit-rate MP3 of noise: no ID3v2 tag and no Xing frame, so the bytes
  // an Icecast source sends from it are the file's own.
  static bool makeMp3(const std::string& path, int seconds, int kbps = 128);

 private:
  std::vector<Mount> mounts_;
  std::string folder_;
  std::string why_;
  int port_ = 0;
  pid_t server_ = -1;
  std::map<std::string, pid_t> sources_;
};

// Requests path from 127.0.0.1:port with one GET and returns the reply's status code
// (0 when there is none); extra header lines may be given, each ending in "\r\n".
int httpGetStatus(int port, const std::string& path, const std::string& headers = "");

}  // namespace testkit
