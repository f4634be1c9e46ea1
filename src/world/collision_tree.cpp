/*
 * An R-tree over integer rectangles: inner nodes hold child nodes with their covers, and leaves at
 * level 0 hold data pointers. Insertion goes down by least growth and splits full nodes on the way
 * back up, where a split root gets a new root above it. Removal takes out one leaf entry, tightens
 * the covers above it and inserts the branches of underfilled nodes again. Nodes come from a store
 * that carves them from blocks and reuses returned ones. Queries go down through the branches they
 * touch until a callback returns 0, and the tree must not change during such a walk.
 */
#include "world/collision_tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/memory.h"

namespace {

// The edges become floats before the subtraction, because an int32_t difference of far corners
// could overflow. A box with equal minX and maxX has area 0.
float Area(const SCollisionRect& r) { return (float(r.maxX) - float(r.minX)) * (float(r.maxY) - float(r.minY)); }

// Shared edges count as inside, so a rectangle contains itself; RemoveExact relies on this when a
// cover equals the entry.
bool Contains(const SCollisionRect& outer, const SCollisionRect& inner) {
  return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX && outer.maxY >= inner.maxY;
}

// The last branch moves into the removed one's place.
void DropBranch(SCollisionNode* node, int32_t i) {
  // Branch order is not kept, so a loop must not simply go on after a drop; RemoveAt returns at
  // once. For the last branch the copy goes onto itself and only the count falls.
  node->rects[i] = node->rects[node->count - 1];
  node->pointers[i] = node->pointers[node->count - 1];
  --node->count;
}

}  // namespace

SCollisionRect CollisionRect_Union(const SCollisionRect& a, const SCollisionRect& b) {
  return SCollisionRect{std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
                        std::max(a.maxY, b.maxY)};
}

SCollisionRect CollisionNode_Cover(const SCollisionNode* node) {
  // The root of an empty tree comes through here and gets a value-initialised rectangle.
  if (node->count <= 0) return SCollisionRect{};
  SCollisionRect cover = node->rects[0];
  for (int32_t i = 1; i < node->count; ++i) cover = CollisionRect_Union(cover, node->rects[i]);
  return cover;
}

// ---- Node store --------------------------------------------------------------

CCollisionNodeStore::CCollisionNodeStore() { AddBlock(); }

// Frees the raw addresses, not the aligned ones. All nodes go with their blocks, so none has to be
// given back first.
CCollisionNodeStore::~CCollisionNodeStore() {
  for (void* block : m_blocks) MemoryManager::Free(block);
}

// A block of nodes on a cache-line boundary.
void CCollisionNodeStore::AddBlock() {
  constexpr uint64_t kAlign = alignof(SCollisionNode);
  void* raw = MemoryManager::Alloc(uint64_t(kBlockNodes) * sizeof(SCollisionNode) + kAlign, __FILE__, __LINE__, false);
  // Rounds up to the alignment, for which the extra kAlign bytes leave room: with an alignment of
  // 64, address 1000 becomes 1024.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + kAlign - 1) & ~uintptr_t(kAlign - 1);
  m_blocks.push_back(raw);
  m_last = reinterpret_cast<SCollisionNode*>(at);
  m_usedInLast = 0;
}

SCollisionNode* CCollisionNodeStore::Take() {
  SCollisionNode* node;
  if (m_free) {
    node = m_free;
    // The first bytes of a free node hold the pointer to the next free one, so the free list needs
    // no memory of its own.
    std::memcpy(&m_free, static_cast<void*>(node), sizeof m_free);
  } else {
    if (m_usedInLast == kBlockNodes) AddBlock();
    node = m_last + m_usedInLast++;
  }
  node->count = 0;
  // Marks the level as unset until the caller assigns one; CheckNode reports a node left this way.
  node->level = -1;
  return node;
}

void CCollisionNodeStore::Give(SCollisionNode* node) {
  // Overwrites the start of the node, so whatever is still needed from it must be read before this
  // call.
  std::memcpy(static_cast<void*>(node), &m_free, sizeof m_free);
  m_free = node;
}

// ---- Tree --------------------------------------------------------------------

CCollisionTree::CCollisionTree() {
  // An empty tree is one empty leaf, so the root is there from the start and queries need no null
  // test.
  m_root = m_store.Take();
  m_root->level = 0;
}

CCollisionTree::~CCollisionTree() = default;

SCollisionRect CCollisionTree::Cover() const { return CollisionNode_Cover(m_root); }

void CCollisionTree::Insert(const SCollisionRect& rect, void* data, int32_t level) {
  InsertFromRoot(SCollisionBranch{rect, nullptr, data}, level);
}

void CCollisionTree::InsertFromRoot(const SCollisionBranch& branch, int32_t level) {
  SCollisionNode* sibling = nullptr;
  if (!InsertAt(m_root, branch.rect, branch.data, branch.child, level, &sibling)) return;
  // The root split: a new root one level higher over the two halves.
  SCollisionNode* root = m_store.Take();
  // The tree grows taller here, at the top, which keeps every leaf at level 0 and at the same
  // depth.
  root->level = m_root->level + 1;
  root->SetBranch(0, SCollisionBranch{CollisionNode_Cover(m_root), m_root, nullptr});
  root->SetBranch(1, SCollisionBranch{CollisionNode_Cover(sibling), sibling, nullptr});
  root->count = 2;
  m_root = root;
}

bool CCollisionTree::InsertAt(SCollisionNode* node, const SCollisionRect& rect, void* data, SCollisionNode* child,
                              int32_t level, SCollisionNode** sibling) {
  // Data goes in at level 0; a branch put back after a removal goes in at the level of the node it
  // came from. The result tells whether this node split, with the new half in sibling.
  if (node->level <= level) return AddBranch(node, SCollisionBranch{rect, child, data}, sibling);
  // The branch that grows least; then the smaller one; then the first.
  int32_t best = 0;
  float bestGrowth = 0, bestArea = 0;
  for (int32_t i = 0; i < node->count; ++i) {
    const float area = Area(node->rects[i]);
    const float growth = Area(CollisionRect_Union(node->rects[i], rect)) - area;
    // A box from (4, 4) to (6, 6) inside two branches of areas 100 and 400 makes neither grow, so
    // the one of area 100 is taken.
    if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
      best = i;
      bestGrowth = growth;
      bestArea = area;
    }
  }
  SCollisionNode* chosen = node->Child(best);
  SCollisionNode* childSibling = nullptr;
  if (!InsertAt(chosen, rect, data, child, level, &childSibling)) {
    node->rects[best] = CollisionRect_Union(node->rects[best], rect);
    return false;
  }
  // The split took branches away from the chosen child, so its cover may have shrunk and is worked
  // out anew; without a split the union above is enough.
  node->rects[best] = CollisionNode_Cover(chosen);
  // The new half needs a place in this node, which may be full itself, so a split can climb to the
  // root.
  return AddBranch(node, SCollisionBranch{CollisionNode_Cover(childSibling), childSibling, nullptr}, sibling);
}

// sibling is written only when the node splits, that is when the result is true.
bool CCollisionTree::AddBranch(SCollisionNode* node, const SCollisionBranch& branch, SCollisionNode** sibling) {
  if (node->count < COLLISION_TREE_BRANCHES) {
    node->SetBranch(node->count++, branch);
    return false;
  }
  Split(node, branch, sibling);
  return true;
}

// The quadratic split of the full node and one more branch into the node
// (group 0) and a new sibling of the same level (group 1).
void CCollisionTree::Split(SCollisionNode* node, const SCollisionBranch& extra, SCollisionNode** sibling) {
  constexpr int32_t kAll = COLLISION_TREE_BRANCHES + 1;
  // The largest size of a group that still leaves the other one its minimum fill.
  constexpr int32_t kMaxGroup = kAll - COLLISION_TREE_MIN_FILL;
  SCollisionBranch b[kAll];
  for (int32_t i = 0; i < COLLISION_TREE_BRANCHES; ++i) b[i] = node->Branch(i);
  b[COLLISION_TREE_BRANCHES] = extra;
  float area[kAll];
  for (int32_t i = 0; i < kAll; ++i) area[i] = Area(b[i].rect);

  int32_t seed0 = 0, seed1 = 1;
  // The seeds are the two branches that waste most area together: unit boxes at both ends of a 10
  // by 1 strip waste 10 - 1 - 1 = 8. Overlapping boxes can give a negative waste, hence the very
  // low start.
  float worst = -FLT_MAX;
  for (int32_t i = 0; i < kAll - 1; ++i) {
    for (int32_t j = i + 1; j < kAll; ++j) {
      const float waste = Area(CollisionRect_Union(b[i].rect, b[j].rect)) - area[i] - area[j];
      if (waste > worst) {
        worst = waste;
        seed0 = i;
        seed1 = j;
      }
    }
  }
  int32_t group[kAll];
  std::fill(std::begin(group), std::end(group), -1);
  int32_t count[2] = {1, 1};
  SCollisionRect cover[2] = {b[seed0].rect, b[seed1].rect};
  float coverArea[2] = {area[seed0], area[seed1]};
  group[seed0] = 0;
  group[seed1] = 1;
  int32_t assigned = 2;
  auto assign = [&](int32_t i, int32_t g) {
    group[i] = g;
    ++count[g];
    ++assigned;
    cover[g] = CollisionRect_Union(cover[g], b[i].rect);
    coverArea[g] = Area(cover[g]);
  };
  // Each round places the branch whose choice of group matters most, and the growths are worked
  // out again because the covers have changed.
  while (assigned < kAll && count[0] < kMaxGroup && count[1] < kMaxGroup) {
    // The difference is at least 0, so starting at -1 makes sure a branch is chosen even when all
    // differences are 0.
    float biggest = -1;
    int32_t chosen = -1, chosenGroup = 0;
    for (int32_t i = 0; i < kAll; ++i) {
      if (group[i] >= 0) continue;
      const float g0 = Area(CollisionRect_Union(cover[0], b[i].rect)) - coverArea[0];
      const float g1 = Area(CollisionRect_Union(cover[1], b[i].rect)) - coverArea[1];
      const float diff = std::fabs(g1 - g0);
      // The group that grows less: growths of 20 and 50 give a difference of 30 and group 0. Equal
      // growth also means group 0.
      const int32_t prefers = g1 - g0 >= 0 ? 0 : 1;
      if (diff > biggest || (diff == biggest && count[prefers] < count[chosenGroup])) {
        biggest = diff;
        chosen = i;
        chosenGroup = prefers;
      }
    }
    assign(chosen, chosenGroup);
  }
  if (assigned < kAll) {
    // One group is full, so all that is left goes to the other and brings it to the minimum fill.
    const int32_t rest = count[0] >= kMaxGroup ? 1 : 0;
    for (int32_t i = 0; i < kAll; ++i)
      if (group[i] < 0) assign(i, rest);
  }
  SCollisionNode* other = m_store.Take();
  other->level = node->level;
  // The branches are already copied into b. Refilling the same node keeps the parent's pointer to
  // it valid, and the parent renews the cover.
  node->count = 0;
  for (int32_t i = 0; i < kAll; ++i) {
    SCollisionNode* into = group[i] == 0 ? node : other;
    into->SetBranch(into->count++, b[i]);
  }
  *sibling = other;
}

// Searches every branch that overlaps rect until the data is found, so passing Cover() searches
// the whole tree.
int32_t CCollisionTree::Remove(const SCollisionRect& rect, void* data) { return RemoveEntry(rect, data, false); }

// Enters only branches that contain rect. This finds an entry by the rectangle it was inserted
// with, as each cover encloses everything below it.
int32_t CCollisionTree::RemoveExact(const SCollisionRect& rect, void* data) { return RemoveEntry(rect, data, true); }

int32_t CCollisionTree::RemoveEntry(const SCollisionRect& rect, void* data, bool exact) {
  std::vector<SCollisionNode*> reinsert;
  // 1 means the data was not found and the tree is unchanged; 0 means it was removed.
  if (!RemoveAt(m_root, rect, data, exact, reinsert)) return 1;
  // The deepest underfilled node was put on the list first: it goes last.
  for (size_t k = reinsert.size(); k-- > 0;) {
    SCollisionNode* node = reinsert[k];
    // The branches go back in at their old node's level, so whole subtrees keep their depth. The
    // node is given back only after its last branch has been read.
    for (int32_t i = 0; i < node->count; ++i) InsertFromRoot(node->Branch(i), node->level);
    m_store.Give(node);
  }
  // An inner root with a single branch adds a level without dividing anything, so its child takes
  // over. The child is read before Give overwrites the old root.
  if (m_root->level > 0 && m_root->count == 1) {
    SCollisionNode* old = m_root;
    m_root = old->Child(0);
    m_store.Give(old);
  }
  return 0;
}

bool CCollisionTree::RemoveAt(SCollisionNode* node, const SCollisionRect& rect, void* data, bool exact,
                              std::vector<SCollisionNode*>& reinsert) {
  if (node->level > 0) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (exact ? !Contains(node->rects[i], rect) : !CollisionRect_Overlap(rect, node->rects[i])) continue;
      SCollisionNode* child = node->Child(i);
      if (!RemoveAt(child, rect, data, exact, reinsert)) continue;
      if (child->count >= COLLISION_TREE_MIN_FILL) {
        node->rects[i] = CollisionNode_Cover(child);
      } else {
        // The child is only put on the list here, because inserting its branches now would change
        // nodes this recursion is still working on.
        reinsert.push_back(child);
        DropBranch(node, i);
      }
      return true;
    }
    return false;
  }
  // The leaf compares the pointer alone; rect just steers the way down. One match is removed per
  // call.
  for (int32_t i = 0; i < node->count; ++i) {
    if (node->pointers[i] != data) continue;
    DropBranch(node, i);
    return true;
  }
  return false;
}

// ---- Queries -----------------------------------------------------------------

int32_t CollisionTree_Query(CCollisionTree* tree, SCollisionNode* node, const SCollisionRect& rect, int32_t* hits,
                            CollisionTreeCallback callback, void* context) {
  // 1 means the walk ran to its end. A 0 from a callback passes up through every level and ends
  // the whole query.
  if (node->level > 0) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (CollisionRect_Overlap(rect, node->rects[i]) &&
          !CollisionTree_Query(tree, node->Child(i), rect, hits, callback, context))
        return 0;
    }
    return 1;
  }
  for (int32_t i = 0; i < node->count; ++i) {
    if (!CollisionRect_Overlap(rect, node->rects[i])) continue;
    // Counted before the callback, so the hit that ends the walk is included. With a null callback
    // the query just counts.
    if (hits) ++*hits;
    if (callback && !callback(node->pointers[i], context)) return 0;
  }
  return 1;
}

namespace {

// The segment from a start point with a non-negative width and a signed height.
struct SLineWalk {
  float sx, sy, dx, dy;
  CollisionTreeCallback callback;
  void* context;
  int32_t* hits;

  bool Crosses(const SCollisionRect& r) const {
    const float minX = float(r.minX), maxX = float(r.maxX), minY = float(r.minY), maxY = float(r.maxY);
    // A box covers whole pixels, so it ends before maxX + 1: a segment starting at x 9 can meet a
    // box from 0 to 9, one starting at 10 cannot.
    if (sx >= maxX + 1 || sx + dx < minX) return false;
    const float ey = sy + dy, ex = sx + dx;
    if (std::min(sy, ey) >= maxY + 1 || std::max(sy, ey) < minY) return false;
    const float xa = std::max(sx, minX);
    // The y at which the segment enters the box's columns. The division happens only when sx is
    // left of minX, and the first test then guarantees that dx is above 0.
    const float ya = sx >= minX ? sy : sy + (minX - sx) * dy / dx;
    // The y where the segment leaves the box's last column (at maxX + 1), so a
    // segment that crosses only that column is not missed.
    const float yb = ex <= maxX + 1 ? ey : ey + (ey - ya) * (maxX + 1 - ex) / (ex - xa);
    // For the segment (0, 0) to (20, 20) and box columns 5 to 9, ya is 5 and yb is 10. Rows 5 to 9
    // are crossed, while rows 12 to 14 are not, although the segment's bounding box covers them.
    return std::max(ya, yb) >= minY && std::min(ya, yb) < maxY + 1;
  }

  int32_t Walk(const SCollisionNode* node) const {
    for (int32_t i = 0; i < node->count; ++i) {
      if (!Crosses(node->rects[i])) continue;
      if (node->level > 0) {
        if (!Walk(node->Child(i))) return 0;
      } else {
        if (hits) ++*hits;
        if (callback && !callback(node->pointers[i], context)) return 0;
      }
    }
    return 1;
  }
};

}  // namespace

int32_t CollisionTree_QueryLine(CCollisionTree* tree, SCollisionNode* node, float x1, float y1, float x2, float y2,
                                int32_t* hits, CollisionTreeCallback callback, void* context) {
  const float tx1 = std::trunc(x1), ty1 = std::trunc(y1), tx2 = std::trunc(x2), ty2 = std::trunc(y2);
  SLineWalk walk{};
  // The left end becomes the start, so dx is not negative: (9, 2) to (3, 8) starts at (3, 8) with
  // dx 6 and dy -6. A vertical line takes the else branch with dx 0.
  if (tx1 < tx2) {
    walk.sx = tx1, walk.sy = ty1, walk.dx = tx2 - tx1, walk.dy = ty2 - ty1;
  } else {
    walk.sx = tx2, walk.sy = ty2, walk.dx = tx1 - tx2, walk.dy = ty1 - ty2;
  }
  walk.callback = callback;
  walk.context = context;
  walk.hits = hits;
  return walk.Walk(node);
}

// ---- Checks for tests ----------------------------------------------------------

namespace {

bool CheckNode(const SCollisionNode* node, bool isRoot, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (node->level < 0) return fail("a node without a level");
  if (node->count > COLLISION_TREE_BRANCHES) return fail("a node past six branches");
  // The root is exempt, since a tree with few entries cannot fill it.
  if (!isRoot && node->count < COLLISION_TREE_MIN_FILL) return fail("an underfilled node");
  if (isRoot && node->level > 0 && node->count < 2) return fail("an inner root with one branch");
  if (node->level == 0) return true;
  for (int32_t i = 0; i < node->count; ++i) {
    const SCollisionNode* child = node->Child(i);
    if (!child) return fail("an inner branch without a child");
    if (child->level != node->level - 1) return fail("a child off its level");
    const SCollisionRect cover = CollisionNode_Cover(child);
    // The cover must match exactly; one that is merely too large would still find everything but
    // fails here.
    if (std::memcmp(&cover, &node->rects[i], sizeof cover) != 0) return fail("a branch that is not its child's cover");
    if (!CheckNode(child, false, why)) return false;
  }
  return true;
}

// Goes depth first and appends, so what out already holds stays in it.
void CollectLeaves(const SCollisionNode* node, std::vector<void*>& out) {
  for (int32_t i = 0; i < node->count; ++i) {
    if (node->level == 0)
      out.push_back(node->pointers[i]);
    else
      CollectLeaves(node->Child(i), out);
  }
}

}  // namespace

bool CollisionTree_Check(const CCollisionTree* tree, std::string* why) { return CheckNode(tree->Root(), true, why); }

void CollisionTree_Leaves(const CCollisionTree* tree, std::vector<void*>& out) { CollectLeaves(tree->Root(), out); }
