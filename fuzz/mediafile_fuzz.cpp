// The media file lookup: any name a film may hold, looked up from a film's
// folder in a fixed tree (letter cases, "." and "..", a double-byte name
// whose trail byte is a backslash, a folder named like a file), in archive
// entries and under a CD-ROM root. Whatever opens must be one of the files
// there, and must also be found to exist.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "base/vrfiles.h"
#include "memfolder.h"

namespace {

using namespace vesk;

struct Tree {
  fuzzing::TMemFolder folder{"media"};
  std::set<std::string> contents;

  void Put(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder.Path() + name).parent_path());
    folder.Write(name, bytes);
    contents.insert(bytes);
  }
  Tree() {
    Put("Film/film.vpx", "the film");
    Put("Film/Pic.BMP", "upper case picture");
    Put("Film/pic.bmp", "lower case picture");
    Put("Film/Sub/Deep/a.Png", "deep picture");
    Put("Film/\x83\x5C.bmp", "double-byte name");
    Put("Img/shared.wav", "shared sound");
    Put("CD/Media/cd.dat", "from the CD");
    std::filesystem::create_directories(folder.Path() + "Film/dir.bmp");
    contents.insert("plain entry");
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

std::unique_ptr<TVrSource> Archive() {
  auto source = std::make_unique<TVrSource>();
  auto* plain = static_cast<TVrSourceEntry*>(source->Add("ARC\\plain.txt"));
  plain->Stream = std::make_unique<TMemoryStream>();
  plain->Stream->WriteBuffer("plain entry", 11);
  auto* wild = static_cast<TVrSourceEntry*>(source->Add("wild*.bmp"));
  wild->Stream = std::make_unique<TMemoryStream>();
  wild->Stream->WriteBuffer("plain entry", 11);
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tree& tree = TheTree();
  const std::string name(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
  // One ".." reaches the tree's top from the film's folder; more would
  // leave the tree for the machine's own files.
  if (name.find("..") != name.rfind("..")) return 0;
  TVrFileManager files(std::vector<std::string>{tree.folder.Path() + "CD/"});
  files.SetBaseDir(tree.folder.Path() + "Film");
  files.AddSource(Archive());
  const bool exists = files.FileExists(name);
  TMemoryStream dest;
  try {
    files.OpenMediaFile(dest, name);
  } catch (const EVrFileNotFound&) {
    return 0;
  }
  const std::string got(reinterpret_cast<const char*>(dest.Memory()), static_cast<size_t>(dest.GetSize()));
  if (!exists || !tree.contents.count(got) || dest.GetPosition() != 0) std::abort();
  return 0;
}
