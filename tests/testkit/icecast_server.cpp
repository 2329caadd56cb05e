/*
 * Runs icecast2 as a child process, with one ffmpeg child for each mount that has a source, and
 * talks to the server over HTTP. start() has to succeed first, because it sets the folder and the
 * port that the source and title calls build on. Each start is confirmed by probing: a TCP connect
 * for the server, a 200 reply for a mount. The process ids in server_ and sources_ are this
 * object's to end and reap, and stop() does so before it removes the folder.
 */
#include "testkit/icecast_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "testkit/loopback_server.h"

namespace testkit {

namespace {

// Returns a connected socket that the caller closes, or -1. The 5 second receive timeout keeps a
// silent server from blocking a later recv for good, and close-on-exec keeps the socket out of the
// programs that spawn() runs.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Runs argv with stdin and stdout on /dev/null, stderr to logFile; as user when given.
pid_t spawn(const std::vector<std::string>& argv, const std::string& logFile, const passwd* user) {
  // Taken before the fork, so that the child can later tell whether its parent is still the same
  // process.
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child leads a process group of its own, which lets kill_and_wait() signal it together with
  // whatever it starts.
  setpgid(0, 0);
  int null = ::open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log >= 0) dup2(log, 2);
  if (user) {
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (setgid(user->pw_gid) != 0 || setgroups(0, nullptr) != 0 || setuid(user->pw_uid) != 0) _exit(126);
  }
  // After the change of user, which clears it: the server dies with the test.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that died before the prctl call would never trigger the death signal; a changed
  // parent id shows that case.
  if (getppid() != parent) _exit(127);
  std::vector<char*> args;
  for (const std::string& s : argv) args.push_back(const_cast<char*>(s.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when execvp fails. _exit skips the exit handlers and buffered output copied from
  // the test process.
  _exit(127);
}

// Asks the whole group to end, polls for 50 times 50 ms (2.5 s), then kills it. The child is
// reaped either way and pid becomes -1, so a second call does nothing. The guard matters: negating
// -1 would address process 1, and 0 would address the test's own group.
void kill_and_wait(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string urlEncode(const std::string& s) {
  std::string out;
  char buf[4];
  // Bytes are taken as unsigned, so one above 127 is neither a negative argument to isalnum nor
  // printed with extra digits: 0xCF becomes "%CF", which with its null just fills buf.
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

const char kSourcePassword[] = "source-test-pw";
const char kAdminPassword[] = "admin-test-pw";

}  // namespace

// Reads once and closes, without waiting for the end of the reply, since a live mount never ends
// its body. From "HTTP/1.0 200 OK" the number after the first blank gives 200.
int httpGetStatus(int port, const std::string& path, const std::string& headers) {
  int fd = connectTo(port);
  if (fd < 0) return 0;
  std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return 0;
  }
  char buf[512];
  ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* sp = std::strchr(buf, ' ');
  return sp ? std::atoi(sp + 1) : 0;
}

IcecastServer::IcecastServer() : IcecastServer({Mount{"/live.mp3", "", 0}}) {}
IcecastServer::IcecastServer(std::vector<Mount> mounts) : mounts_(std::move(mounts)) {}

IcecastServer::~IcecastServer() { stop(); }

std::string IcecastServer::url(const std::string& mount) const {
  return "http://127.0.0.1:" + std::to_string(port_) + mount;
}

// The path is put between single quotes in a shell command, so it must not contain one itself. An
// existing file is overwritten.
bool IcecastServer::makeMp3(const std::string& path, int seconds, int kbps) {
  std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i anoisesrc=d=" +
                    std::to_string(seconds) + ":c=pink:a=0.3:r=44100 -ac 2 -c:a libmp3lame -b:a " +
                    std::to_string(kbps) + "k -id3v2_version 0 -write_xing 0 -f mp3 '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

bool IcecastServer::start() {
  char tmpl[] = "/tmp/orva-icecast-XXXXXX";
  if (!mkdtemp(tmpl)) {
    why_ = "no temporary folder";
    return false;
  }
  folder_ = tmpl;
  // Stays null for an ordinary user, which tells spawn() to keep the current one.
  const passwd* user = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (geteuid() == 0 && !user) {
    why_ = "no user nobody to run icecast2 as";
    return false;
  }
  // mkdtemp makes the folder private to its owner, and the umask trims what mkdir asks for, so the
  // modes are set explicitly to let the other user write its logs.
  chmod(folder_.c_str(), 0777);
  std::string logs = folder_ + "/log";
  mkdir(logs.c_str(), 0777);
  chmod(logs.c_str(), 0777);
  port_ = free_loopback_port();

  std::string mounts;
  for (const Mount& m : mounts_) {
    mounts += "  <mount type=\"normal\"><mount-name>" + m.name + "</mount-name>";
    if (!m.charset.empty()) mounts += "<charset>" + m.charset + "</charset>";
    if (m.metaint > 0) mounts += "<mp3-metadata-interval>" + std::to_string(m.metaint) + "</mp3-metadata-interval>";
    // Zero is a real burst size here, so -1 marks the default, while for the metadata interval 0
    // does.
    if (m.burstSize >= 0) mounts += "<burst-size>" + std::to_string(m.burstSize) + "</burst-size>";
    mounts += "</mount>\n";
  }
  std::string conf = folder_ + "/icecast.xml";
  std::ofstream(conf) << "<icecast>\n"
      "  <location>loopback</location><admin>test@localhost</admin>\n"
      "  <limits><clients>50</clients><sources>8</sources><queue-size>1048576</queue-size>\n"
      "    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>\n"
      "    <source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>\n"
      "    <burst-size>65535</burst-size></limits>\n"
      "  <authentication><source-password>" << kSourcePassword << "</source-password>\n"
      "    <relay-password>relay-test-pw</relay-password><admin-user>admin</admin-user>\n"
      "    <admin-password>" << kAdminPassword << "</admin-password></authentication>\n"
      "  <hostname>127.0.0.1</hostname>\n"
      "  <listen-socket><port>" << port_ << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
      << mounts <<
      "  <fileserve>1</fileserve>\n"
      "  <paths><basedir>/usr/share/icecast2</basedir><logdir>" << logs << "</logdir>\n"
      "    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
      "  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>\n"
      "  <security><chroot>0</chroot></security>\n"
      "</icecast>\n";
  chmod(conf.c_str(), 0644);
  server_ = spawn({"icecast2", "-c", conf}, folder_ + "/server.log", user);
  // Up to 200 tries with 50 ms between them, about 10 seconds. An accepted connection is the sign
  // that the server is ready.
  for (int i = 0; i < 200; ++i) {
    int fd = connectTo(port_);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (waitpid(server_, nullptr, WNOHANG) == server_) {
      // waitpid has already reaped the child, so the id is dropped and stop() cannot signal a
      // process that reuses it.
      server_ = -1;
      why_ = "icecast2 ended at start (see " + folder_ + "/server.log)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why_ = "icecast2 does not listen";
  return false;
}

bool IcecastServer::startSource(const std::string& mp3File, const std::string& mount, bool loop) {
  // -re and the loop option apply to the input, so they have to stand before -i.
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-re"};
  if (loop) {
    argv.push_back("-stream_loop");
    argv.push_back("-1");
  }
  for (const char* a : {"-i", mp3File.c_str(), "-c:a", "copy", "-id3v2_version", "0", "-write_xing", "0",
                        "-content_type", "audio/mpeg", "-ice_name", "Test Radio", "-f", "mp3"})
    argv.push_back(a);
  argv.push_back("icecast://source:" + std::string(kSourcePassword) + "@127.0.0.1:" +
                 std::to_string(port_) + mount);
  // Ends the mount's earlier source first; otherwise the new one would find the mount taken and
  // the old process id would be overwritten and lost.
  stopSource(mount);
  pid_t pid = spawn(argv, folder_ + "/source" + std::to_string(sources_.size()) + ".log", nullptr);
  if (pid <= 0) return false;
  // Stored before the wait, so a source that never comes up is still ended by stopSource(). An
  // ffmpeg that fails at once shows up here only as a mount that stays absent.
  sources_[mount] = pid;
  return waitForMount(mount);
}

bool IcecastServer::startNoiseSource(const std::string& mount, int seconds) {
  // The length is part of the name, so further mounts asking for the same length reuse the file.
  std::string file = folder_ + "/noise" + std::to_string(seconds) + ".mp3";
  if (access(file.c_str(), R_OK) != 0 && !makeMp3(file, seconds)) return false;
  return startSource(file, mount, true);
}

// Only the pauses count towards timeoutMs, not the time the requests take. Each probe briefly
// joins the mount as a listener.
bool IcecastServer::waitForMount(const std::string& mount, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (httpGetStatus(port_, mount) == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool IcecastServer::setTitle(const std::string& title, const std::string& mount) {
  // "admin:admin-test-pw" in base64.
  static const std::string auth = [] {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string in = std::string("admin:") + kAdminPassword, out;
    // Three bytes form 24 bits, cut into four 6-bit indexes: "adm" gives 24, 22, 17, 45, hence
    // "YWRt". The 19 input bytes leave one over, so the last group ends in "==".
    for (size_t i = 0; i < in.size(); i += 3) {
      unsigned v = static_cast<unsigned char>(in[i]) << 16;
      if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
      if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
      out += t[(v >> 18) & 63];
      out += t[(v >> 12) & 63];
      out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
      out += i + 2 < in.size() ? t[v & 63] : '=';
    }
    return out;
  }();
  return httpGetStatus(port_, "/admin/metadata?mount=" + urlEncode(mount) + "&mode=updinfo&song=" +
                                  urlEncode(title),
                       "Authorization: Basic " + auth + "\r\n") == 200;
}

void IcecastServer::stopSource() {
  for (auto& [mount, pid] : sources_) kill_and_wait(pid);
  sources_.clear();
}

void IcecastServer::stopSource(const std::string& mount) {
  auto it = sources_.find(mount);
  if (it == sources_.end()) return;
  kill_and_wait(it->second);
  sources_.erase(it);
}

// May be called repeatedly, as the destructor does after an explicit stop: each part is cleared
// once it is done. The folder goes last because the running processes use its files.
void IcecastServer::stop() {
  stopSource();
  kill_and_wait(server_);
  if (!folder_.empty()) {
    std::string cmd = "rm -rf '" + folder_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
    folder_.clear();
  }
}

}  // namespace testkit
