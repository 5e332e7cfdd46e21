// The vocabulary the films share with their authoring tool: identifier and
// display-name tables whose order is the numbering (an object kind is its
// index in ObjectKindIds, an event code the index of a handler property in
// PropertyIds, a transition kind its index in WipeIds). Display names are
// Shift_JIS; an empty display name is one this system does not carry.
// Also the field helpers kept with the vocabulary (the same encoding as
// those of base/streamfields.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/streams.h"

namespace vesk {

// Field helpers: raise EReadError on a short stream (see base/streamfields.h).
void WriteStreamStr(TStream& stream, const std::string& value);
void ReadStreamStr(TStream& stream, std::string& value);
// Returns the string instead of filling an out-parameter; it reads the same field as the overload
// above.
std::string ReadStreamStr(TStream& stream);
void WriteStreamInt(TStream& stream, int32_t value);
int32_t ReadStreamInt(TStream& stream);
void WriteStreamDouble(TStream& stream, double value);
double ReadStreamDouble(TStream& stream);
// 10-byte extended real.
long double ReadStreamExtended(TStream& stream);
// Counterpart of ReadStreamExtended. Fields carry no tags, so a reader must call the matching
// helpers in the writer's order. Otherwise every later field is read from the wrong offset.
void WriteStreamExtended(TStream& stream, long double value);

// Format signatures: a ten-character prefix and three digits of version.
inline constexpr std::string_view FilmSignature = "VeskPadoro112";
// Same length as FilmSignature but differs within the first ten characters. The prefix tells the
// two formats apart, and the last three characters carry the version.
inline constexpr std::string_view MotionSignature = "VeskMotion111";
// Must equal the length of both signature strings: 13 = SignaturePrefixLength 10 + 3 version
// digits.
inline constexpr size_t SignatureLength = 13;
// Characters 0..9 identify the format and characters 10..12 are the version digits.
inline constexpr size_t SignaturePrefixLength = 10;

// Names of objects the system makes itself; no film name begins with 0x01.
inline constexpr std::string_view HiddenBaseName = "\x01";      // the base that is not shown
// Differs from HiddenBaseName by its second 0x01. Since film names never start with 0x01, neither
// reserved name can collide with a name from a film.
inline constexpr std::string_view TopChildName = "\x01\x01";    // the child drawn last
inline constexpr std::string_view ReservedName2 = "\x02";       // carried, unused

// Property identifiers; the index of a handler property is its event code.
extern const std::array<std::string_view, 171> PropertyIds;
// Parallel to PropertyIds: entry i is the display name of identifier i, so both tables must keep
// the same order and the same length (171, one more than PR_CAPMASKLEVEL = 170).
extern const std::array<std::string_view, 171> PropertyNames;
// Script commands.
extern const std::array<std::string_view, 61> CommandIds;
// Parallel to CommandIds index for index; the command's position is shared by both tables, so a
// new command has to be added at the same index in each.
extern const std::array<std::string_view, 61> CommandNames;
// Object kinds; the index is the kind code.
extern const std::array<std::string_view, 28> ObjectKindIds;
// Entry i names kind i, so 28 entries cover LT_NONE = 0 through LT_CABINET = 27; an empty entry
// marks a kind this system does not carry.
extern const std::array<std::string_view, 28> ObjectKindNames;
// Built-in functions of the script.
extern const std::array<std::string_view, 169> FunctionIds;
// System variables of the script.
extern const std::array<std::string_view, 51> SystemVarIds;
// Transitions; the index is the transition kind.
extern const std::array<std::string_view, 39> WipeIds;
// Indexed by TWipeKind: 39 entries for WP_NONE = 0 through WP_BLOCKRANDOM = 38.
extern const std::array<std::string_view, 39> WipeNames;
// Key identifiers.
extern const std::array<std::string_view, 70> KeyIds;
// Key display names (their own order).
extern const std::array<std::string_view, 52> KeyNames;
// Input-method modes ("PR_IMEMODE").
extern const std::array<std::string_view, 12> ImeModeIds;
// Indexed by TImeMode, 12 entries for IM_DISABLE = 0 through IM_HANGUEL = 11.
extern const std::array<std::string_view, 12> ImeModeNames;
// Script operators.
extern const std::array<std::string_view, 21> OperatorIds;
// Object categories (display names only).
extern const std::array<std::string_view, 12> ObjectCategoryNames;
// Indexed by TValueType: 5 entries for PT_NONE = 0 through PT_STR = 4.
extern const std::array<std::string_view, 5> ValueTypeIds;
extern const std::array<std::string_view, 5> ValueTypeNames;
// Indexed by TMotionType, MT_NORMAL = 0 through MT_DEC = 2.
extern const std::array<std::string_view, 3> MotionTypeIds;
extern const std::array<std::string_view, 3> MotionTypeNames;
extern const std::array<std::string_view, 2> OrientationIds;
extern const std::array<std::string_view, 2> OrientationNames;
// Display names only, with no identifier table or enum in this header.
extern const std::array<std::string_view, 4> VarScopeNames;
extern const std::array<std::string_view, 3> WallpaperModeNames;
// Two entries with no matching enum here; the Ids and Names tables still pair index for index.
extern const std::array<std::string_view, 2> MediaRequestIds;
extern const std::array<std::string_view, 2> MediaRequestNames;
// Indexed by TIgnoreMouse, IM_NONE = 0 through IM_RCLICK = 4.
extern const std::array<std::string_view, 5> IgnoreMouseIds;
extern const std::array<std::string_view, 5> IgnoreMouseNames;
// Indexed by TParticleMotion, PM_NONE = 0 through PM_TWISTER = 4.
extern const std::array<std::string_view, 5> ParticleMotionIds;
extern const std::array<std::string_view, 5> ParticleMotionNames;
// Identifiers only, indexed by TSoundPlayMode LP_PLAY = 0 through LP_STOPFADE = 3.
extern const std::array<std::string_view, 4> SoundPlayModeIds;
// Indexed by TVAlign; the matching horizontal tables below use THAlign.
extern const std::array<std::string_view, 3> VAlignIds;
extern const std::array<std::string_view, 3> VAlignNames;
extern const std::array<std::string_view, 3> HAlignIds;
extern const std::array<std::string_view, 3> HAlignNames;
extern const std::array<std::string_view, 2> LayerPlacementIds;
extern const std::array<std::string_view, 2> LayerPlacementNames;
// Four entries, one for each TFontStyleBit value 0 through 3.
extern const std::array<std::string_view, 4> FontStyleIds;
extern const std::array<std::string_view, 4> FontStyleNames;

// Index of id in table, -1 when absent (exact comparison).
int32_t IndexOfVocabulary(std::span<const std::string_view> table, std::string_view id);

// Each value is the index of that property's identifier in PropertyIds. A handler's value is also
// its event code: PR_ONLBTNDOWN = 36 is event 36. So the handler codes are scattered (32-41, 43,
// 46, 72, ...) rather than a block. Moving a value would change the meaning of every code shared
// with the authoring tool, and the table order would no longer match.
enum TPropertyIndex : int32_t {
  PR_NAME = 0,
  PR_PARENT = 1,
  PR_SOURCE = 2,
  PR_LEFT = 3,
  PR_TOP = 4,
  PR_WIDTH = 5,
  PR_HEIGHT = 6,
  PR_ZOOMX = 7,
  PR_COLOR = 8,
  PR_BORDERWIDTH = 9,
  PR_BORDERCOLOR = 10,
  PR_ALPHA = 11,
  PR_PRIORITY = 12,
  PR_OFFSETX = 13,
  PR_OFFSETY = 14,
  PR_FONTNAME = 15,
  PR_FONTHEIGHT = 16,
  PR_FONTSTYLE = 17,
  PR_LINESPACE = 18,
  PR_FONTCOLOR = 19,
  PR_FONTLINKCOLOR = 20,
  PR_FONTBORDERCOLOR = 21,
  PR_FONTHOVERCOLOR = 22,
  PR_FONTHOVERSTYLE = 23,
  PR_HOVERCOLOR = 24,
  PR_ANTIALIAS = 25,
  PR_DELAY = 26,
  PR_PAUSED = 27,
  PR_VOLUME = 28,
  PR_REPEAT = 29,
  PR_BALANCE = 30,
  PR_ANGLE = 31,
  PR_ONPLAYING = 32,
  PR_ONNOTIFY = 33,
  PR_ONMOUSEMOVE = 34,
  PR_ONMOUSEOUT = 35,
  PR_ONLBTNDOWN = 36,
  PR_ONLBTNUP = 37,
  PR_ONRBTNDOWN = 38,
  PR_ONRBTNUP = 39,
  PR_ONWHEELDOWN = 40,
  PR_ONWHEELUP = 41,
  PR_BRIGHTNESS = 42,
  PR_ONPLAYEND = 43,
  PR_INDEX = 44,
  PR_COUNT = 45,
  PR_ONLINK = 46,
  PR_VISIBLE = 47,
  PR_COLCOUNT = 48,
  PR_ROWCOUNT = 49,
  PR_TEXT = 50,
  PR_MARGINX = 51,
  PR_MARGINY = 52,
  PR_HALIGN = 53,
  PR_BORDERSOURCETL = 54,
  PR_BORDERSOURCETC = 55,
  PR_BORDERSOURCETR = 56,
  PR_BORDERSOURCECL = 57,
  PR_BORDERSOURCECC = 58,
  PR_BORDERSOURCECR = 59,
  PR_BORDERSOURCEBL = 60,
  PR_BORDERSOURCEBC = 61,
  PR_BORDERSOURCEBR = 62,
  PR_BORDERHALIGNT = 63,
  PR_BORDERHALIGNC = 64,
  PR_BORDERHALIGNB = 65,
  PR_BORDERVALIGNL = 66,
  PR_BORDERVALIGNC = 67,
  PR_BORDERVALIGNR = 68,
  PR_SCROLLSOURCE = 69,
  PR_CHECKSOURCE = 70,
  PR_AUTOSCRAP = 71,
  PR_ONSELECT = 72,
  PR_RCLICKSCRAP = 73,
  PR_ONOPENING = 74,
  PR_ONOPENED = 75,
  PR_ONCLOSING = 76,
  PR_ONCLOSED = 77,
  PR_CARETX = 78,
  PR_CARETY = 79,
  PR_IGNOREMOUSE = 80,
  PR_TEXTPAUSED = 81,
  PR_TEXTDELAY = 82,
  PR_HOVERSOURCE = 83,
  PR_PRESSEDSOURCE = 84,
  PR_GROUPINDEX = 85,
  PR_ALLOWALLUP = 86,
  PR_SELECTED = 87,
  PR_CAPTUREMASK = 88,
  PR_POWER = 89,
  PR_ORIGWIDTH = 90,
  PR_ORIGHEIGHT = 91,
  PR_APPEARX = 92,
  PR_APPEARY = 93,
  PR_PARTMOTION = 94,
  PR_PARAM1 = 95,
  PR_PARAM2 = 96,
  PR_TOPINDEX = 97,
  PR_READONLY = 98,
  PR_CURSOR = 99,
  PR_POSZOOMED = 100,
  PR_ONPLAYSTART = 101,
  PR_PARAM3 = 102,
  PR_ONMOUSEIN = 103,
  PR_ONMAPIN = 104,
  PR_ONMAPOUT = 105,
  PR_MAPSOURCE = 106,
  PR_AMP = 107,
  PR_WAVELEN = 108,
  PR_SCROLLX = 109,
  PR_SCROLLY = 110,
  PR_FLIPH = 111,
  PR_FLIPV = 112,
  PR_ONIDLE = 113,
  PR_DISTANCEX = 114,
  PR_DISTANCEY = 115,
  PR_CLIPLEFT = 116,
  PR_CLIPTOP = 117,
  PR_CLIPWIDTH = 118,
  PR_CLIPHEIGHT = 119,
  PR_DURATION = 120,
  PR_THUMBSOURCE = 121,
  PR_BUTTONSOURCE = 122,
  PR_MIN = 123,
  PR_MAX = 124,
  PR_VALUE = 125,
  PR_ORIENTATION = 126,
  PR_SMALLCHANGE = 127,
  PR_LARGECHANGE = 128,
  PR_MAPTEXT = 129,
  PR_GLYPHWIDTH = 130,
  PR_GLYPHHEIGHT = 131,
  // Far from PR_ZOOMX = 7. Values follow table order, not grouping by meaning.
  PR_ZOOMY = 132,
  PR_CLICKEDSOURCE = 133,
  PR_ANIPAUSED = 134,
  PR_ONHOLD = 135,
  PR_ONRELEASE = 136,
  PR_REVERSE = 137,
  PR_PLAYING = 138,
  PR_REWINDONLOAD = 139,
  PR_COMPOTYPE = 140,
  PR_FONTSHADOWCOLOR = 141,
  PR_FONTBORDER = 142,
  PR_FONTSHADOW = 143,
  PR_ONKEYDOWN = 144,
  PR_ONKEYUP = 145,
  PR_ONKEYREPEAT = 146,
  PR_HANDLEKEY = 147,
  PR_ONFOCUSIN = 148,
  PR_ONFOCUSOUT = 149,
  PR_OVERLAY = 150,
  PR_TAG = 151,
  PR_CAPTURELINK = 152,
  PR_FONTHOVERBORDER = 153,
  PR_FONTHOVERBORDERCOLOR = 154,
  PR_FONTHOVERSHADOW = 155,
  PR_FONTHOVERSHADOWCOLOR = 156,
  PR_BARSIZE = 157,
  PR_MUTEONLOAD = 158,
  PR_PLUSX = 159,
  PR_PLUSY = 160,
  PR_CARETHEIGHT = 161,
  PR_REPEATPOS = 162,
  PR_BLURSPAN = 163,
  PR_BLURDELAY = 164,
  PR_FONTCHANGEABLED = 165,
  PR_IMEMODE = 166,
  PR_FLOATANGLE = 167,
  PR_FLOATZOOMX = 168,
  PR_FLOATZOOMY = 169,
  // Highest value; PropertyIds and PropertyNames have 171 entries, so this must stay at size minus
  // one.
  PR_CAPMASKLEVEL = 170,
};

// One byte per kind; each value is its index in ObjectKindIds and ObjectKindNames, so the 28 kinds
// fit with room to spare.
enum TObjectKind : uint8_t {
  LT_NONE = 0,
  LT_AUDIO = 1,
  LT_BOX = 2,
  LT_BUTTON = 3,
  LT_PADORO = 4,
  LT_EDIT = 5,
  LT_FIRE = 6,
  LT_HTTP = 7,
  LT_IMAGES = 8,
  LT_LABEL = 9,
  LT_MAP = 10,
  LT_MEMO = 11,
  LT_MENU = 12,
  LT_MES = 13,
  LT_PARTICLE = 14,
  LT_TIMER = 15,
  LT_VIDEO = 16,
  LT_SOUND = 17,
  LT_MAPIMG = 18,
  LT_WAVE = 19,
  LT_TILE = 20,
  LT_SLIDER = 21,
  LT_SCROLLBAR = 22,
  LT_GAUGE = 23,
  LT_CGLABEL = 24,
  LT_PREVMENU = 25,
  LT_PROPMOTION = 26,
  LT_CABINET = 27,
};

// Each value is the transition kind's index in WipeIds and WipeNames; the numbering must follow
// the table order, 0 through 38.
enum TWipeKind : int32_t {
  WP_NONE = 0,
  WP_FADE = 1,
  WP_BLINDH = 2,
  WP_BLINDV = 3,
  WP_CURTAINH = 4,
  WP_CURTAINV = 5,
  WP_SCROLLH = 6,
  WP_SCROLLV = 7,
  WP_GRID = 8,
  WP_GRIDH = 9,
  WP_GRIDV = 10,
  WP_DITHER = 11,
  WP_WHITE = 12,
  WP_BLACK = 13,
  WP_FLASH = 14,
  WP_MOSAIC = 15,
  WP_SUDAREH = 16,
  WP_SUDAREV = 17,
  WP_SPOT = 18,
  WP_MASKFADE = 19,
  WP_MASKWHITE = 20,
  WP_MASKBLACK = 21,
  WP_SMALL = 22,
  WP_BIG = 23,
  WP_RIPPLE = 24,
  WP_BLURWHITE = 25,
  WP_BLURBLACK = 26,
  WP_TWISTH = 27,
  WP_TWISTV = 28,
  WP_CRACK = 29,
  WP_ZOOMIN = 30,
  WP_CLOCKHAND = 31,
  WP_RUBBERH = 32,
  WP_RUBBERV = 33,
  WP_FAN = 34,
  WP_WFAN = 35,
  WP_CIRCLE = 36,
  WP_BLOCKCOIL = 37,
  WP_BLOCKRANDOM = 38,
};

// Values index ImeModeIds and ImeModeNames. These are unscoped enums in the same namespace as
// TIgnoreMouse, whose enumerators also start with IM_. A new name here must not repeat one of
// those, e.g. IM_NONE, or the header stops compiling.
enum TImeMode : int32_t {
  IM_DISABLE = 0,
  IM_CLOSE = 1,
  IM_OPEN = 2,
  IM_DONTCARE = 3,
  IM_SALPHA = 4,
  IM_ALPHA = 5,
  IM_HIRA = 6,
  IM_SKATA = 7,
  IM_KATA = 8,
  IM_CHINESE = 9,
  IM_SHANGUEL = 10,
  IM_HANGUEL = 11,
};

enum TValueType : int32_t {
  PT_NONE = 0,
  PT_INT = 1,
  PT_FLOAT = 2,
  PT_BOOL = 3,
  PT_STR = 4,
};

enum TMotionType : int32_t {
  MT_NORMAL = 0,
  MT_INC = 1,
  MT_DEC = 2,
};

enum TOrientation : int32_t {
  OT_HORIZONTAL = 0,
  OT_VERTICAL = 1,
};

// Shares the IM_ prefix with TImeMode but uses distinct names, so the two unscoped enums can
// coexist in namespace vesk.
enum TIgnoreMouse : int32_t {
  IM_NONE = 0,
  IM_ALL = 1,
  IM_CLICK = 2,
  IM_LCLICK = 3,
  IM_RCLICK = 4,
};

// Values index ParticleMotionIds and ParticleMotionNames.
enum TParticleMotion : int32_t {
  PM_NONE = 0,
  PM_SNOW = 1,
  PM_STAR = 2,
  PM_FLUFF = 3,
  PM_TWISTER = 4,
};

// Values index SoundPlayModeIds; there is no display-name table for this enum.
enum TSoundPlayMode : int32_t {
  LP_PLAY = 0,
  LP_PLAYFADE = 1,
  LP_STOP = 2,
  LP_STOPFADE = 3,
};

enum TVAlign : int32_t {
  VA_TOP = 0,
  VA_CENTER = 1,
  VA_BOTTOM = 2,
};

// Values index HAlignIds and HAlignNames; the numbering matches TVAlign position for position
// (start, center, end).
enum THAlign : int32_t {
  HA_LEFT = 0,
  HA_CENTER = 1,
  HA_RIGHT = 2,
};

// Values index LayerPlacementIds and LayerPlacementNames.
enum TLayerPlacement : int32_t {
  FL_OUT = 0,
  FL_STAY = 1,
};

// Values 0 through 3 index FontStyleIds and FontStyleNames.
enum TFontStyleBit : int32_t {
  FS_BOLD = 0,
  FS_ITALIC = 1,
  FS_UNDERLINE = 2,
  FS_STRIKEOUT = 3,
};

}  // namespace vesk
