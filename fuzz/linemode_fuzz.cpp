// Line mode (with echo, editing and limits) fed arbitrary byte streams in
// arbitrary pieces over a real socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "net/wsocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  {
    vesk::TWSocket s;
    s.OnError = [](vesk::TCustomWSocket*) {};
    s.Dup(fds[0]);
    s.SetLineMode(true);
    // Bits of the first byte pick the options; 16 makes reads take 7 bytes instead of 3, and 32
    // leaves line mode past 200 bytes.
    s.LineEdit = data[0] & 1;
    s.LineEcho = data[0] & 2;
    s.LineLimit = (data[0] & 4) ? 64 : 65536;
    if (data[0] & 8) s.LineEnd = "\n";
    const bool readAll = data[0] & 16;
    std::string got;
    s.OnDataAvailable = [&](vesk::TCustomWSocket* w, uint16_t) {
      char buf[7];
      int32_t n = w->Receive(buf, readAll ? static_cast<int32_t>(sizeof buf) : 3);
      if (n > 0) got.append(buf, n);
      if (got.size() > 200 && (data[0] & 32)) s.SetLineMode(false);
    };
    // The low five bits of the second byte give pieces of 1 to 32 bytes.
    const size_t step = (data[1] & 31) + 1;
    try {
      for (size_t i = 2; i < size;) {
        size_t n = std::min(step, size - i);
        if (write(fds[1], data + i, n) != static_cast<ssize_t>(n)) break;
        i += n;
        for (int k = 0; k < 8; ++k) vesk::sock::PumpMessages();
        char drain[4096];
        // Echoed bytes are drained without blocking so they do not pile up in the peer's buffer
        // and stall later writes.
        while (recv(fds[1], drain, sizeof drain, MSG_DONTWAIT) > 0) {
        }
      }
      // Closing the peer signals end of stream; the final pumps deliver what remains.
      close(fds[1]);
      // Marked closed so the close after the block does not repeat it.
      fds[1] = -1;
      for (int k = 0; k < 8; ++k) vesk::sock::PumpMessages();
    } catch (const std::exception&) {
    }
  }
  // Still open only when a short write ended the loop or an exception skipped the close.
  if (fds[1] >= 0) close(fds[1]);
  return 0;
}
