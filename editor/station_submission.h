#pragma once
#include <QString>
#include <string>

// Every station the user adds or replaces is sent to the station service as an
// "add" request, in the background and without a word to the user either way.
namespace editor {

// The four texts of a submission, 8-bit in the system's code page.
struct SubmissionTexts {
  std::string name, url, genre, country;
};

// The whole request, byte for byte, for the given machine id and station service host.
std::string add_request_text(const std::string& machineId, const std::string& stationHost,
                             const SubmissionTexts& texts);

// One submission with everything it needs from outside, taken when it starts.
struct Submission {
  SubmissionTexts texts;
  std::string stationHost;   // named in the request
  std::string webHost;       // the connection target without a proxy ("host" or "host:port")
  std::string settingsPath;  // "settings.ini", for the proxy
};
Submission submission_for(const SubmissionTexts& texts);

// Sends one request and reads its reply away; runs on the submission's own thread.
void StationSubmission(const Submission& submission);

// Takes the texts on the window thread and starts a submission thread that nobody waits for.
void StartStationSubmission(const QString& name, const QString& url, const QString& genre,
                            const QString& country);

}  // namespace editor
