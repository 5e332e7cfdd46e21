// The film graphic's loader when memory runs out at any point of a request.
#include "host/padorographic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "film/filmmanager.h"
#include "film/globals.h"
#include "film/frms.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "support/testing.h"

namespace {

// Allocations through operator new count down while armed; the one that
// reaches zero fails.
long allocationsLeft = -1;

void* Allocate(std::size_t size) {
  if (allocationsLeft > 0 && --allocationsLeft == 0) {
    allocationsLeft = -1;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vesk {
namespace {

// A film of its background colour and, when asked, one box: the request
// makes, reads, draws and frees everything it always does.
std::string WriteFilm(const std::string& dir, bool withBox) {
  TFilmManager film;
  film.SetScreenSize({16, 12});
  film.SetColor(0x204080);
  if (withBox) {
    auto* box = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
    box->SetLength(1);
    film.LinkTracks();
  }
  TMemoryStream s;
  film.SaveToStream(s, dir + "film.vpx");
  s.SaveToFile(dir + "film.vpx");
  return dir + "film.vpx";
}

TEST(PadoroGraphic, EveryFailedAllocationLeavesTheReferencesEmpty) {
  for (bool withBox : {false, true}) {
  const std::string path = WriteFilm(test::MakeTempDir("padorographic"), withBox);
  bool loaded = false;
  for (long failAt = 1; !loaded && failAt < 100000; ++failAt) {
    auto graphic = std::make_unique<TPadoroGraphic>();
    allocationsLeft = failAt;
    try {
      graphic->LoadFromFile(path);
      loaded = true;
    } catch (const std::exception&) {
      // out of memory somewhere: the request fails
    }
    allocationsLeft = -1;
    ASSERT_EQ(GlobalScene, nullptr) << "allocation " << failAt;
    ASSERT_EQ(GlobalFileManager, nullptr) << "allocation " << failAt;
    ASSERT_EQ(GlobalQuibCache, nullptr) << "allocation " << failAt;
  }
  ASSERT_TRUE(loaded);
  }
}

// The last step of a request frees the film, whose tracks hand their items
// back to the scene; with no memory left for that the items stay with the
// scene, which frees them itself.
TEST(PadoroGraphic, FilmIsFreedWhenTheSceneCannotTakeItsItemsBack) {
  for (long failAt = 1; failAt <= 4; ++failAt) {
    auto scene = NewObject<TVeskBaseList>();
    scene->SetWidth(16);
    scene->SetHeight(12);
    auto film = std::make_unique<TFilmManager>();
    film->SetScene(scene.get());
    for (int i = 0; i < 2; ++i) film->AddTrack(std::make_unique<TBoxFrameList>(film.get()));
    film->LinkTracks();
    film->DrawFrame(0);
    ASSERT_EQ(scene->GetItemCount(), 2);
    allocationsLeft = failAt;
    film.reset();
    allocationsLeft = -1;
    scene.reset();
  }
}

}  // namespace
}  // namespace vesk
