#include "items/veskhttp.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "support/httpserver.h"
#include "support/pump.h"

namespace vesk {
namespace {

using test::PumpUntil;
using test::TestHttpServer;

struct HttpScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TVeskHttp* Add() {
    auto* item = dynamic_cast<TVeskHttp*>(CreateItem(scene.get(), kind::Http));
    EXPECT_NE(item, nullptr);
    return item;
  }
  int32_t Events() { return scene->GetEvents().Count(); }
};

TEST(VeskHttp, FetchesTextPostsItsEventAndIgnoresSourcesWhileBusy) {
  TestHttpServer server;
  HttpScene s;
  TVeskHttp* item = s.Add();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetCompoType(), 7);
  item->SetOnPlayEnd("done");
  item->SetSource(server.Url("/lines"));
  item->SetSource(server.Url("/page"));  // busy: ignored
  EXPECT_EQ(item->GetSource(), server.Url("/lines"));
  ASSERT_TRUE(PumpUntil([&] { return !item->GetBusy(); }));
  EXPECT_EQ(item->GetText(), "a\x01" "b");
  EXPECT_EQ(item->GetDataStream()->GetSize(), 5);
  ASSERT_EQ(s.Events(), 1);
  EXPECT_EQ(s.scene->GetEvents().GetEvent(0)->EventCode, 43);
  EXPECT_EQ(s.scene->GetEvents().GetEvent(0)->Label, "done");
  EXPECT_EQ(s.scene->GetEvents().GetEvent(0)->Target, item);

  // Without a label nothing is posted; a failed request ends all the same.
  item->SetOnPlayEnd("");
  item->SetSource(server.Url("/missing"));
  ASSERT_TRUE(PumpUntil([&] { return !item->GetBusy(); }));
  EXPECT_EQ(s.Events(), 1);
}

TEST(VeskHttp, ProxySettingsSplitAtTheFirstColon) {
  HttpScene s;
  TVeskHttp* item = s.Add();
  item->SetUserPassword("proxy.example:8080");
  EXPECT_EQ(item->GetUserPassword(), "proxy.example:8080");
  item->SetUserPassword("\x83\x3A" "host");  // a trail byte 0x3A is no separator
  EXPECT_EQ(item->GetUserPassword(), "\x83\x3A" "host:");
}

TEST(VeskHttp, ASilentServerNeverHoldsThePictureRequest) {
  TestHttpServer server;
  HttpScene s;
  TVeskHttp* item = s.Add();
  item->SetSource(server.Url("/silent"));
  EXPECT_TRUE(item->GetBusy());
  s.scene.reset();  // stops and joins the worker
  SUCCEED();
}

}  // namespace
}  // namespace vesk
