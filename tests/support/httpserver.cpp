/*
 * Serves canned HTTP/1.0 answers on a loopback server, one request per connection. Serve reads the
 * request head line by line and records it under the lock for Requests. It takes the target from
 * between the first and last space of the request line and picks a reply by path. It closes the
 * connection after writing. BigBody builds deterministic letters and keeps the last size asked
 * for.
 */
#include "support/httpserver.h"

namespace vesk::test {

TestHttpServer::TestHttpServer() : server_([this](LoopConn& c) { Serve(c); }) {}

std::vector<std::string> TestHttpServer::Requests() {
  std::lock_guard<std::mutex> l(lock_);
  return requests_;
}

// Asking twice for the same size returns the kept string; the static lock lets worker threads of
// several connections call it at once.
std::string TestHttpServer::BigBody(size_t size) {
  static std::mutex lock;
  static std::string last;
  std::lock_guard<std::mutex> l(lock);
  if (last.size() == size) return last;
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>('a' + (x >> 16) % 26);
  }
  last = s;
  return s;
}

void TestHttpServer::Serve(LoopConn& c) {
  std::string head, line, target;
  while (c.ReadLine(line)) {
    if (target.empty()) {
      // For "GET /page HTTP/1.0" the first space is at 3 and the last at 9, giving "/page".
      size_t a = line.find(' '), b = line.rfind(' ');
      if (a != std::string::npos && b > a) target = line.substr(a + 1, b - a - 1);
    }
    head += line + "\r\n";
    // An empty line ends the head; if the connection ends first, the partial head is still
    // recorded.
    if (line.empty()) break;
  }
  {
    std::lock_guard<std::mutex> l(lock_);
    requests_.push_back(head);
  }
  // A proxy request names the whole address: serve its path.
  if (target.compare(0, 7, "http://") == 0) {
    size_t slash = target.find('/', 7);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  auto page = [&](const std::string& status, const std::string& extra, const std::string& body) {
    c.Write("HTTP/1.0 " + status + "\r\n" + extra + "Content-Type: text/plain\r\n\r\n" + body);
  };
  if (target == "/" || target == "/page") {
    page("200 OK", "", "<p>page</p>");
  } else if (target == "/lines") {
    page("200 OK", "", "a\nb\r\n");
  } else if (target == "/redir") {
    page("302 Found", "Location: /page\r\n", "moved");
  } else if (target == "/redir-abs") {
    page("302 Found", "Location: http://127.0.0.1:" + std::to_string(Port()) + "/page\r\n", "moved");
  } else if (target == "/zero") {
    page("302 Found", "Location: /page\r\nContent-Length: 0\r\n", "");
  } else if (target == "/loop") {
    page("302 Found", "Location: /loop\r\n", "");
  } else if (target == "/missing") {
    page("404 Not Found", "", "no such page");
  } else if (target == "/auth") {
    // Only this exact header line, with its CR LF, opens the page; anything else gets a 401 with a
    // Basic challenge.
    if (head.find("Authorization: Basic dXNlcjpwYXNz\r\n") != std::string::npos)
      page("200 OK", "", "secret");
    else
      page("401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n", "");
  } else if (target == "/silent") {
    c.Hold();
  } else if (target == "/badstatus") {
    c.Write("HTTP/1.0 2x0 Strange\r\n\r\nbody");
  } else if (target == "/neglen") {
    c.Write("HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nbody");
  } else if (target == "/hugelen") {
    c.Write("HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nbody");
  } else if (target == "/longline") {
    c.Write("HTTP/1.0 200 OK\r\nX-Long: " + std::string(20000, 'l') + "\r\n\r\nbody");
  } else if (target == "/noheader") {
    c.Write("<HTML>\r\n<b>x</b>\r\n");
  } else if (target == "/closeinheader") {
    c.Write("HTTP/1.0 200 OK\r\nX-Partial: yes\r\n");
  } else if (target.compare(0, 5, "/big/") == 0) {
    // The size is the decimal after "/big/", and the Content-Length matches the body exactly.
    size_t n = std::stoul(target.substr(5));
    page("200 OK", "Content-Length: " + std::to_string(n) + "\r\n", BigBody(n));
  } else {
    page("404 Not Found", "", "");
  }
  c.Close();
}

}  // namespace vesk::test
