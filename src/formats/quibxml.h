// The XML variant of the layered animation images ("QuibX" and a variant
// digit): a zlib-packed XML document describing frames and layers, followed
// by every layer's pixel data in document order.
#pragma once

#include <cstdint>

namespace vesk {

class TKwXmlElement;
class TQuibFrame;
class TQuibFrameList;
class TQuibLayer;
class TStream;
struct TQuibHeader;

// Messages of the XML variant (Shift_JIS).
extern const char* const SQuibNoLayers;      // "レイヤーがありません"
extern const char* const SQuibNoColorTable;  // "カラーテーブルがありません"

// Most bytes the packed header may inflate to, whatever its packed size.
constexpr int64_t kMaxQuibXmlHeader = int64_t{64} << 20;

// Reads the rest of the file after the 8-byte magic into list.
void ReadXmlImage(TQuibFrameList& list, TStream& stream, bool keepLayers, bool postProcess);
void ReadXmlFrame(TQuibFrame& frame, const TKwXmlElement& element, TStream& stream, const TQuibHeader& header);
void ReadXmlLayer(TQuibLayer& layer, const TKwXmlElement& element, TStream& stream, const TQuibHeader& header);

}  // namespace vesk
