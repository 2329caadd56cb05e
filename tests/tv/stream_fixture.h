#pragma once
#include <QProcess>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "testkit/temp_folder.h"

// Runs the event loop until done() holds or ms have passed.
bool wait_for(const std::function<bool()>& done, int ms = 30000);

// A short video with sound made at test time and served over HTTP on loopback.
class LoopbackVideo {
 public:
  // False when ffmpeg or python3 could not do their part.
  // Makes "tv.asf" (WMV2/WMA, 320x240) and serves the folder.
  bool start(int seconds = 30);
  // Makes one more clip in the served folder: size as "WxH", codecs as ffmpeg options
  // (the container follows from the name).
  bool addClip(const QString& name, const QString& size, const QStringList& codecs, int seconds = 30);
  ~LoopbackVideo();
  std::string url(const std::string& name = "tv.asf") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  // The server's request log so far.
  QString log();

 private:
  testkit::TempFolder folder_;
  std::unique_ptr<QProcess> server_;
  QString log_;
  int port_ = 0;
};
