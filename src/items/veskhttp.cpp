/*
 * Runs one HTTP GET per source on a background thread and hands the fetched body to the scene item
 * when it is done. THttpThread owns a client and copies the received bytes into body_, then sets
 * finished_. TVeskHttp polls the worker in CheckWorker, which GetBusy, Tick, GetDataStream and
 * GetText all call first. When the worker has finished, ThreadTerminated moves the body into
 * response_ and can post an event. SetSource starts a request, either from a URL or from another
 * item's data, and SetUserPassword sets the proxy host and port that the next request will use.
 */
#include "items/veskhttp.h"

#include "base/jconvert.h"
#include "net/httpprot.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"

namespace vesk {

namespace {
constexpr uint8_t kOnPlayEnd = 43;
}

THttpThread::THttpThread(std::string url, std::string proxy, std::string proxyPort, uint32_t timeoutMs)
    : url_(std::move(url)), proxy_(std::move(proxy)), proxyPort_(std::move(proxyPort)), timeoutMs_(timeoutMs) {
  // thread_ is declared last, so every other member is already constructed when Execute starts on
  // the new thread.
  thread_ = std::thread([this] { Execute(); });
}

THttpThread::~THttpThread() {
  // The client polls stop_ through StopFlag in its wait loop, so the join below waits at most
  // about one wait step of that loop.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void THttpThread::Execute() {
  try {
    THttpCli cli;
    cli.SetMultiThreaded(true);
    cli.TimeoutMs = timeoutMs_;
    // Gives the client a pointer into this object; it is valid because the destructor joins before
    // stop_ is destroyed.
    cli.StopFlag = &stop_;
    cli.URL = url_;
    cli.Proxy = proxy_;
    cli.ProxyPort = proxyPort_;
    TMemoryStream body;
    cli.RcvdStream = &body;
    try {
      cli.Get();
    } catch (const std::exception&) {
      // A failed request keeps whatever body arrived.
    }
    // The memory stream is copied into body_ before finished_ is set. A host thread that sees
    // Finished() true therefore reads a complete body.
    body_.resize(static_cast<size_t>(body.GetSize()));
    body.SetPosition(0);
    if (!body_.empty()) body.Read(body_.data(), body_.size());
  } catch (...) {
  }
  // Reached on success, on a failed request and on any exception, so the item never waits forever
  // on a worker that ended.
  finished_ = true;
}

// Stops and joins any running request before the item's other members are destroyed.
TVeskHttp::~TVeskHttp() { worker_.reset(); }

uint8_t TVeskHttp::GetCompoType() { return kind::Http; }

void TVeskHttp::CheckWorker() {
  if (worker_ && worker_->Finished()) ThreadTerminated();
}

void TVeskHttp::ThreadTerminated() {
  // The thread has already finished, so reset() only joins a thread that has returned.
  std::string body = worker_->TakeBody();
  worker_.reset();
  response_.SetSize(0);
  if (!body.empty()) response_.Write(body.data(), body.size());
  response_.SetPosition(0);
  // Event 43 is posted only when an OnPlayEnd label is set; the label is passed along with it.
  if (!eventLabel_.empty()) PostEvent(kOnPlayEnd, eventLabel_);
}

bool TVeskHttp::GetBusy() {
  CheckWorker();
  return worker_ != nullptr;
}

bool TVeskHttp::Tick() {
  CheckWorker();
  return false;
}

TStream* TVeskHttp::GetDataStream() {
  CheckWorker();
  return &response_;
}

void TVeskHttp::SetSource(const std::string& value) {
  // A new source is ignored while a request is running; it does not queue behind it.
  if (GetBusy()) return;
  response_.SetSize(0);
  std::string url = value;
  // A source that starts with '!' names another item. That item's data stream, read from its
  // start, becomes the URL. An unknown name, this item itself, or an item with no stream gives an
  // empty URL.
  if (!value.empty() && value[0] == '!') {
    url.clear();
    TVeskObject* other = Scene ? Scene->FindObject(value.substr(1)) : nullptr;
    TStream* s = other && other != this ? other->GetDataStream() : nullptr;
    if (s) {
      url.resize(static_cast<size_t>(s->GetSize()));
      s->SetPosition(0);
      if (!url.empty()) url.resize(s->Read(url.data(), url.size()));
    }
  }
  url_ = url;
  // Replacing worker_ here is safe because GetBusy has just shown that no worker is left.
  worker_ = std::make_unique<THttpThread>(url_, proxy_, proxyPort_, RequestTimeoutMs);
}

void TVeskHttp::SetUserPassword(const std::string& value) {
  for (size_t i = 0; i < value.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(value[i]);
    // A lead byte's trail byte is skipped, so a trail byte equal to ':' is never taken as the
    // separator.
    if (IsSjisLeadByte(c)) {
      ++i;  // a trail byte is never the separator
      continue;
    }
    // The split is at the first ':'. For example, "proxy:8080" gives proxy_ "proxy" and proxyPort_
    // "8080". With no ':', the whole value is the host and the port is empty.
    if (c == ':') {
      proxy_ = value.substr(0, i);
      proxyPort_ = value.substr(i + 1);
      return;
    }
  }
  proxy_ = value;
  proxyPort_.clear();
}

std::string TVeskHttp::GetText() {
  CheckWorker();
  if (response_.GetSize() == 0) return {};
  std::string bytes(static_cast<size_t>(response_.GetSize()), '\0');
  // The read position is saved and restored, so reading the text does not move a consumer of
  // GetDataStream.
  int64_t pos = response_.GetPosition();
  response_.SetPosition(0);
  response_.Read(bytes.data(), bytes.size());
  response_.SetPosition(pos);
  std::string text = EucToSjis(bytes);
  // Lines as a string list splits them (CR LF, LF or CR; no empty last line),
  // joined with 0x01.
  std::string out;
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    size_t e = text.find_first_of("\r\n", i);
    if (!first) out += '\x01';
    first = false;
    if (e == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, e - i);
    i = e + 1;
    // CR LF counts as one break. For example, "a\r\nb\n" becomes "a", 0x01, "b". "a\n\nb" keeps
    // the empty middle line, giving "a", 0x01, 0x01, "b".
    if (text[e] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return out;
}

void RegisterHttpItem() {
  RegisterItemKind(kind::Http, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskHttp>(scene); });
}

}  // namespace vesk
