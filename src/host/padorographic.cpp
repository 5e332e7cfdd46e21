#include "host/padorographic.h"

#include <cstring>

#include "platform/exceptions.h"
#include "platform/streams.h"

namespace vesk {

void TPadoroGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  char magic[10] = {};
  size_t got = stream.Read(magic, sizeof magic);
  bool film = got == sizeof magic &&
              (std::memcmp(magic, "VeskPadoro", 10) == 0 || std::memcmp(magic, "VeskMotion", 10) == 0);
  // Bytes that are no film make an empty film: no tracks, no size.
  if (!film) {
    SetSize(0, 0, 24);
    return;
  }
  throw Exception("film loading not available");
}

}  // namespace vesk
