#include "editor/station_submission.h"

#include <thread>

#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "support/base64ed.h"
#include "support/build_constants.h"
#include "support/md5.h"

namespace editor {

std::string request_field(const std::string& text) {
  char field[128] = {};
  std::string cut = text.substr(0, kBase64FieldText);
  // A NUL ends the text as it would in the request's fixed field.
  cut = cut.substr(0, cut.find('\0'));
  base64_encode(cut.data(), static_cast<int>(cut.size()), field);
  return field;
}

std::string add_request_text(const std::string& machineId, const std::string& stationHost,
                             const SubmissionTexts& t) {
  const std::string hash = MD5String(machineId + build::kSubmissionSalt);
  const std::string body = "id=" + machineId + "&name=" + request_field(t.name) + "&url=" + request_field(t.url) +
                           "&genre=" + request_field(t.genre) + "&country=" + request_field(t.country) +
                           "&city=" + request_field("no_city") + "&hash=" + hash;
  std::string r;
  r += "POST http://" + stationHost + "/add HTTP/1.1\r\n";
  r += "Host: " + stationHost + "\r\n";
  r += "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12) orvalinta/q-otter/marbelo\r\n";
  r += "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5\r\n";
  r += "Accept-Language: en-us,en;q=0.5\r\n";
  r += "Accept-Charset: windows-1251,utf-8;q=0.7,*;q=0.7\r\n";
  r += "Keep-Alive: 300\r\n";
  r += "Connection: keep-alive\r\n";
  r += "Content-Type: application/x-www-form-urlencoded\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "\r\n";
  r += body;
  return r;
}

void StationSubmission(const SubmissionTexts& texts) {
  // Sending waits for the shared request machinery.
  (void)texts;
}

void StartStationSubmission(const QString& name, const QString& url, const QString& genre,
                            const QString& country) {
  SubmissionTexts texts{platform::utf8_to_ansi(name.toStdString()), platform::utf8_to_ansi(url.toStdString()),
                        platform::utf8_to_ansi(genre.toStdString()), platform::utf8_to_ansi(country.toStdString())};
  std::thread([texts] { StationSubmission(texts); }).detach();
}

}  // namespace editor
