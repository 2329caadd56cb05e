#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "editor/editor_controls.h"
#include "editor/editor_window.h"
#include "editor/station_submission.h"
#include "platform/data_protection.h"
#include "support/service_request.h"
#include "editor_fixture.h"
#include "testkit/auth_proxy.h"
#include "testkit/loopback_server.h"
#include "testkit/temp_folder.h"

using testkit::LoopbackServer;

namespace {

// A station service on loopback that records every request it is sent.
class RecordingService {
 public:
  // The handler uses mutex_ and requests_, so server_ is declared last: it is built after them and
  // destroyed before them.
  RecordingService()
      : server_([this](int fd) {
          std::string header = LoopbackServer::read_until(fd, "\r\n\r\n");
          long length = service::reply_content_length(header);
          std::string body;
          char buf[1024];
          // A read may return just part of the body, so reading goes on up to the Content-Length.
          // Silence for 5 seconds or a closed connection ends it, and the shortened request is
          // recorded as it is.
          while (static_cast<long>(body.size()) < length) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            ssize_t n = ::read(fd, buf, std::min<size_t>(sizeof buf, length - body.size()));
            if (n <= 0) break;
            body.append(buf, static_cast<size_t>(n));
          }
          {
            std::lock_guard lock(mutex_);
            requests_.push_back(header + body);
          }
          LoopbackServer::write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }) {}
  int port() const { return server_.port(); }
  bool wait(int n) { return server_.wait_for_connections(n, 20000); }
  std::vector<std::string> requests() {
    // The copy is made under the lock, so a test can look through it while the handler adds more.
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackServer server_;
};

}  // namespace

TEST(StationSubmission, AddAndReplaceEachSendTheAddRequest) {
  editor_test::EditorFolders folders;
  RecordingService service;
  testkit::ScopedEnv web("ORVALINTA_WEB_HOST", "127.0.0.1:" + std::to_string(service.port()));
  testkit::ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  folders.dir.write("appdata/Orvalinta/country.dat", "Germany\r\n\xd0\xee\xf1\xf1\xe8\xff\r\n");
  folders.dir.write("appdata/Orvalinta/genre.dat", "Jazz\r\n");

  TfmUserBase f;
  f.bsEditName->setText("Radio Test");
  f.bsSkinURLEdit1->setText("http://127.0.0.1:8000/live");
  f.bsComboCountry->setCurrentIndex(1);
  f.bsADD->click();
  ASSERT_TRUE(service.wait(1));
  // Choosing a genre and selecting the row just added makes the second request differ from the
  // first in its genre field alone.
  f.bsComboJan->setCurrentIndex(0);
  f.radioGrid->selectRow(0);
  f.bsExchange->click();
  // The count covers all connections since the service started, so 2 means one more than before.
  ASSERT_TRUE(service.wait(2));

  const std::string id = service::MachineId();
  const std::string hash = service::request_hash(id);
  const std::string start = "id=" + id + "&name=UmFkaW8gVGVzd===&url=aHR0cDovLzEyNy4wLj=uMTo4MD=wL2xpdmU=";
  // The table shows "User" for the first, but no genre is sent.
  EXPECT_EQ(service.requests().at(0),
            editor_test::expected_add_request("stations.test", start + "&genre=&country=0O7x8ej/&city=bm9fY2l0eQ==&hash=" + hash));
  EXPECT_EQ(service.requests().at(1),
            editor_test::expected_add_request("stations.test", start + "&genre=SmF6eg==&country=0O7x8ej/&city=bm9fY2l0eQ==&hash=" + hash));
  EXPECT_EQ(f.radioGrid->item(0, 4)->text(), "Jazz");
}

TEST(StationSubmission, GoesThroughTheProxyOfTheSettings) {
  editor_test::EditorFolders folders;
  // The key for protected text is kept under this folder, so sealing and opening below share one
  // key and leave the user's own alone.
  testkit::ScopedEnv config("XDG_CONFIG_HOME", folders.dir.file("config"));
  RecordingService web, proxy;
  const std::string proxyServer = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string sealed = platform::protect_text(proxyServer);
  ASSERT_TRUE(platform::is_protected_text(sealed));
  // Nowhere means that neither server gets a request: a proxy that is switched on but unusable
  // does not fall back to a direct connection.
  enum Target { Web, Proxy, Nowhere };
  struct Case {
    const char* name;
    std::string ini;  // empty: no settings.ini
    Target target;
  } cases[] = {
      {"no settings file", "", Web},
      {"proxy off", "[Proxy]\r\nUse=0\r\nServer=" + proxyServer + "\r\n", Web},
      {"proxy on", "[Proxy]\r\nUse=1\r\nServer=" + proxyServer + "\r\n", Proxy},
      {"protected server", "[Proxy]\r\nUse=1\r\nServer=" + sealed + "\r\n", Proxy},
      {"empty server", "[Proxy]\r\nUse=1\r\nServer=\r\n", Nowhere},
      {"server without port", "[Proxy]\r\nUse=1\r\nServer=127.0.0.1\r\n", Nowhere},
  };
  editor::SubmissionTexts texts{"Radio Test", "http://127.0.0.1:8000/live", "Jazz", ""};
  // The expected text comes from the program's own builder, so this test checks the route; the
  // exact format is checked in the test above.
  const std::string expected = editor::add_request_text(service::MachineId(), "stations.test", texts);
  // Both servers live through all cases, so these are running totals; they end at 2 for the web
  // host and 2 for the proxy.
  int webCount = 0, proxyCount = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case needs the file to be absent, and no case may see the settings of the one
    // before.
    std::filesystem::remove(folders.data("settings.ini"));
    if (!c.ini.empty()) folders.dir.write("appdata/Orvalinta/settings.ini", c.ini);
    editor::StationSubmission({texts, "stations.test", "127.0.0.1:" + std::to_string(web.port()),
                               folders.data("settings.ini")});
    if (c.target == Web) {
      ASSERT_TRUE(web.wait(++webCount));
    }
    if (c.target == Proxy) {
      ASSERT_TRUE(proxy.wait(++proxyCount));
    }
    // Both totals are compared in every case, so a request that reached the wrong server shows up
    // too.
    EXPECT_EQ(static_cast<int>(web.requests().size()), webCount);
    EXPECT_EQ(static_cast<int>(proxy.requests().size()), proxyCount);
  }
  // Through the proxy the request still names the station service in absolute form.
  for (const std::string& r : proxy.requests()) EXPECT_EQ(r, expected);
  for (const std::string& r : web.requests()) EXPECT_EQ(r, expected);
}

TEST(StationSubmission, AProxyThatAsksForCredentialsGetsThemWithTheSameRequest) {
  editor_test::EditorFolders folders;
  testkit::ScopedEnv config("XDG_CONFIG_HOME", folders.dir.file("config"));
  testkit::ScopedEnv web("ORVALINTA_WEB_HOST", "127.0.0.1:1");  // reachable only through the proxy
  testkit::ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  testkit::AuthProxy proxy("dXNlcjpwQHNzOndvcmQ=");  // "user:p@ss:word"
  // Stored as the Options store a server with a user part: protected.
  folders.dir.write("appdata/Orvalinta/settings.ini",
                    "[Proxy]\r\nUse=1\r\nServer=" + platform::protect_text("user:p@ss:word@" + proxy.server()) + "\r\n");
  folders.dir.write("appdata/Orvalinta/country.dat", "Germany\r\n");

  TfmUserBase f;
  f.bsEditName->setText("Radio Test");
  f.bsSkinURLEdit1->setText("http://127.0.0.1:8000/live");
  f.bsComboCountry->setCurrentIndex(0);
  f.bsADD->click();
  ASSERT_TRUE(proxy.wait(1));
  const std::string id = service::MachineId();
  std::string expected = editor_test::expected_add_request(
      "stations.test", "id=" + id + "&name=UmFkaW8gVGVzd===&url=aHR0cDovLzEyNy4wLj=uMTo4MD=wL2xpdmU=&genre=" +
                           "&country=" + service::encode_field("Germany") + "&city=bm9fY2l0eQ==&hash=" +
                           service::request_hash(id));
  size_t end = expected.find("\r\n\r\n") + 2;
  expected.insert(end, "Proxy-Authorization: Basic dXNlcjpwQHNzOndvcmQ=\r\n");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{expected});
  EXPECT_EQ(proxy.authorised(), 1);
}
