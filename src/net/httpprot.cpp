/*
 * A callback-driven HTTP/1.0 client and its helpers for URL parsing, Base64 and dates.
 * DoRequestAsync resolves the target or proxy from the URL, and the socket callbacks then run the
 * request: DNS lookup, connect, send the request header and any POST body, read header lines, then
 * pass body bytes to RcvdStream. The end of a request always goes through PostSetReady or
 * SetState(httpReady). Reaching httpReady posts a done message, so OnRequestDone fires from the
 * message pump. A Location header makes the close handler restart the connection on the new path.
 * DoRequestSync pumps messages until ready, a time-out or StopFlag, and throws for a status of 400
 * or more.
 */
#include "net/httpprot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vesk {

namespace {

// Posted to the client's own window and handled in HandleMessage on a later pump pass, never
// inside the callback that posts them.
constexpr uint32_t WM_HTTP_REQUEST_DONE = 1025, WM_HTTP_SET_READY = 1026, WM_HTTP_RESTART = 1027;
constexpr int32_t kReceiveSpace = 8192;

// Only ASCII letters change; other bytes pass through.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
// The prefix must be given in lower case, because only the start of s is lowered before the
// comparison.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && LowerAscii(s.substr(0, n)) == prefix;
}

// A length or status from the network: decimal digits only, within int32.
int32_t NetworkNumber(const std::string& text) {
  std::string t = TrimBlanks(text);
  // Ten digits at most fit in int64 without overflow, and the range check follows. For example, "
  // 404" gives 404 (TrimBlanks runs first). "-1", "4x" and "2147483648" throw.
  if (t.empty() || t.size() > 10) throw EConvertError("'" + t + "' is not a valid integer value");
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') throw EConvertError("'" + t + "' is not a valid integer value");
    v = v * 10 + (c - '0');
  }
  if (v > 0x7FFFFFFF) throw EConvertError("'" + t + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}

// Civil date of a day count from 1 January 1970 (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, int32_t& m, int32_t& d) {
  // Works in 400-year eras with years counted from March, so February falls last in the year and
  // leap days need no special case.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  // mp maps March through December to 3..12 and the last two values to January and February. Those
  // months belong to the next civil year.
  if (m <= 2) ++y;
}
constexpr int64_t kUnixEpochDay = 25569;  // 1 January 1970 as a date-time

struct DateParts {
  int64_t year;
  int32_t month, day, hour, minute, second;
  int64_t dayNumber;
};
DateParts Decode(double dt) {
  DateParts p{};
  double whole = std::trunc(dt);
  // A non-finite or far-out value decodes as day 0 rather than overflowing the integer conversion.
  if (!std::isfinite(whole) || std::fabs(whole) > 1e9) whole = 0;
  p.dayNumber = static_cast<int64_t>(whole);
  CivilFromDays(p.dayNumber - kUnixEpochDay, p.year, p.month, p.day);
  // The fraction is taken as an absolute value, so a negative date-time's fraction still reads as
  // a time of day.
  int64_t secs = static_cast<int64_t>(std::llround(std::fabs(dt - std::trunc(dt)) * 86400.0));
  // Rounding a fraction just below 1 can give 86400 seconds; it is held at 23:59:59 rather than
  // spilling into the next day.
  if (secs >= 86400) secs = 86399;
  p.hour = static_cast<int32_t>(secs / 3600);
  p.minute = static_cast<int32_t>(secs / 60 % 60);
  p.second = static_cast<int32_t>(secs % 60);
  return p;
}

}  // namespace

std::string EncodeBase64(const std::string& text) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Each 3 bytes become 4 characters. For example, "abc" gives "YWJj". A 1-byte tail gives 2
  // characters and "==", and a 2-byte tail gives 3 characters and "=", so "Ma" gives "TWE=".
  for (; i + 2 < text.size(); i += 3) {
    uint32_t v = (uint8_t(text[i]) << 16) | (uint8_t(text[i + 1]) << 8) | uint8_t(text[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == text.size()) {
    uint32_t v = uint8_t(text[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == text.size()) {
    uint32_t v = (uint8_t(text[i]) << 16) | (uint8_t(text[i + 1]) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string RFC1123Date(double dateTime) {
  static const char kDays[] = "MonTueWedThuFriSatSun";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  DateParts p = Decode(dateTime);
  // Days before 1900 count backwards: the index stays within the week.
  int32_t dow = static_cast<int32_t>(((p.dayNumber - 2) % 7 + 7) % 7);
  char buf[96];
  // No zone is written; SendRequest appends " GMT".
  std::snprintf(buf, sizeof buf, "%.3s, %2.2d %.3s %4.4lld %2.2d:%2.2d:%2.2d", kDays + dow * 3, p.day,
                kMonths + (p.month - 1) * 3, static_cast<long long>(p.year), p.hour, p.minute, p.second);
  return buf;
}

TUrlParts ParseURL(const std::string& url, const std::string& prevPath) {
  TUrlParts r;
  if (url.empty()) return r;
  // A "./" or "../" URL only fills Path, relative to prevPath's directory. For example, prevPath
  // "/a/b/c.htm" with "../d" gives "/a/d". A "../" beyond the root stays at "/".
  if (url.compare(0, 2, "./") == 0 || url.compare(0, 3, "../") == 0) {
    size_t slash = prevPath.rfind('/');
    std::string base = slash == std::string::npos ? "/" : prevPath.substr(0, slash + 1);
    if (url[0] == '.' && url[1] == '/') {
      r.Path = base + url.substr(2);
      return r;
    }
    std::string rest = url;
    while (rest.compare(0, 3, "../") == 0) {
      rest.erase(0, 3);
      if (base.size() > 1) {
        size_t prev = base.rfind('/', base.size() - 2);
        base = prev == std::string::npos ? "/" : base.substr(0, prev + 1);
      }
    }
    r.Path = base + rest;
    return r;
  }
  size_t hostStart = 0;
  bool schemeDone = false;
  size_t sep = url.find("://");
  if (sep != std::string::npos) {
    // The scheme counts only if it is non-empty and uses lower-case letters, digits, '+', '-' or
    // '.'. An invalid scheme leaves Proto as "http" and goes on to the checks below.
    bool valid = sep > 0;
    for (size_t i = 0; i < sep; ++i) {
      char c = url[i];
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) valid = false;
    }
    if (valid) {
      r.Proto = url.substr(0, sep);
      hostStart = sep + 3;
      schemeDone = true;
    } else {
      r.Proto = "http";
    }
  }
  if (!schemeDone) {
    if (url[0] != '/') {
      if (StartsWithNoCase(url, "http:")) {
        r.Proto = "http";
        if (url.size() < 7 || url[6] != '/') {
          r.Path = url.substr(5);
          return r;
        }
        hostStart = 6;
      } else if (StartsWithNoCase(url, "mailto:")) {
        r.Proto = "mailto";
        hostStart = 7;
      }
    } else {
      r.Proto = "http";
      if (url.size() < 2 || url[1] != '/') {
        r.Path = url;
        return r;
      }
      hostStart = 1;
    }
  }
  size_t end = url.find_first_of("/?", hostStart);
  std::string part = url.substr(hostStart, end == std::string::npos ? std::string::npos : end - hostStart);
  if (end != std::string::npos) r.Path = url.substr(end);
  size_t at = part.find('@');
  size_t hostFrom = 0;
  if (at != std::string::npos) {
    std::string cred = part.substr(0, at);
    size_t c = cred.find(':');
    if (c != std::string::npos) {
      r.User = cred.substr(0, c);
      r.Pass = cred.substr(c + 1);
    } else {
      r.User = cred;
    }
    hostFrom = at + 1;
  }
  size_t colon = part.rfind(':');
  size_t hostEnd = part.size();
  // Only a ':' after the '@' is taken as the port separator, so a ':' in the password is not.
  if (colon != std::string::npos && (at == std::string::npos || colon > at)) {
    r.Port = part.substr(colon + 1);
    hostEnd = colon;
  }
  r.Host = part.substr(hostFrom, hostEnd > hostFrom ? hostEnd - hostFrom : 0);
  return r;
}

// ---------------------------------------------------------------- THttpCli

THttpCli::THttpCli() {
  // The window receives this client's posted messages. The destructor releases the socket before
  // freeing the window.
  window_ = sock::AllocateWindow(this);
  socket_ = std::make_unique<TWSocket>();
  socket_->OnSessionClosed = [this](TCustomWSocket*, uint16_t e) { SocketSessionClosed(e); };
  socket_->OnDataAvailable = [this](TCustomWSocket*, uint16_t e) { SocketDataAvailable(e); };
  socket_->OnSessionConnected = [this](TCustomWSocket*, uint16_t e) { SocketSessionConnected(e); };
  socket_->OnDataSent = [this](TCustomWSocket*, uint16_t e) { SocketDataSent(e); };
  socket_->OnDnsLookupDone = [this](TCustomWSocket*, uint16_t e) { SocketDnsLookupDone(e); };
}

THttpCli::~THttpCli() {
  socket_.reset();
  sock::DeallocateWindow(window_);
}

void THttpCli::SetMultiThreaded(bool value) {
  multiThreaded_ = value;
  // The setting is passed on to the socket so it can run its own message loop on a worker thread.
  socket_->MultiThreaded = value;
}

void THttpCli::SetState(THttpState s) {
  state_ = s;
  if (OnStateChange) OnStateChange(this);
  // Each change is reported at once. Reaching httpReady also posts a done message, so
  // OnRequestDone runs after the current callback has returned.
  if (s == httpReady) sock::PostMsg(window_, WM_HTTP_REQUEST_DONE, 0, 0);
}

void THttpCli::PostSetReady() { sock::PostMsg(window_, WM_HTTP_SET_READY, 0, 0); }

void THttpCli::HandleMessage(uint32_t msg, uintptr_t, intptr_t) {
  switch (msg) {
    case WM_HTTP_REQUEST_DONE:
      if (OnRequestDone) OnRequestDone(this, requestType_, requestDoneError_);
      break;
    case WM_HTTP_SET_READY: SetState(httpReady); break;
    case WM_HTTP_RESTART: StartConnection(); break;
    default: break;
  }
}

void THttpCli::SendCommand(const std::string& line) {
  std::string s = line;
  // OnCommand may rewrite the line before it is stored. Lines are gathered and sent in one SendStr
  // at the end of SendRequest.
  if (OnCommand) OnCommand(this, s);
  requestText_ += s;
  requestText_ += "\r\n";
}

void THttpCli::InitRequest() {
  rcvdHeader_.clear();
  requestDoneError_ = 0;
  docName_.clear();
  statusCode_ = 0;
  rcvdCount_ = sentCount_ = 0;
  headerLineCount_ = bodyDataCount_ = 0;
  // -1 marks an unknown length. Only an explicit 0 makes HeaderLine end the request without
  // waiting for a body.
  contentLength_ = -1;
  contentType_.clear();
  allowedToSend_ = false;
  location_ = URL;
  receiveLen_ = 0;
  inDocument_ = false;
  locationChange_ = false;
  headerPending_ = false;
  redirections_ = 0;
}

void THttpCli::DoRequestAsync(THttpRequest kind) {
  // Throws with code 1 while a request is running, and with code 2 for a POST without a
  // SendStream.
  if (state_ != httpReady) throw EHttpException("HTTP component is busy", 1);
  if (kind == httpPOST && !SendStream) throw EHttpException("HTTP component has nothing to post", 2);
  // The close handler is bound again, because Abort, a failed connect and redirection all clear or
  // replace it.
  socket_->OnSessionClosed = [this](TCustomWSocket*, uint16_t e) { SocketSessionClosed(e); };
  SetState(httpNotConnected);
  requestType_ = kind;
  InitRequest();
  TUrlParts u = ParseURL(URL);
  // Credentials in the URL replace Username and Password for this and later requests.
  if (!u.User.empty()) {
    Username = u.User;
    Password = u.Pass;
  }
  targetHost_ = u.Host;
  std::string host, port;
  std::string name = u.Path;
  if (Proxy.empty()) {
    path_ = u.Path;
    host = u.Host;
    port = u.Port.empty() ? "80" : u.Port;
  } else {
    // Through a proxy, the request line carries the absolute URL and the connection goes to the
    // proxy. The port comes from the Proxy string, or else ProxyPort.
    path_ = (u.Proto.empty() ? "http" : u.Proto) + "://" + u.Host + (u.Port.empty() ? "" : ":" + u.Port) +
            (u.Path.empty() ? "/" : u.Path);
    TUrlParts p = ParseURL(Proxy);
    host = p.Host;
    port = p.Port.empty() ? ProxyPort : p.Port;
  }
  if (path_.empty()) path_ = "/";
  size_t q = name.find('?');
  if (q != std::string::npos) name.erase(q);
  // docName_ is the last path segment without the query, and a trailing '/' is dropped first. For
  // example, "/a/b/?x" gives "b", and "/" gives "document.htm".
  if (name.empty() || name == "/") {
    docName_ = "document.htm";
  } else {
    if (name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    docName_ = slash == std::string::npos ? name : name.substr(slash + 1);
    if (docName_.size() > 255) docName_.resize(255);
  }
  hostName_ = host;
  port_ = port;
  StartConnection();
}

void THttpCli::StartConnection() {
  dnsResult_.clear();
  SetState(httpDnsLookup);
  try {
    socket_->SetLocalAddr(LocalAddr);
    // Also reached from the restart message after a redirection, with hostName_ and port_ already
    // updated.
    socket_->DnsLookup(hostName_);
  } catch (const std::exception&) {
    // An empty or unusable host name fails as a lookup would.
    if (state_ == httpDnsLookup) SocketDnsLookupDone(sock::WSAEINVAL_);
  }
}

void THttpCli::CloseConnection() {
  socket_->Disconnect();
  connected_ = false;
}

void THttpCli::Abort() {
  socket_->OnSessionClosed = nullptr;
  socket_->Abort();
  connected_ = false;
  // The close handler is cleared first, so the session-closed path (OnDocEnd, PostSetReady) is
  // skipped and ready is set directly.
  if (state_ != httpReady) SetState(httpReady);
}

void THttpCli::SocketDnsLookupDone(uint16_t error) {
  if (error != 0) {
    requestDoneError_ = error;
    // Failures before any response are reported as status 404 with a reason, so DoRequestSync
    // throws for them.
    statusCode_ = 404;
    reasonPhrase_ = "can't resolve hostname to IP address";
    SocketSessionClosed(error);
    return;
  }
  dnsResult_ = socket_->DnsResult();
  SetState(httpDnsLookupDone);
  try {
    socket_->SetAddr(dnsResult_);
    socket_->SetLocalAddr(LocalAddr);
    socket_->SetPort(port_);
    socket_->SetProto("tcp");
    socket_->Connect();
  } catch (const std::exception& e) {
    requestDoneError_ = static_cast<uint16_t>(socket_->LastError());
    statusCode_ = 404;
    reasonPhrase_ = e.what();
    // The socket is aborted with its handler cleared, and the request is ended once by the direct
    // call below.
    socket_->OnSessionClosed = nullptr;
    socket_->Abort();
    SocketSessionClosed(requestDoneError_);
  }
}

void THttpCli::SocketSessionConnected(uint16_t error) {
  if (error != 0) {
    requestDoneError_ = error;
    statusCode_ = 404;
    reasonPhrase_ = WSocketErrorDesc(error) + " (Error #" + std::to_string(error) + ")";
    // The socket reports its own close next; the request ends here once.
    socket_->OnSessionClosed = nullptr;
    SocketSessionClosed(error);
    return;
  }
  connected_ = true;
  SetState(httpConnected);
  if (OnSessionConnected) OnSessionConnected(this);
  inDocument_ = false;
  SetState(httpWaitingHeader);
  // A POST sends its first block here; each OnDataSent callback then sends the next block until
  // the stream is empty.
  switch (requestType_) {
    case httpGET: SendRequest("GET"); break;
    case httpHEAD: SendRequest("HEAD"); break;
    case httpPOST:
      SendRequest("POST");
      if (OnSendBegin) OnSendBegin(this);
      allowedToSend_ = true;
      SocketDataSent(0);
      break;
    default: break;
  }
}

void THttpCli::SendRequest(const std::string& method) {
  requestText_.clear();
  if (OnRequestHeaderBegin) OnRequestHeaderBegin(this);
  // The request is always HTTP/1.0, so the server closes the connection after the body.
  SendCommand(method + " " + path_ + " HTTP/1.0");
  if (!Sender.empty()) SendCommand("From: " + Sender);
  if (!Accept.empty()) SendCommand("Accept: " + Accept);
  if (!Reference.empty()) SendCommand("Referer: " + Reference);
  if (method == "POST" && !ContentTypePost.empty()) SendCommand("Content-Type: " + ContentTypePost);
  if (!Agent.empty()) SendCommand("User-Agent: " + Agent);
  SendCommand("Host: " + targetHost_);
  if (NoCache) SendCommand("Pragma: no-cache");
  if (method == "POST") SendCommand("Content-Length: " + std::to_string(SendStream ? SendStream->GetSize() : 0));
  if (ModifiedSince != 0) SendCommand("If-Modified-Since: " + RFC1123Date(ModifiedSince) + " GMT");
  if (!Username.empty()) SendCommand("Authorization: Basic " + EncodeBase64(Username + ":" + Password));
  if (!Proxy.empty() && !ProxyUsername.empty())
    SendCommand("Proxy-Authorization: Basic " + EncodeBase64(ProxyUsername + ":" + ProxyPassword));
  if (!Cookie.empty()) SendCommand("Cookie: " + Cookie);
  if (!ContentRangeBegin.empty() || !ContentRangeEnd.empty()) {
    SendCommand("Range: bytes=" + ContentRangeBegin + "-" + ContentRangeEnd);
    // A range applies to one request only. AcceptRanges is also cleared, so after the request it
    // holds only what this response sent.
    ContentRangeBegin.clear();
    ContentRangeEnd.clear();
  }
  AcceptRanges.clear();
  if (OnRequestHeaderEnd) OnRequestHeaderEnd(this);
  // The empty line ends the header.
  SendCommand("");
  socket_->SendStr(requestText_);
  requestText_.clear();
}

void THttpCli::SocketDataSent(uint16_t) {
  if (!allowedToSend_ || !SendStream) return;
  size_t n = SendStream->Read(sendBuffer_, sizeof sendBuffer_);
  if (n == 0) {
    allowedToSend_ = false;
    if (OnSendEnd) OnSendEnd(this);
    return;
  }
  sentCount_ += static_cast<int32_t>(n);
  if (OnSendData) OnSendData(this, sendBuffer_, static_cast<int32_t>(n));
  socket_->Send(sendBuffer_, static_cast<int32_t>(n));
}

void THttpCli::SocketDataAvailable(uint16_t) {
  // The buffer only fills when 8192 bytes arrive without a line feed during the header.
  if (kReceiveSpace - receiveLen_ <= 0) throw EHttpException("HTTP line too long", 4);
  int32_t n = socket_->Receive(receiveBuffer_ + receiveLen_, kReceiveSpace - receiveLen_);
  if (requestType_ == httpNone || n <= 0) return;
  ReceiveBytes(receiveBuffer_ + receiveLen_, n);
}

void THttpCli::BeginResponseForTest(THttpRequest kind) {
  requestType_ = kind;
  InitRequest();
  // Puts the client into the header-reading state with no socket, so that ReceiveBytes can be fed
  // directly.
  state_ = httpWaitingHeader;
}

void THttpCli::ReceiveBytes(const char* data, int32_t n) {
  if (n <= 0) return;
  if (n > kReceiveSpace - receiveLen_) throw EHttpException("HTTP line too long", 4);
  if (data != receiveBuffer_ + receiveLen_) std::memmove(receiveBuffer_ + receiveLen_, data, n);
  receiveLen_ += n;
  receiveBuffer_[receiveLen_] = 0;
  // Once the body has begun, whole chunks go straight to the document without splitting into
  // lines.
  if (state_ == httpWaitingBody && inDocument_) {
    int32_t len = receiveLen_;
    receiveLen_ = 0;
    DocumentData(receiveBuffer_, len);
    return;
  }
  while (receiveLen_ > 0) {
    char* lf = static_cast<char*>(std::memchr(receiveBuffer_, '\n', receiveLen_));
    if (!lf) return;
    int32_t lineLen = static_cast<int32_t>(lf - receiveBuffer_);
    int32_t take = lineLen + 1;
    // A trailing CR is dropped, so both CR LF and bare LF end a line.
    if (lineLen > 0 && receiveBuffer_[lineLen - 1] == '\r') --lineLen;
    std::string line(receiveBuffer_, lineLen);
    std::memmove(receiveBuffer_, receiveBuffer_ + take, receiveLen_ - take);
    receiveLen_ -= take;
    receiveBuffer_[receiveLen_] = 0;
    if (state_ != httpWaitingHeader && state_ != httpWaitingBody) continue;
    if (inDocument_) {
      DocumentData(line.data(), static_cast<int32_t>(line.size()));
      continue;
    }
    bool wasHeader = true;
    HeaderLine(line);
    if (wasHeader && inDocument_ && line.empty()) {
      // The end of the header: what came with it is the first chunk.
      if (receiveLen_ > 0) {
        int32_t len = receiveLen_;
        receiveLen_ = 0;
        DocumentData(receiveBuffer_, len);
      }
      // An error response is still stored as the document before the connection closes; the close
      // then ends the request.
      if (statusCode_ >= 400) CloseConnection();
      return;
    }
    // A redirection has reset the header count, and any further lines of the old response are not
    // parsed.
    if (locationChange_ && headerLineCount_ == 0) return;  // redirection under way
  }
}

void THttpCli::HeaderLine(const std::string& line) {
  if (headerLineCount_ == 0) {
    headerPending_ = true;
    if (OnHeaderBegin) OnHeaderBegin(this);
  }
  ++headerLineCount_;
  // A first line that starts with <HTML> (in any case) is taken as a document sent with no header.
  // The content type defaults to text/html, and that line starts the body.
  if (Upper(line.substr(0, 6)) == "<HTML>") {
    if (contentType_.empty()) contentType_ = "text/html";
    SetState(httpWaitingBody);
    inDocument_ = true;
    headerPending_ = false;
    if (OnHeaderEnd) OnHeaderEnd(this);
    DocumentData(line.data(), static_cast<int32_t>(line.size()));
    return;
  }
  if (!line.empty()) {
    rcvdHeader_.push_back(line);
    if (line.compare(0, 8, "HTTP/1.0") == 0 || line.compare(0, 8, "HTTP/1.1") == 0) {
      // For example, "HTTP/1.1 200 OK" gives status 200 and reason "OK". A status line shorter
      // than 12 characters throws EConvertError.
      statusCode_ = NetworkNumber(line.size() >= 12 ? line.substr(9, 3) : std::string());
      reasonPhrase_ = line.size() > 13 ? line.substr(13) : std::string();
    } else {
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = LowerAscii(line.substr(0, colon));
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        std::string value = line.substr(v);
        if (name == "location") {
          locationChange_ = true;
          DeriveLocation(value);
        } else if (name == "content-length") {
          contentLength_ = NetworkNumber(value);
        } else if (name == "content-range") {
          // Skips the 6-character unit prefix. For example, "bytes 0-99/1000" gives begin "0" and
          // end "99".
          size_t dash = value.find('-');
          size_t slash = value.find('/');
          if (dash != std::string::npos && dash >= 6) {
            ContentRangeBegin = value.substr(6, dash - 6);
            ContentRangeEnd = value.substr(dash + 1, slash == std::string::npos || slash < dash
                                                         ? std::string::npos
                                                         : slash - dash - 1);
          }
        } else if (name == "accept-ranges") {
          AcceptRanges = value;
        } else if (name == "content-type") {
          contentType_ = LowerAscii(value);
        } else if (name == "www-authenticate") {
          authChallenges_.push_back(value);
        } else if (name == "set-cookie") {
          bool accept = true;
          if (OnCookie) OnCookie(this, value, accept);
        }
      }
    }
    if (OnHeaderData) OnHeaderData(this);
    return;
  }
  // The end of the header.
  if (contentLength_ == 0 || (locationChange_ && ++redirections_ > MaxRedirections)) {
    // Nothing follows, or the chain of redirections is too long: the
    // request ends here, without waiting for the server to close.
    headerPending_ = false;
    locationChange_ = false;
    if (OnHeaderEnd) OnHeaderEnd(this);
    socket_->OnSessionClosed = nullptr;
    socket_->Abort();
    connected_ = false;
    PostSetReady();
    return;
  }
  if (locationChange_) {
    headerPending_ = false;
    if (OnHeaderEnd) OnHeaderEnd(this);
    receiveLen_ = 0;
    headerLineCount_ = 0;
    bodyDataCount_ = 0;
    // The redirection continues in LocationChange once the server has closed this connection.
    socket_->OnSessionClosed = [this](TCustomWSocket*, uint16_t) { LocationChange(); };
    socket_->Disconnect();
    return;
  }
  std::string ext = docName_.size() >= 4 ? LowerAscii(docName_.substr(docName_.size() - 4)) : std::string();
  // For example, "setup.exe" served as text/html becomes "setup.htm".
  if (ext == ".exe" && contentType_ == "text/html") docName_ = docName_.substr(0, docName_.size() - 3) + "htm";
  SetState(httpWaitingBody);
  inDocument_ = true;
  headerPending_ = false;
  if (OnHeaderEnd) OnHeaderEnd(this);
}

void THttpCli::DeriveLocation(const std::string& loc) {
  auto relative = [&] {
    size_t q = path_.find('?');
    std::string head = path_.substr(0, q);
    // A relative location replaces everything after the last '/' or ':' before the query. For
    // example, path "/a/b.htm?x" with "c.htm" gives "/a/c.htm".
    size_t cut = head.find_last_of("/:");
    return (cut == std::string::npos ? std::string() : head.substr(0, cut + 1)) + loc;
  };
  if (Proxy.empty()) {
    if (!loc.empty() && loc[0] == '/') {
      path_ = loc;
    } else if (StartsWithNoCase(loc, "http://")) {
      TUrlParts u = ParseURL(loc);
      hostName_ = u.Host;
      targetHost_ = u.Host;
      port_ = u.Port.empty() ? "80" : u.Port;
      path_ = u.Path.empty() ? "/" : u.Path;
    } else {
      path_ = relative();
    }
    location_ = "http://" + hostName_ + path_;
  } else {
    if (!loc.empty() && loc[0] == '/') {
      TUrlParts cur = ParseURL(path_);
      // Through a proxy, path_ stays an absolute URL, so an absolute path is joined to the current
      // scheme and host.
      path_ = (cur.Proto.empty() ? "http" : cur.Proto) + "://" + cur.Host + loc;
    } else if (StartsWithNoCase(loc, "http://")) {
      TUrlParts u = ParseURL(loc);
      targetHost_ = u.Host;
      path_ = "http://" + u.Host + (u.Path.empty() ? "/" : u.Path);
    } else {
      path_ = relative();
    }
    location_ = path_;
  }
}

void THttpCli::LocationChange() {
  connected_ = false;
  locationChange_ = false;
  // A redirected POST is repeated as a GET, and no body is sent again.
  if (requestType_ == httpPOST) requestType_ = httpGET;
  socket_->OnSessionClosed = [this](TCustomWSocket*, uint16_t e) { SocketSessionClosed(e); };
  if (OnLocationChange) OnLocationChange(this);
  rcvdHeader_.clear();
  inDocument_ = false;
  receiveLen_ = 0;
  // Through a proxy, the connection always goes back to ProxyPort, even if the proxy URL named
  // another port.
  if (!Proxy.empty()) port_ = ProxyPort;
  // Restarting by a posted message lets the close callback return before the new lookup begins.
  sock::PostMsg(window_, WM_HTTP_RESTART, 0, 0);
}

void THttpCli::DocumentData(const char* data, int32_t len) {
  // OnDocBegin fires once, on the first chunk, including an empty one.
  if (bodyDataCount_ == 0 && OnDocBegin) OnDocBegin(this);
  ++bodyDataCount_;
  rcvdCount_ += len;
  if (RcvdStream && len > 0) RcvdStream->Write(data, static_cast<size_t>(len));
  if (OnDocData) OnDocData(this, data, len);
}

void THttpCli::SocketSessionClosed(uint16_t) {
  connected_ = false;
  if (headerPending_) {
    headerPending_ = false;
    if (OnHeaderEnd) OnHeaderEnd(this);
    // A close that arrives while a redirected header is unfinished still follows the redirection.
    if (locationChange_) {
      LocationChange();
      return;
    }
    // Closed inside the header: the request ends all the same.
    if (statusCode_ < 400) {
      statusCode_ = 404;
      reasonPhrase_ = "Connection closed before the end of the header";
    }
  } else if (bodyDataCount_ > 0 && OnDocEnd) {
    OnDocEnd(this);
  }
  // Every request that ends through here becomes ready by a posted message, not at once.
  PostSetReady();
}

void THttpCli::Get() { DoRequestSync(httpGET); }

void THttpCli::DoRequestSync(THttpRequest kind) {
  DoRequestAsync(kind);
  const uint32_t start = sock::TickCount();
  while (state_ != httpReady) {
    socket_->ProcessMessages();
    if (state_ == httpReady || socket_->Terminated()) break;
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps around.
    // StopFlag is checked on the same pass.
    if (sock::TickCount() - start > TimeoutMs || (StopFlag && *StopFlag)) {
      // A silent or endless server: the request ends at the bound.
      socket_->OnSessionClosed = nullptr;
      socket_->Abort();
      connected_ = false;
      statusCode_ = 408;
      reasonPhrase_ = "Request timed out";
      SetState(httpReady);
      break;
    }
    // Waits up to 10 ms for new messages, so a stop or time-out is noticed within about one wait
    // step.
    sock::WaitForMessages(10);
  }
  // Any status of 400 or more, including 408 from a time-out and the 404 used for connection
  // failures, throws with the reason and the status as its code.
  if (statusCode_ >= 400) throw EHttpException(reasonPhrase_, static_cast<uint16_t>(statusCode_));
}

}  // namespace vesk
