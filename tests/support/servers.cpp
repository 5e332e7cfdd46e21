/*
 * Starts a server program as a child process for one test, with a configuration written into a
 * fresh temporary folder and a free loopback port, and stops it when the ServerProcess is
 * destroyed; compiled only outside Windows. Every failure in Start leaves pid_ at -1, so Running()
 * tells callers whether Port() has a server behind it.
 */
#include "support/servers.h"

#ifndef _WIN32
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/loopserver.h"
#include "support/testing.h"

extern char** environ;

namespace vesk::test {

ServerProcess ServerProcess::Start(const std::string& program, const std::string& config, const std::string& tag,
                                   const char* const* args) {
  ServerProcess p;
  // A missing or non-executable program returns a stopped object before any folder is made.
  if (access(program.c_str(), X_OK) != 0) return p;
  p.dir_ = MakeTempDir(tag);
  std::string conf = p.dir_ + "/server.conf";
  p.port_ = FreeLoopPort();
  std::string text = config;
  // Every @PORT@ in the template becomes the port number; the loop ends because the digits put in
  // never contain the marker.
  for (size_t at; (at = text.find("@PORT@")) != std::string::npos;) text.replace(at, 6, std::to_string(p.port_));
  WriteFile(conf, text);
  std::vector<std::string> argv{program};
  // args must end with a null pointer; an argument equal to @CONF@ becomes the written
  // configuration path.
  for (const char* const* a = args; *a; ++a) argv.push_back(std::string(*a) == "@CONF@" ? conf : *a);
  std::vector<char*> raw;
  for (auto& s : argv) raw.push_back(s.data());
  raw.push_back(nullptr);
  pid_t pid;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output is discarded and standard error goes to stderr.log in the test folder.
  // posix_spawn does not search PATH, so program must be a full path.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, (p.dir_ + "/stderr.log").c_str(), O_WRONLY | O_CREAT, 0644);
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return p;
  p.pid_ = pid;
  // A server not accepting on its port within 5000 ms is killed and reaped, and the object reports
  // not running.
  if (!WaitForListener(p.port_, 5000)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    p.pid_ = -1;
  }
  return p;
}

ServerProcess::~ServerProcess() {
  // Moved-from and never-started objects hold pid -1 and do nothing.
  if (pid_ <= 0) return;
  kill(static_cast<pid_t>(pid_), SIGTERM);
  // SIGTERM first, then up to 100 polls 20 ms apart, about two seconds, before SIGKILL and an
  // unbounded wait.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(static_cast<pid_t>(pid_), nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(static_cast<pid_t>(pid_), SIGKILL);
  waitpid(static_cast<pid_t>(pid_), nullptr, 0);
}

ServerProcess ServerProcess::Dante() {
  // Loopback clients without authentication, allowed only to connect to loopback addresses;
  // everything else is blocked.
  const char* conf =
      "logoutput: stderr\n"
      "internal: 127.0.0.1 port = @PORT@\n"
      "external: 127.0.0.1\n"
      "clientmethod: none\n"
      "socksmethod: none\n"
      "user.privileged: root\n"
      "user.unprivileged: nobody\n"
      "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
      "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n"
      "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
  static const char* const args[] = {"-f", "@CONF@", "-N", "1", nullptr};
  return Start("/usr/sbin/danted", conf, "dante", args);
}

ServerProcess ServerProcess::Tinyproxy() {
  const char* conf =
      "Port @PORT@\n"
      "Listen 127.0.0.1\n"
      "Timeout 30\n"
      "MaxClients 20\n"
      "Allow 127.0.0.1\n"
      "LogLevel Error\n"
      "User nobody\n"
      "Group nogroup\n";
  static const char* const args[] = {"-d", "-c", "@CONF@", nullptr};
  return Start("/usr/bin/tinyproxy", conf, "tinyproxy", args);
}

}  // namespace vesk::test
#endif
