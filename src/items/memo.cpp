/*
 * Links the memo kind to its factory entry, makes its native control a TNativeEdit built with
 * true, and passes the horizontal alignment straight to and from that edit control.
 */
#include "items/memo.h"

#include "platform/nativeedit.h"
#include "scene/itemfactory.h"

namespace vesk {

uint8_t TVeskMemo::GetCompoType() { return kind::Memo; }

std::unique_ptr<TNativeEdit> TVeskMemo::MakeNativeControl() { return std::make_unique<TNativeEdit>(true); }

uint8_t TVeskMemo::GetHAlign() { return GetNativeEdit().GetAlignment(); }
void TVeskMemo::SetHAlign(uint8_t v) { GetNativeEdit().SetAlignment(v); }

void RegisterMemoItem() {
  RegisterItemKind(kind::Memo, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskMemo>(scene); });
}

}  // namespace vesk
