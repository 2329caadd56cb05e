/*
 * Makes test clips with ffmpeg and serves their folder over HTTP from a python3 child process on
 * loopback. start() encodes the default clip, launches the server and reads its output until a
 * port number appears; url() is of use only after that. The server's output gathers in log_, which
 * both the port search and log() extend.
 */
#include "stream_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

bool LoopbackVideo::addClip(const QString& name, const QString& size, const QStringList& codecs, int seconds) {
  QProcess ffmpeg;
  QStringList args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25",
                      "-f", "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds)};
  args << codecs << "-y" << QString::fromStdString(folder_.file(name.toStdString()));
  ffmpeg.start("ffmpeg", args);
  return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool LoopbackVideo::start(int seconds) {
  if (!addClip("tv.asf", "320x240", {"-c:v", "wmv2", "-b:v", "300k", "-c:a", "wmav2"}, seconds)) return false;
  server_ = std::make_unique<QProcess>();
  server_->setProcessChannelMode(QProcess::MergedChannels);
  // Port 0 lets the system pick a free one, and -u stops Python from buffering the line that names
  // it, which the loop below waits for.
  server_->start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                             QString::fromStdString(folder_.path())});
  QRegularExpression re("port (\\d+)");
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired() && port_ == 0) {
    server_->waitForReadyRead(200);
    log_ += QString::fromUtf8(server_->readAll());
    auto m = re.match(log_);
    if (m.hasMatch()) port_ = m.captured(1).toInt();
  }
  return port_ != 0;
}

QString LoopbackVideo::log() {
  if (server_) log_ += QString::fromUtf8(server_->readAll());
  return log_;
}

LoopbackVideo::~LoopbackVideo() {
  if (server_) {
    server_->kill();
    server_->waitForFinished(5000);
  }
}

bool wait_for(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    QTest::qWait(50);
  }
  // One last look, so that a condition met during the final 50 ms wait still counts.
  return done();
}
