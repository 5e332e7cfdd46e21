// Debian's proxy servers run for one test on a free loopback port with
// their own configuration, stopped when the object goes (native builds).
#pragma once

#include <cstdint>
#include <string>

namespace vesk::test {

class ServerProcess {
 public:
  static ServerProcess Dante();      // SOCKS 4 and 5, no authentication
  static ServerProcess Tinyproxy();  // HTTP proxy
  ServerProcess(ServerProcess&& o) noexcept : pid_(o.pid_), port_(o.port_), dir_(o.dir_) { o.pid_ = -1; }
  ~ServerProcess();
  bool Running() const { return pid_ > 0; }
  uint16_t Port() const { return port_; }

 private:
  ServerProcess() = default;
  static ServerProcess Start(const std::string& program, const std::string& config, const std::string& tag,
                             const char* const* args);
  long pid_ = -1;
  uint16_t port_ = 0;
  std::string dir_;
};

}  // namespace vesk::test
