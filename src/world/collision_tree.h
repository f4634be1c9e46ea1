// The collision tree: an R-tree over integer rectangles (inclusive edges)
// with the quadratic split, at most six branches a node and at least two in
// every node but the root. Underfilled nodes left by a removal have their
// entries inserted again. Nodes come from blocks of 1024 and are recycled
// through a free list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SCollisionRect {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

constexpr int32_t COLLISION_TREE_BRANCHES = 6;
constexpr int32_t COLLISION_TREE_MIN_FILL = 2;

struct SCollisionNode;

// A branch as a value: its rectangle and, in an inner node, its child or, in
// a leaf, its data.
struct SCollisionBranch {
  SCollisionRect rect;
  SCollisionNode* child;
  void* data;
};

// A node keeps its rectangles together (what every walk reads) and the child
// or data pointers after them.
struct alignas(64) SCollisionNode {
  int32_t count;
  int32_t level;  // 0 a leaf; -1 fresh from the store
  SCollisionRect rects[COLLISION_TREE_BRANCHES];
  void* pointers[COLLISION_TREE_BRANCHES];

  SCollisionNode* Child(int32_t i) const { return static_cast<SCollisionNode*>(pointers[i]); }
  void* Data(int32_t i) const { return pointers[i]; }
  SCollisionBranch Branch(int32_t i) const {
    return level > 0 ? SCollisionBranch{rects[i], Child(i), nullptr} : SCollisionBranch{rects[i], nullptr, pointers[i]};
  }
  void SetBranch(int32_t i, const SCollisionBranch& b) {
    rects[i] = b.rect;
    pointers[i] = b.child ? static_cast<void*>(b.child) : b.data;
  }
};

// Blocks of nodes; returned nodes go to the head of a free list.
class CCollisionNodeStore {
 public:
  CCollisionNodeStore();
  ~CCollisionNodeStore();
  CCollisionNodeStore(const CCollisionNodeStore&) = delete;
  CCollisionNodeStore& operator=(const CCollisionNodeStore&) = delete;

  // A node with count 0 and level -1.
  SCollisionNode* Take();
  void Give(SCollisionNode* node);

 private:
  void AddBlock();
  static constexpr int32_t kBlockNodes = 1024;
  std::vector<void*> m_blocks;       // as allocated
  SCollisionNode* m_last = nullptr;  // the last block's first node
  int32_t m_usedInLast = 0;
  SCollisionNode* m_free = nullptr;
};

// A leaf callback: nonzero to go on, 0 to stop the whole query.
using CollisionTreeCallback = int (*)(void* data, void* context);

class CCollisionTree {
 public:
  CCollisionTree();
  virtual ~CCollisionTree();
  CCollisionTree(const CCollisionTree&) = delete;
  CCollisionTree& operator=(const CCollisionTree&) = delete;

  void Insert(const SCollisionRect& rect, void* data, int32_t level);
  // 0 when the entry was found under branches overlapping rect and removed,
  // 1 when not found.
  int32_t Remove(const SCollisionRect& rect, void* data);
  // The same for an entry whose rectangle is exactly rect: only branches that
  // contain rect are searched (every branch above an entry contains it).
  int32_t RemoveExact(const SCollisionRect& rect, void* data);
  SCollisionNode* Root() const { return m_root; }
  // The cover of the root's branches (an empty root gives the zero rectangle).
  SCollisionRect Cover() const;

 private:
  void InsertFromRoot(const SCollisionBranch& branch, int32_t level);
  bool InsertAt(SCollisionNode* node, const SCollisionRect& rect, void* data, SCollisionNode* child, int32_t level,
                SCollisionNode** sibling);
  bool AddBranch(SCollisionNode* node, const SCollisionBranch& branch, SCollisionNode** sibling);
  void Split(SCollisionNode* node, const SCollisionBranch& extra, SCollisionNode** sibling);
  bool RemoveAt(SCollisionNode* node, const SCollisionRect& rect, void* data, bool exact,
                std::vector<SCollisionNode*>& reinsert);
  int32_t RemoveEntry(const SCollisionRect& rect, void* data, bool exact);

  CCollisionNodeStore m_store;
  SCollisionNode* m_root;
};

// Whether two rectangles overlap (touching edges count).
inline bool CollisionRect_Overlap(const SCollisionRect& a, const SCollisionRect& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}
SCollisionRect CollisionRect_Union(const SCollisionRect& a, const SCollisionRect& b);
// The cover of a node's branches.
SCollisionRect CollisionNode_Cover(const SCollisionNode* node);

// Depth-first from node, branches in order: every leaf branch overlapping
// rect counts a hit and goes to the callback (when one is given). 0 when a
// callback stopped the query, else 1.
int32_t CollisionTree_Query(CCollisionTree* tree, SCollisionNode* node, const SCollisionRect& rect, int32_t* hits,
                            CollisionTreeCallback callback, void* context);
// The same for the segment from (x1, y1) to (x2, y2): a branch is visited
// when the segment crosses its box taken as [minX, maxX + 1) x [minY, maxY + 1).
int32_t CollisionTree_QueryLine(CCollisionTree* tree, SCollisionNode* node, float x1, float y1, float x2, float y2,
                                int32_t* hits, CollisionTreeCallback callback, void* context);

// Checks the tree's shape: levels falling by one towards the leaves, counts
// within 2..6 (the root 0..6, an inner root at least 2), each inner branch
// the exact cover of its child. False with the first fault in why.
bool CollisionTree_Check(const CCollisionTree* tree, std::string* why);
// Every leaf's data, depth-first.
void CollisionTree_Leaves(const CCollisionTree* tree, std::vector<void*>& out);
