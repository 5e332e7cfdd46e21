// The HTTP item: fetches one URL by GET on a worker thread; the body is the
// item's data stream and, converted from EUC-JP, its text. Event 43 marks
// the end of a request.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/streams.h"
#include "scene/veskcontrol.h"

namespace vesk {

// One request on its own thread, with its own client and socket, so that it
// advances without the host pumping messages.
class THttpThread {
 public:
  THttpThread(std::string url, std::string proxy, std::string proxyPort, uint32_t timeoutMs);
  ~THttpThread();  // stops the request and joins: bounded by the client's wait step
  bool Finished() const { return finished_; }
  // The body once finished.
  std::string TakeBody() { return std::move(body_); }

 private:
  void Execute();
  std::string url_, proxy_, proxyPort_;
  uint32_t timeoutMs_;
  std::string body_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::thread thread_;
};

class TVeskHttp : public TVeskComponent {
 public:
  TVeskHttp() = default;
  ~TVeskHttp() override;

  uint8_t GetCompoType() override;
  TStream* GetDataStream() override;
  std::string GetText() override;
  std::string GetSource() override { return url_; }
  void SetSource(const std::string& value) override;
  std::string GetUserPassword() override { return proxy_ + ":" + proxyPort_; }
  void SetUserPassword(const std::string& value) override;
  bool GetBusy() override;
  std::string GetOnPlayEnd() override { return eventLabel_; }
  void SetOnPlayEnd(const std::string& s) override { eventLabel_ = s; }
  bool Tick() override;

  // Bound of one request (the client's own time-out).
  uint32_t RequestTimeoutMs = 20000;

 private:
  // The worker's end, seen on the host's thread.
  void ThreadTerminated();
  void CheckWorker();

  std::string url_, proxy_, proxyPort_ = "80";
  TMemoryStream response_;
  std::string eventLabel_;
  std::unique_ptr<THttpThread> worker_;
};

void RegisterHttpItem();

}  // namespace vesk
