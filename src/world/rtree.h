// The spatial index of instance boxes: an R-tree of inclusive integer boxes with at most 6 and at
// least 2 branches a node, quadratic splits, and removal that condenses underfull nodes by
// reinserting their branches. Nodes come from blocks of 1024 and return to a free list, so inserts
// and removals allocate nothing once the tree has grown.
#pragma once
#include <cstdint>

class CInstance;

// Inclusive on both ends.
struct RTreeBox {
  int32_t minX, minY, maxX, maxY;
};

class RTree {
 public:
  // Answers false to stop the search.
  using Callback = bool (*)(CInstance* instance, void* context);
  static constexpr int32_t kMaxBranches = 6;
  static constexpr int32_t kMinBranches = 2;

  explicit RTree(int32_t nodesPerBlock = 1024);
  virtual ~RTree();
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const RTreeBox& box, CInstance* instance);
  // Removes the leaf entry of the instance, descending only through branches that overlap the box;
  // with retry a miss is tried once more over the root's cover. True when found.
  bool Remove(const RTreeBox& box, CInstance* instance, bool retry);
  // Calls back for every entry whose box overlaps (inclusive); answers the hits.
  int32_t Search(const RTreeBox& box, Callback callback, void* context) const;
  // The same for the entries the segment from (x, y) to (x + dx, y + dy) crosses; dx >= 0. With
  // grow, every box is taken as that much larger on each side.
  int32_t SearchLine(int32_t x, int32_t y, int32_t dx, int32_t dy, Callback callback, void* context,
                     int32_t grow = 0) const;
  // 0 while the root is a leaf.
  int32_t RootLevel() const;
  // Nodes handed out and not returned (tests watch the pool with it).
  int32_t NodesInUse() const { return nodesInUse_; }

  struct Node;
  struct Branch {
    RTreeBox box;
    Node* child;
    CInstance* data;
  };
  struct Node {
    int32_t count;
    int32_t level;  // 0 a leaf; -1 while being built
    Branch branches[kMaxBranches];
  };

 private:
  Node* AllocNode();
  void FreeNode(Node* node);
  bool InsertBelow(const Branch& branch, Node* node, Node** split, int32_t level);
  void InsertAt(const Branch& branch, int32_t level);
  bool AddBranch(const Branch& branch, Node* node, Node** split);
  void SplitNode(Node* node, const Branch& branch, Node** split);
  bool RemoveBelow(const RTreeBox& box, CInstance* instance, Node* node, Node** stack, int32_t* stackCount,
                   int32_t* stackCapacity);
  bool SearchBelow(const Node* node, const RTreeBox& box, Callback callback, void* context, int32_t* hits) const;
  bool SearchLineBelow(const Node* node, float x, float y, float dx, float dy, float grow, Callback callback,
                       void* context, int32_t* hits) const;

  Node* root_ = nullptr;
  int32_t nodesPerBlock_;
  Node** blocks_ = nullptr;
  int32_t blockCount_ = 0;
  int32_t usedInLastBlock_ = 0;
  Node* freeList_ = nullptr;
  int32_t nodesInUse_ = 0;
};
