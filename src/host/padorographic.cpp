#include "host/padorographic.h"

#include <memory>
#include <vector>

#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/globals.h"
#include "imaging/dibx.h"
#include "items/quibcollection.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {

// Holds the request's objects and clears the process-wide references before
// anything they point to is freed, also when the load raises.
class TRequestScope {
 public:
  // The references are set only once every object exists: a constructor
  // that raises runs no destructor to clear them.
  TRequestScope() {
    scene_ = std::make_unique<TVeskBaseList>();
    scene_->Create(nullptr);
    files_ = std::make_unique<TVrFileManager>();
    pictures_ = std::make_unique<TQuibCollection>(*files_);
    GlobalScene = scene_.get();
    GlobalFileManager = files_.get();
    GlobalQuibCache = pictures_.get();
  }
  // Items let go of their cached pictures as the scene frees them, so the
  // cache outlives the scene, and the file manager the cache.
  ~TRequestScope() {
    film_.reset();
    for (TVeskObject* item : hidden_) item->SetVisible(true);
    GlobalFileManager = nullptr;
    GlobalScene = nullptr;
    GlobalQuibCache = nullptr;
    scene_.reset();
    pictures_.reset();
    files_.reset();
  }
  TRequestScope(const TRequestScope&) = delete;
  TRequestScope& operator=(const TRequestScope&) = delete;

  TVeskBaseList& Scene() { return *scene_; }
  TVrFileManager& Files() { return *files_; }
  std::vector<TVeskObject*>& Hidden() { return hidden_; }
  TFilmManager& MakeFilm() {
    film_ = std::make_unique<TFilmManager>();
    return *film_;
  }

 private:
  std::unique_ptr<TVeskBaseList> scene_;
  std::unique_ptr<TVrFileManager> files_;
  std::unique_ptr<TQuibCollection> pictures_;
  std::vector<TVeskObject*> hidden_;
  std::unique_ptr<TFilmManager> film_;
};

// The scene is always this size for a request, whatever the film's own size.
constexpr int32_t kSceneWidth = 1024;
constexpr int32_t kSceneHeight = 768;

// Where the film's media lie: its folder. A name without one names a film
// in the current folder, as under Windows; the media manager never searches
// an empty base folder.
std::string MediaFolderOf(const std::string& fileName) {
  const std::string folder = ExtractFilePath(fileName);
  return folder.empty() ? ".\\" : folder;
}

}  // namespace

TPoint TPadoroGraphic::ReadPictureSize(const std::string& fileName) {
  TRequestScope request;
  request.Files().SetBaseDir(MediaFolderOf(fileName));
  TFilmManager& film = request.MakeFilm();
  film.SetSkipPrepare(true);
  film.SetScene(&request.Scene());
  film.LoadFromFile(ExtractFileName(fileName));
  film.CheckPictureSize();
  return TPoint{film.GetWidth(), film.GetHeight()};
}

void TPadoroGraphic::LoadFromFile(const std::string& fileName) {
  TRequestScope request;
  TVeskBaseList& scene = request.Scene();
  request.Files().SetBaseDir(MediaFolderOf(fileName));

  for (int32_t i = 0; i < scene.GetItemCount(); ++i) {
    TVeskObject* item = scene.GetItem(i);
    if (item && item->GetVisible()) {
      request.Hidden().push_back(item);
      item->SetVisible(false);
    }
  }
  scene.SetWidth(kSceneWidth);
  scene.SetHeight(kSceneHeight);

  TFilmManager& film = request.MakeFilm();
  film.SetSkipPrepare(true);
  film.SetScene(&scene);
  film.LoadFromFile(ExtractFileName(fileName));
  film.CheckPictureSize();

  SetSize(film.GetWidth(), film.GetHeight(), 24);
  if (TVeskBase* base = scene.GetBase(0)) base->SetColor(film.GetColor());

  int32_t frame = 0;
  bool drawFrame = true;
  switch (frameChoice_) {
    case 0: frame = 0; break;
    case 1: frame = film.GetLength() / 2; break;
    // A film may end before frame 0; the smallest length wraps.
    case 2: frame = static_cast<int32_t>(static_cast<uint32_t>(film.GetLength()) - 1u); break;
    default: drawFrame = false; break;
  }
  if (drawFrame) {
    film.PrepareFrame(frame);
    film.DrawFrame(frame);
  }

  // The scene's own drawing step, so any frame shows what the scene shows:
  // with a transition both bases and the transition stepped onto the
  // scene's surface; without one only the shown base, the other's surface
  // being read by nothing in a request.
  scene.Tick();
  scene.DrawShown();

  if (GetWidth() > 0 && GetHeight() > 0) {
    TCustomDIBX* surface = scene.GetSurface();
    if (surface) {
      TDIB* dc = surface->GetDC();
      struct Release {
        TCustomDIBX* s;
        ~Release() { s->ReleaseDC(); }
      } release{surface};
      if (dc) BitBlt(0, 0, GetWidth(), GetHeight(), *dc, 0, 0);
    }
  }
}

}  // namespace vesk
