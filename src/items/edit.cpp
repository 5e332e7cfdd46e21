/*
 * Builds the edit item's native control as a TEditForVesk whose typed characters pass through
 * SwallowDialogKeys, forwards input-method state to that control, and registers the item's factory
 * under kind::Edit.
 */
#include "items/edit.h"

#include "items/editforvesk.h"
#include "scene/itemfactory.h"

namespace vesk {

uint8_t TVeskEdit::GetCompoType() { return kind::Edit; }

std::unique_ptr<TNativeEdit> TVeskEdit::MakeNativeControl() {
  auto edit = std::make_unique<TEditForVesk>();
  edit->OnChar = &TVeskEdit::SwallowDialogKeys;
  return edit;
}

char TVeskEdit::SwallowDialogKeys(char c) { return c == '\r' || c == 27 || c == '\t' ? '\0' : c; }

void TVeskEdit::SetText(const std::string& s) {
  TVeskCustomEdit::SetText(s);
  GetNativeEdit().SelectAll();
}

bool TVeskEdit::GetImeOpen() { return GetNativeEdit().GetImeOpen(); }
void TVeskEdit::SetImeOpen(bool v) { GetNativeEdit().SetImeOpen(v); }

void RegisterEditItem() {
  // The factory creates the item in the given scene with NewSceneItem.
  RegisterItemKind(kind::Edit, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskEdit>(scene); });
}

}  // namespace vesk
