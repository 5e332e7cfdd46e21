// HTTP over loopback: a 10 MB body through the client beside libcurl
// fetching the same URL, and 1,000 small sequential GETs that must leave no
// descriptor or thread behind.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/httpprot.h"
#include "platform/streams.h"
#include "support/httpserver.h"

namespace {

using vesk::test::TestHttpServer;

// Started on first use and shared by all three benchmarks, the one test server lives until the
// process exits.
TestHttpServer& Server() {
  static TestHttpServer server;
  return server;
}

// 10 << 20 is 10,485,760 bytes; the "/big/" path carries this count, and each loop checks that the
// body is exactly that long.
constexpr size_t kBig = 10u << 20;

// Counts the entries under /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself holds; only the difference between two calls is used, so those extras cancel.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Counts this process's threads the same way, from /proc/self/task, with the same two extra
// entries on every call.
int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

void BM_HttpCliBigBody(benchmark::State& state) {
  const std::string url = Server().Url("/big/" + std::to_string(kBig));
  for (auto _ : state) {
    vesk::THttpCli cli;
    vesk::TMemoryStream body;
    cli.RcvdStream = &body;
    cli.URL = url;
    cli.Get();
    if (body.GetSize() != static_cast<int64_t>(kBig)) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_HttpCliBigBody)->Unit(benchmark::kMillisecond);

// Write callback for libcurl: appending every byte and returning size * n tells libcurl that the
// whole chunk was taken.
size_t Collect(char* p, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(p, size * n);
  return size * n;
}

void BM_CurlBigBody(benchmark::State& state) {
  const std::string url = Server().Url("/big/" + std::to_string(kBig));
  for (auto _ : state) {
    CURL* c = curl_easy_init();
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (body.size() != kBig) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_CurlBigBody)->Unit(benchmark::kMillisecond);

void BM_HttpCliThousandGets(benchmark::State& state) {
  const std::string url = Server().Url("/page");
  for (auto _ : state) {
    // The baselines are taken inside the iteration, after the server has already started, so what
    // it holds for the whole run is not counted.
    int fds = OpenDescriptors(), threads = Threads();
    vesk::THttpCli cli;
    for (int i = 0; i < 1000; ++i) {
      vesk::TMemoryStream body;
      cli.RcvdStream = &body;
      cli.URL = url;
      cli.Get();
    }
    // The server's thread of the last connection may still be closing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A positive value means descriptors or threads still open after the 1,000 requests and the
    // wait.
    state.counters["leaked_fds"] = OpenDescriptors() - fds;
    state.counters["threads_after"] = Threads() - threads;
  }
}
// One iteration only, since the counters are set inside the loop and each pass makes 1,000
// requests plus a 200 ms wait.
BENCHMARK(BM_HttpCliThousandGets)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
