/*
 * Tests item creation by kind number through CreateItem and RegisterItemKind: some kinds yield
 * nothing even after registration, and others yield their class as a new scene item.
 */
#include <gtest/gtest.h>

#include "scene/itemfactory.h"
#include "scenefixtures.h"

namespace vesk {
namespace {

TEST(ItemFactory, KindsWithoutClassCreateNothing) {
  auto scene = NewObject<TVeskBaseList>();
  for (int k : {0, 1, 10, 28, 255}) {
    EXPECT_EQ(CreateItem(scene.get(), static_cast<uint8_t>(k)), nullptr) << k;
    // Registering a factory for these kinds does not make them creatable, so CreateItem still
    // returns nullptr for each.
    RegisterItemKind(static_cast<uint8_t>(k), [](TVeskObject* s) -> TVeskObject* {
      return NewSceneItem<TVeskCabinet>(s);
    });
    EXPECT_EQ(CreateItem(scene.get(), static_cast<uint8_t>(k)), nullptr) << k;
  }
  EXPECT_EQ(scene->GetItemCount(), 0);

  // Kind 27 yields a hidden item that gets the first automatic name and is counted as a scene
  // item.
  TVeskObject* cab = CreateItem(scene.get(), 27);
  ASSERT_NE(cab, nullptr);
  EXPECT_EQ(cab->GetCompoType(), 27);
  EXPECT_FALSE(cab->GetVisible());
  EXPECT_EQ(cab->GetName(), "object0");
  EXPECT_EQ(scene->GetItemCount(), 1);
}

TEST(ItemFactory, RegisteredKindsCreateTheirClass) {
  auto scene = test::MakeScene();
  TVeskObject* o = CreateItem(scene.get(), 23);
  // The fixture's registration must map kind 23 to TTestControl, added at index 0.
  ASSERT_NE(dynamic_cast<test::TTestControl*>(o), nullptr);
  EXPECT_EQ(scene->IndexOfItem(o), 0);
}

}  // namespace
}  // namespace vesk
