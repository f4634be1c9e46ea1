// Orders that walks rely on, under churn: the running room's active list by
// depth (creation at mixed depths, destruction in mixed orders, depth changes,
// deactivation and activation), the object types' instance lists, and the
// managed layers made for depths.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

#include "world/layers.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Version-1 content: depths are not tied to layers.
const char* kObjects =
    "major 1\n"
    "object a\nend\n"
    "object b parent a\nend\n"
    "object c parent b\nend\n";

class ActiveOrderTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Layers_InitPools();
  }
  static std::vector<CGameInstance*> Active() {
    std::vector<CGameInstance*> list;
    for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) list.push_back(i);
    return list;
  }
  static std::vector<CGameInstance*> Deactivated() {
    std::vector<CGameInstance*> list;
    for (CGameInstance* i = Run_Room->m_pFirstDeactivated; i; i = i->m_pNext) list.push_back(i);
    return list;
  }
  static std::vector<CGameInstance*> Listed(const SLinkedList<CGameInstance>& list) {
    std::vector<CGameInstance*> items;
    for (auto* n = list.head; n; n = n->next) items.push_back(n->item);
    return items;
  }
  static void Destroy(CGameInstance* i) {
    Instance_MarkRemoved(i);
  }
  static void SetActive(CGameInstance* i, bool active) {
    i->SetDeactivated(!active);
    PendingActivationList.push_back(i);
  }
};

// One case: a script of steps and the active list it leaves, by the place of
// each instance in creation order. Steps: "cD" creates at depth D; "sK=D"
// sets instance K's depth (D may be "nan"); "xK" deactivates and "rK"
// reactivates K; "kK" destroys K; "u" applies the pending lists; "m" removes
// the destroyed instances.
struct SOrderCase {
  const char* name;
  const char* script;
  std::vector<int> order;
};

float ParseDepth(const std::string& text) {
  return text == "nan" ? std::numeric_limits<float>::quiet_NaN() : std::strtof(text.c_str(), nullptr);
}

TEST_F(ActiveOrderTest, ScriptsLeaveTheActiveListInDepthOrder) {
  const SOrderCase cases[] = {
      {"created at 0 10 0 5", "c0 c10 c0 c5", {0, 2, 3, 1}},
      {"a lower depth than all goes first", "c5 c3 c-2", {2, 1, 0}},
      {"equal depths: the newest last", "c0 c10 c10 c20 c10", {0, 1, 2, 4, 3}},
      {"a depth change goes after the equal ones", "c0 c10 c10 c20 s0=10 u", {1, 2, 0, 3}},
      {"fractional depths", "c1 c2 c3 s2=1.5 u s0=2.5 u c2", {2, 1, 3, 0}},
      {"depth changes are placed in the order they were asked", "c0 c0 c0 s2=5 s0=5 u", {1, 2, 0}},
      {"a changed depth waits for the pending lists", "c0 c5 s0=9 c7", {0, 1, 2}},
      {"activation goes after the equal ones", "c0 c0 c0 x0 u r0 u", {1, 2, 0}},
      {"deactivated with a new depth", "c0 c4 c8 x0 u s0=6 u r0 u", {1, 0, 2}},
      {"deactivated and reactivated in one phase stays", "c0 c0 x0 r0 u", {0, 1}},
      {"destroyed between equal depths", "c3 c1 c2 c1 k1 m c1", {3, 4, 2, 0}},
      {"destroyed waits for the removal pass", "c1 c1 k0 c1", {0, 1, 2}},
      {"a destroyed instance keeps its place through a depth change", "c1 c2 k0 s0=9 u c1", {0, 2, 1}},
      {"negative and positive", "c-10 c10 c-5 c5 c0 c-10", {0, 5, 2, 4, 3, 1}},
      // A depth that compares with nothing stops every walk: later instances
      // of smaller depth go right after it, and the list stays out of order
      // once it has gone.
      {"a NaN depth", "c1 c5 s0=nan u c3 c7 c0", {1, 0, 4, 2, 3}},
      {"after a NaN depth went", "c1 c5 s0=nan u c3 c7 c0 k0 m c4", {1, 4, 2, 5, 3}},
      {"ordered again", "c1 c5 s0=nan u c3 c7 c0 k0 m c4 k1 m c2", {4, 6, 2, 5, 3}},
      {"a NaN depth in an empty list", "c1 s0=nan u c-1 c2", {0, 1, 2}},
  };
  for (const SOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(kObjects));
    // Ids name them: a freed instance's memory serves the next one.
    std::vector<CGameInstance*> made;
    std::vector<int32_t> ids;
    std::istringstream steps(c.script);
    for (std::string step; steps >> step;) {
      const char op = step[0];
      if (op == 'c') {
        made.push_back(Room_Running()->CreateInstanceDepth(std::atoi(step.c_str() + 1), 0, 0, 0));
        ids.push_back(made.back()->m_id);
        continue;
      }
      if (op == 'u') {
        UpdateActiveLists();
        continue;
      }
      if (op == 'm') {
        Run_Room->RemoveMarkedInstances();
        continue;
      }
      const size_t k = size_t(std::atoi(step.c_str() + 1));
      ASSERT_LT(k, made.size()) << step;
      CGameInstance* i = made[k];
      if (op == 's') i->SetDepth(ParseDepth(step.substr(step.find('=') + 1)));
      if (op == 'x') SetActive(i, false);
      if (op == 'r') SetActive(i, true);
      if (op == 'k') Destroy(i);
    }
    std::vector<int> order;
    for (CGameInstance* i : Active()) order.push_back(int(std::find(ids.begin(), ids.end(), i->m_id) - ids.begin()));
    EXPECT_EQ(order, c.order);
    TearDown();
    SetUp();
  }
}

// The placing rule, kept in a plain vector: from the end towards the head
// while the depth is less than the placed one's, then right after.
struct SModelEntry {
  CGameInstance* instance;
  float sortedDepth;
};

void ModelPlace(std::vector<SModelEntry>& list, CGameInstance* i, float depth) {
  size_t k = list.size();
  while (k > 0 && depth < list[k - 1].sortedDepth) --k;
  list.insert(list.begin() + std::ptrdiff_t(k), SModelEntry{i, depth});
}

void ModelTake(std::vector<SModelEntry>& list, CGameInstance* i) {
  for (size_t k = 0; k < list.size(); ++k)
    if (list[k].instance == i) {
      list.erase(list.begin() + std::ptrdiff_t(k));
      return;
    }
}

bool ModelHolds(const std::vector<SModelEntry>& list, const CGameInstance* i) {
  for (const SModelEntry& e : list)
    if (e.instance == i) return true;
  return false;
}

// Long random churn against the rule: every instance created, destroyed,
// moved in depth, deactivated and activated again lands where the rule says,
// also while the list holds a NaN depth and after it left.
TEST_F(ActiveOrderTest, ChurnFollowsThePlacingRule) {
  ASSERT_TRUE(Load(kObjects));
  std::vector<SModelEntry> active;
  std::vector<CGameInstance*> deactivated, live;
  std::map<CGameInstance*, float> depthOf;
  std::vector<CGameInstance*> pendingDepth;
  bool pendingActivation = false;
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const float depths[] = {0, 0, 1, -1, 2.5f, -2.5f, 10, 10, -100, 3.25f, 0.125f, 7, -7, 1e6f, -1e6f};
  auto apply = [&] {
    if (pendingActivation) {
      for (size_t k = 0; k < deactivated.size();) {
        CGameInstance* i = deactivated[k];
        if (!i->m_deactivated) {
          deactivated.erase(deactivated.begin() + std::ptrdiff_t(k));
          ModelPlace(active, i, depthOf[i]);
        } else {
          ++k;
        }
      }
      std::vector<SModelEntry> kept;
      for (const SModelEntry& e : active)
        if (e.instance->m_deactivated) deactivated.push_back(e.instance);
        else kept.push_back(e);
      active.swap(kept);
      pendingActivation = false;
    }
    std::vector<CGameInstance*> moved;
    for (CGameInstance* i : pendingDepth)
      if (!i->m_marked && !i->m_deactivated && ModelHolds(active, i)) {
        ModelTake(active, i);
        moved.push_back(i);
      }
    for (CGameInstance* i : moved) ModelPlace(active, i, depthOf[i]);
    pendingDepth.clear();
    UpdateActiveLists();
  };
  auto check = [&](int step) {
    std::vector<CGameInstance*> expected;
    for (const SModelEntry& e : active) expected.push_back(e.instance);
    ASSERT_EQ(Active(), expected) << "step " << step;
    ASSERT_EQ(Deactivated(), deactivated) << "step " << step;
    ASSERT_EQ(Run_Room->m_activeCount, int32_t(expected.size()));
  };
  for (int step = 0; step < 6000; ++step) {
    const uint32_t op = next(100);
    if (op < 30 || live.size() < 4) {
      const float d = depths[next(std::size(depths))];
      CGameInstance* i = Room_Running()->CreateInstance(0, 0, 0);
      i->SetDepth(d);  // made at 0, moved when the pending lists are applied
      depthOf[i] = 0;
      ModelPlace(active, i, 0);
      live.push_back(i);
      if (d != 0) {
        depthOf[i] = d;
        pendingDepth.push_back(i);
      }
    } else {
      CGameInstance* i = live[next(uint32_t(live.size()))];
      if (op < 50) {
        if (i->m_deactivated || i->m_marked) continue;
        Destroy(i);
      } else if (op < 70) {
        float d = depths[next(std::size(depths))];
        if (next(200) == 0) d = std::numeric_limits<float>::quiet_NaN();
        if (d == depthOf[i]) continue;
        if (std::find(pendingDepth.begin(), pendingDepth.end(), i) == pendingDepth.end()) pendingDepth.push_back(i);
        depthOf[i] = d;
        i->SetDepth(d);
      } else if (op < 85) {
        if (i->m_marked) continue;
        SetActive(i, bool(i->m_deactivated));
        pendingActivation = true;
      } else if (op < 95) {
        apply();
      } else {
        // The marked instances of the active list go (read before they are freed).
        std::vector<SModelEntry> kept;
        std::vector<CGameInstance*> gone;
        for (const SModelEntry& e : active)
          if (e.instance->m_marked) gone.push_back(e.instance);
          else kept.push_back(e);
        Run_Room->RemoveMarkedInstances();
        active.swap(kept);
        for (CGameInstance* g : gone) {
          live.erase(std::find(live.begin(), live.end(), g));
          depthOf.erase(g);
          pendingDepth.erase(std::remove(pendingDepth.begin(), pendingDepth.end(), g), pendingDepth.end());
        }
      }
    }
    // Too many NaN depths keep the list out of order: drop them now and then.
    if (step % 1000 == 999) {
      for (CGameInstance* l : live)
        if (std::isnan(depthOf[l]) && !l->m_marked && !l->m_deactivated) Destroy(l);
    }
    if (step % 7 == 0) {
      apply();
      check(step);
    }
  }
  apply();
  check(-1);
}

// Object types keep their instances in creation order; leaving takes one out
// wherever it stands, and a change of object or an activation appends again.
TEST_F(ActiveOrderTest, InstanceListsKeepTheirOrderThroughRemovals) {
  ASSERT_TRUE(Load(kObjects));
  const int32_t a = Object_Find("a"), b = Object_Find("b"), c = Object_Find("c");
  CGameObject *A = Object_Get(a), *B = Object_Get(b), *C = Object_Get(c);
  std::vector<CGameInstance*> m;
  for (int32_t o : {a, b, c, a, c, b, c, a}) m.push_back(Room_Running()->CreateInstance(o, 0, 0));
  using V = std::vector<CGameInstance*>;
  EXPECT_EQ(Listed(A->m_Instances), (V{m[0], m[3], m[7]}));
  EXPECT_EQ(Listed(C->m_Instances), (V{m[2], m[4], m[6]}));
  EXPECT_EQ(Listed(A->m_InstancesRecursive), m);
  EXPECT_EQ(Listed(B->m_InstancesRecursive), (V{m[1], m[2], m[4], m[5], m[6]}));

  // Destroyed in a mixed order: from the middle, the tail and the head.
  const uint64_t removalsA = A->m_InstancesRecursive.removals, removalsC = C->m_Instances.removals;
  for (int k : {4, 7, 0}) Destroy(m[size_t(k)]);
  Run_Room->RemoveMarkedInstances();
  EXPECT_EQ(Listed(A->m_Instances), (V{m[3]}));
  EXPECT_EQ(Listed(C->m_Instances), (V{m[2], m[6]}));
  EXPECT_EQ(Listed(C->m_InstancesRecursive), (V{m[2], m[6]}));
  EXPECT_EQ(Listed(B->m_InstancesRecursive), (V{m[1], m[2], m[5], m[6]}));
  EXPECT_EQ(Listed(A->m_InstancesRecursive), (V{m[1], m[2], m[3], m[5], m[6]}));
  EXPECT_EQ(A->m_InstancesRecursive.count, 5);
  EXPECT_EQ(A->m_InstancesRecursive.removals, removalsA + 3);
  EXPECT_EQ(C->m_Instances.removals, removalsC + 1);

  // A change of object appends to the new lists and leaves the old ones.
  m[2]->ChangeObject(a);
  UpdateActiveLists();
  EXPECT_EQ(Listed(A->m_Instances), (V{m[3], m[2]}));
  EXPECT_EQ(Listed(C->m_Instances), (V{m[6]}));
  EXPECT_EQ(Listed(B->m_InstancesRecursive), (V{m[1], m[5], m[6]}));
  EXPECT_EQ(Listed(A->m_InstancesRecursive), (V{m[1], m[3], m[5], m[6], m[2]}));

  // Deactivation leaves the lists; activation appends again.
  SetActive(m[1], false);
  UpdateActiveLists();
  EXPECT_EQ(Listed(B->m_Instances), (V{m[5]}));
  EXPECT_EQ(Listed(A->m_InstancesRecursive), (V{m[3], m[5], m[6], m[2]}));
  SetActive(m[1], true);
  UpdateActiveLists();
  EXPECT_EQ(Listed(B->m_Instances), (V{m[5], m[1]}));
  EXPECT_EQ(Listed(A->m_InstancesRecursive), (V{m[3], m[5], m[6], m[2], m[1]}));

  // The same instance listed twice leaves from the head first.
  A->AddInstance(m[3]);
  EXPECT_EQ(Listed(A->m_Instances), (V{m[3], m[2], m[3]}));
  A->RemoveInstance(m[3]);
  EXPECT_EQ(Listed(A->m_Instances), (V{m[2], m[3]}));
  EXPECT_EQ(Listed(A->m_InstancesRecursive), (V{m[5], m[6], m[2], m[1], m[3]}));
  // Removing what a list does not hold changes nothing, not even the count of removals.
  const uint64_t before = C->m_Instances.removals;
  C->RemoveInstance(m[3]);
  EXPECT_EQ(C->m_Instances.removals, before);
  EXPECT_EQ(Listed(C->m_Instances), (V{m[6]}));
}

// An instance destroyed while its change of object waits leaves the lists it
// is still in (those of its previous object), not only its new object's.
TEST_F(ActiveOrderTest, AnInstanceFreedWithAChangePendingLeavesItsOldLists) {
  ASSERT_TRUE(Load(kObjects));
  CGameObject *A = Object_Get(Object_Find("a")), *C = Object_Get(Object_Find("c"));
  CGameInstance* kept = Room_Running()->CreateInstance(Object_Find("c"), 0, 0);
  CGameInstance* changed = Room_Running()->CreateInstance(Object_Find("c"), 0, 0);
  changed->ChangeObject(Object_Find("a"));
  Destroy(changed);
  Run_Room->RemoveMarkedInstances();
  EXPECT_EQ(Listed(C->m_Instances), (std::vector<CGameInstance*>{kept}));
  EXPECT_EQ(Listed(A->m_InstancesRecursive), (std::vector<CGameInstance*>{kept}));
  EXPECT_EQ(A->m_Instances.count, 0);
}

// A walk that saw a node ahead asks whether it is still listed there.
TEST_F(ActiveOrderTest, ListsAnswerWhetherANodeIsStillTheirs) {
  ASSERT_TRUE(Load(kObjects));
  CGameObject *A = Object_Get(Object_Find("a")), *B = Object_Get(Object_Find("b"));
  CGameInstance* x = Room_Running()->CreateInstance(Object_Find("a"), 0, 0);
  CGameInstance* y = Room_Running()->CreateInstance(Object_Find("a"), 0, 0);
  auto* nodeX = A->m_Instances.head;
  auto* nodeY = nodeX->next;
  EXPECT_TRUE(A->m_Instances.Holds(nodeX, x));
  EXPECT_FALSE(A->m_Instances.Holds(nodeX, y));
  EXPECT_FALSE(B->m_Instances.Holds(nodeX, x));
  A->RemoveInstance(x);
  EXPECT_FALSE(A->m_Instances.Holds(nodeX, x));
  EXPECT_TRUE(A->m_Instances.Holds(nodeY, y));
  // The freed node serves the next append, in another list: still not A's.
  B->AddInstance(x);
  EXPECT_FALSE(A->m_Instances.Holds(nodeX, x));
  EXPECT_TRUE(B->m_Instances.Holds(B->m_Instances.head, x));
  // Cleared lists hold nothing; their instances can leave and join again.
  A->ClearInstanceLists();
  EXPECT_FALSE(A->m_Instances.Holds(nodeY, y));
  A->RemoveInstance(y);
  EXPECT_EQ(A->m_Instances.count, 0);
  A->AddInstance(y);
  EXPECT_EQ(Listed(A->m_Instances), (std::vector<CGameInstance*>{y}));
  EXPECT_EQ(Listed(B->m_Instances), (std::vector<CGameInstance*>{x}));
}

// Version-2 content: an instance goes on the managed layer of its depth,
// made in depth order when there is none; emptied managed layers go.
TEST_F(ActiveOrderTest, ManagedLayersOfManyDepthsStayInOrder) {
  ASSERT_TRUE(Load("object a\nend\n"));
  ASSERT_TRUE(Run_Version2);
  CGameRoom* room = Room_Running();
  auto depths = [&] {
    std::vector<std::pair<int32_t, int>> list;  // depth, managed
    for (CRoomLayer* l = room->m_pFirstLayer; l; l = l->m_pNext) list.push_back({l->m_depth, int(l->m_managed)});
    return list;
  };
  using D = std::vector<std::pair<int32_t, int>>;
  CRoomLayer* named = room->CreateNamedLayer(5, "named");
  std::vector<CGameInstance*> m;
  for (int32_t d : {5, -3, 10, 5, 0, -3, 7}) m.push_back(room->CreateInstanceDepth(d, 0, 0, 0));
  EXPECT_EQ(depths(), (D{{-3, 1}, {0, 1}, {5, 0}, {5, 1}, {7, 1}, {10, 1}}));
  EXPECT_EQ(m[0]->m_layerId, m[3]->m_layerId);
  EXPECT_NE(m[0]->m_layerId, named->m_id);
  EXPECT_EQ(room->FindLayer(m[0]->m_layerId)->m_count, 2);

  // The last instance of a depth takes its managed layer with it.
  Destroy(m[4]);
  Destroy(m[0]);
  room->RemoveMarkedInstances();
  EXPECT_EQ(depths(), (D{{-3, 1}, {5, 0}, {5, 1}, {7, 1}, {10, 1}}));
  m.push_back(room->CreateInstanceDepth(0, 0, 0, 0));
  m.push_back(room->CreateInstanceDepth(6, 0, 0, 0));
  m.push_back(room->CreateInstanceDepth(-50, 0, 0, 0));
  EXPECT_EQ(depths(), (D{{-50, 1}, {-3, 1}, {0, 1}, {5, 0}, {5, 1}, {6, 1}, {7, 1}, {10, 1}}));

  // A lone instance's layer follows its depth; a new depth of a shared
  // layer moves the instance to the managed layer of that depth.
  m[6]->SetDepth(8);
  EXPECT_EQ(depths(), (D{{-50, 1}, {-3, 1}, {0, 1}, {5, 0}, {5, 1}, {6, 1}, {8, 1}, {10, 1}}));
  m[1]->SetDepth(10);
  EXPECT_EQ(depths(), (D{{-50, 1}, {-3, 1}, {0, 1}, {5, 0}, {5, 1}, {6, 1}, {8, 1}, {10, 1}}));
  EXPECT_EQ(m[1]->m_layerId, m[2]->m_layerId);
  m[8]->SetDepth(10);  // alone at 6: its layer merges into the managed one of 10
  EXPECT_EQ(depths(), (D{{-50, 1}, {-3, 1}, {0, 1}, {5, 0}, {5, 1}, {8, 1}, {10, 1}}));
  EXPECT_EQ(m[8]->m_layerId, m[2]->m_layerId);
  m[9]->SetDepth(5);  // alone at -50, deeper: it merges into the first managed layer of 5
  EXPECT_EQ(depths(), (D{{-3, 1}, {0, 1}, {5, 0}, {5, 1}, {8, 1}, {10, 1}}));
  EXPECT_EQ(m[9]->m_layerId, m[3]->m_layerId);
  m[6]->SetDepth(5);  // alone at 8, shallower: its layer goes before those of 5
  EXPECT_EQ(depths(), (D{{-3, 1}, {0, 1}, {5, 1}, {5, 0}, {5, 1}, {10, 1}}));
  // An instance made at 5 joins the first managed layer of that depth.
  CGameInstance* joined = room->CreateInstanceDepth(5, 0, 0, 0);
  EXPECT_EQ(joined->m_layerId, m[6]->m_layerId);

  // An element at a depth without a managed layer: mode 1 makes one.
  CLayerSpriteElement* sprite = ElementPool_GetSprite();
  EXPECT_GE(room->AddElementAtDepth(20, sprite, false, 1), 0);
  EXPECT_EQ(depths().back(), (std::pair<int32_t, int>{20, 1}));
  CLayerSpriteElement* other = ElementPool_GetSprite();
  EXPECT_GE(room->AddElementAtDepth(-3, other, false, 0), 0);
  EXPECT_EQ(other->layer, room->FindLayer(m[5]->m_layerId));
}

// Layers kept by the rule in a plain vector, for long churn: a managed layer
// of a depth goes before the first layer of a greater depth, an instance
// joins the first managed layer of its depth, an emptied managed layer goes.
struct SModelLayer {
  int32_t depth;
  bool managed;
  int32_t id;  // -1 until the room's layer is known
  int32_t count;
};

struct SLayerChurnCase {
  const char* name;
  int32_t range;  // depths from [-range, range]
  int steps;
  int destroyPercent;
  int namedPercent;  // new named layers, and instances made on them
  int askPercent;    // questions about a depth between the changes
  int pattern;       // 0 spread, 1 rising, 2 falling
};

TEST_F(ActiveOrderTest, ManagedLayersFollowTheRuleThroughChurn) {
  const SLayerChurnCase cases[] = {
      {"few depths, much reuse", 12, 2500, 35, 4, 10, 0},
      {"spread depths, mostly new ones", 4000, 3000, 20, 2, 5, 0},
      {"spread depths, no questions between", 4000, 3000, 30, 0, 0, 0},
      {"questions after every few new depths", 600, 2500, 25, 5, 40, 0},
      {"rising depths", 100000, 1500, 25, 3, 10, 1},
      {"falling depths", 100000, 1500, 25, 3, 10, 2},
  };
  for (const SLayerChurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load("object a\nend\n"));
    CGameRoom* room = Room_Running();
    std::vector<SModelLayer> model;
    std::vector<CGameInstance*> live;
    std::map<int32_t, int32_t> layerIdOf;  // instance id -> its layer's id
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % n;
    };
    auto modelFirstManaged = [&](int32_t d) -> SModelLayer* {
      for (SModelLayer& l : model)
        if (l.depth == d && l.managed) return &l;
      return nullptr;
    };
    auto modelInsert = [&](const SModelLayer& layer) -> SModelLayer& {
      size_t k = 0;
      while (k < model.size() && model[k].depth <= layer.depth) ++k;
      return *model.insert(model.begin() + std::ptrdiff_t(k), layer);
    };
    auto modelById = [&](int32_t id) -> SModelLayer* {
      for (SModelLayer& l : model)
        if (l.id == id) return &l;
      return nullptr;
    };
    for (int step = 0; step < c.steps; ++step) {
      const uint32_t roll = next(100);
      int32_t depth = int32_t(next(uint32_t(2 * c.range + 1))) - c.range;
      if (c.pattern == 1) depth = -c.range + 3 * step + int32_t(next(3));
      if (c.pattern == 2) depth = c.range - 3 * step - int32_t(next(3));
      if (roll < uint32_t(c.destroyPercent) && !live.empty()) {
        // One to three go in one removal pass.
        for (uint32_t n = 1 + next(3); n > 0 && !live.empty(); --n) {
          const size_t k = next(uint32_t(live.size()));
          CGameInstance* gone = live[k];
          live.erase(live.begin() + std::ptrdiff_t(k));
          SModelLayer* l = modelById(layerIdOf[gone->m_id]);
          ASSERT_NE(l, nullptr);
          --l->count;
          if (l->managed && l->count == 0) model.erase(model.begin() + (l - model.data()));
          layerIdOf.erase(gone->m_id);
          Destroy(gone);
        }
        room->RemoveMarkedInstances();
      } else if (roll < uint32_t(c.destroyPercent + c.namedPercent)) {
        if (next(2) == 0) {
          CRoomLayer* named = room->CreateNamedLayer(depth, "named");
          modelInsert(SModelLayer{depth, false, named->m_id, 0});
        } else {
          std::vector<SModelLayer*> named;
          for (SModelLayer& l : model)
            if (!l.managed) named.push_back(&l);
          if (named.empty()) continue;
          SModelLayer* l = named[next(uint32_t(named.size()))];
          CGameInstance* i = room->CreateInstanceLayer(room->FindLayer(l->id), 0, 0, 0);
          ++l->count;
          live.push_back(i);
          layerIdOf[i->m_id] = l->id;
        }
      } else if (roll < uint32_t(c.destroyPercent + c.namedPercent + c.askPercent)) {
        SModelLayer* want = modelFirstManaged(depth);
        CRoomLayer* got = room->FirstLayerAt(depth, true);
        ASSERT_EQ(got != nullptr, want != nullptr) << "step " << step << " depth " << depth;
        if (got) { EXPECT_EQ(got->m_id, want->id) << "step " << step << " depth " << depth; }
      } else {
        SModelLayer* target = modelFirstManaged(depth);
        CGameInstance* i = room->CreateInstanceDepth(depth, 0, 0, 0);
        if (!target) {
          target = &modelInsert(SModelLayer{depth, true, i->m_layerId, 0});
        } else {
          EXPECT_EQ(i->m_layerId, target->id) << "step " << step << " depth " << depth;
        }
        ++target->count;
        live.push_back(i);
        layerIdOf[i->m_id] = target->id;
      }
      std::vector<std::pair<int32_t, int32_t>> got, want;  // depth, id
      for (CRoomLayer* l = room->m_pFirstLayer; l; l = l->m_pNext) got.push_back({l->m_depth, l->m_id});
      for (const SModelLayer& l : model) want.push_back({l.depth, l.id});
      ASSERT_EQ(got, want) << "step " << step;
    }
    TearDown();
    SetUp();
  }
}

}  }  // namespace
