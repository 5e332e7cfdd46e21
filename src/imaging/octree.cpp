/*
 * Quantises a 24-bit picture with an octree of its colours. Each pixel descends from the root,
 * taking one bit of red, green and blue per level, and adds its colour to every node it passes;
 * new nodes at depth 6 become leaves. Nodes live in a vector reused through a free list, and
 * visitors walk the tree in post-order to trim forks, measure them, number leaves and read their
 * average colours. Reduce numbers the leaves in walk order and MakePalette writes their colours in
 * that same order, so the tree must not change between them.
 */
#include "imaging/octree.h"

#include <algorithm>

#include "imaging/quantize.h"

namespace vesk {

namespace {

constexpr int32_t kGrowLimit = 100000;
constexpr int32_t kPruneTo = 99000;
constexpr int32_t kLeafDepth = 6;

inline int32_t ChildIndex(uint32_t color, int32_t depth) {
  // Depth 0 takes bit 7 of each channel: e.g. 0x80FF00 gives red 1, green 1, blue 0, so child 6.
  uint32_t bit = 7u - static_cast<uint32_t>(depth);
  return static_cast<int32_t>((((color >> (16 + bit)) & 1u) << 2) | (((color >> (8 + bit)) & 1u) << 1) |
                              ((color >> bit) & 1u));
}

class TTrimNodeVisitor : public TOctreeNodeVisitor {
 public:
  void Visit(TOctree& tree, int32_t node, int32_t, bool&) override {
    TOctreeNode& n = tree.Node(node);
    // The walk is post-order, so children trimmed here turn their parent into a fork that the same
    // walk may trim next.
    if (!n.IsFork() || n.PixelCount > tree.Threshold) return;
    // The sums already cover the children's pixels.
    tree.DestroyChildren(node);
    tree.MakeLeaf(node);
  }
};

class TGetMinForkPixels : public TOctreeNodeVisitor {
 public:
  void Visit(TOctree& tree, int32_t node, int32_t, bool&) override {
    const TOctreeNode& n = tree.Node(node);
    if (n.IsFork()) tree.Threshold = std::min(tree.Threshold, n.PixelCount);
  }
};

class TCountSmallForkNodes : public TOctreeNodeVisitor {
 public:
  void Visit(TOctree& tree, int32_t node, int32_t, bool&) override {
    const TOctreeNode& n = tree.Node(node);
    if (n.IsLeaf) return;
    static constexpr int32_t kSteps[4] = {0, 2, 4, 8};
    for (int k = 0; k < 4; ++k)
      if (n.PixelCount <= tree.Threshold + kSteps[k]) tree.SmallForkSums[static_cast<size_t>(k)] += n.PixelCount - 1;
  }
};

class TColorIndexVisitor : public TOctreeNodeVisitor {
 public:
  void Visit(TOctree& tree, int32_t node, int32_t, bool&) override {
    TOctreeNode& n = tree.Node(node);
    if (n.IsLeaf) n.PaletteIndex = tree.NextIndex++;
  }
};

class TGetColorEntry : public TOctreeNodeVisitor {
 public:
  explicit TGetColorEntry(RGBQUAD* entries) : entries_(entries) {}
  void Visit(TOctree& tree, int32_t node, int32_t, bool&) override {
    const TOctreeNode& n = tree.Node(node);
    if (!n.IsLeaf) return;
    RGBQUAD q{};
    if (n.PixelCount > 0)
      q = RGBQuadOf(static_cast<uint8_t>(n.RedSum / n.PixelCount), static_cast<uint8_t>(n.GreenSum / n.PixelCount),
                    static_cast<uint8_t>(n.BlueSum / n.PixelCount));
    // Leaves past 256 are counted but not written.
    if (tree.NextIndex < 256) entries_[tree.NextIndex] = q;
    ++tree.NextIndex;
  }

 private:
  RGBQUAD* entries_;
};

}  // namespace

TOctree::TOctree() {
  nodes_.reserve(1024);
  NewNode(-1);
}

int32_t TOctree::NewNode(int32_t parent) {
  int32_t i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
    // A reused slot is reset, so links and sums of its last node are gone.
    nodes_[static_cast<size_t>(i)] = TOctreeNode{};
  } else {
    i = static_cast<int32_t>(nodes_.size());
    // Appending can move the pool, so references taken before NewNode must not be used after it.
    nodes_.emplace_back();
  }
  nodes_[static_cast<size_t>(i)].Parent = parent;
  ++NodeCount;
  // The caller links the child into Children; only the counts are set here.
  if (parent >= 0) ++Node(parent).ChildCount;
  return i;
}

void TOctree::MakeLeaf(int32_t node) {
  TOctreeNode& n = Node(node);
  if (n.IsLeaf) return;
  n.IsLeaf = true;
  ++LeafCount;
  if (n.Parent >= 0) ++Node(n.Parent).LeafChildCount;
}

void TOctree::DestroyChildren(int32_t node) {
  for (int32_t c = 0; c < 8; ++c) {
    int32_t child = Node(node).Children[static_cast<size_t>(c)];
    if (child < 0) continue;
    DestroyNode(child);
    Node(node).Children[static_cast<size_t>(c)] = -1;
  }
}

void TOctree::DestroyNode(int32_t node) {
  // Children go first so their counts leave this node before it leaves its parent; the parent's
  // link is cleared by DestroyChildren.
  DestroyChildren(node);
  TOctreeNode& n = Node(node);
  --NodeCount;
  if (n.IsLeaf) --LeafCount;
  if (n.Parent >= 0) {
    TOctreeNode& p = Node(n.Parent);
    --p.ChildCount;
    if (n.IsLeaf) --p.LeafChildCount;
  }
  free_.push_back(node);
}

void TOctree::AddColor(uint32_t color) {
  uint32_t r = (color >> 16) & 255u, g = (color >> 8) & 255u, b = color & 255u;
  int32_t node = kRoot;
  for (int32_t depth = 0;; ++depth) {
    TOctreeNode& n = Node(node);
    // Every node on the path, the leaf included, gets the pixel, so a trimmed fork's sums already
    // hold its children's pixels.
    ++n.PixelCount;
    n.RedSum += r;
    n.GreenSum += g;
    n.BlueSum += b;
    if (n.IsLeaf) break;
    int32_t ci = ChildIndex(color, depth);
    int32_t child = n.Children[static_cast<size_t>(ci)];
    if (child < 0) {
      // NewNode may move the pool: index again afterwards.
      child = NewNode(node);
      Node(node).Children[static_cast<size_t>(ci)] = child;
      if (depth + 1 == kLeafDepth) MakeLeaf(child);
    }
    node = child;
  }
  // Past 100000 nodes, forks of at most 1, then 2, 3 ... pixels are merged until at most 99000
  // nodes remain.
  if (NodeCount > kGrowLimit) {
    Threshold = 1;
    while (NodeCount > kPruneTo) {
      TrimWalk();
      ++Threshold;
    }
  }
}

bool TOctree::WalkNode(TOctreeNodeVisitor& visitor, int32_t node, int32_t depth) {
  for (int32_t c = 0; c < 8; ++c) {
    int32_t child = Node(node).Children[static_cast<size_t>(c)];
    // A false from any visit stops the whole walk.
    if (child >= 0 && !WalkNode(visitor, child, depth + 1)) return false;
  }
  bool cont = true;
  visitor.Visit(*this, node, depth, cont);
  return cont;
}

void TOctree::Walk(TOctreeNodeVisitor& visitor) { WalkNode(visitor, kRoot, 0); }

void TOctree::TrimWalk() {
  TTrimNodeVisitor trim;
  Walk(trim);
}

void TOctree::Reduce(int32_t colors) {
  Threshold = 1;
  // Each pass trims at the current threshold; if leaves still exceed colors, the next threshold is
  // the smallest fork's pixel count, raised by 8, 4 or 2 when the small nodes within that margin
  // sum to less than NodeCount - colors.
  while (LeafCount > colors) {
    TrimWalk();
    if (LeafCount <= colors) break;
    Threshold = 999999999;
    TGetMinForkPixels minFork;
    Walk(minFork);
    SmallForkSums = {};
    TCountSmallForkNodes count;
    Walk(count);
    int32_t excess = NodeCount - colors;
    if (SmallForkSums[3] < excess)
      Threshold += 8;
    else if (SmallForkSums[2] < excess)
      Threshold += 4;
    else if (SmallForkSums[1] < excess)
      Threshold += 2;
  }
  // Leaves are numbered from 0 in walk order; LeafCount <= colors here, so there are at most
  // colors indexes.
  NextIndex = 0;
  TColorIndexVisitor index;
  Walk(index);
}

int32_t TOctree::MakePalette(RGBQUAD* entries) {
  NextIndex = 0;
  TGetColorEntry entry(entries);
  Walk(entry);
  return std::min(LeafCount, 256);
}

uint32_t TOctree::Lookup(uint32_t color) const {
  int32_t node = kRoot;
  for (int32_t depth = 0;; ++depth) {
    const TOctreeNode& n = nodes_[static_cast<size_t>(node)];
    // An added colour always ends at a leaf, since trimming makes the node above removed leaves a
    // leaf itself.
    if (n.IsLeaf) return static_cast<uint32_t>(n.PaletteIndex);
    int32_t child = n.Children[static_cast<size_t>(ChildIndex(color, depth))];
    if (child < 0) return 0;  // a colour that was never added
    node = child;
  }
}

std::unique_ptr<TDIB> QuantizeOctree(TDIB& bitmap, int32_t colors) {
  if (bitmap.GetBitCount() != 24 || colors < 2 || colors > 256) QuantizerAssertionFailed();
  int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  TOctree tree;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = bitmap.GetScanLineReadOnly(y);
    // Scanlines are blue, green, red, so s[2] is red.
    for (int32_t x = 0; x < w; ++x, s += 3) tree.AddColor(PackQuantColor(s[2], s[1], s[0]));
  }
  tree.Reduce(colors);
  RGBQUAD entries[256] = {};
  int32_t count = tree.MakePalette(entries);
  auto result = NewQuantizedBitmap(w, h, entries, count);
  if (result->GetEmpty()) return result;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = bitmap.GetScanLineReadOnly(y);
    uint8_t* d = result->GetScanLine(y);
    for (int32_t x = 0; x < w; ++x, s += 3) d[x] = static_cast<uint8_t>(tree.Lookup(PackQuantColor(s[2], s[1], s[0])));
  }
  return result;
}

}  // namespace vesk
