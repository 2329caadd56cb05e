/*
 * Builds an HTTP POST describing one station and sends it from a detached thread.
 * StartStationSubmission converts the Qt texts and gathers the hosts and the settings path before
 * that thread exists, so StationSubmission works on its own copy and touches no window state. The
 * proxy settings themselves are read only later, on the thread, from the gathered path.
 */
#include "editor/station_submission.h"

#include <thread>

#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "support/proxy_settings.h"
#include "support/service_request.h"

namespace editor {

std::string add_request_text(const std::string& machineId, const std::string& stationHost,
                             const SubmissionTexts& t) {
  using namespace service;
  // The city is always the literal "no_city", as SubmissionTexts carries none. The hash depends on
  // the machine id alone, so changing the station texts leaves it as it was.
  const std::string body = "id=" + machineId + "&name=" + encode_field(t.name) + "&url=" + encode_field(t.url) +
                           "&genre=" + encode_field(t.genre) + "&country=" + encode_field(t.country) +
                           "&city=" + encode_field("no_city") + "&hash=" + request_hash(machineId);
  // Unlike the station check, the content type comes before the length here.
  std::string r;
  // The request line holds the absolute address, the form an HTTP proxy needs; a direct connection
  // gets the same text.
  r += "POST http://" + stationHost + "/add HTTP/1.1\r\n";
  r += "Host: " + stationHost + "\r\n";
  r += std::string(kUserAgentWithTokens) + "\r\n";
  r += std::string(kAccept) + "\r\n";
  r += "Accept-Language: en-us,en;q=0.5\r\n";
  r += std::string(kAcceptCharset) + "\r\n";
  r += "Keep-Alive: 300\r\n";
  r += "Connection: keep-alive\r\n";
  r += "Content-Type: application/x-www-form-urlencoded\r\n";
  // Counts the bytes after encoding, so the body has to be finished before the headers are put
  // together.
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "\r\n";
  r += body;
  return r;
}

Submission submission_for(const SubmissionTexts& texts) {
  return {texts, platform::station_host(), platform::web_host(), settings_ini_path()};
}

void StationSubmission(const Submission& s) {
  const std::string machineId = service::MachineId();
  const ProxySettings settings = read_proxy_settings(s.settingsPath);
  const service::ProxySetting proxy{settings.use, settings.server};
  service::RequestTarget target;
  // A set proxy without a usable "Server" ends the submission as a failed connection.
  if (!service::request_target(proxy, kProxyServerMax, service::EmptyProxyServer::Fails, s.webHost, &target)) return;
  // The reply is read away unlooked at; nothing is told either way.
  service::ServiceRequest(add_request_text(machineId, s.stationHost, s.texts), target, service::kCheckHeaderBuffer);
}

void StartStationSubmission(const QString& name, const QString& url, const QString& genre,
                            const QString& country) {
  auto ansi = [](const QString& text) { return platform::utf8_to_ansi(text.toStdString()); };
  Submission submission = submission_for({ansi(name), ansi(url), ansi(genre), ansi(country)});
  // Captured by value: the local submission is gone once this function returns, while the detached
  // thread may still be running.
  std::thread([submission] { StationSubmission(submission); }).detach();
}

}  // namespace editor
