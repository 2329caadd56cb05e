/*
 * Asks the GNOME settings for a manual proxy, one gsettings process per key, and falls back to the
 * environment when that gives nothing. The calls block the calling thread.
 */
#include "ui/desktop_proxy.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/system_proxy.h"

namespace ui {
namespace {

// One key through gsettings; empty when the tool fails or the key is unknown.
std::string gsettings_get(const QString& tool, const QString& schema, const QString& key) {
  QProcess p;
  p.start(tool, QStringList{"get", schema, key});
  // Also false when the tool could not be started. A tool that hangs is killed after 3 seconds and
  // given 1 more to end.
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(1000);
    return std::string();
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::string();
  return platform::gsettings_text(p.readAllStandardOutput().toStdString());
}

std::string gnome_proxy() {
  const QString tool = QStandardPaths::findExecutable("gsettings");
  if (tool.isEmpty()) return std::string();
  // A failed query gives an empty mode, so it ends here too.
  if (gsettings_get(tool, "org.gnome.system.proxy", "mode") != "manual") return std::string();
  const QString http = "org.gnome.system.proxy.http";
  const std::string host = gsettings_get(tool, http, "host");
  // An empty or non-numeric answer becomes port 0.
  const int port = std::atoi(gsettings_get(tool, http, "port").c_str());
  std::string user, password;
  if (gsettings_get(tool, http, "use-authentication") == "true") {
    user = gsettings_get(tool, http, "authentication-user");
    password = gsettings_get(tool, http, "authentication-password");
  }
  return platform::compose_proxy(host, port, user, password);
}

}  // namespace

std::string desktop_proxy() {
  std::string proxy = gnome_proxy();
  return proxy.empty() ? platform::environment_proxy() : proxy;
}

}  // namespace ui
