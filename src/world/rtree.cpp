/*
 * Keeps boxes in a height-balanced tree whose inner branches hold the cover of the node below. An
 * insert goes down by least enlargement; a full node splits, and the new sibling travels back up
 * until a node has room or InsertAt adds a new root. A removal takes nodes left too small out of
 * the tree and puts their branches back at the same level. The searches only read, and pass a
 * false from the callback up through every level. All nodes come from one pool, whose memory is
 * released only with the tree.
 */
#include "world/rtree.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory_manager.h"

namespace {

using Branch = RTree::Branch;
using Node = RTree::Node;

// Seven: the six branches of a full node plus the one that did not fit.
constexpr int32_t kSplitTotal = RTree::kMaxBranches + 1;
// Underfull nodes dissolved by one removal lie on one path, one a level; a tree of 2-branch nodes
// this deep would hold more entries than memory.
constexpr int32_t kStackLimit = 64;

// Areas are 32-bit floats without the +1 of inclusive boxes, as the split's choices depend on them.
float Area(const RTreeBox& b) {
  // Each side is converted before subtracting, so far-apart int32 coordinates cannot overflow. A
  // box one unit thin, such as (0,0,0,5), has area 0.
  return (static_cast<float>(b.maxX) - static_cast<float>(b.minX)) *
         (static_cast<float>(b.maxY) - static_cast<float>(b.minY));
}

RTreeBox Combine(const RTreeBox& a, const RTreeBox& b) {
  return RTreeBox{std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
                  std::max(a.maxY, b.maxY)};
}

bool Overlap(const RTreeBox& a, const RTreeBox& b) {
  // Boxes sharing only an edge or a corner count as overlapping.
  return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}

// Reads branch 0 without a check, so the node must hold at least one branch.
RTreeBox Cover(const Node* node) {
  RTreeBox c = node->branches[0].box;
  for (int32_t i = 1; i < node->count; ++i) c = Combine(c, node->branches[i].box);
  return c;
}

// The branch needing the least enlargement; then the smaller area; then the first.
int32_t PickBranch(const RTreeBox& box, const Node* node) {
  int32_t best = 0;
  float bestIncrease = 0, bestArea = 0;
  for (int32_t i = 0; i < node->count; ++i) {
    const RTreeBox& cur = node->branches[i].box;
    const float area = Area(cur);
    const float increase = Area(Combine(box, cur)) - area;
    // The first branch is taken outright, giving the later ones something real to beat. For the
    // box (2,2,3,3), covers (0,0,10,10) and (0,0,4,4) both grow by 0, and the second wins with
    // area 16 against 100.
    if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
      best = i;
      bestIncrease = increase;
      bestArea = area;
    }
  }
  return best;
}

// The last branch fills the gap, so order is not kept and a caller must not go on looping with the
// same index.
void Disconnect(Node* node, int32_t i) {
  node->branches[i] = node->branches[node->count - 1];
  --node->count;
}

// The quadratic split of 7 branches into two groups.
struct Partition {
  Branch buffer[kSplitTotal];
  // -1 while a branch is unplaced, then 0 or 1.
  int32_t group[kSplitTotal];
  int32_t count[2] = {0, 0};
  RTreeBox cover[2] = {};
  float area[2] = {0, 0};

  // An empty group takes the box as it is; combining it with the initial zero cover would stretch
  // the group to the origin.
  void Classify(int32_t i, int32_t g) {
    group[i] = g;
    cover[g] = count[g] == 0 ? buffer[i].box : Combine(buffer[i].box, cover[g]);
    area[g] = Area(cover[g]);
    ++count[g];
  }

  void Choose() {
    for (int32_t& g : group) g = -1;
    RTreeBox all = buffer[0].box;
    for (int32_t i = 1; i < kSplitTotal; ++i) all = Combine(all, buffer[i].box);
    // A pair's waste is never below minus its smaller area, so this start lets the first pair win.
    // Where a huge area swallows the 1 and no pair is greater, branches 0 and 1 stay the seeds.
    float worst = -Area(all) - 1;
    int32_t seed0 = 0, seed1 = 1;
    for (int32_t i = 0; i < kSplitTotal - 1; ++i) {
      for (int32_t j = i + 1; j < kSplitTotal; ++j) {
        // Dead space if both shared a node: (0,0,1,1) and (9,9,10,10) give 100 - 1 - 1 = 98, while
        // overlapping boxes can go negative. The worst pair is set apart.
        const float waste = Area(Combine(buffer[i].box, buffer[j].box)) - Area(buffer[i].box) - Area(buffer[j].box);
        if (waste > worst) {
          worst = waste;
          seed0 = i;
          seed1 = j;
        }
      }
    }
    Classify(seed0, 0);
    Classify(seed1, 1);
    // 7 - 2 = 5: once a group holds five, the other needs both remaining branches to reach the
    // minimum.
    const int32_t limit = kSplitTotal - RTree::kMinBranches;
    while (count[0] + count[1] < kSplitTotal && count[0] < limit && count[1] < limit) {
      float biggest = -1;
      int32_t chosen = -1, better = 0;
      for (int32_t i = 0; i < kSplitTotal; ++i) {
        if (group[i] >= 0) continue;
        const float growth0 = Area(Combine(buffer[i].box, cover[0])) - area[0];
        const float growth1 = Area(Combine(buffer[i].box, cover[1])) - area[1];
        // Positive favours group 0, negative group 1. Growths of 10 and 4 give -6, a preference of
        // 6 for group 1; the branch with the strongest preference is placed first.
        float diff = growth1 - growth0;
        int32_t g = 0;
        if (diff < 0) {
          diff = -diff;
          g = 1;
        }
        if (diff > biggest) {
          biggest = diff;
          chosen = i;
          better = g;
        } else if (diff == biggest && count[g] < count[better]) {
          chosen = i;
          better = g;
        }
      }
      if (chosen < 0) break;  // NaN areas (never from int boxes): the rest is placed below
      Classify(chosen, better);
    }
    if (count[0] + count[1] < kSplitTotal) {
      // A group that stopped the loop at its limit gets no more; what is left goes to the other
      // one.
      const int32_t rest = count[0] >= limit ? 1 : 0;
      for (int32_t i = 0; i < kSplitTotal; ++i) {
        if (group[i] < 0) Classify(i, rest);
      }
    }
  }
};

}  // namespace

// The tree starts with an empty leaf as root, so root_ is not null in any other method.
RTree::RTree(int32_t nodesPerBlock) : nodesPerBlock_(nodesPerBlock > 0 ? nodesPerBlock : 1024) {
  root_ = AllocNode();
  root_->level = 0;
}

RTree::~RTree() {
  for (int32_t b = 0; b < blockCount_; ++b) Memory_Free(blocks_[b]);
  Memory_Free(blocks_);
}

Node* RTree::AllocNode() {
  Node* node = freeList_;
  if (node != nullptr) {
    // A free node stores the link to the next one in its own first bytes.
    std::memcpy(&freeList_, node, sizeof freeList_);
  } else {
    // Growing resizes only the array of block pointers. The blocks stay where they are, so child
    // pointers into them remain valid.
    if (blockCount_ == 0 || usedInLastBlock_ >= nodesPerBlock_) {
      MemoryManager::ResizeField(&blocks_, sizeof(Node*) * static_cast<size_t>(blockCount_ + 1), __FILE__, __LINE__);
      blocks_[blockCount_++] =
          static_cast<Node*>(MEMORY_ALLOC(sizeof(Node) * static_cast<size_t>(nodesPerBlock_), true));
      usedInLastBlock_ = 0;
    }
    node = &blocks_[blockCount_ - 1][usedInLastBlock_++];
  }
  node->count = 0;
  node->level = -1;
  ++nodesInUse_;
  return node;
}

void RTree::FreeNode(Node* node) {
  // This overwrites the start of the node, so anything needed from it has to be read before, as
  // Remove does with the root's child.
  std::memcpy(node, &freeList_, sizeof freeList_);
  freeList_ = node;
  --nodesInUse_;
}

int32_t RTree::RootLevel() const { return root_->level; }

bool RTree::AddBranch(const Branch& branch, Node* node, Node** split) {
  if (node->count < kMaxBranches) {
    node->branches[node->count++] = branch;
    return false;
  }
  SplitNode(node, branch, split);
  return true;
}

// The old node keeps group 0, so the parent's pointer to it stays good; group 1 moves to the
// sibling. All seven branches are copied out first because the node's own array is refilled.
void RTree::SplitNode(Node* node, const Branch& branch, Node** split) {
  Partition p;
  std::copy(node->branches, node->branches + kMaxBranches, p.buffer);
  p.buffer[kMaxBranches] = branch;
  const int32_t level = node->level;
  node->count = 0;
  Node* sibling = AllocNode();
  sibling->level = node->level = level;
  p.Choose();
  for (int32_t i = 0; i < kSplitTotal; ++i) {
    Node* target = p.group[i] == 0 ? node : sibling;
    target->branches[target->count++] = p.buffer[i];
  }
  *split = sibling;
}

// Places the branch in a node of the given level below node; true when node split (the new
// sibling in *split).
bool RTree::InsertBelow(const Branch& branch, Node* node, Node** split, int32_t level) {
  // Levels count up from the leaves. New entries go to level 0, while a reinserted subtree stops
  // higher up, so its leaves stay level with the rest.
  if (node->level > level) {
    const int32_t i = PickBranch(branch.box, node);
    Node* other = nullptr;
    if (!InsertBelow(branch, node->branches[i].child, &other, level)) {
      node->branches[i].box = Combine(branch.box, node->branches[i].box);
      return false;
    }
    // The split took branches away from this child, so its box is computed afresh instead of
    // enlarged. Adding the sibling may split this node in turn.
    node->branches[i].box = Cover(node->branches[i].child);
    return AddBranch(Branch{Cover(other), other, nullptr}, node, split);
  }
  return AddBranch(branch, node, split);
}

void RTree::InsertAt(const Branch& branch, int32_t level) {
  Node* sibling = nullptr;
  if (!InsertBelow(branch, root_, &sibling, level)) return;
  // Only here does the tree get taller. The seventh entry in a lone leaf splits it and gives a
  // root of level 1 with two branches.
  Node* root = AllocNode();
  root->level = root_->level + 1;
  root->branches[0] = Branch{Cover(root_), root_, nullptr};
  root->branches[1] = Branch{Cover(sibling), sibling, nullptr};
  root->count = 2;
  root_ = root;
}

void RTree::Insert(const RTreeBox& box, CInstance* instance) { InsertAt(Branch{box, nullptr, instance}, 0); }

// True when the instance was found and removed below node.
bool RTree::RemoveBelow(const RTreeBox& box, CInstance* instance, Node* node, Node** stack, int32_t* stackCount,
                        int32_t* stackCapacity) {
  if (node->level > 0) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (!Overlap(box, node->branches[i].box)) continue;
      Node* child = node->branches[i].child;
      // Covers may overlap, so a miss below one branch does not end the search.
      if (!RemoveBelow(box, instance, child, stack, stackCount, stackCapacity)) continue;
      if (child->count >= kMinBranches) {
        node->branches[i].box = Cover(child);
      } else {
        if (*stackCount < *stackCapacity) stack[(*stackCount)++] = child;
        Disconnect(node, i);
      }
      // Returning at once matters, as Disconnect may have put another branch at this index.
      return true;
    }
    return false;
  }
  for (int32_t i = 0; i < node->count; ++i) {
    // Only the instance is compared; the box merely steers the descent. If it was inserted twice,
    // one entry goes.
    if (node->branches[i].data == instance) {
      Disconnect(node, i);
      return true;
    }
  }
  return false;
}

bool RTree::Remove(const RTreeBox& box, CInstance* instance, bool retry) {
  Node* stack[kStackLimit];
  int32_t count = 0, capacity = kStackLimit;
  bool found = RemoveBelow(box, instance, root_, stack, &count, &capacity);
  // Finds an entry stored under a box that the given one no longer touches. The root's cover
  // overlaps every branch, so this visits the whole tree if it must; an empty root has no cover to
  // compute.
  if (!found && retry && root_->count > 0) found = RemoveBelow(Cover(root_), instance, root_, stack, &count, &capacity);
  if (!found) return false;
  while (count > 0) {
    Node* node = stack[--count];
    // Each branch returns at its old node's level, which keeps subtrees at the right depth. The
    // node is freed only after its branches are copied out.
    for (int32_t i = 0; i < node->count; ++i) InsertAt(node->branches[i], node->level);
    FreeNode(node);
  }
  // An inner root with one branch is a useless level. A leaf root may hold one entry or none.
  if (root_->count == 1 && root_->level > 0) {
    Node* child = root_->branches[0].child;
    FreeNode(root_);
    root_ = child;
  }
  return true;
}

bool RTree::SearchBelow(const Node* node, const RTreeBox& box, Callback callback, void* context,
                        int32_t* hits) const {
  // The loop reads the node as it goes, so a callback must not insert or remove. The entry whose
  // callback answers false is still counted, and a null callback just counts.
  for (int32_t i = 0; i < node->count; ++i) {
    const Branch& b = node->branches[i];
    if (!Overlap(box, b.box)) continue;
    if (node->level > 0) {
      if (!SearchBelow(b.child, box, callback, context, hits)) return false;
    } else {
      ++*hits;
      if (callback != nullptr && !callback(b.data, context)) return false;
    }
  }
  return true;
}

int32_t RTree::Search(const RTreeBox& box, Callback callback, void* context) const {
  int32_t hits = 0;
  SearchBelow(root_, box, callback, context, &hits);
  return hits;
}

namespace {

// Whether the segment from (x, y) to (x + dx, y + dy), dx >= 0, crosses the box reaching to
// max + 1; all in 32-bit floats.
bool SegmentCrosses(const RTreeBox& b, float x, float y, float dx, float dy, float grow) {
  const float minX = static_cast<float>(b.minX) - grow, maxX1 = static_cast<float>(b.maxX) + grow + 1.0f;
  const float minY = static_cast<float>(b.minY) - grow, maxY1 = static_cast<float>(b.maxY) + grow + 1.0f;
  const float x2 = x + dx, y0 = y, y1 = y + dy;
  // Cheap rejection by the segment's bounds; passing it with x < minX implies dx > 0, so the
  // division below is sound.
  if (x >= maxX1 || minX > x2 || maxY1 <= std::min(y0, y1) || minY > std::max(y0, y1)) return false;
  const float ya = x < minX ? y0 + (minX - x) * dy / dx : y0;
  const float maxX = static_cast<float>(b.maxX) + grow;
  float yb = y1;
  // ya and yb are the heights where the segment enters and leaves the box's columns. For box
  // (10,10,20,20) and a segment from (0,0) by (40,16), ya is 4 and yb is 8: both lie under 10, so
  // it misses although the bounds overlap.
  if (x2 > maxX) {
    const float sx = std::max(x, minX);
    yb = ya + (maxX - sx) * (y1 - ya) / (x2 - sx);
  }
  if (ya < minY && yb < minY) return false;
  if (ya >= maxY1 && yb >= maxY1) return false;
  return true;
}

}  // namespace

bool RTree::SearchLineBelow(const Node* node, float x, float y, float dx, float dy, float grow, Callback callback,
                            void* context, int32_t* hits) const {
  for (int32_t i = 0; i < node->count; ++i) {
    const Branch& b = node->branches[i];
    // Inner covers are grown just like entries, otherwise a grown entry could be pruned with its
    // parent.
    if (!SegmentCrosses(b.box, x, y, dx, dy, grow)) continue;
    if (node->level > 0) {
      if (!SearchLineBelow(b.child, x, y, dx, dy, grow, callback, context, hits)) return false;
    } else {
      ++*hits;
      if (callback != nullptr && !callback(b.data, context)) return false;
    }
  }
  return true;
}

// A segment running left has to be given from its other end: (10,5) to (2,9) becomes x 2, y 9, dx
// 8, dy -4.
int32_t RTree::SearchLine(int32_t x, int32_t y, int32_t dx, int32_t dy, Callback callback, void* context,
                          int32_t grow) const {
  int32_t hits = 0;
  SearchLineBelow(root_, static_cast<float>(x), static_cast<float>(y), static_cast<float>(dx), static_cast<float>(dy),
                  static_cast<float>(grow), callback, context, &hits);
  return hits;
}
