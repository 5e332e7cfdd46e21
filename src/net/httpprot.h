// HTTP/1.0 client over the socket component: one request at a time,
// directly or through a proxy, event driven with a synchronous Get.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/wsocket.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace vesk {

class EHttpException : public Exception {
 public:
  EHttpException(const std::string& message, uint16_t code) : Exception(message), ErrorCode(code) {}
  uint16_t ErrorCode;
};

enum THttpRequest : uint8_t { httpNone = 0, httpGET = 1, httpPOST = 2, httpHEAD = 3 };
enum THttpState : uint8_t {
  httpReady = 0,
  httpNotConnected = 1,
  httpConnected = 2,
  httpDnsLookup = 3,
  httpDnsLookupDone = 4,
  httpWaitingHeader = 5,
  httpWaitingBody = 6
};

struct TUrlParts {
  std::string Proto, User, Pass, Host, Port, Path;
};
// Splits a URL as the client reads it; prevPath serves "./" and "../".
TUrlParts ParseURL(const std::string& url, const std::string& prevPath = "");
std::string EncodeBase64(const std::string& text);
// "Day, DD Mon YYYY HH:MM:SS" of a date-time (days from 30 December 1899).
std::string RFC1123Date(double dateTime);

class THttpCli : public sock::MessageTarget {
 public:
  THttpCli();
  ~THttpCli() override;
  THttpCli(const THttpCli&) = delete;
  THttpCli& operator=(const THttpCli&) = delete;

  // Synchronous GET; raises EHttpException for a status of 400 or more.
  void Get();
  void GetASync() { DoRequestAsync(httpGET); }
  void HeadASync() { DoRequestAsync(httpHEAD); }
  void PostASync() { DoRequestAsync(httpPOST); }
  void Abort();

  bool MultiThreaded() const { return multiThreaded_; }
  void SetMultiThreaded(bool value);
  THttpState State() const { return state_; }
  TWSocket& CtrlSocket() { return *socket_; }

  std::string URL, Proxy, ProxyPort = "80", Username, Password, ProxyUsername, ProxyPassword;
  std::string LocalAddr = "0.0.0.0";
  std::string Sender, Reference, Agent = "Mozilla/3.0 (compatible)";
  std::string Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  std::string ContentTypePost = "application/x-www-form-urlencoded";
  std::string ContentRangeBegin, ContentRangeEnd, AcceptRanges, Cookie;
  double ModifiedSince = 0;  // universal date-time, sent as it is; 0 = not set
  bool NoCache = false;
  TStream* RcvdStream = nullptr;  // not owned
  TStream* SendStream = nullptr;  // not owned
  // Bound of a synchronous request and of a redirection chain.
  uint32_t TimeoutMs = 30000;
  int32_t MaxRedirections = 10;
  // Set by another thread to end a synchronous request early.
  const std::atomic<bool>* StopFlag = nullptr;

  int32_t StatusCode() const { return statusCode_; }
  const std::string& ReasonPhrase() const { return reasonPhrase_; }
  int32_t ContentLength() const { return contentLength_; }
  const std::string& ContentType() const { return contentType_; }
  const std::string& DocName() const { return docName_; }
  const std::string& Location() const { return location_; }
  const std::vector<std::string>& RcvdHeader() const { return rcvdHeader_; }
  const std::vector<std::string>& AuthChallenges() const { return authChallenges_; }
  int32_t RcvdCount() const { return rcvdCount_; }
  int32_t SentCount() const { return sentCount_; }
  uint16_t RequestDoneError() const { return requestDoneError_; }
  const std::string& Hostname() const { return hostName_; }
  const std::string& RequestPath() const { return path_; }

  using TNotify = std::function<void(THttpCli*)>;
  TNotify OnStateChange, OnSessionConnected, OnRequestHeaderBegin, OnRequestHeaderEnd, OnHeaderBegin,
      OnHeaderEnd, OnHeaderData, OnDocBegin, OnDocEnd, OnSendBegin, OnSendEnd, OnTrace, OnLocationChange;
  std::function<void(THttpCli*, const void* buffer, int32_t len)> OnDocData, OnSendData;
  std::function<void(THttpCli*, std::string& s)> OnCommand;
  std::function<void(THttpCli*, const std::string& data, bool& accept)> OnCookie;
  std::function<void(THttpCli*, THttpRequest rqType, uint16_t error)> OnRequestDone;

  void HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  // The response parser, fed received bytes as the socket hands them out;
  // exposed for the parser's fuzz target.
  void ReceiveBytes(const char* data, int32_t n);
  void BeginResponseForTest(THttpRequest kind);

 protected:
  virtual void SendCommand(const std::string& line);
  virtual void StartConnection();
  virtual void CloseConnection();
  virtual void InitRequest();
  virtual void LocationChange();

 private:
  void SetState(THttpState s);
  void DoRequestAsync(THttpRequest kind);
  void DoRequestSync(THttpRequest kind);
  void SendRequest(const std::string& method);
  void SocketDnsLookupDone(uint16_t error);
  void SocketSessionConnected(uint16_t error);
  void SocketSessionClosed(uint16_t error);
  void SocketDataAvailable(uint16_t error);
  void SocketDataSent(uint16_t error);
  void HeaderLine(const std::string& line);
  void DocumentData(const char* data, int32_t len);
  void DeriveLocation(const std::string& loc);
  void PostSetReady();
  void ConnectionClosedEnd();

  std::unique_ptr<TWSocket> socket_;
  sock::HWindow window_ = 0;
  bool multiThreaded_ = false;
  THttpState state_ = httpReady;
  std::string hostName_, targetHost_, port_;
  std::string location_;
  bool connected_ = false;
  std::string dnsResult_;
  char sendBuffer_[8193] = {};
  THttpRequest requestType_ = httpNone;
  char receiveBuffer_[8193] = {};
  int32_t receiveLen_ = 0;
  std::string lastResponse_;
  int32_t headerLineCount_ = 0, bodyDataCount_ = 0;
  bool allowedToSend_ = false;
  std::string path_, docName_;
  int32_t statusCode_ = 0;
  std::string reasonPhrase_;
  int32_t contentLength_ = -1;
  std::string contentType_;
  std::vector<std::string> authChallenges_, rcvdHeader_;
  bool locationChange_ = false, headerPending_ = false;
  int32_t rcvdCount_ = 0, sentCount_ = 0;
  std::string requestText_;
  uint16_t requestDoneError_ = 0;
  bool inDocument_ = false;  // next-line handler: the document's, else the header's
  int32_t redirections_ = 0;
  bool pendingRedirect_ = false;
};

}  // namespace vesk
