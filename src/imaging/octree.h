// Octree colour quantiser: a tree of the picture's colours (leaves at depth
// 6 at most, so the top six bits of each channel), pruned while it grows and
// then reduced by merging its smallest forks until few enough leaves remain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/dib.h"

namespace vesk {

class TOctree;

// Nodes live in the tree's pool; links are pool indexes (-1 = none).
struct TOctreeNode {
  bool IsLeaf = false;
  int32_t Parent = -1;
  std::array<int32_t, 8> Children{-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t PixelCount = 0;
  int64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
  int32_t PaletteIndex = 0;
  int32_t ChildCount = 0;
  int32_t LeafChildCount = 0;
  // A node that is not a leaf and whose children are all leaves.
  bool IsFork() const { return !IsLeaf && ChildCount == LeafChildCount; }
};

class TOctreeNodeVisitor {
 public:
  virtual ~TOctreeNodeVisitor() = default;
  virtual void Visit(TOctree& tree, int32_t node, int32_t depth, bool& cont) = 0;
};

class TOctree {
 public:
  static constexpr int32_t kRoot = 0;

  TOctree();

  // Packed red x 65536 + green x 256 + blue.
  void AddColor(uint32_t color);
  void Reduce(int32_t colors);
  // Leaves in walk order: entry i is leaf i's average colour.
  int32_t MakePalette(RGBQUAD* entries);
  uint32_t Lookup(uint32_t color) const;

  // Post-order walk: children 0..7, then the node; stops when cont clears.
  void Walk(TOctreeNodeVisitor& visitor);

  TOctreeNode& Node(int32_t i) { return nodes_[static_cast<size_t>(i)]; }
  int32_t NodeCount = 0;
  int32_t LeafCount = 0;
  int32_t NextIndex = 0;
  int32_t Threshold = 0;
  std::array<int32_t, 4> SmallForkSums{};

  int32_t NewNode(int32_t parent);
  void MakeLeaf(int32_t node);
  // Destroys the node's children (recursively) and leaves it with none.
  void DestroyChildren(int32_t node);

 private:
  void DestroyNode(int32_t node);
  bool WalkNode(TOctreeNodeVisitor& visitor, int32_t node, int32_t depth);
  void TrimWalk();

  std::vector<TOctreeNode> nodes_;
  std::vector<int32_t> free_;
};

// A new 8-bit picture of at most colors palette entries; the source must be
// 24 bits and colors 2 to 256 (else EAssertionFailed).
std::unique_ptr<TDIB> QuantizeOctree(TDIB& bitmap, int32_t colors);

}  // namespace vesk
