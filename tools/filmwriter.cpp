// filmwriter: builds a film file from a small text description, through the
// film's own save operations.
//
//   filmwriter <description> <output.vpx>
//
// Description: one statement per line; "#" starts a comment; blank lines are
// skipped. Numbers are decimal or hexadecimal with 0x; colours are
// 0x00BBGGRR, -1 for none. A value "a:b" gives a start and an end value (the
// end defaults to the start).
//
//   film <width> <height> <colour> [motion] [loop=<frame>] [origin=<x>,<y>]
//        [follow=0|1]
//     The header; must come first. "motion" writes a motion (.vmx) film.
//
//   box [key=value ...]        one box track; keys:
//     start=<frame>            first frame (default 0)
//     length=<frames>          span length (default 1)
//     parent=<track>           continue a track (0-based index, earlier or
//                              later; a loop of parents is refused); start
//                              values then come from the parent
//     order=<n>                drawing order among the base's items
//     opposite=0|1 fliph=0|1 flipv=0|1 loop=<frames> reserved=<n>
//     pos=<x>,<y>[:<x>,<y>]    top-left at the first and last frame
//     size=<w>,<h>[:<w>,<h>]   size (default 100,100)
//     mode=<x>,<y>             easing of position and size: 0 linear,
//                              1 slow start, 2 fast start
//     alpha=<a>[:<a>]          0 opaque, 1-255 blend, -k add with strength k
//     color=<c>[:<c>]          fill colour
//     border=<w>[:<w>]         border width
//     bordercolor=<c>[:<c>]    border colour
//     clip=<l>,<t>,<w>,<h>[:<l>,<t>,<w>,<h>]   clip rectangle, relative
//     clipmode=<x>,<y>
//     trail=<span>,<delay>[:<span>,<delay>]    motion trail (ms)
//
//   wipe [key=value ...]       one transition track; keys:
//     start=<frame> length=<frames> parent=<track> order=<n>
//                              as for box
//     kind=<n>                 transition kind (default 1, the cross-fade;
//                              0 changes bases without a transition)
//     name=<file>              file the transition uses (no spaces)
//     params=<p0>,<p1>         the transition's two parameters
//     reverse=0|1              runs the transition reversed
//     flag=<n>                 the transition flag (limits some kinds to
//                              the pixels that differ)
//
//   picture [key=value ...]    one picture track (a layered image, a BMP or a
//                              PNG picture); keys:
//     start length parent order opposite fliph flipv loop pos mode alpha
//     clip clipmode trail      as for box
//     file=<name>              the picture, beside the film (no spaces)
//     anchor=<x>,<y>           the point of the picture placed at pos
//     angle=<deg>[:<deg>]      rotation in degrees
//     anglemode=<m>
//     zoom=<pct>[:<pct>]       horizontal scale in percent (default 100)
//     zoomy=<pct>[:<pct>]      vertical scale in percent (default 100)
//     zoommode=<x>,<y>
//
//   tile [key=value ...]       one tile track: the picture keys but angle,
//                              and:
//     tile=<w>,<h>[:<w>,<h>]   tiled area (0: the picture's size)
//     scroll=<x>,<y>[:<x>,<y>] scroll offset of the pattern
//     scrollmode=<x>,<y>
//     distance=<x>,<y>         step between copies
//
//   label [key=value ...]      one label track: the picture keys but file,
//                              and:
//     text=<text>              UTF-8, written as Shift_JIS; "\n" breaks the
//                              line, "\_" is a space, "\\" a backslash
//     font=<face>              face name, UTF-8 ("\_" for spaces); default
//                              empty (the default face)
//     size=<px>                font size (default 12)
//     linespace=<px>           extra pixels between lines
//     style=<bits>             1 bold, 2 italic, 4 underline, 8 strikeout
//     color=<c>                text colour (default 0xFFFFFF)
//     align=<n>                0 left, 1 centre, 2 right
//     antialias=0|1            grey-level glyphs
//
//   fire [key=value ...]       one fire track; keys:
//     start length parent order opposite pos mode clip clipmode
//                              as for box
//     size=<w>,<h>[:<w>,<h>]   fire surface size (default the film's
//                              width / 4 by 30)
//     zoom=<pct>[:<pct>]       horizontal zoom in percent (default 400)
//     zoomy=<pct>[:<pct>]      vertical zoom in percent (default 400)
//     zoommode=<x>,<y>
//     power=<n>                flame power, 0-255 in the item (default 100)
//
//   particle [key=value ...]   one particle track (an emitter); keys:
//     start length parent order opposite pos mode alpha clip clipmode
//                              as for box
//     size=<w>,<h>[:<w>,<h>]   the emitter's area (default the film's size)
//     file=<name>              what each particle shows: a layered image, a
//                              BMP or PNG picture, or a motion file (.vmx),
//                              beside the film
//     picture=0|1              the source is a picture (default: unless .vmx)
//     kind=<n>                 0 none, 1 snow, 2 star, 3 fluff, 4 twister
//     lead=<ms>                emission simulated before the first frame
//     interval=<ms>[:<ms>]     mean time between two particles (default 100)
//     spread=<ms>[:<ms>]       width of the random range around it (default 1)
//     area=<l>,<t>,<w>,<h>[:<l>,<t>,<w>,<h>]  where particles appear
//     areamode=<x>,<y>         easing of the area's left and top
//     param1=<r>[:<r>] param2=<r>[:<r>] param3=<r>[:<r>]
//                              the kind's three real parameters
//
//   sound [key=value ...]      one sound track (draws nothing); keys:
//     start length parent order  as for box
//     file=<name>              the sound file, beside the film (no spaces)
//     volume=<v>[:<v>]         volume in thousandths (default 1000)
//     balance=<b>[:<b>]        balance, -10000 to 10000
//     flags=<a>,<b>            the two stored flags
//
// Example:
//   film 640 480 0x000000
//   box start=0 length=60 pos=0,0:540,380 size=100,100 color=0x0000FF
//   box parent=0 length=30 pos=0,0:0,0 color=0x00FF00 alpha=-128
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "film/filmmanager.h"
#include "film/firetrack.h"
#include "film/frms.h"
#include "film/imagetrack.h"
#include "film/labeltrack.h"
#include "film/soundtrack.h"
#include "film/particletrack.h"
#include "film/tiletrack.h"
#include "film/wipetrack.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

using namespace vesk;

struct ParseError {
  std::string message;
};

int32_t Number(const std::string& text) {
  if (text.empty()) throw ParseError{"missing number"};
  size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(text, &used, 0);
  } catch (...) {
    throw ParseError{"not a number: " + text};
  }
  if (used != text.size() || v < INT32_MIN || v > 0xFFFFFFFFLL) throw ParseError{"not a 32-bit number: " + text};
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::vector<int32_t> Numbers(const std::string& text, size_t count) {
  std::vector<int32_t> out;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, ',')) out.push_back(Number(part));
  if (out.size() != count) throw ParseError{"expected " + std::to_string(count) + " numbers: " + text};
  return out;
}

// "a:b" as start and end; the end defaults to the start.
std::pair<std::vector<int32_t>, std::vector<int32_t>> Pair(const std::string& text, size_t count) {
  const size_t colon = text.find(':');
  auto first = Numbers(text.substr(0, colon), count);
  auto second = colon == std::string::npos ? first : Numbers(text.substr(colon + 1), count);
  return {first, second};
}

void Header(TFilmManager& film, const std::vector<std::string>& words) {
  if (words.size() < 4) throw ParseError{"film needs width, height and colour"};
  film.SetScreenSize(TPoint{Number(words[1]), Number(words[2])});
  film.SetColor(Number(words[3]));
  for (size_t i = 4; i < words.size(); ++i) {
    const std::string& w = words[i];
    const size_t eq = w.find('=');
    const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
    if (w == "motion") {
      film.SetKind(fmMotion);
    } else if (key == "loop") {
      film.SetLoopStart(Number(value));
    } else if (key == "origin") {
      auto p = Numbers(value, 2);
      film.SetOrigin(TPoint{p[0], p[1]});
    } else if (key == "follow") {
      film.SetFollowHost(Number(value) != 0);
    } else {
      throw ParseError{"unknown film option: " + w};
    }
  }
}

// The key=value words of a track: the keys every track takes, then the
// track's own through `own`, which answers false for a key it does not know.
template <typename Own>
void TrackKeys(TFilmManager& film, TCustomFrameList* track, const std::vector<std::string>& words,
               const char* kind, Own own) {
  int32_t parent = -1;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    const size_t eq = w.find('=');
    if (eq == std::string::npos) throw ParseError{"expected key=value: " + w};
    const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
    if (key == "start") {
      track->SetOwnStart(Number(value));
    } else if (key == "length") {
      track->SetLength(Number(value));
    } else if (key == "parent") {
      parent = Number(value);
    } else if (key == "order") {
      track->SetOrder(Number(value));
    } else if (!own(key, value)) {
      throw ParseError{std::string("unknown ") + kind + " key: " + key};
    }
  }
  if (parent >= 0) track->SetParentIndex(parent);
}

// Every parent the description names must have been linked: the reader
// would drop a parent outside the film or one closing a loop.
void CheckParents(const TFilmManager& film) {
  for (int32_t i = 0; i < film.TrackCount(); ++i) {
    const TCustomFrameList* track = film.GetTrack(i);
    const int32_t p = track->GetParentIndex();
    if (p < 0 || track->GetParent()) continue;
    const std::string which = "track " + std::to_string(i) + ": parent " + std::to_string(p);
    throw ParseError{which + (p >= film.TrackCount() ? " names no track" : " would close a loop of parents")};
  }
}

// The keys every drawn track shares (box, picture, tile, label); false for
// others.
bool SharedKey(TCustomFrameList* t, const std::string& key, const std::string& value) {
  if (key == "opposite") {
    t->SetOppositeBase(Number(value) != 0);
  } else if (key == "fliph") {
    t->SetFlipH(Number(value) != 0);
  } else if (key == "flipv") {
    t->SetFlipV(Number(value) != 0);
  } else if (key == "loop") {
    t->SetLoopLength(Number(value));
  } else if (key == "pos") {
    auto [a, b] = Pair(value, 2);
    t->SetStartPos(TPoint{a[0], a[1]});
    t->SetEndPos(TPoint{b[0], b[1]});
  } else if (key == "mode") {
    auto m = Numbers(value, 2);
    t->SetModeX(static_cast<uint8_t>(m[0]));
    t->SetModeY(static_cast<uint8_t>(m[1]));
  } else if (key == "alpha") {
    auto [a, b] = Pair(value, 1);
    t->SetStartAlpha(a[0]);
    t->SetEndAlpha(b[0]);
  } else if (key == "clip") {
    auto [a, b] = Pair(value, 4);
    t->SetStartClipPos(TPoint{a[0], a[1]});
    t->SetStartClipSize(TPoint{a[2], a[3]});
    t->SetEndClipPos(TPoint{b[0], b[1]});
    t->SetEndClipSize(TPoint{b[2], b[3]});
  } else if (key == "clipmode") {
    auto m = Numbers(value, 2);
    t->SetClipModeX(static_cast<uint8_t>(m[0]));
    t->SetClipModeY(static_cast<uint8_t>(m[1]));
  } else if (key == "trail") {
    auto [a, b] = Pair(value, 2);
    t->SetStartBlurSpan(a[0]);
    t->SetStartBlurDelay(a[1]);
    t->SetEndBlurSpan(b[0]);
    t->SetEndBlurDelay(b[1]);
  } else {
    return false;
  }
  return true;
}

void Box(TFilmManager& film, const std::vector<std::string>& words) {
  auto* box = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
  TrackKeys(film, box, words, "box", [box](const std::string& key, const std::string& value) {
    if (key == "reserved") {
      box->SetReservedValue(Number(value));
    } else if (key == "size") {
      auto [a, b] = Pair(value, 2);
      box->SetStartWidth(a[0]);
      box->SetStartHeight(a[1]);
      box->SetEndWidth(b[0]);
      box->SetEndHeight(b[1]);
    } else if (key == "color") {
      auto [a, b] = Pair(value, 1);
      box->SetStartColor(a[0]);
      box->SetEndColor(b[0]);
    } else if (key == "border") {
      auto [a, b] = Pair(value, 1);
      box->SetStartBorderWidth(a[0]);
      box->SetEndBorderWidth(b[0]);
    } else if (key == "bordercolor") {
      auto [a, b] = Pair(value, 1);
      box->SetStartBorderColor(a[0]);
      box->SetEndBorderColor(b[0]);
    } else {
      return SharedKey(box, key, value);
    }
    return true;
  });
}

void Wipe(TFilmManager& film, const std::vector<std::string>& words) {
  auto* wipe = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
  TrackKeys(film, wipe, words, "wipe", [wipe](const std::string& key, const std::string& value) {
    if (key == "kind") {
      const int32_t kind = Number(value);
      if (kind < 0 || kind > 255) throw ParseError{"transition kind out of range: " + value};
      wipe->SetWipeKind(static_cast<uint8_t>(kind));
    } else if (key == "name") {
      wipe->SetWipeName(value);
    } else if (key == "params") {
      auto p = Numbers(value, 2);
      wipe->SetParam1(p[0]);
      wipe->SetParam2(p[1]);
    } else if (key == "reverse") {
      wipe->SetReverse(Number(value) != 0);
    } else if (key == "flag") {
      wipe->SetWipeFlag(static_cast<uint8_t>(Number(value)));
    } else {
      return false;
    }
    return true;
  });
}

// The keys the picture, tile and label tracks share; false for others.
bool PictureKey(TCustomImageFrameList* t, const std::string& key, const std::string& value) {
  auto percent = [](int32_t v) { return static_cast<long double>(v) / 100.0L; };
  auto* image = dynamic_cast<TImageFrameList*>(t);
  if (key == "file" && image) {
    image->SetSource(value);
  } else if (key == "anchor") {
    auto a = Numbers(value, 2);
    t->SetAnchor(TPoint{a[0], a[1]});
  } else if (key == "zoom") {
    auto [a, b] = Pair(value, 1);
    t->SetStartZoomX(percent(a[0]));
    t->SetEndZoomX(percent(b[0]));
  } else if (key == "zoomy") {
    auto [a, b] = Pair(value, 1);
    t->SetStartZoomY(percent(a[0]));
    t->SetEndZoomY(percent(b[0]));
  } else if (key == "zoommode") {
    auto m = Numbers(value, 2);
    t->SetZoomModeX(static_cast<uint8_t>(m[0]));
    t->SetZoomModeY(static_cast<uint8_t>(m[1]));
  } else {
    return SharedKey(t, key, value);
  }
  return true;
}

void Picture(TFilmManager& film, const std::vector<std::string>& words) {
  auto* t = static_cast<TImageFrameList*>(film.AddTrack(std::make_unique<TImageFrameList>(&film)));
  TrackKeys(film, t, words, "picture", [t](const std::string& key, const std::string& value) {
    if (key == "angle") {
      auto [a, b] = Pair(value, 1);
      t->SetStartAngle(a[0]);
      t->SetEndAngle(b[0]);
    } else if (key == "anglemode") {
      t->SetAngleMode(static_cast<uint8_t>(Number(value)));
    } else {
      return PictureKey(t, key, value);
    }
    return true;
  });
}

// A description's UTF-8 text with its escapes as Shift_JIS.
std::string ShiftJis(const std::string& text) {
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      utf8 += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n')
      utf8 += "\r\n";
    else if (c == '_')
      utf8 += ' ';
    else
      utf8 += c;
  }
#ifdef _WIN32
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  BOOL lost = FALSE;
  int m = WideCharToMultiByte(932, 0, wide.data(), n, nullptr, 0, nullptr, &lost);
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(932, 0, wide.data(), n, out.data(), m, nullptr, &lost);
  if ((n == 0 && !utf8.empty()) || lost) throw ParseError{"text has no Shift_JIS form: " + text};
  return out;
#else
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw ParseError{"no Shift_JIS converter"};
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = utf8.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* dst = out.data();
  const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) throw ParseError{"text has no Shift_JIS form: " + text};
  out.resize(out.size() - outLeft);
  return out;
#endif
}

void Label(TFilmManager& film, const std::vector<std::string>& words) {
  auto* t = static_cast<TLabelFrameList*>(film.AddTrack(std::make_unique<TLabelFrameList>(&film)));
  TrackKeys(film, t, words, "label", [t](const std::string& key, const std::string& value) {
    if (key == "text") {
      t->SetText(ShiftJis(value));
    } else if (key == "font") {
      t->SetFontName(ShiftJis(value));
    } else if (key == "size") {
      t->SetFontSize(Number(value));
    } else if (key == "linespace") {
      t->SetLineSpace(Number(value));
    } else if (key == "style") {
      t->SetFontStyle(static_cast<uint8_t>(Number(value)));
    } else if (key == "color") {
      t->SetFontColor(Number(value));
    } else if (key == "align") {
      t->SetAlignment(static_cast<uint8_t>(Number(value)));
    } else if (key == "antialias") {
      t->SetAntiAlias(Number(value) != 0);
    } else if (key == "angle") {
      auto [a, b] = Pair(value, 1);
      t->SetStartAngle(a[0]);
      t->SetEndAngle(b[0]);
    } else if (key == "anglemode") {
      t->SetAngleMode(static_cast<uint8_t>(Number(value)));
    } else {
      return PictureKey(t, key, value);
    }
    return true;
  });
}

void Tile(TFilmManager& film, const std::vector<std::string>& words) {
  auto* t = static_cast<TTileFrameList*>(film.AddTrack(std::make_unique<TTileFrameList>(&film)));
  TrackKeys(film, t, words, "tile", [t](const std::string& key, const std::string& value) {
    if (key == "tile") {
      auto [a, b] = Pair(value, 2);
      t->SetStartTileWidth(a[0]);
      t->SetStartTileHeight(a[1]);
      t->SetEndTileWidth(b[0]);
      t->SetEndTileHeight(b[1]);
    } else if (key == "scroll") {
      auto [a, b] = Pair(value, 2);
      t->SetStartScroll(TPoint{a[0], a[1]});
      t->SetEndScroll(TPoint{b[0], b[1]});
    } else if (key == "scrollmode") {
      auto m = Numbers(value, 2);
      t->SetScrollModeX(static_cast<uint8_t>(m[0]));
      t->SetScrollModeY(static_cast<uint8_t>(m[1]));
    } else if (key == "distance") {
      auto d = Numbers(value, 2);
      t->SetDistanceX(d[0]);
      t->SetDistanceY(d[1]);
    } else {
      return PictureKey(t, key, value);
    }
    return true;
  });
}

void Fire(TFilmManager& film, const std::vector<std::string>& words) {
  auto* t = static_cast<TFireFrameList*>(film.AddTrack(std::make_unique<TFireFrameList>(&film)));
  auto percent = [](int32_t v) { return static_cast<long double>(v) / 100.0L; };
  TrackKeys(film, t, words, "fire", [&](const std::string& key, const std::string& value) {
    if (key == "size") {
      auto [a, b] = Pair(value, 2);
      t->SetStartWidth(a[0]);
      t->SetStartHeight(a[1]);
      t->SetEndWidth(b[0]);
      t->SetEndHeight(b[1]);
    } else if (key == "zoom") {
      auto [a, b] = Pair(value, 1);
      t->SetStartZoomX(percent(a[0]));
      t->SetEndZoomX(percent(b[0]));
    } else if (key == "zoomy") {
      auto [a, b] = Pair(value, 1);
      t->SetStartZoomY(percent(a[0]));
      t->SetEndZoomY(percent(b[0]));
    } else if (key == "zoommode") {
      auto m = Numbers(value, 2);
      t->SetZoomModeX(static_cast<uint8_t>(m[0]));
      t->SetZoomModeY(static_cast<uint8_t>(m[1]));
    } else if (key == "power") {
      t->SetPower(Number(value));
    } else if (key == "alpha" || key == "trail") {
      return false;  // a fire has neither
    } else {
      return SharedKey(t, key, value);
    }
    return true;
  });
}

// "a:b" of reals as start and end; the end defaults to the start.
std::pair<long double, long double> RealPair(const std::string& text) {
  auto real = [&text](const std::string& part) -> long double {
    size_t used = 0;
    double v = 0.0;
    try {
      v = std::stod(part, &used);
    } catch (...) {
      throw ParseError{"not a number: " + text};
    }
    if (used != part.size()) throw ParseError{"not a number: " + text};
    return v;
  };
  const size_t colon = text.find(':');
  const long double a = real(text.substr(0, colon));
  return {a, colon == std::string::npos ? a : real(text.substr(colon + 1))};
}

void Particle(TFilmManager& film, const std::vector<std::string>& words) {
  auto* t = static_cast<TParticleFrameList*>(film.AddTrack(std::make_unique<TParticleFrameList>(&film)));
  int32_t picture = -1;
  TrackKeys(film, t, words, "particle", [t, &picture](const std::string& key, const std::string& value) {
    if (key == "size") {
      auto [a, b] = Pair(value, 2);
      t->SetStartWidth(a[0]);
      t->SetStartHeight(a[1]);
      t->SetEndWidth(b[0]);
      t->SetEndHeight(b[1]);
    } else if (key == "file") {
      t->SetSource(value);
    } else if (key == "picture") {
      picture = Number(value) != 0;
    } else if (key == "kind") {
      t->SetPartMotion(static_cast<uint8_t>(Number(value)));
    } else if (key == "lead") {
      t->SetIndex(Number(value));
    } else if (key == "interval") {
      auto [a, b] = Pair(value, 1);
      t->SetStartInterval(a[0]);
      t->SetEndInterval(b[0]);
    } else if (key == "spread") {
      auto [a, b] = Pair(value, 1);
      t->SetStartSpread(a[0]);
      t->SetEndSpread(b[0]);
    } else if (key == "area") {
      auto [a, b] = Pair(value, 4);
      t->SetStartArea(TPoint{a[0], a[1]});
      t->SetStartAreaSize(TPoint{a[2], a[3]});
      t->SetEndArea(TPoint{b[0], b[1]});
      t->SetEndAreaSize(TPoint{b[2], b[3]});
    } else if (key == "areamode") {
      auto m = Numbers(value, 2);
      t->SetAreaModeX(static_cast<uint8_t>(m[0]));
      t->SetAreaModeY(static_cast<uint8_t>(m[1]));
    } else if (key.size() == 6 && key.compare(0, 5, "param") == 0 && key[5] >= '1' && key[5] <= '3') {
      auto [a, b] = RealPair(value);
      t->SetStartParam(key[5] - '1', a);
      t->SetEndParam(key[5] - '1', b);
    } else {
      return SharedKey(t, key, value);
    }
    return true;
  });
  const bool motion = AnsiLowerCaseAscii(ExtractFileExt(t->GetSource())) == ".vmx";
  t->SetPictureSource(picture < 0 ? !motion : picture != 0);
}

void Sound(TFilmManager& film, const std::vector<std::string>& words) {
  auto* t = static_cast<TSoundFrameList*>(film.AddTrack(std::make_unique<TSoundFrameList>(&film)));
  TrackKeys(film, t, words, "sound", [t](const std::string& key, const std::string& value) {
    if (key == "file") {
      t->SetSource(value);
    } else if (key == "volume") {
      auto [a, b] = Pair(value, 1);
      t->SetStartVolume(a[0]);
      t->SetEndVolume(b[0]);
    } else if (key == "balance") {
      auto [a, b] = Pair(value, 1);
      t->SetStartBalance(a[0]);
      t->SetEndBalance(b[0]);
    } else if (key == "flags") {
      auto f = Numbers(value, 2);
      t->SetFlagA(static_cast<uint8_t>(f[0]));
      t->SetFlagB(static_cast<uint8_t>(f[1]));
    } else {
      return false;
    }
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: filmwriter <description> <output.vpx>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "filmwriter: cannot read %s\n", argv[1]);
    return 1;
  }
  TFilmManager film;
  bool haveHeader = false;
  std::string line;
  int lineNo = 0;
  try {
    while (std::getline(in, line)) {
      ++lineNo;
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.resize(hash);
      std::istringstream ss(line);
      std::vector<std::string> words;
      for (std::string w; ss >> w;) words.push_back(w);
      if (words.empty()) continue;
      if (words[0] == "film") {
        if (haveHeader) throw ParseError{"a second film header"};
        Header(film, words);
        haveHeader = true;
      } else if (!haveHeader) {
        throw ParseError{"the film header must come first"};
      } else if (words[0] == "box") {
        Box(film, words);
      } else if (words[0] == "wipe") {
        Wipe(film, words);
      } else if (words[0] == "picture") {
        Picture(film, words);
      } else if (words[0] == "tile") {
        Tile(film, words);
      } else if (words[0] == "label") {
        Label(film, words);
      } else if (words[0] == "sound") {
        Sound(film, words);
      } else if (words[0] == "fire") {
        Fire(film, words);
      } else if (words[0] == "particle") {
        Particle(film, words);
      } else {
        throw ParseError{"unknown statement: " + words[0]};
      }
    }
    if (!haveHeader) throw ParseError{"no film header"};
    film.LinkTracks();
    CheckParents(film);
    TMemoryStream out;
    film.SaveToStream(out, argv[2]);
    out.SaveToFile(argv[2]);
  } catch (const ParseError& e) {
    std::fprintf(stderr, "filmwriter: %s:%d: %s\n", argv[1], lineNo, e.message.c_str());
    return 1;
  } catch (const Exception& e) {
    std::fprintf(stderr, "filmwriter: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
