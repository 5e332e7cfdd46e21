// Line mode, echo and editing, and the synchronous wait of the socket
// component.
#include <algorithm>
#include <cstring>

#include "net/wsocket.h"

namespace vesk {

TCustomLineWSocket::~TCustomLineWSocket() = default;

// Only ever enlarges the buffer, and new bytes are zeroed, so the zero written after the last
// received byte always has room.
void TCustomLineWSocket::Grow(int32_t size) {
  if (static_cast<int32_t>(rcvBuf_.size()) < size) rcvBuf_.resize(size, 0);
}

// Buffered bytes or a pending line are handed out again under the new mode by a posted
// WM_TRIGGER_DATA_AVAILABLE, without waiting for more network data.
void TCustomLineWSocket::SetLineMode(bool value) {
  if (value == lineMode_) return;
  lineMode_ = value;
  if (rcvdCnt_ > 0 || lineLength_ > 0) sock::PostMsg(Window(), WM_TRIGGER_DATA_AVAILABLE, 0, 0);
}

void TCustomLineWSocket::WndProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg != WM_TRIGGER_DATA_AVAILABLE) return TCustomSocksWSocket::WndProc(msg, wParam, lParam);
  // Stops once a hand-out consumes nothing.
  while (rcvdCnt_ > 0) {
    int32_t before = rcvdCnt_, lineBefore = lineLength_;
    TriggerDataAvailable(0);
    if (rcvdCnt_ == before && lineLength_ == lineBefore) break;
  }
}

int32_t TCustomLineWSocket::GetRcvdCount() {
  return lineMode_ ? lineLength_ : TCustomSocksWSocket::GetRcvdCount();
}

// Reads come first from the current line. With line mode off, they come from bytes left buffered
// when it was switched off. Otherwise they fall through to the SOCKS layer.
int32_t TCustomLineWSocket::RecvRaw(void* buffer, int32_t length, int32_t flags) {
  if (length < 0) length = 0;
  if (lineMode_ && lineLength_ > 0) {
    int32_t n = std::min(length, lineLength_);
    std::memcpy(buffer, rcvBuf_.data(), n);
    if (n < lineLength_) {
      std::memmove(rcvBuf_.data(), rcvBuf_.data() + n, lineLength_ - n);
      lineLength_ -= n;
    } else {
      lineLength_ = 0;
    }
    rawReceived_ += n;
    return n;
  }
  if (!lineMode_ && rcvdCnt_ > 0) {
    int32_t n = std::min(length, rcvdCnt_);
    std::memcpy(buffer, rcvBuf_.data(), n);
    // The extra byte carries the terminating zero along with the data.
    std::memmove(rcvBuf_.data(), rcvBuf_.data() + n, rcvdCnt_ - n + 1);
    rcvdCnt_ -= n;
    rawReceived_ += n;
    return n;
  }
  return TCustomSocksWSocket::RecvRaw(buffer, length, flags);
}

void TCustomLineWSocket::TriggerLineLimitExceeded(int32_t count, bool& clearData) {
  if (OnLineLimitExceeded) OnLineLimitExceeded(this, count, clearData);
}

bool TCustomLineWSocket::TriggerDataAvailable(uint16_t error) {
  if (!lineMode_ || LineEnd.empty() || SocksState() != 0) return TCustomSocksWSocket::TriggerDataAvailable(error);
  int32_t n = TCustomSocksWSocket::GetRcvdCount();
  if (n < 0) return true;
  // A count of 0 means the size is unknown, so up to 255 bytes are read.
  if (n == 0) n = 255;
  Grow(rcvdCnt_ + n + 1);
  int32_t r = Receive(rcvBuf_.data() + rcvdCnt_, n);
  if (r < 1) return true;
  rcvBuf_[rcvdCnt_ + r] = 0;
  if (LineEdit)
    EditLine(r);
  else if (LineEcho)
    Send(rcvBuf_.data() + rcvdCnt_, r);
  const int32_t endLen = static_cast<int32_t>(LineEnd.size());
  // The search restarts endLen bytes before the old end, so a terminator split across reads is
  // found. For example, with LineEnd "\r\n" and 5 bytes held ending in "\r", the scan starts at 3.
  int32_t search = std::max(0, rcvdCnt_ - endLen);
  rcvdCnt_ += r;
  while (lineMode_) {
    int32_t i = -1;
    for (int32_t k = search; k + endLen <= rcvdCnt_; ++k)
      if (std::memcmp(rcvBuf_.data() + k, LineEnd.data(), endLen) == 0) {
        i = k;
        break;
      }
    if (i < 0) break;
    const int32_t whole = i + endLen;
    lineLength_ = whole;
    lineReceived_ = true;
    while (lineMode_ && lineLength_ >= 1) {
      int32_t before = lineLength_;
      // A handler that leaves the line unread drops it.
      if (!TCustomSocksWSocket::TriggerDataAvailable(0) || lineLength_ == before) lineLength_ = 0;
    }
    if (lineLength_ > 0) {
      // Line mode went off with part of the line unread: that part is at the
      // start already, the bytes after the line follow it.
      std::memmove(rcvBuf_.data() + lineLength_, rcvBuf_.data() + whole, rcvdCnt_ - whole);
      rcvdCnt_ = rcvdCnt_ - whole + lineLength_;
    } else {
      std::memmove(rcvBuf_.data(), rcvBuf_.data() + whole, rcvdCnt_ - whole);
      rcvdCnt_ -= whole;
    }
    rcvBuf_[rcvdCnt_] = 0;
    // Once a line is removed, the remaining bytes start at 0, so the next search starts there.
    search = 0;
  }
  // When no line end fits within LineLimit, the handler may keep the data by clearing clearData.
  // Otherwise everything buffered is dropped.
  if (LineLimit >= 1 && rcvdCnt_ > LineLimit) {
    lineClearData_ = true;
    TriggerLineLimitExceeded(rcvdCnt_, lineClearData_);
    if (lineClearData_) lineLength_ = rcvdCnt_ = 0;
  }
  return true;
}

// Works on the len new bytes at rcvdCnt_: 8 steps back one place and 9 pads with spaces to the
// next multiple of 8. The edit copy is built only once one of these appears. For example, oldCnt 3
// with "a",8,8,"b" leaves "b" at index 2, rcvdCnt_ 2 and len 1, so the caller rescans from the
// rewritten place.
void TCustomLineWSocket::EditLine(int32_t& len) {
  const int32_t oldCnt = rcvdCnt_;
  int32_t pos = oldCnt, lowest = oldCnt;
  std::vector<uint8_t> edit;
  bool editing = false;
  auto start = [&] {
    if (editing) return;
    editing = true;
    edit.assign(rcvBuf_.begin(), rcvBuf_.begin() + pos);
  };
  auto store = [&](uint8_t c) {
    if (static_cast<int32_t>(edit.size()) <= pos) edit.resize(pos + 256);
    edit[pos] = c;
  };
  for (int32_t k = 0; k < len; ++k) {
    uint8_t c = rcvBuf_[oldCnt + k];
    if (c == 8) {
      // On an echoing terminal, this erases the character shown.
      if (LineEcho && pos > 0) Send("\b \b", 3);
      start();
      if (pos > 0) --pos;
      lowest = std::min(lowest, pos);
    } else if (c == 9) {
      start();
      // The padding always adds at least one space. At pos 5 it adds 3 spaces to reach 8; at pos 8
      // it adds 8 spaces to reach 16.
      do {
        if (LineEcho) Send(" ", 1);
        store(' ');
        ++pos;
      } while (pos % 8 != 0);
    } else {
      if (LineEcho) Send(&c, 1);
      if (editing) store(c);
      ++pos;
    }
  }
  if (!editing) return;
  Grow(pos + 1);
  if (pos > 0) std::memcpy(rcvBuf_.data(), edit.data(), pos);
  rcvBuf_[pos] = 0;
  rcvdCnt_ = std::min(lowest, oldCnt);
  len = pos - rcvdCnt_;
}

// On close, an unterminated remainder is handed out as a last line unless a limit handler asked
// for it to be cleared. Then the buffer is released.
void TCustomLineWSocket::TriggerSessionClosed(uint16_t error) {
  lineReceived_ = true;
  if (!rcvBuf_.empty()) {
    if (lineMode_ && rcvdCnt_ > 0 && !lineClearData_) {
      lineLength_ = rcvdCnt_;
      while (lineMode_ && lineLength_ > 0) {
        int32_t before = lineLength_;
        if (!TCustomSocksWSocket::TriggerDataAvailable(0) || lineLength_ == before) break;
      }
    }
    rcvBuf_.clear();
    rcvBuf_.shrink_to_fit();
    rcvdCnt_ = 0;
    lineLength_ = 0;
  }
  TCustomSocksWSocket::TriggerSessionClosed(error);
}

// Pumps messages until a handler sets done. Returns 12001 on timeout or termination. The signed
// difference keeps the deadline check right across a tick-counter wrap, and Timeout 0 means no
// limit.
int32_t TCustomSyncWSocket::WaitUntilReady(bool& done) {
  const uint32_t stop = sock::TickCount() + static_cast<uint32_t>(Timeout);
  while (!done) {
    if (Timeout > 0 && static_cast<int32_t>(sock::TickCount() - stop) > 0) return 12001;
    if (Terminated()) return 12001;
    ProcessMessages();
    if (!done) sock::WaitForMessages(10);
  }
  return 0;
}

// done is cleared before proc starts the operation, so a completion during proc is not lost.
int32_t TCustomSyncWSocket::Synchronize(const std::function<void()>& proc, bool& done) {
  done = false;
  if (proc) proc();
  return WaitUntilReady(done);
}

}  // namespace vesk
