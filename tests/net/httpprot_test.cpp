#include "net/httpprot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "platform/sysutils.h"
#include "support/httpserver.h"
#include "support/pump.h"

namespace vesk {
namespace {

using test::TestHttpServer;

// The process's time zone, as the C library reads it (TZ, a POSIX zone
// text, which the Windows runtime reads too); empty for the system's own.
void SetTimeZone(const std::string& zone) {
  SetEnv("TZ", zone);
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

std::string Body(TMemoryStream& s) {
  std::string out(static_cast<size_t>(s.GetSize()), '\0');
  s.SetPosition(0);
  if (!out.empty()) s.Read(out.data(), out.size());
  return out;
}

TEST(HttpText, UrlSplitterBase64AndDates) {
  struct Case {
    const char* url;
    TUrlParts want;
  } cases[] = {
      {"http://h", {"http", "", "", "h", "", ""}},
      {"http://u:p@h:81/a/b?q=1", {"http", "u", "p", "h", "81", "/a/b?q=1"}},
      {"ftp://h/x", {"ftp", "", "", "h", "", "/x"}},
      {"h:8080/x", {"", "", "", "h", "8080", "/x"}},
      {"/local", {"http", "", "", "", "", "/local"}},
      {"http:page.htm", {"http", "", "", "", "", "page.htm"}},
      {"mailto:someone@h", {"mailto", "someone", "", "h", "", ""}},
      {"HTTP://h/x", {"http", "", "", "", "", "/h/x"}},
      {"./c.htm", {"", "", "", "", "", "/a/b/c.htm"}},
      {"../../c.htm", {"", "", "", "", "", "/c.htm"}},
  };
  for (const auto& c : cases) {
    TUrlParts p = ParseURL(c.url, "/a/b/d.htm");
    EXPECT_EQ(p.Proto, c.want.Proto) << c.url;
    EXPECT_EQ(p.User, c.want.User) << c.url;
    EXPECT_EQ(p.Pass, c.want.Pass) << c.url;
    EXPECT_EQ(p.Host, c.want.Host) << c.url;
    EXPECT_EQ(p.Port, c.want.Port) << c.url;
    EXPECT_EQ(p.Path, c.want.Path) << c.url;
  }
  EXPECT_EQ(EncodeBase64("user:pass"), "dXNlcjpwYXNz");
  EXPECT_EQ(EncodeBase64("ab"), "YWI=");
  EXPECT_EQ(EncodeBase64("a"), "YQ==");
  EXPECT_EQ(RFC1123Date(2.0), "Mon, 01 Jan 1900 00:00:00");
  EXPECT_EQ(RFC1123Date(36526.5), "Sat, 01 Jan 2000 12:00:00");
  // Before 1900 the week day still comes from the table.
  EXPECT_EQ(RFC1123Date(1.0), "Sun, 31 Dec 1899 00:00:00");
  EXPECT_EQ(RFC1123Date(-5.25), "Mon, 25 Dec 1899 06:00:00");
}

TEST(HttpParser, HeaderAndBodyInOneReadBareLineFeedsAndPagesWithoutHeader) {
  THttpCli cli;
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.BeginResponseForTest(httpGET);
  std::string resp = "HTTP/1.1 200 OK\nContent-Type: Text/HTML\r\nContent-Length: 4\r\n\r\nbody";
  cli.ReceiveBytes(resp.data(), static_cast<int32_t>(resp.size()));
  EXPECT_EQ(cli.StatusCode(), 200);
  EXPECT_EQ(cli.ReasonPhrase(), "OK");
  EXPECT_EQ(cli.ContentType(), "text/html");
  EXPECT_EQ(cli.ContentLength(), 4);
  EXPECT_EQ(cli.State(), httpWaitingBody);
  EXPECT_EQ(Body(body), "body");

  THttpCli raw;
  TMemoryStream rawBody;
  raw.RcvdStream = &rawBody;
  raw.BeginResponseForTest(httpGET);
  std::string page = "<html>\r\n<b>x</b>\r\n";
  raw.ReceiveBytes(page.data(), static_cast<int32_t>(page.size()));
  EXPECT_EQ(raw.ContentType(), "text/html");
  EXPECT_EQ(Body(rawBody), "<html><b>x</b>");
}

TEST(HttpParser, LengthsFromTheNetworkAreChecked) {
  const char* bad[] = {"HTTP/1.0 2x0 Odd\r\n", "HTTP/1.0 20\r\n", "Content-Length: -5\r\n",
                       "Content-Length: 99999999999\r\n", "Content-Length: 12abc\r\n"};
  for (const char* b : bad) {
    THttpCli cli;
    cli.BeginResponseForTest(httpGET);
    EXPECT_THROW(cli.ReceiveBytes(b, static_cast<int32_t>(std::strlen(b))), EConvertError) << b;
  }
  THttpCli cli;
  cli.BeginResponseForTest(httpGET);
  std::string line(8192, 'x');
  cli.ReceiveBytes(line.data(), 8192);
  try {
    cli.ReceiveBytes("y", 1);
    FAIL();
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode, 4);
    EXPECT_STREQ(e.what(), "HTTP line too long");
  }
}

TEST(HttpClient, RequestTextDocumentNameAndBody) {
  TestHttpServer server;
  THttpCli cli;
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.URL = "http://127.0.0.1:" + std::to_string(server.Port());
  int done = 0;
  cli.OnRequestDone = [&](THttpCli*, THttpRequest kind, uint16_t) { done += kind == httpGET; };
  cli.Get();
  EXPECT_EQ(cli.DocName(), "document.htm");
  EXPECT_EQ(cli.StatusCode(), 200);
  EXPECT_EQ(Body(body), "<p>page</p>");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET / HTTP/1.0\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible)\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(test::PumpUntil([&] { return done == 1; }));
}

TEST(HttpClient, IfModifiedSinceGoesOutAsGivenInEveryTimeZone) {
  // The caller gives universal time: 1 January 2000, 13:00.
  TestHttpServer server;
  const std::string was = GetEnv("TZ");
  for (const char* zone : {"JST-9", "PST8PDT", "UTC0"}) {
    SetTimeZone(zone);
    THttpCli cli;
    cli.URL = server.Url("/page");
    cli.ModifiedSince = 36526 + 13 / 24.0;
    cli.Get();
    EXPECT_NE(server.Requests().back().find("\r\nIf-Modified-Since: Sat, 01 Jan 2000 13:00:00 GMT\r\n"),
              std::string::npos)
        << zone << ":\n" << server.Requests().back();
  }
  SetTimeZone(was);
}

TEST(HttpClient, AuthorizationStatusAndRedirections) {
  TestHttpServer server;
  THttpCli cli;
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.URL = "http://user:pass@127.0.0.1:" + std::to_string(server.Port()) + "/auth";
  cli.Get();
  EXPECT_EQ(Body(body), "secret");
  EXPECT_NE(server.Requests().back().find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);

  cli.Username.clear();
  cli.URL = server.Url("/missing");
  try {
    cli.Get();
    FAIL();
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode, 404);
    EXPECT_STREQ(e.what(), "Not Found");
  }

  struct Case {
    const char* path;
    int32_t status;
    const char* body;
  } cases[] = {{"/redir", 200, "<p>page</p>"},
               {"/redir-abs", 200, "<p>page</p>"},
               {"/zero", 302, ""},  // a location with nothing to follow it is not followed
               {"/loop", 302, ""}};
  for (const auto& c : cases) {
    TMemoryStream b;
    cli.RcvdStream = &b;
    cli.URL = server.Url(c.path);
    cli.Get();
    EXPECT_EQ(cli.StatusCode(), c.status) << c.path;
    EXPECT_EQ(Body(b), c.body) << c.path;
  }
  size_t loops = 0;
  for (const auto& r : server.Requests()) loops += r.compare(0, 10, "GET /loop ") == 0;
  EXPECT_EQ(loops, 11u);  // the first request and ten redirections
}

TEST(HttpClient, BadServersEndTheRequest) {
  TestHttpServer server;
  THttpCli cli;
  cli.TimeoutMs = 500;
  for (const char* path : {"/badstatus", "/neglen", "/hugelen", "/longline", "/closeinheader", "/silent"}) {
    TMemoryStream b;
    cli.RcvdStream = &b;
    cli.URL = server.Url(path);
    EXPECT_THROW(cli.Get(), EHttpException) << path;
    EXPECT_EQ(cli.State(), httpReady) << path;
  }
  EXPECT_EQ(cli.StatusCode(), 408);
  // Refused connections and unknown names end as 404 with their reason.
  cli.URL = "http://127.0.0.1:" + std::to_string(test::FreeLoopPort()) + "/";
  try {
    cli.Get();
    FAIL();
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode, 404);
    EXPECT_STREQ(e.what(), "Connection refused (Error #10061)");
  }
  cli.URL = "";
  EXPECT_THROW(cli.Get(), EHttpException);
  EXPECT_EQ(cli.ReasonPhrase(), "can't resolve hostname to IP address");
}

TEST(HttpClient, BusyAndProxyRequests) {
  TestHttpServer server;
  THttpCli cli;
  cli.URL = server.Url("/page");
  cli.GetASync();
  try {
    cli.GetASync();
    FAIL();
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode, 1);
    EXPECT_STREQ(e.what(), "HTTP component is busy");
  }
  ASSERT_TRUE(test::PumpUntil([&] { return cli.State() == httpReady; }));

  TMemoryStream b;
  cli.RcvdStream = &b;
  cli.Proxy = "127.0.0.1";
  cli.ProxyPort = std::to_string(server.Port());
  cli.URL = "http://example.invalid:8080/page";
  cli.Get();
  EXPECT_EQ(Body(b), "<p>page</p>");
  EXPECT_EQ(server.Requests().back().substr(0, 46), "GET http://example.invalid:8080/page HTTP/1.0\r");
  EXPECT_NE(server.Requests().back().find("Host: example.invalid\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vesk
