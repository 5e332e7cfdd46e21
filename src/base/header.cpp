/*
 * Provides stream helpers for strings, integers, doubles and extended reals, and fixed vocabulary
 * tables. Most tables come as an identifier array and a label array of the same size, where
 * position i of one belongs to position i of the other. IndexOfVocabulary turns a word into that
 * position, so a table's order is part of its meaning. Some label arrays have many empty slots,
 * and a few tables stand without a partner.
 */
#include "base/header.h"

#include <cstring>

#include "base/streamfields.h"

namespace vesk {

// These five wrappers forward to the streamfields functions, so the byte format of strings and
// integers is whatever those define. ReadStreamStr comes both as an out-parameter form and a
// returning form.
void WriteStreamStr(TStream& stream, const std::string& value) { WriteStreamString(stream, value); }
void ReadStreamStr(TStream& stream, std::string& value) { ReadStreamString(stream, value); }
std::string ReadStreamStr(TStream& stream) { return ReadStreamString(stream); }
void WriteStreamInt(TStream& stream, int32_t value) { WriteStreamInteger(stream, value); }
int32_t ReadStreamInt(TStream& stream) { return ReadStreamInteger(stream); }

// Writes the raw bits of the double as eight bytes, lowest first, whatever the host's byte order.
// For example 1.0 (bits 0x3FF0000000000000) goes out as 00 00 00 00 00 00 F0 3F. NaN payloads and
// the sign of zero pass through unchanged.
void WriteStreamDouble(TStream& stream, double value) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
  stream.WriteBuffer(b, 8);
}

// Assembles the bytes lowest first and copies the bits into the double. A WriteStreamDouble
// followed by this read returns the identical bits.
double ReadStreamDouble(TStream& stream) {
  uint8_t b[8];
  stream.ReadBuffer(b, 8);
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{b[i]} << (8 * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The read length is TExtendedBytes' size, not sizeof(long double), which varies between
// platforms. The bytes' layout is whatever BytesToExtended decodes.
long double ReadStreamExtended(TStream& stream) {
  TExtendedBytes b;
  stream.ReadBuffer(b.data(), b.size());
  return BytesToExtended(b);
}

// Writes the buffer ExtendedToBytes fills, with the same length ReadStreamExtended reads back.
void WriteStreamExtended(TStream& stream, long double value) {
  TExtendedBytes b = ExtendedToBytes(value);
  stream.WriteBuffer(b.data(), b.size());
}

// Linear search with exact, case-sensitive byte comparison, and the lowest index wins.
// IndexOfVocabulary(CommandIds, "Jump") is 4, while "jump" gives -1. Any std::array table below
// converts to the span.
int32_t IndexOfVocabulary(std::span<const std::string_view> table, std::string_view id) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] == id) return static_cast<int32_t>(i);
  return -1;
}

// 171 property ids from PR_NAME at 0 to PR_CAPMASKLEVEL at 170, aligned by index with
// PropertyNames. Inserting an id in the middle would shift every later index.
const std::array<std::string_view, 171> PropertyIds = {
    "PR_NAME",
    "PR_PARENT",
    "PR_SOURCE",
    "PR_LEFT",
    "PR_TOP",
    "PR_WIDTH",
    "PR_HEIGHT",
    "PR_ZOOMX",
    "PR_COLOR",
    "PR_BORDERWIDTH",
    "PR_BORDERCOLOR",
    "PR_ALPHA",
    "PR_PRIORITY",
    "PR_OFFSETX",
    "PR_OFFSETY",
    "PR_FONTNAME",
    "PR_FONTHEIGHT",
    "PR_FONTSTYLE",
    "PR_LINESPACE",
    "PR_FONTCOLOR",
    "PR_FONTLINKCOLOR",
    "PR_FONTBORDERCOLOR",
    "PR_FONTHOVERCOLOR",
    "PR_FONTHOVERSTYLE",
    "PR_HOVERCOLOR",
    "PR_ANTIALIAS",
    "PR_DELAY",
    "PR_PAUSED",
    "PR_VOLUME",
    "PR_REPEAT",
    "PR_BALANCE",
    "PR_ANGLE",
    "PR_ONPLAYING",
    "PR_ONNOTIFY",
    "PR_ONMOUSEMOVE",
    "PR_ONMOUSEOUT",
    "PR_ONLBTNDOWN",
    "PR_ONLBTNUP",
    "PR_ONRBTNDOWN",
    "PR_ONRBTNUP",
    "PR_ONWHEELDOWN",
    "PR_ONWHEELUP",
    "PR_BRIGHTNESS",
    "PR_ONPLAYEND",
    "PR_INDEX",
    "PR_COUNT",
    "PR_ONLINK",
    "PR_VISIBLE",
    "PR_COLCOUNT",
    "PR_ROWCOUNT",
    "PR_TEXT",
    "PR_MARGINX",
    "PR_MARGINY",
    "PR_HALIGN",
    "PR_BORDERSOURCETL",
    "PR_BORDERSOURCETC",
    "PR_BORDERSOURCETR",
    "PR_BORDERSOURCECL",
    "PR_BORDERSOURCECC",
    "PR_BORDERSOURCECR",
    "PR_BORDERSOURCEBL",
    "PR_BORDERSOURCEBC",
    "PR_BORDERSOURCEBR",
    "PR_BORDERHALIGNT",
    "PR_BORDERHALIGNC",
    "PR_BORDERHALIGNB",
    "PR_BORDERVALIGNL",
    "PR_BORDERVALIGNC",
    "PR_BORDERVALIGNR",
    "PR_SCROLLSOURCE",
    "PR_CHECKSOURCE",
    "PR_AUTOSCRAP",
    "PR_ONSELECT",
    "PR_RCLICKSCRAP",
    "PR_ONOPENING",
    "PR_ONOPENED",
    "PR_ONCLOSING",
    "PR_ONCLOSED",
    "PR_CARETX",
    "PR_CARETY",
    "PR_IGNOREMOUSE",
    "PR_TEXTPAUSED",
    "PR_TEXTDELAY",
    "PR_HOVERSOURCE",
    "PR_PRESSEDSOURCE",
    "PR_GROUPINDEX",
    "PR_ALLOWALLUP",
    "PR_SELECTED",
    "PR_CAPTUREMASK",
    "PR_POWER",
    "PR_ORIGWIDTH",
    "PR_ORIGHEIGHT",
    "PR_APPEARX",
    "PR_APPEARY",
    "PR_PARTMOTION",
    "PR_PARAM1",
    "PR_PARAM2",
    "PR_TOPINDEX",
    "PR_READONLY",
    "PR_CURSOR",
    "PR_POSZOOMED",
    "PR_ONPLAYSTART",
    "PR_PARAM3",
    "PR_ONMOUSEIN",
    "PR_ONMAPIN",
    "PR_ONMAPOUT",
    "PR_MAPSOURCE",
    "PR_AMP",
    "PR_WAVELEN",
    "PR_SCROLLX",
    "PR_SCROLLY",
    "PR_FLIPH",
    "PR_FLIPV",
    "PR_ONIDLE",
    "PR_DISTANCEX",
    "PR_DISTANCEY",
    "PR_CLIPLEFT",
    "PR_CLIPTOP",
    "PR_CLIPWIDTH",
    "PR_CLIPHEIGHT",
    "PR_DURATION",
    "PR_THUMBSOURCE",
    "PR_BUTTONSOURCE",
    "PR_MIN",
    "PR_MAX",
    "PR_VALUE",
    "PR_ORIENTATION",
    "PR_SMALLCHANGE",
    "PR_LARGECHANGE",
    "PR_MAPTEXT",
    "PR_GLYPHWIDTH",
    "PR_GLYPHHEIGHT",
    "PR_ZOOMY",
    "PR_CLICKEDSOURCE",
    "PR_ANIPAUSED",
    "PR_ONHOLD",
    "PR_ONRELEASE",
    "PR_REVERSE",
    "PR_PLAYING",
    "PR_REWINDONLOAD",
    "PR_COMPOTYPE",
    "PR_FONTSHADOWCOLOR",
    "PR_FONTBORDER",
    "PR_FONTSHADOW",
    "PR_ONKEYDOWN",
    "PR_ONKEYUP",
    "PR_ONKEYREPEAT",
    "PR_HANDLEKEY",
    "PR_ONFOCUSIN",
    "PR_ONFOCUSOUT",
    "PR_OVERLAY",
    "PR_TAG",
    "PR_CAPTURELINK",
    "PR_FONTHOVERBORDER",
    "PR_FONTHOVERBORDERCOLOR",
    "PR_FONTHOVERSHADOW",
    "PR_FONTHOVERSHADOWCOLOR",
    "PR_BARSIZE",
    "PR_MUTEONLOAD",
    "PR_PLUSX",
    "PR_PLUSY",
    "PR_CARETHEIGHT",
    "PR_REPEATPOS",
    "PR_BLURSPAN",
    "PR_BLURDELAY",
    "PR_FONTCHANGEABLED",
    "PR_IMEMODE",
    "PR_FLOATANGLE",
    "PR_FLOATZOOMX",
    "PR_FLOATZOOMY",
    "PR_CAPMASKLEVEL",
};

// Labels by PropertyIds index, with only some slots filled: for example 0 (PR_NAME), 3 (PR_LEFT),
// 11 (PR_ALPHA), 12 (PR_PRIORITY) and 167 (PR_FLOATANGLE). A search of this table can find only
// the filled slots.
const std::array<std::string_view, 171> PropertyNames = {
    "\x96\xbc\x91\x4f",  // 名前
    "\x90\x65",  // 親
    "",
    "X\x8d\xc0\x95\x57",  // X座標
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x83\x41\x83\x8b\x83\x74\x83\x40",  // アルファ
    "\x83\x76\x83\x89\x83\x43\x83\x49\x83\x8a\x83\x65\x83\x42",  // プライオリティ
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x83\x7d\x83\x45\x83\x58\x83\x49\x81\x5b\x83\x6f\x81\x5b\x8e\x9e\x82\xcc\x0d\x0a\x83\x74\x83\x48\x83\x93\x83\x67\x90\x46",  // マウスオーバー時の\r\nフォント色
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x94\xc4\x97\x70\x83\x43\x83\x78\x83\x93\x83\x67",  // 汎用イベント
    "",
    "",
    "\x8d\xb6\x83\x7b\x83\x5e\x83\x93\x83\x5f\x83\x45\x83\x93",  // 左ボタンダウン
    "",
    "",
    "",
    "",
    "",
    "",
    "\x8d\xc4\x90\xb6\x8f\x49\x97\xb9",  // 再生終了
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x83\x41\x83\x43\x83\x68\x83\x8b",  // アイドル
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x83\x4c\x81\x5b\x83\x5f\x83\x45\x83\x93",  // キーダウン
    "",
    "",
    "\x83\x4c\x81\x5b\x8f\x88\x97\x9d",  // キー処理
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x8a\x70\x93\x78(\x8e\xc0\x90\x94)",  // 角度(実数)
    "",
    "",
    "\x83\x7d\x83\x58\x83\x4e\x94\xbb\x92\x66\x92\x6c",  // マスク判断値
};

// 61 command ids aligned with CommandNames. A word may also sit in another table, such as Calc,
// which is 14 here and also a FunctionIds entry. Each table is searched alone, so its indexes are
// unrelated to the others'.
const std::array<std::string_view, 61> CommandIds = {
    "If",
    "Elseif",
    "Else",
    "Label",
    "Jump",
    "Call",
    "Exit",
    "Wait",
    "BoxNew",
    "ImgNew",
    "MesNew",
    "Timer",
    "Movie",
    "Flip",
    "Calc",
    "VarNew",
    "VarDel",
    "GetProp",
    "SetProp",
    "ObjDel",
    "TextIns",
    "MovieStop",
    "ClrHist",
    "Padoro",
    "Caption",
    "Menu",
    "MenuClose",
    "Comment",
    "TextClr",
    "CallHist",
    "Button",
    "While",
    "WhileInit",
    "WhileLoop",
    "Break",
    "Continue",
    "ParticleNew",
    "FireNew",
    "GameSave",
    "GameLoad",
    "PCReset",
    "Reset",
    "Sound",
    "EditNew",
    "MemoNew",
    "Terminate",
    "DoEvent",
    "ClrRead",
    "MapImgNew",
    "WaveNew",
    "TileNew",
    "SliderNew",
    "ScrollbarNew",
    "GaugeNew",
    "CGCaption",
    "MediaPlay",
    "PrevMenuNew",
    "PropMotion",
    "FormatHist",
    "SaveCabinet",
    "LoadCabinet",
};

// The first eight slots, If through Wait, are labelled, the first three in plain ASCII. The padoro
// label has the same bytes as ObjectKindNames[4], and the last two slots label SaveCabinet and
// LoadCabinet.
const std::array<std::string_view, 61> CommandNames = {
    "IF",
    "ELSE IF",
    "ELSE",
    "\x83\x89\x83\x78\x83\x8b",  // ラベル
    "\x83\x57\x83\x83\x83\x93\x83\x76",  // ジャンプ
    "\x83\x52\x81\x5b\x83\x8b",  // コール
    "\x83\x8a\x83\x5e\x81\x5b\x83\x93",  // リターン
    "\x83\x45\x83\x47\x83\x43\x83\x67",  // ウエイト
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x83\x70\x83\x68\x83\x8d\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x8d\xec\x90\xac",  // パドロサーフェス作成
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "\x83\x4c\x83\x83\x83\x72\x83\x6c\x83\x62\x83\x67\x95\xdb\x91\xb6",  // キャビネット保存
    "\x83\x4c\x83\x83\x83\x72\x83\x6c\x83\x62\x83\x67\x95\x9c\x8b\x41",  // キャビネット復帰
};

// 28 object kinds from LT_NONE at 0 through LT_CABINET at 27, with LT_HTTP at 7 and LT_WAVE at 19.
// Aligned with ObjectKindNames.
const std::array<std::string_view, 28> ObjectKindIds = {
    "LT_NONE",
    "LT_AUDIO",
    "LT_BOX",
    "LT_BUTTON",
    "LT_PADORO",
    "LT_EDIT",
    "LT_FIRE",
    "LT_HTTP",
    "LT_IMAGES",
    "LT_LABEL",
    "LT_MAP",
    "LT_MEMO",
    "LT_MENU",
    "LT_MES",
    "LT_PARTICLE",
    "LT_TIMER",
    "LT_VIDEO",
    "LT_SOUND",
    "LT_MAPIMG",
    "LT_WAVE",
    "LT_TILE",
    "LT_SLIDER",
    "LT_SCROLLBAR",
    "LT_GAUGE",
    "LT_CGLABEL",
    "LT_PREVMENU",
    "LT_PROPMOTION",
    "LT_CABINET",
};

// Every slot is labelled. Slot 7 is plain "HTTP", and slot 0 has the same bytes as WipeNames[0].
const std::array<std::string_view, 28> ObjectKindNames = {
    "\x82\xc8\x82\xb5",  // なし
    "\x83\x49\x81\x5b\x83\x66\x83\x42\x83\x49",  // オーディオ
    "\x8b\xe9\x8c\x60\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58",  // 矩形サーフェス
    "\x83\x7b\x83\x5e\x83\x93",  // ボタン
    "\x83\x70\x83\x68\x83\x8d\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58",  // パドロサーフェス
    "\x83\x47\x83\x66\x83\x42\x83\x62\x83\x67",  // エディット
    "\x89\x8a\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58",  // 炎サーフェス
    "HTTP",
    "\x89\xe6\x91\x9c\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58",  // 画像サーフェス
    "\x83\x4c\x83\x83\x83\x76\x83\x56\x83\x87\x83\x93",  // キャプション
    "\x83\x7d\x83\x62\x83\x76",  // マップ
    "\x83\x81\x83\x82",  // メモ
    "\x83\x81\x83\x6a\x83\x85\x81\x5b",  // メニュー
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x83\x7b\x83\x62\x83\x4e\x83\x58",  // メッセージボックス
    "\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x4e\x83\x8b\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58",  // パーティクルサーフェス
    "\x83\x5e\x83\x43\x83\x7d\x81\x5b",  // タイマー
    "\x83\x80\x81\x5b\x83\x72\x81\x5b",  // ムービー
    "\x83\x54\x83\x45\x83\x93\x83\x68",  // サウンド
    "\x91\x49\x91\xf0\x89\xe6\x91\x9c",  // 選択画像
    "\x83\x45\x83\x46\x81\x5b\x83\x75\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58",  // ウェーブサーフェス
    "\x83\x5e\x83\x43\x83\x8b\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58",  // タイルサーフェス
    "\x83\x58\x83\x89\x83\x43\x83\x5f\x81\x5b",  // スライダー
    "\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x83\x6f\x81\x5b",  // スクロールバー
    "\x83\x51\x81\x5b\x83\x57",  // ゲージ
    "\x89\xe6\x91\x9c\x83\x4c\x83\x83\x83\x76\x83\x56\x83\x87\x83\x93",  // 画像キャプション
    "\x83\x76\x83\x8c\x83\x72\x83\x85\x81\x5b\x83\x81\x83\x6a\x83\x85\x81\x5b",  // プレビューメニュー
    "\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42\x83\x82\x81\x5b\x83\x56\x83\x87\x83\x93",  // プロパティモーション
    "\x83\x4c\x83\x83\x83\x72\x83\x6c\x83\x62\x83\x67",  // キャビネット
};

// 169 function ids with no label table. J-prefixed variants directly follow their plain ones, such
// as Length at 5 and JLength at 6.
const std::array<std::string_view, 169> FunctionIds = {
    "IntToStr",
    "IntToHex",
    "GetProp",
    "SetProp",
    "GetArraySize",
    "Length",
    "JLength",
    "Copy",
    "JCopy",
    "Delete",
    "JDelete",
    "Insert",
    "JInsert",
    "CompareStr",
    "CompareText",
    "Pos",
    "JPos",
    "Trim",
    "JTrim",
    "Exists",
    "Not",
    "SetArray",
    "FillMem",
    "CopyMem",
    "GetCheck",
    "SetCheck",
    "Random",
    "GetSaveCaption",
    "ArrayToString",
    "StringToArray",
    "IndexOfStr",
    "SortStr",
    "ListCompo",
    "ToClientX",
    "ToClientY",
    "ToScreenX",
    "ToScreenY",
    "Int",
    "Float",
    "Sin",
    "Cos",
    "Tan",
    "ArcSin",
    "ArcCos",
    "ArcTan",
    "ArcTan2",
    "Hypot",
    "IndexOfMenu",
    "Abs",
    "Fabs",
    "VarExists",
    "EncodeDate",
    "EncodeTime",
    "DecodeDate",
    "DecodeTime",
    "GetYear",
    "GetMonth",
    "GetDay",
    "GetHour",
    "GetMin",
    "GetSec",
    "GetWeek",
    "GetWeekStr",
    "GetWeekJStr",
    "FixStr",
    "GetDisplayMode",
    "AddArray",
    "InsertArray",
    "DeleteArray",
    "InPrimary",
    "CopyArray",
    "FileExists",
    "LoadTextFile",
    "LowerCase",
    "UpperCase",
    "ExtractFilePath",
    "ExtractFileName",
    "ExtractFileExt",
    "IsPathDelimiter",
    "AddBackSlash",
    "ChangeFileExt",
    "IsDelimiter",
    "StringOfChar",
    "StringReplace",
    "AssignTemp",
    "HanToZen",
    "ZenToHan",
    "DBCreateTable",
    "DBSetActive",
    "DBAddField",
    "DBSetRecNo",
    "DBInsert",
    "DBDelete",
    "DBGetInt",
    "DBSetInt",
    "DBGetFloat",
    "DBSetFloat",
    "DBGetBool",
    "DBSetBool",
    "DBGetStr",
    "DBSetStr",
    "DBRecordCount",
    "DBFindFirst",
    "DBFindLast",
    "DBFindNext",
    "DBFindPrior",
    "DBLocate",
    "DBLoadTsvFile",
    "DBDirectGetInt",
    "DBDirectSetInt",
    "DBDirectGetFloat",
    "DBDirectSetFloat",
    "DBDirectGetBool",
    "DBDirectSetBool",
    "DBDirectGetStr",
    "DBDirectSetStr",
    "DBCopyTable",
    "DBDeleteTable",
    "DBInsertTable",
    "DBCopy",
    "DBClearTable",
    "DBSort",
    "DBGetActive",
    "DBGetRecNo",
    "DBClearRecord",
    "SetWallPaper",
    "Min",
    "Max",
    "Fmin",
    "Fmax",
    "GetVarType",
    "GetEnabled",
    "SetEnabled",
    "AddDelimiter",
    "ListSaveCaption",
    "OpenUrl",
    "Calc",
    "SaveScreen",
    "StrToIntDef",
    "StrToFloatDef",
    "GetVisible",
    "SetVisible",
    "GetHistoryCount",
    "GetHistoryMaxCount",
    "SetHistoryMaxCount",
    "GetGroupIndex",
    "GetSelected",
    "SetSelected",
    "SelectOpenFile",
    "SelectSaveFile",
    "SelectDirectory",
    "ExtractFile",
    "Chr",
    "Ord",
    "InCabinet",
    "PushVar",
    "PopVar",
    "DeleteStack",
    "CopyFile",
    "DBGetTableCount",
    "DBGetTable",
    "CreateObject",
    "DeleteObject",
    "GetItem",
    "UniqueArray",
    "TrimArray",
    "GetImeOpened",
    "SetImeOpened",
    "Alert",
};

// 51 ids that each begin with '@', so a search needs the '@'. "@Result" is 0, while "@result" is
// not found.
const std::array<std::string_view, 51> SystemVarIds = {
    "@Result",
    "@LClick",
    "@RClick",
    "@LPush",
    "@RPush",
    "@MouseX",
    "@MouseY",
    "@TextDelay",
    "@HistoryCount",
    "@ParamCount",
    "@ParamStr",
    "@Sender",
    "@ScrWidth",
    "@ScrHeight",
    "@TickCount",
    "@PCTickCount",
    "@UpdateCount",
    "@Year",
    "@Month",
    "@Day",
    "@Week",
    "@Hour",
    "@Min",
    "@Sec",
    "@Fonts",
    "@FixedFonts",
    "@FullScr",
    "@Cursor",
    "@SelStr",
    "@SelIndex",
    "@Pi",
    "@CGDither",
    "@1Hour",
    "@1Min",
    "@1Sec",
    "@KeyPush",
    "@KeyClick",
    "@DisplayModeCount",
    "@DisplayModeIndex",
    "@Title",
    "@SoundON",
    "@ActiveCompo",
    "@KeyRepeat",
    "@HistoryMaxCount",
    "@Temp",
    "@MidiPort",
    "@MidiPorts",
    "@WheelDown",
    "@WheelUp",
    "@IsDebug",
    "@StackCount",
};

// 39 transitions from WP_NONE at 0 to WP_BLOCKRANDOM at 38. WP_FADE is 1 and WP_MOSAIC is 15.
// Horizontal and vertical variants sit next to each other, such as WP_BLINDH at 2 and WP_BLINDV at
// 3.
const std::array<std::string_view, 39> WipeIds = {
    "WP_NONE",
    "WP_FADE",
    "WP_BLINDH",
    "WP_BLINDV",
    "WP_CURTAINH",
    "WP_CURTAINV",
    "WP_SCROLLH",
    "WP_SCROLLV",
    "WP_GRID",
    "WP_GRIDH",
    "WP_GRIDV",
    "WP_DITHER",
    "WP_WHITE",
    "WP_BLACK",
    "WP_FLASH",
    "WP_MOSAIC",
    "WP_SUDAREH",
    "WP_SUDAREV",
    "WP_SPOT",
    "WP_MASKFADE",
    "WP_MASKWHITE",
    "WP_MASKBLACK",
    "WP_SMALL",
    "WP_BIG",
    "WP_RIPPLE",
    "WP_BLURWHITE",
    "WP_BLURBLACK",
    "WP_TWISTH",
    "WP_TWISTV",
    "WP_CRACK",
    "WP_ZOOMIN",
    "WP_CLOCKHAND",
    "WP_RUBBERH",
    "WP_RUBBERV",
    "WP_FAN",
    "WP_WFAN",
    "WP_CIRCLE",
    "WP_BLOCKCOIL",
    "WP_BLOCKRANDOM",
};

// Every slot is labelled and aligned with WipeIds, so WipeNames[2] labels WP_BLINDH.
const std::array<std::string_view, 39> WipeNames = {
    "\x82\xc8\x82\xb5",  // なし
    "\x83\x74\x83\x46\x81\x5b\x83\x68",  // フェード
    "\x83\x75\x83\x89\x83\x43\x83\x93\x83\x68\x89\xa1",  // ブラインド横
    "\x83\x75\x83\x89\x83\x43\x83\x93\x83\x68\x8f\x63",  // ブラインド縦
    "\x83\x4a\x81\x5b\x83\x65\x83\x93\x89\xa1",  // カーテン横
    "\x83\x4a\x81\x5b\x83\x65\x83\x93\x8f\x63",  // カーテン縦
    "\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x89\xa1",  // スクロール横
    "\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x8f\x63",  // スクロール縦
    "\x8a\x69\x8e\x71",  // 格子
    "\x8a\x69\x8e\x71(\x89\xa1)",  // 格子(横)
    "\x8a\x69\x8e\x71(\x8f\x63)",  // 格子(縦)
    "\x83\x66\x83\x42\x83\x55",  // ディザ
    "\x83\x7a\x83\x8f\x83\x43\x83\x67",  // ホワイト
    "\x83\x75\x83\x89\x83\x62\x83\x4e",  // ブラック
    "\x83\x74\x83\x89\x83\x62\x83\x56\x83\x85",  // フラッシュ
    "\x83\x82\x83\x55\x83\x43\x83\x4e",  // モザイク
    "\x82\xb7\x82\xbe\x82\xea\x89\xa1",  // すだれ横
    "\x82\xb7\x82\xbe\x82\xea\x8f\x63",  // すだれ縦
    "\x83\x58\x83\x7c\x83\x62\x83\x67\x83\x89\x83\x43\x83\x67",  // スポットライト
    "\x83\x7d\x83\x58\x83\x4e\x83\x74\x83\x46\x81\x5b\x83\x68",  // マスクフェード
    "\x83\x7d\x83\x58\x83\x4e\x83\x7a\x83\x8f\x83\x43\x83\x67",  // マスクホワイト
    "\x83\x7d\x83\x58\x83\x4e\x83\x75\x83\x89\x83\x62\x83\x4e",  // マスクブラック
    "\x95\x5c\x89\xe6\x96\xca\x8f\x6b\x8f\xac",  // 表画面縮小
    "\x97\xa0\x89\xe6\x96\xca\x8a\x67\x91\xe5",  // 裏画面拡大
    "\x94\x67\x96\xe4",  // 波紋
    "\x94\x92\x82\xda\x82\xa9\x82\xb5",  // 白ぼかし
    "\x8d\x95\x82\xda\x82\xa9\x82\xb5",  // 黒ぼかし
    "\x82\xd0\x82\xcb\x82\xe8\x89\xa1",  // ひねり横
    "\x82\xd0\x82\xcb\x82\xe8\x8f\x63",  // ひねり縦
    "\x83\x60\x83\x62\x83\x76\x97\x8e\x89\xba",  // チップ落下
    "\x83\x59\x81\x5b\x83\x80\x83\x43\x83\x93",  // ズームイン
    "\x8e\x9e\x8c\x76\x82\xcc\x90\x6a",  // 時計の針
    "\x83\x53\x83\x80(\x89\xa1)",  // ゴム(横)
    "\x83\x53\x83\x80(\x8f\x63)",  // ゴム(縦)
    "\x90\xee",  // 扇
    "\x90\xee(\x97\xbc\x91\xa4)",  // 扇(両側)
    "\x89\x7e",  // 円
    "\x83\x75\x83\x8d\x83\x62\x83\x4e(\x82\xc6\x82\xae\x82\xeb)",  // ブロック(とぐろ)
    "\x83\x75\x83\x8d\x83\x62\x83\x4e(\x83\x89\x83\x93\x83\x5f\x83\x80)",  // ブロック(ランダム)
};

// 70 key ids: control keys at 0..19, Vkm0..Vkm9 at 20..29, VkmA..VkmZ at 30..55, VkmF1..VkmF12 at
// 56..67, and the two wheel ids at 68 and 69.
const std::array<std::string_view, 70> KeyIds = {
    "VkmBACK",
    "VkmTAB",
    "VkmRETURN",
    "VkmSHIFT",
    "VkmCONTROL",
    "VkmALT",
    "VkmPAUSE",
    "VkmCAPITAL",
    "VkmESCAPE",
    "VkmSPACE",
    "VkmPAGEUP",
    "VkmPAGEDOWN",
    "VkmEND",
    "VkmHOME",
    "VkmLEFT",
    "VkmUP",
    "VkmRIGHT",
    "VkmDOWN",
    "VkmINSERT",
    "VkmDELETE",
    "Vkm0",
    "Vkm1",
    "Vkm2",
    "Vkm3",
    "Vkm4",
    "Vkm5",
    "Vkm6",
    "Vkm7",
    "Vkm8",
    "Vkm9",
    "VkmA",
    "VkmB",
    "VkmC",
    "VkmD",
    "VkmE",
    "VkmF",
    "VkmG",
    "VkmH",
    "VkmI",
    "VkmJ",
    "VkmK",
    "VkmL",
    "VkmM",
    "VkmN",
    "VkmO",
    "VkmP",
    "VkmQ",
    "VkmR",
    "VkmS",
    "VkmT",
    "VkmU",
    "VkmV",
    "VkmW",
    "VkmX",
    "VkmY",
    "VkmZ",
    "VkmF1",
    "VkmF2",
    "VkmF3",
    "VkmF4",
    "VkmF5",
    "VkmF6",
    "VkmF7",
    "VkmF8",
    "VkmF9",
    "VkmF10",
    "VkmF11",
    "VkmF12",
    "VkmWheelDown",
    "VkmWheelUp",
};

// Not aligned with KeyIds. After one leading entry come "0".."9" at 1..10 and "A".."Z" at 11..36,
// then named keys from 37, the four arrows at 46..49, Insert at 50 and Delete at 51. KeyIds[20] is
// Vkm0 while KeyNames[20] is "J", and no entry reads F1, Shift or a wheel.
const std::array<std::string_view, 52> KeyNames = {
    "(\x82\xc8\x82\xb5)",  // (なし)
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "BackSpace",
    "Tab",
    "Enter",
    "Esc",
    "Space",
    "PageUp",
    "PageDown",
    "End",
    "Home",
    "\x81\xa9",  // ←
    "\x81\xa8",  // →
    "\x81\xaa",  // ↑
    "\x81\xab",  // ↓
    "Insert",
    "Delete",
};

// 12 modes from IM_DISABLE at 0 to IM_HANGUEL at 11, aligned with ImeModeNames. The IM_ prefix is
// shared with IgnoreMouseIds, but no word appears in both.
const std::array<std::string_view, 12> ImeModeIds = {
    "IM_DISABLE",
    "IM_CLOSE",
    "IM_OPEN",
    "IM_DONTCARE",
    "IM_SALPHA",
    "IM_ALPHA",
    "IM_HIRA",
    "IM_SKATA",
    "IM_KATA",
    "IM_CHINESE",
    "IM_SHANGUEL",
    "IM_HANGUEL",
};

// Some entries are split into adjacent literals before a digit, so the digit is not read as part
// of the preceding hex escape.
const std::array<std::string_view, 12> ImeModeNames = {
    "IME\x82\xf0\x8b\xd6\x8e\x7e",  // IMEを禁止
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x95\xc2\x82\xb6\x82\xe9",  // IME変換ウィンドウを閉じる
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xad",  // IME変換ウィンドウを開く
    "\x8c\xbb\x8f\xf3\x88\xdb\x8e\x9d",  // 現状維持
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4\x94\xbc\x8a\x70\x83\x8d\x81\x5b\x83\x7d\x8e\x9a\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて半角ローマ字入力にする
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4\x91\x53\x8a\x70\x83\x8d\x81\x5b\x83\x7d\x8e\x9a\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて全角ローマ字入力にする
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4\x91\x53\x8a\x70\x82\xd0\x82\xe7\x82\xaa\x82\xc8\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて全角ひらがな入力にする
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4\x94\xbc\x8a\x70\x83\x4a\x83\x5e\x83\x4a\x83\x69\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて半角カタカナ入力にする
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4\x91\x53\x8a\x70\x83\x4a\x83\x5e\x83\x4a\x83\x69\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて全角カタカナ入力にする
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4" "2\x83\x6f\x83\x43\x83\x67\x92\x86\x8d\x91\x8c\xea\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて2バイト中国語入力にする
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4" "1\x83\x6f\x83\x43\x83\x67\x8a\xd8\x8d\x91\x8c\xea\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて1バイト韓国語入力にする
    "IME\x95\xcf\x8a\xb7\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8a\x4a\x82\xa2\x82\xc4" "2\x83\x6f\x83\x43\x83\x67\x8a\xd8\x8d\x91\x8c\xea\x93\xfc\x97\xcd\x82\xc9\x82\xb7\x82\xe9",  // IME変換ウィンドウを開いて2バイト韓国語入力にする
};

// 21 operator codes with no label table: ocNone at 0, ocTo at 1, ocNEqual at 20.
const std::array<std::string_view, 21> OperatorIds = {
    "ocNone",
    "ocTo",
    "ocPlus",
    "ocMinus",
    "ocMul",
    "ocDiv",
    "ocMod",
    "ocOr",
    "ocAnd",
    "ocXor",
    "ocDimTo",
    "ocFunc",
    "ocEqual",
    "ocBig",
    "ocSmall",
    "ocEBig",
    "ocESmall",
    "ocShiftL",
    "ocShiftR",
    "ocComboStr",
    "ocNEqual",
};

// 12 labels with no id table. The last is plain "HTTP", the same bytes as ObjectKindNames[7].
const std::array<std::string_view, 12> ObjectCategoryNames = {
    "\x8b\xe9\x8c\x60",  // 矩形
    "\x90\xc3\x8e\x7e\x89\xe6",  // 静止画
    "\x83\x41\x83\x6a\x83\x81\x81\x5b\x83\x56\x83\x87\x83\x93",  // アニメーション
    "\x83\x80\x81\x5b\x83\x72\x81\x5b",  // ムービー
    "\x83\x7d\x83\x62\x83\x76",  // マップ
    "\x83\x89\x83\x78\x83\x8b",  // ラベル
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57",  // メッセージ
    "1\x8d\x73\x83\x47\x83\x66\x83\x42\x83\x62\x83\x67",  // 1行エディット
    "\x95\xa1\x90\x94\x8d\x73\x83\x47\x83\x66\x83\x42\x83\x62\x83\x67",  // 複数行エディット
    "\x91\x49\x91\xf0\x8e\x88",  // 選択肢
    "\x83\x54\x83\x45\x83\x93\x83\x68",  // サウンド
    "HTTP",
};

// Five value types, from PT_NONE at 0 to PT_STR at 4, aligned with ValueTypeNames.
const std::array<std::string_view, 5> ValueTypeIds = {
    "PT_NONE",
    "PT_INT",
    "PT_FLOAT",
    "PT_BOOL",
    "PT_STR",
};

// Slot 0, paired with PT_NONE, is empty, and the other four are labelled.
const std::array<std::string_view, 5> ValueTypeNames = {
    "",
    "\x90\xae\x90\x94",  // 整数
    "\x8e\xc0\x90\x94",  // 実数
    "\x83\x74\x83\x89\x83\x4f",  // フラグ
    "\x95\xb6\x8e\x9a\x97\xf1",  // 文字列
};

// MT_NORMAL 0, MT_INC 1, MT_DEC 2, aligned with MotionTypeNames.
const std::array<std::string_view, 3> MotionTypeIds = {
    "MT_NORMAL",
    "MT_INC",
    "MT_DEC",
};

// Slot 0 has the same bytes as IgnoreMouseNames[0]. A search of either table answers 0 for it.
const std::array<std::string_view, 3> MotionTypeNames = {
    "\x92\xca\x8f\xed",  // 通常
    "\x89\xc1\x91\xac",  // 加速
    "\x8c\xb8\x91\xac",  // 減速
};

// OT_HORIZONTAL 0 and OT_VERTICAL 1, aligned with OrientationNames.
const std::array<std::string_view, 2> OrientationIds = {
    "OT_HORIZONTAL",
    "OT_VERTICAL",
};

// Labels for OrientationIds by index.
const std::array<std::string_view, 2> OrientationNames = {
    "\x90\x85\x95\xbd",  // 水平
    "\x90\x82\x92\xbc",  // 垂直
};

// Four scope labels with no id table, so only their positions 0..3 identify them.
const std::array<std::string_view, 4> VarScopeNames = {
    "\x83\x4f\x83\x8d\x81\x5b\x83\x6f\x83\x8b",  // グローバル
    "\x8e\xa9\x93\xae\x94\x6a\x8a\xfc",  // 自動破棄
    "\x83\x8d\x81\x5b\x83\x4a\x83\x8b",  // ローカル
    "\x83\x58\x83\x65\x81\x5b\x83\x5e\x83\x58",  // ステータス
};

// Three wallpaper-mode labels with no id table, at positions 0..2.
const std::array<std::string_view, 3> WallpaperModeNames = {
    "\x92\x86\x89\x9b\x82\xc9\x95\x5c\x8e\xa6",  // 中央に表示
    "\x8a\x67\x91\xe5\x82\xb5\x82\xc4\x95\x5c\x8e\xa6",  // 拡大して表示
    "\x95\xc0\x82\xd7\x82\xc4\x95\x5c\x8e\xa6",  // 並べて表示
};

// CHANGEMEDIA 0 and EXIT 1, aligned with MediaRequestNames.
const std::array<std::string_view, 2> MediaRequestIds = {
    "CHANGEMEDIA",
    "EXIT",
};

// Slot 0 contains a literal %d inside its bytes, and slot 1 contains none.
const std::array<std::string_view, 2> MediaRequestNames = {
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x93\xfc\x91\xd6(\x83\x66\x83\x42\x83\x58\x83\x4e\x94\xd4\x8d\x86\x82\xf0%d\x82\xc5\x8b\x4c\x8f\x71)",  // ディスク入替(ディスク番号を%dで記述)
    "\x8f\x49\x97\xb9\x8a\x6d\x94\x46",  // 終了確認
};

// IM_NONE 0 through IM_RCLICK 4, aligned with IgnoreMouseNames. IM_NONE is absent from ImeModeIds,
// so searching that table for it gives -1.
const std::array<std::string_view, 5> IgnoreMouseIds = {
    "IM_NONE",
    "IM_ALL",
    "IM_CLICK",
    "IM_LCLICK",
    "IM_RCLICK",
};

// Labels for IgnoreMouseIds by index, every slot filled.
const std::array<std::string_view, 5> IgnoreMouseNames = {
    "\x92\xca\x8f\xed",  // 通常
    "\x91\x53\x82\xc4\x96\xb3\x8e\x8b",  // 全て無視
    "\x83\x4e\x83\x8a\x83\x62\x83\x4e\x82\xf0\x96\xb3\x8e\x8b",  // クリックを無視
    "\x8d\xb6\x83\x4e\x83\x8a\x83\x62\x83\x4e\x82\xf0\x96\xb3\x8e\x8b",  // 左クリックを無視
    "\x89\x45\x83\x4e\x83\x8a\x83\x62\x83\x4e\x82\xf0\x96\xb3\x8e\x8b",  // 右クリックを無視
};

// PM_NONE 0 through PM_TWISTER 4, aligned with ParticleMotionNames.
const std::array<std::string_view, 5> ParticleMotionIds = {
    "PM_NONE",
    "PM_SNOW",
    "PM_STAR",
    "PM_FLUFF",
    "PM_TWISTER",
};

// Labels for ParticleMotionIds by index, every slot filled.
const std::array<std::string_view, 5> ParticleMotionNames = {
    "\x92\xe2\x8e\x7e",  // 停止
    "\x82\xe4\x82\xe7\x82\xe4\x82\xe7\x97\x8e\x89\xba",  // ゆらゆら落下
    "\x95\xfa\x8e\xcb",  // 放射
    "\x82\xe4\x82\xe7\x82\xe4\x82\xe7\x8f\xe3\x8f\xb8",  // ゆらゆら上昇
    "\x97\xb3\x8a\xaa",  // 竜巻
};

// Four play modes from LP_PLAY at 0 to LP_STOPFADE at 3, with no label table.
const std::array<std::string_view, 4> SoundPlayModeIds = {
    "LP_PLAY",
    "LP_PLAYFADE",
    "LP_STOP",
    "LP_STOPFADE",
};

// VA_TOP 0, VA_CENTER 1, VA_BOTTOM 2, aligned with VAlignNames.
const std::array<std::string_view, 3> VAlignIds = {
    "VA_TOP",
    "VA_CENTER",
    "VA_BOTTOM",
};

// Slot 1 has the same bytes as HAlignNames[1]. The tables are searched separately, so both answer
// 1.
const std::array<std::string_view, 3> VAlignNames = {
    "\x8f\xe3\x8a\xf1\x82\xb9",  // 上寄せ
    "\x92\x86\x89\x9b\x8a\xf1\x82\xb9",  // 中央寄せ
    "\x89\xba\x8a\xf1\x82\xb9",  // 下寄せ
};

// HA_LEFT 0, HA_CENTER 1, HA_RIGHT 2, aligned with HAlignNames.
const std::array<std::string_view, 3> HAlignIds = {
    "HA_LEFT",
    "HA_CENTER",
    "HA_RIGHT",
};

// Labels for HAlignIds by index, every slot filled.
const std::array<std::string_view, 3> HAlignNames = {
    "\x8d\xb6\x8a\xf1\x82\xb9",  // 左寄せ
    "\x92\x86\x89\x9b\x8a\xf1\x82\xb9",  // 中央寄せ
    "\x89\x45\x8a\xf1\x82\xb9",  // 右寄せ
};

// FL_OUT 0 and FL_STAY 1, aligned with LayerPlacementNames.
const std::array<std::string_view, 2> LayerPlacementIds = {
    "FL_OUT",
    "FL_STAY",
};

// Labels for LayerPlacementIds by index. The two entries differ only in their last bytes.
const std::array<std::string_view, 2> LayerPlacementNames = {
    "\x8e\x77\x92\xe8\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xf0\x97\xa0\x82\xc9",  // 指定サーフェスを裏に
    "\x8e\x77\x92\xe8\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xf0\x95\x5c\x82\xc9",  // 指定サーフェスを表に
};

// FS_BOLD 0, FS_ITALIC 1, FS_UNDERLINE 2, FS_STRIKEOUT 3 as IndexOfVocabulary positions, aligned
// with FontStyleNames.
const std::array<std::string_view, 4> FontStyleIds = {
    "FS_BOLD",
    "FS_ITALIC",
    "FS_UNDERLINE",
    "FS_STRIKEOUT",
};

// Labels for FontStyleIds by index, every slot filled.
const std::array<std::string_view, 4> FontStyleNames = {
    "\x91\xbe\x8e\x9a",  // 太字
    "\x8e\xce\x91\xcc",  // 斜体
    "\x89\xba\x90\xfc",  // 下線
    "\x96\x95\x8f\xc1\x90\xfc",  // 抹消線
};
}  // namespace vesk
