// The for-in walk: the property-map phase lists the (position+1)-th
// occupied entry of the map at each step, in storage order, also when the
// loop adds and deletes properties; a prototype chain of any length is
// walked in a loop, each inherited name hidden or not by what the nearer
// levels hold when it comes.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "objects/js_services.h"
#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using ForInWalk = RuntimeTest;

// The name of the (position+1)-th occupied entry, counted from the map's start.
std::string NthOccupied(const CPropertyMap* map, int32_t position) {
  int32_t seen = 0;
  std::string name;
  bool found = false;
  map->ForEach([&](const CPropertyMap::Element& e) {
    if (found || seen++ != position) return;
    name = JS_NameOfId(e.k);
    found = true;
  });
  return found ? name : "<none>";
}

std::string Name(int i) { return "p" + std::to_string(i); }

// The changes made at a step of the walk: n new properties after the last
// one added (n > 0), or the first -n not yet deleted deleted (n < 0).
void ApplyChanges(CObjectBase* o, const std::vector<std::pair<int, int>>& changes, int step, int& next,
                  int& deleted) {
  for (const auto& [at, n] : changes) {
    if (at != step) continue;
    for (int k = 0; k < n; ++k, ++next) JS_StoreByName(o, Name(next).c_str(), RuntimeTest::Num(next), 7);
    for (int k = 0; k < -n; ++k, ++deleted) {
      SValue out;
      JS_DeleteProperty(o, &out, Name(deleted).c_str(), false);
    }
  }
}

// Each case: properties to start with, and at some steps of the walk a
// number of new properties added (n > 0) or of the first ones deleted (n < 0).
struct SCase {
  const char* name;
  int start;
  std::vector<std::pair<int, int>> changes;  // (step, n)
};

TEST_F(ForInWalk, MapPhaseTakesTheNthOccupiedEntryThroughChanges) {
  const SCase cases[] = {
      {"unchanged", 300, {}},
      {"added without growth", 20, {{3, 1}, {7, 2}}},
      {"added with growth", 40, {{5, 200}, {30, 500}}},
      {"deleted", 50, {{10, -20}, {20, -5}}},
      {"added and deleted", 60, {{2, 100}, {4, -30}, {50, 400}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CObjectBase* o = JS_NewPlainObject("Object", nullptr);
    int next = 0;
    for (; next < c.start; ++next) JS_StoreByName(o, Name(next).c_str(), Num(next), 7);
    SForInIterator it;
    JS_ForInIterator_Init(it, o, 0);
    int deleted = 0;
    for (int step = 0; it.state == 0; ++step) {
      ApplyChanges(o, c.changes, step, next, deleted);
      std::string expected = NthOccupied(o->m_pPropertyMap, it.position);
      SValue name, value;
      bool produced = JS_ForInIterator_Step(it, name, value);
      ASSERT_TRUE(produced) << step;
      EXPECT_EQ(JS_TextOf(name), expected) << step;
      SValue_Clear(name);
    }
  }
}

// The loop's walk (JS_ForInIterator_Next) of the same changes, on the
// object itself and on a prototype, and with the body adding a name for
// each name it is given: no name comes twice, every name there from start
// to end comes, a deleted one does not once deleted (the walk never ends
// while its body adds; names added may come or not).
TEST_F(ForInWalk, TheLoopGivesEachNameOnceThroughChanges) {
  struct SLoopCase {
    const char* name;
    int start;
    std::vector<std::pair<int, int>> changes;  // (step, n) as above
    bool onPrototype;
    bool addForEach;
  };
  const SLoopCase cases[] = {
      {"unchanged", 300, {}, false, false},
      {"added without growth", 20, {{3, 1}, {7, 2}}, false, false},
      {"added with growth", 40, {{0, 1}, {5, 200}, {30, 500}}, false, false},
      {"deleted", 50, {{10, -20}, {20, -5}}, false, false},
      {"added and deleted", 60, {{2, 100}, {4, -30}, {50, 400}}, false, false},
      {"a prototype added to and deleted from", 60, {{2, 100}, {4, -30}, {50, 400}}, true, false},
      {"a name added for each", 2000, {}, false, true},
  };
  for (const SLoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    CObjectBase* proto = JS_NewPlainObject("Object", nullptr);
    CObjectBase* top = JS_NewPlainObject("Object", c.onPrototype ? proto : nullptr);
    CObjectBase* o = c.onPrototype ? proto : top;
    JS_StoreByName(top, "own", Num(-1), 7);
    int next = 0;
    for (; next < c.start; ++next) JS_StoreByName(o, Name(next).c_str(), Num(next), 7);
    SForInIterator it;
    JS_ForInIterator_Init(it, top, JS_ENUMERABLE);
    it.walkPrototypes = true;
    std::set<std::string> given;
    int deleted = 0;
    SValue name;
    for (int step = 0; JS_ForInIterator_Next(it, name); ++step) {
      const std::string text = JS_TextOf(name);
      SValue_Clear(name);
      EXPECT_TRUE(given.insert(text).second) << "twice: " << text;
      for (int k = 0; k < deleted; ++k) EXPECT_NE(text, Name(k)) << "deleted before it came";
      ApplyChanges(o, c.changes, step, next, deleted);
      if (c.addForEach) JS_StoreByName(o, (text + "+").c_str(), Num(0), 7);
    }
    JS_ForInIterator_Free(it.sub);
    EXPECT_EQ(given.count("own"), 1u);
    for (int k = deleted; k < c.start; ++k) EXPECT_EQ(given.count(Name(k)), 1u) << Name(k);
  }
}

// An iterator value dropped from the stack ends its walk: its record goes
// to the next loop, and a copy of the dropped value left behind names no
// walk (it gives no name, and deleting it does nothing), also once the
// record walks another loop.
TEST_F(ForInWalk, ADroppedIteratorEndsItsWalk) {
  CObjectBase* o = JS_NewPlainObject("Object", nullptr);
  JS_StoreByName(o, "a", Num(1), 7);
  JS_StoreByName(o, "b", Num(2), 7);
  SValue ov;
  JS_SetObject(ov, o);
  auto next = [](SValue& iterator) {
    SValue name = Num(0);
    F_JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &iterator);
    std::string text = SValue_Kind(name) == VALUE_STRING ? JS_TextOf(name) : "<none>";
    SValue_Clear(name);
    return text;
  };
  SValue dropped;
  JS_SetUndefined(dropped);
  F_JS_ForInIterator(dropped, nullptr, nullptr, 1, &ov);
  EXPECT_NE(next(dropped), "<none>");
  const SValue copy = dropped;
  JS_ForInIteratorDrop(dropped);
  EXPECT_EQ(next(const_cast<SValue&>(copy)), "<none>");
  SValue again;
  JS_SetUndefined(again);
  F_JS_ForInIterator(again, nullptr, nullptr, 1, &ov);
  EXPECT_EQ(again.v64 & 0xFFFFFFFFFFFFull, copy.v64 & 0xFFFFFFFFFFFFull);  // the same record
  SValue stale = copy, ignored = Num(0);
  EXPECT_EQ(next(stale), "<none>");
  F_JS_ForInIteratorDelete(ignored, nullptr, nullptr, 1, &stale);
  std::vector<std::string> names = {next(again), next(again), next(again)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"<none>", "a", "b"}));
  F_JS_ForInIteratorDelete(ignored, nullptr, nullptr, 1, &again);
}

// A chain 30,000 deep, each level with a name of its own, the root's
// "base" hidden by the first level: the walk lists each level's name once
// and the hidden one not at all, in time linear in the depth.
TEST_F(ForInWalk, ALongChainIsWalkedInALoop) {
  constexpr int kDepth = 30000;
  CObjectBase* root = JS_NewPlainObject("Object", nullptr);
  JS_StoreByName(root, "base", Num(-1), 7);
  CObjectBase* o = root;
  for (int i = 0; i < kDepth; ++i) {
    o = JS_NewPlainObject("Object", o);
    JS_StoreByName(o, Name(i).c_str(), Num(i), 7);
  }
  JS_StoreByName(o, "base", Num(1), 7);  // hides the root's
  SValue ov;
  JS_SetObject(ov, o);
  SValue it;
  JS_SetUndefined(it);
  F_JS_ForInIterator(it, nullptr, nullptr, 1, &ov);
  std::vector<std::string> names;
  for (;;) {
    SValue name = Num(0);
    F_JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &it);
    if (SValue_Kind(name) != VALUE_STRING) break;
    names.push_back(JS_TextOf(name));
    SValue_Clear(name);
  }
  SValue ignored = Num(0);
  F_JS_ForInIteratorDelete(ignored, nullptr, nullptr, 1, &it);
  ASSERT_EQ(names.size(), size_t(kDepth + 1));
  EXPECT_EQ(std::count(names.begin(), names.end(), "base"), 1);
  // The loop's object first, the level next to the root last.
  std::vector<std::string> first(names.begin(), names.begin() + 2);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"base", Name(kDepth - 1)}));
  EXPECT_EQ(names[2], Name(kDepth - 2));
  EXPECT_EQ(names.back(), Name(0));
}

// top -> mid {b: 2, c: 9} -> low {z: 0} -> root {a: 1, b: 2, c: 3}: a name
// a nearer level gave is never given again by the root, also when that level
// deleted or changed it after it was listed itself.
TEST_F(ForInWalk, NearerLevelsHideByWhatTheyHoldNow) {
  for (bool changed : {false, true}) {
    CObjectBase* root = JS_NewPlainObject("Object", nullptr);
    JS_StoreByName(root, "a", Num(1), 7);
    JS_StoreByName(root, "b", Num(2), 7);
    JS_StoreByName(root, "c", Num(3), 7);
    CObjectBase* low = JS_NewPlainObject("Object", root);
    JS_StoreByName(low, "z", Num(0), 7);
    CObjectBase* mid = JS_NewPlainObject("Object", low);
    JS_StoreByName(mid, "b", Num(2), 7);
    JS_StoreByName(mid, "c", Num(9), 7);
    CObjectBase* top = JS_NewPlainObject("Object", mid);
    SForInIterator it;
    JS_ForInIterator_Init(it, top, JS_ENUMERABLE);
    it.walkPrototypes = true;
    std::vector<std::string> names;
    SValue name;
    while (JS_ForInIterator_Next(it, name)) {
      names.push_back(JS_TextOf(name));
      SValue_Clear(name);
      if (changed && names.back() == "z") {  // mid is behind the walk now
        SValue out;
        JS_DeleteProperty(mid, &out, "c", false);
        JS_StoreByName(mid, "b", Num(5), 7);
      }
    }
    JS_ForInIterator_Free(it.sub);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "z"}));
  }
}

// A String wrapper's indexes: a character read needs no placeholders of
// the others; a listing makes them once, the character read among them.
TEST_F(ForInWalk, StringWrapperIndexesAreListedOnce) {
  SValue text = Str("a\xC3\xA9" "c"), wrapper;
  ASSERT_EQ(F_JS_ToObject(wrapper, text), 0);
  SValue_Free(text);
  SValue v;
  JS_GetProperty(wrapper.pObj, &v, "1");
  EXPECT_EQ(Text(v), "\xC3\xA9");
  SValue* other = JS_FindOwnCell(wrapper.pObj, JS_NameId(wrapper.pObj, "2", false));
  EXPECT_TRUE(!other || SValue_Kind(*other) == VALUE_UNSET);
  for (int pass = 0; pass < 2; ++pass) {
    SForInIterator it;
    JS_ForInIterator_Init(it, wrapper.pObj, JS_ENUMERABLE);
    std::vector<std::string> names;
    SValue name;
    while (JS_ForInIterator_Next(it, name)) {
      names.push_back(JS_TextOf(name));
      SValue_Clear(name);
    }
    JS_ForInIterator_Free(it.sub);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"})) << pass;
  }
  JS_GetProperty(wrapper.pObj, &v, "2");
  EXPECT_EQ(Text(v), "c");
}

}  }  // namespace
