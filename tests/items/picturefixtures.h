// A picture request's objects for the picture item tests: a media folder
// with layered images, the file manager, the animation-file cache and a
// 64 x 48 scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/vrfiles.h"
#include "film/globals.h"
#include "imaging/dibx.h"
#include "items/quibcollection.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "support/quibwriter.h"
#include "support/testing.h"

namespace vesk::test {

struct PictureRequest {
  explicit PictureRequest(const std::string& tag) : dir(MakeTempDir(tag)) {
    files.SetBaseDir(dir + "/");
    cache = std::make_unique<TQuibCollection>(files);
    scene = NewObject<TVeskBaseList>();
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(0);
    GlobalFileManager = &files;
    GlobalQuibCache = cache.get();
    GlobalScene = scene.get();
  }
  ~PictureRequest() {
    GlobalFileManager = nullptr;
    GlobalQuibCache = nullptr;
    GlobalScene = nullptr;
    scene.reset();
    cache.reset();
  }
  // Frames of the given delays, each w x h of one pixel value.
  void WriteQuib(const std::string& name, const std::vector<int32_t>& delays, int32_t w = 4, int32_t h = 2,
                 int32_t bits = 24, uint32_t value = 0xFFFFFF, int32_t transColor = -1) {
    QuibFileSpec spec;
    for (int32_t d : delays) {
      QuibFrameSpec f;
      f.delay = d;
      f.width = w;
      f.height = h;
      f.bitCount = bits;
      f.transColor = transColor;
      QuibLayerSpec layer;
      layer.pixels = SolidRows(w, h, bits, value);
      f.layers.push_back(layer);
      spec.frames.push_back(f);
    }
    WriteFile(dir + "/" + name, test::WriteQuib(spec));
  }
  int32_t Pixel(int32_t x, int32_t y) { return scene->GetSceneSurface()->GetPixel(x, y); }
  int32_t Px(TColor c) { return scene->GetSceneSurface()->ColorToPixel(c); }

  std::string dir;
  TVrFileManager files;
  std::unique_ptr<TQuibCollection> cache;
  std::unique_ptr<TVeskBaseList> scene;
};

}  // namespace vesk::test
