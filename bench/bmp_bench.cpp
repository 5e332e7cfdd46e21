// BMP reading and writing of a 1024 x 768 picture, and the copy of a 16-bit
// one into 24 bits.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "imaging/dib.h"
#include "platform/streams.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

// A picture with some structure: horizontal bands of runs, as drawn art has.
void MakePicture(vesk::TDIB& dib, int32_t bits) {
  dib.SetSize(kWidth, kHeight, bits);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = dib.GetScanLine(y);
    for (int32_t i = 0; i < dib.GetWidthBytes(); ++i)
      row[i] = static_cast<uint8_t>((i / 37) * 13 + (y / 5) * 7);
  }
}

std::vector<uint8_t> Encode(vesk::TDIB& dib) {
  vesk::TMemoryStream s;
  dib.SaveToStream(s);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize());
}

// RLE8 of the same kind of picture: runs of up to 255 and an end of line
// for every row, an end of bitmap at the end.
std::vector<uint8_t> Rle8File() {
  std::vector<uint8_t> rle;
  for (int32_t y = 0; y < kHeight; ++y) {
    int32_t x = 0;
    while (x < kWidth) {
      uint8_t value = static_cast<uint8_t>((x / 37) * 13 + (y / 5) * 7);
      int32_t run = 1;
      while (x + run < kWidth && run < 255 &&
             static_cast<uint8_t>(((x + run) / 37) * 13 + (y / 5) * 7) == value)
        ++run;
      rle.push_back(static_cast<uint8_t>(run));
      rle.push_back(value);
      x += run;
    }
    rle.push_back(0);
    rle.push_back(y + 1 == kHeight ? 1 : 0);
  }
  std::vector<uint8_t> file(14 + 40 + 1024, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  file[26] = 1;
  file[28] = 8;
  put32(30, 1);  // RLE8
  put32(34, static_cast<uint32_t>(rle.size()));
  file.insert(file.end(), rle.begin(), rle.end());
  return file;
}

void Read(benchmark::State& state, const std::vector<uint8_t>& file, bool decode) {
  for (auto _ : state) {
    vesk::TDIB dib;
    vesk::TBorrowedMemoryStream s(file.data(), file.size());
    dib.LoadFromStream(s);
    if (decode) benchmark::DoNotOptimize(dib.GetPixel(0, 0));
    benchmark::DoNotOptimize(dib.GetPBitsReadOnly());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_BmpRead(benchmark::State& state) {
  vesk::TDIB dib;
  MakePicture(dib, static_cast<int32_t>(state.range(0)));
  Read(state, Encode(dib), false);
}

void BM_BmpWrite(benchmark::State& state) {
  vesk::TDIB dib;
  MakePicture(dib, static_cast<int32_t>(state.range(0)));
  vesk::TMemoryStream s;
  for (auto _ : state) {
    s.SetPosition(0);
    dib.SaveToStream(s);
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.GetSize());
}

// Read and decode: bytes are those of the file.
void BM_BmpReadRle8(benchmark::State& state) { Read(state, Rle8File(), true); }

// A compressed picture is written as it was read.
void BM_BmpWriteRle8(benchmark::State& state) {
  std::vector<uint8_t> file = Rle8File();
  vesk::TDIB dib;
  vesk::TBorrowedMemoryStream in(file.data(), file.size());
  dib.LoadFromStream(in);
  vesk::TMemoryStream s;
  for (auto _ : state) {
    s.SetPosition(0);
    dib.SaveToStream(s);
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.GetSize());
}

// A 16-bit picture copied into 24 bits, as a picture track or a surface
// load copies a decoded BMP: 15 stands for 5-5-5, 16 for 5-6-5.
void BM_Bmp16CopyTo24(benchmark::State& state) {
  vesk::TDIB from;
  from.OwnPixelFormat() = state.range(0) == 15 ? vesk::PixelFormat555() : vesk::PixelFormat565();
  MakePicture(from, 16);
  vesk::TDIB to;
  to.SetSize(kWidth, kHeight, 24);
  for (auto _ : state) {
    to.BitBlt(0, 0, kWidth, kHeight, from, 0, 0);
    benchmark::DoNotOptimize(to.GetPBitsReadOnly());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

}  // namespace

BENCHMARK(BM_Bmp16CopyTo24)->Arg(15)->Arg(16);
BENCHMARK(BM_BmpRead)->Arg(8)->Arg(24)->Arg(32);
BENCHMARK(BM_BmpWrite)->Arg(8)->Arg(24)->Arg(32);
BENCHMARK(BM_BmpReadRle8);
BENCHMARK(BM_BmpWriteRle8);
