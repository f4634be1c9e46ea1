#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ds_fixture.h"
#include "library/ds_core.h"
#include "library/ds_core_functions.h"
#include "library/ds_list.h"
#include "library/ds_list_functions.h"
#include "library/ds_map.h"
#include "library/ds_map_functions.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

using namespace dstest;

namespace {

struct DsList : DsTest {
  double NewList() { return CallReal(F_DS_List_Create, {}); }
  void Add(double id, SValue v) { Drop((Call(F_DS_List_Add, {Real(id), v}))); }
  double Size(double id) { return CallReal(F_DS_List_Size, {Real(id)}); }
  SValue Value(double id, int pos) { return Call(F_DS_List_FindValue, {Real(id), Real(pos)}); }
};

TEST_F(DsList, IdsStartAtZeroAndAreReused) {
  EXPECT_EQ(NewList(), 0);
  EXPECT_EQ(NewList(), 1);
  EXPECT_EQ(NewList(), 2);
  Call(F_DS_List_Destroy, {Real(0)});
  EXPECT_EQ(NewList(), 0);
  Call(F_DS_List_Destroy, {Real(1)});
  Call(F_DS_List_Destroy, {Real(1)});  // in range but free: silent
  EXPECT_EQ(Reported("does not exist"), 0);
  Call(F_DS_List_Destroy, {Real(99)});
  EXPECT_EQ(Reported("Data structure with index does not exist."), 1);
}

// Once every container is freed the ids start again at 0, and an id of a
// list freed then is out of range (reported), as before any list was made.
TEST_F(DsList, FreeingEveryContainerStartsTheIdsAgain) {
  for (int i = 0; i < 3; ++i) NewList();
  DS_FreeAll();
  Call(F_DS_List_Destroy, {Real(2)});
  EXPECT_EQ(Reported("Data structure with index does not exist."), 1);
  EXPECT_EQ(NewList(), 0);
  EXPECT_EQ(NewList(), 1);
}

TEST_F(DsList, GrowthSteps) {
  CDsList list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 182; ++i) {
    list.Add(Real(i));
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182}));
}

TEST_F(DsList, InsertSetDeleteAndTheirEdges) {
  CDsList list;
  list.Add(Real(1));
  list.Insert(1, Real(2));   // at count: appends
  list.Insert(3, Real(9));   // beyond count + 0: nothing
  list.Insert(-1, Real(9));
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list.Get(1)->val, 2);

  CDsList sparse;
  sparse.Set(5, Real(7), nullptr);
  EXPECT_EQ(sparse.Size(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sparse.Get(i)->kind, VALUE_REAL);
  sparse.Clear();
  sparse.Set(3, Real(1), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sparse.Get(i)->kind, VALUE_UNDEFINED);

  SValue old = Real(-1);
  CDsList fresh;
  fresh.Set(2, Real(5), &old);
  EXPECT_EQ(old.kind, VALUE_REAL);  // a fresh position held real 0
  EXPECT_EQ(old.val, 0);
  fresh.Set(2, Real(6), &old);
  EXPECT_EQ(old.val, 5);

  SValue a = Text("a");
  fresh.Add(a);
  fresh.Delete(0);
  EXPECT_EQ(fresh.Size(), 3);
  EXPECT_EQ(fresh.Get(1)->val, 6);
  EXPECT_EQ(TextOf(*fresh.Get(2)), "a");
  fresh.Delete(3);
  EXPECT_EQ(fresh.Size(), 3);
  SValue_Clear(a);
}

// Slots past the count: real 0 once vacated by a delete (of the last slot
// ever written or of one below it), undefined after a clear, and so they show
// when a set past the end or a copy reaches them; the text form holds only
// the live values.
TEST_F(DsList, VacatedSlotsReadAsTheirRulesSay) {
  struct SCase {
    const char* name;
    int pushes, pops;
    bool clearFirst;
    int pushesAfter, popsAfter;
  };
  const SCase cases[] = {
      {"pops of the last written", 40, 25, false, 0, 0},
      {"pops below pushes that went further", 40, 25, false, 10, 18},
      {"pops over slots a clear left undefined", 30, 0, true, 12, 7},
      {"everything popped", 17, 17, false, 3, 3},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDsList list;
    // The model: what each slot below 64 reads as.
    std::vector<SValue> slots(64, Real(0));
    int count = 0;
    auto push = [&](int n) {
      for (int i = 0; i < n; ++i, ++count) {
        list.Add(Real(100 + count));
        slots[size_t(count)] = Real(100 + count);
      }
    };
    auto pop = [&](int n) {
      for (int i = 0; i < n; ++i) {
        list.Delete(--count);
        slots[size_t(count)] = Real(0);
      }
    };
    push(c.pushes);
    pop(c.pops);
    if (c.clearFirst) {
      list.Clear();
      for (int i = 0; i < count; ++i) slots[size_t(i)] = SValue_MakeUndefined();
      count = 0;
    }
    push(c.pushesAfter);
    pop(c.popsAfter);
    ASSERT_EQ(list.Size(), count);
    CDsList copy;
    copy.Assign(list);
    const std::string text = list.WriteToString();
    CDsList read;
    ASSERT_TRUE(read.ReadFromString(text.c_str(), false));
    EXPECT_EQ(read.Size(), count);
    // A set at 63 shows every slot between.
    for (CDsList* l : {&list, &copy}) {
      l->Set(63, Real(-1), nullptr);
      for (int i = 0; i < 63; ++i) {
        const SValue* v = l->Get(i);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(SValue_Kind(*v), SValue_Kind(slots[size_t(i)])) << i;
        if (SValue_Kind(*v) == VALUE_REAL) { EXPECT_EQ(v->val, slots[size_t(i)].val) << i; }
      }
    }
  }
}

// A delete of the last value leaves real 0 in its slot whatever the value's
// kind, and drops the list's reference of a counted one.
TEST_F(DsList, LastDeletesLeaveRealZeroForEveryKind) {
  auto make = [](uint32_t kind, int64_t bits) {
    SValue v{};
    v.v64 = bits;
    v.kind = kind;
    return v;
  };
  struct SCase {
    const char* name;
    SValue value;
  };
  const SCase cases[] = {
      {"real", Real(2.5)},
      {"int32", make(VALUE_INT32, 7)},
      {"int64", make(VALUE_INT64, int64_t(1) << 40)},
      {"bool", make(VALUE_BOOL, 1)},
      {"undefined", SValue_MakeUndefined()},
      {"null", make(VALUE_NULL, 0)},
      {"string", Text("held")},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDsList list;
    for (int i = 0; i < 20; ++i) list.Add(Real(i));
    for (int i = 0; i < 3; ++i) list.Add(c.value);
    for (int i = 0; i < 3; ++i) list.Delete(list.Size() - 1);
    ASSERT_EQ(list.Size(), 20);
    if (SValue_Kind(c.value) == VALUE_STRING) { EXPECT_EQ(c.value.pRefString->m_refCount, 1); }
    // A set past the end shows the vacated slots, on the list and on a copy.
    CDsList copy;
    copy.Assign(list);
    for (CDsList* l : {&list, &copy}) {
      l->Set(23, Real(-1), nullptr);
      for (int i = 20; i < 23; ++i) {
        EXPECT_EQ(SValue_Kind(*l->Get(i)), VALUE_REAL) << i;
        EXPECT_EQ(l->Get(i)->val, 0) << i;
      }
    }
    SValue v = c.value;
    SValue_Clear(v);
  }
}

// Runs of operations against a model of every slot below the capacity: the
// count, the capacity, the written text and the slots past the count (shown
// through a copy set at its last slot) follow the list's rules after every
// step, through growth, runs of adds and last-slot deletes, deletes and
// inserts in the middle, sets past the end, clears, reads and copies.
TEST_F(DsList, OperationRunsMatchAModelOfEverySlot) {
  struct SSlot {
    uint32_t kind = VALUE_REAL;
    double real = 0;
    std::string text;
    mutable std::string written;  // the slot's record, made at its first reading (a slot is never changed in place)
  };
  struct SModel {
    int32_t count = 0, capacity = 0;
    std::vector<SSlot> slots;  // capacity slots
    void Grow(int32_t to) {
      capacity = to;
      slots.resize(size_t(to));
    }
  };
  auto hex = [](const void* bytes, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = static_cast<const uint8_t*>(bytes)[i];
      s += digits[b >> 4];
      s += digits[b & 15];
    }
    return s;
  };
  auto i32 = [&](int32_t v) { return hex(&v, 4); };
  auto textOf = [&](const SModel& m) {
    std::string s = i32(302) + i32(m.count);
    s.reserve(s.size() + size_t(m.count) * 24);  // a real's record: its kind and 8 bytes, in hex
    for (int32_t i = 0; i < m.count; ++i) {
      const SSlot& slot = m.slots[size_t(i)];
      if (slot.written.empty()) {
        slot.written = i32(int32_t(slot.kind));
        if (slot.kind == VALUE_REAL) slot.written += hex(&slot.real, 8);
        if (slot.kind == VALUE_STRING) slot.written += i32(int32_t(slot.text.size())) + hex(slot.text.data(), slot.text.size());
      }
      s += slot.written;
    }
    return s;
  };
  auto same = [](const SValue& v, const SSlot& slot) {
    if (SValue_Kind(v) != slot.kind) return false;
    if (slot.kind == VALUE_REAL) return v.val == slot.real;
    if (slot.kind == VALUE_STRING) return TextOf(v) == slot.text;
    return true;
  };

  struct SCase {
    const char* name;
    uint32_t seed;
    int steps;
    // Weights of: add a real, add a string, delete the last, delete another,
    // insert, set (up to 20 past the end), replace, clear, read its own text,
    // copy from a copy taken earlier.
    int weights[10];
  };
  const SCase cases[] = {
      {"adds and last deletes of reals", 1, 1500, {40, 0, 30, 0, 0, 0, 0, 0, 0, 0}},
      {"long fills and drains", 2, 3000, {60, 2, 38, 0, 0, 0, 0, 0, 0, 0}},
      {"strings among reals", 3, 1500, {30, 15, 25, 5, 5, 5, 5, 0, 0, 0}},
      {"middle edits", 4, 1500, {20, 5, 10, 15, 15, 10, 10, 0, 0, 0}},
      {"clears, reads and copies", 5, 2000, {30, 10, 20, 5, 5, 8, 5, 2, 3, 3}},
      {"sets past the end and clears", 6, 1500, {15, 5, 20, 5, 5, 20, 5, 4, 1, 2}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDsList list;
    SModel model;
    CDsList saved;  // a copy taken earlier, and its model
    SModel savedModel;
    uint32_t random = c.seed * 2654435761u + 1;
    auto next = [&](uint32_t n) {
      random = random * 1664525u + 1013904223u;
      return n == 0 ? 0 : (random >> 8) % n;
    };
    int total = 0;
    for (int w : c.weights) total += w;
    for (int step = 0; step < c.steps; ++step) {
      int pick = int(next(uint32_t(total))), op = 0;
      while (pick >= c.weights[op]) pick -= c.weights[op++];
      SSlot slot;
      SValue value = Real(0);
      if (op == 1 || (op >= 4 && op <= 6 && next(3) == 0)) {
        slot.kind = VALUE_STRING;
        slot.text = "s" + std::to_string(step);
        value = Text(slot.text);
      } else {
        slot.real = step + 0.5;
        value = Real(slot.real);
      }
      const int32_t count = model.count;
      switch (op) {
        case 0:
        case 1:
          list.Add(value);
          if (count == model.capacity) model.Grow(model.capacity + std::max(16, model.capacity / 8));
          model.slots[size_t(count)] = slot;
          ++model.count;
          break;
        case 2:
        case 3: {
          int32_t pos = op == 2 ? count - 1 : int32_t(next(uint32_t(count + 2))) - 1;  // -1 and count are ignored
          list.Delete(pos);
          if (pos >= 0 && pos < count) {
            model.slots.erase(model.slots.begin() + pos);
            model.slots.insert(model.slots.begin() + (count - 1), SSlot{});
            --model.count;
          }
          break;
        }
        case 4: {
          int32_t pos = int32_t(next(uint32_t(count + 2)));  // count + 1 is ignored
          list.Insert(pos, value);
          if (pos <= count) {
            if (count >= model.capacity) model.Grow(count + 16);
            model.slots.erase(model.slots.begin() + count);  // the values from pos move up over it
            model.slots.insert(model.slots.begin() + pos, slot);
            ++model.count;
          }
          break;
        }
        case 5: {
          int32_t pos = int32_t(next(uint32_t(count + 20)));
          list.Set(pos, value, nullptr);
          model.count = std::max(count, pos + 1);
          if (model.count >= model.capacity) model.Grow(model.count + 16);
          model.slots[size_t(pos)] = slot;
          break;
        }
        case 6: {
          int32_t pos = int32_t(next(uint32_t(count + 1)));  // count is ignored
          list.Replace(pos, value);
          if (pos < count) model.slots[size_t(pos)] = slot;
          break;
        }
        case 7:
          list.Clear();
          for (int32_t i = 0; i < count; ++i) model.slots[size_t(i)] = SSlot{VALUE_UNDEFINED, 0, "", ""};
          model.count = 0;
          break;
        case 8:
          ASSERT_TRUE(list.ReadFromString(list.WriteToString().c_str(), false));
          model.slots.resize(size_t(count));
          model.capacity = count;
          break;
        case 9:
          if (next(2) == 0) {
            saved.Assign(list);
            savedModel = model;
          } else {
            list.Assign(saved);
            model = savedModel;
          }
          break;
      }
      SValue_Clear(value);
      ASSERT_EQ(list.Size(), model.count) << "step " << step << " op " << op;
      ASSERT_EQ(list.Capacity(), model.capacity) << "step " << step << " op " << op;
      ASSERT_EQ(list.WriteToString(), textOf(model)) << "step " << step << " op " << op;
      if (step % 7 == 0 && model.capacity > model.count) {
        CDsList shown;
        shown.Assign(list);
        shown.Set(model.capacity - 1, Real(-1), nullptr);
        for (int32_t i = model.count; i < model.capacity - 1; ++i)
          ASSERT_TRUE(same(*shown.Get(i), model.slots[size_t(i)])) << "step " << step << " slot " << i;
      }
    }
  }
}

TEST_F(DsList, FindIndexUsesTheComparison) {
  double id = NewList();
  Add(id, Text("x"));
  Add(id, Int32(1));
  EXPECT_EQ(CallReal(F_DS_List_FindIndex, {Real(id), Real(1)}), 1);
  EXPECT_EQ(CallReal(F_DS_List_FindIndex, {Real(id), Bool(true)}), 1);
  CDsList list;
  list.Add(Real(1.4));
  EXPECT_EQ(list.FindIndex(Real(1)), -1);
  Call(F_DS_Set_Precision, {Real(-0.5)});
  EXPECT_EQ(list.FindIndex(Real(1)), 0);
  DS_SetPrecision(1e-8);
}

TEST_F(DsList, SortIsStableAscendingAndReversedDescending) {
  // 2a and 2b are equal reals told apart by a second list kept in step: sort
  // pairs by position of their tag.
  auto sorted = [](std::vector<double> values, bool ascending) {
    CDsList list;
    for (double v : values) list.Add(Real(v));
    list.Sort(ascending);
    std::vector<double> out;
    for (int i = 0; i < list.Size(); ++i) out.push_back(list.Get(i)->val);
    return out;
  };
  // Equal within the precision: 2 and 2 + 1e-9 are "2a" and "2b".
  const double a = 2, b = 2 + 1e-9;
  EXPECT_EQ(sorted({1, a, b}, false), (std::vector<double>{b, a, 1}));
  EXPECT_EQ(sorted({a, 1, b}, true), (std::vector<double>{1, a, b}));
  EXPECT_EQ(sorted({5, 3, 9, 1, 7, 3}, true), (std::vector<double>{1, 3, 3, 5, 7, 9}));
  EXPECT_EQ(sorted({}, true), std::vector<double>{});
  // Mixed kinds and NaN stay inside the list.
  CDsList mixed;
  SValue s = Text("s");
  mixed.Add(s);
  mixed.Add(Real(std::nan("")));
  mixed.Add(Real(3));
  mixed.Add(SValue_MakeUndefined());
  mixed.Sort(true);
  EXPECT_EQ(mixed.Size(), 4);
  SValue_Clear(s);
}

TEST_F(DsList, ShuffleKeepsTheValues) {
  CDsList list;
  for (int i = 0; i < 50; ++i) list.Add(Real(i));
  list.Shuffle();
  list.Sort(true);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(list.Get(i)->val, i);
  CDsList empty;
  empty.Shuffle();
}

TEST_F(DsList, MarksOwnNestedContainers) {
  double outer = NewList();
  double inner = NewList();
  double map = CallReal(F_DS_Map_Create, {});
  Add(outer, Real(map));
  Add(outer, Real(inner));
  SValue r = Call(F_DS_List_MarkAsMap, {Real(outer), Real(0)});
  EXPECT_EQ(r.kind, VALUE_REAL);  // scripts never see the mark
  SValue_Clear(r);
  Drop((Call(F_DS_List_MarkAsList, {Real(outer), Real(1)})));
  r = Call(F_DS_List_MarkAsList, {Real(outer), Real(7)});
  EXPECT_EQ(r.kind, VALUE_UNDEFINED);

  // A delete leaves the nested container alive; a clear destroys it.
  CDsList* list = DsList_Get(int32_t(outer));
  list->Delete(1);
  EXPECT_NE(DsList_Get(int32_t(inner)), nullptr);
  Call(F_DS_List_Clear, {Real(outer)});
  EXPECT_EQ(DsMap_Get(int32_t(map)), nullptr);
  EXPECT_NE(DsList_Get(int32_t(inner)), nullptr);
}

TEST_F(DsList, NoListOwnsItself) {
  double id = NewList();
  Add(id, Real(id));
  SValue r = Call(F_DS_List_MarkAsList, {Real(id), Real(0)});
  SValue_Clear(r);
  EXPECT_EQ(Reported("Invalid list index for value"), 1);
  EXPECT_EQ(DsList_Get(int32_t(id))->Get(0)->kind, VALUE_REAL);
  // A cycle through a map is broken by the release: clear and destroy finish.
  double map = CallReal(F_DS_Map_Create, {});
  Call(F_DS_Map_AddList, {Real(map), Text("l"), Real(id)});
  Add(id, Real(map));
  Drop((Call(F_DS_List_MarkAsMap, {Real(id), Real(1)})));
  Call(F_DS_List_Clear, {Real(id)});
  EXPECT_EQ(DsMap_Get(int32_t(map)), nullptr);
  EXPECT_NE(DsList_Get(int32_t(id)), nullptr);
  Call(F_DS_List_Destroy, {Real(id)});
  EXPECT_EQ(DsList_Get(int32_t(id)), nullptr);
}

TEST_F(DsList, CopyOntoItselfChangesNothing) {
  double a = NewList();
  Add(a, Text("keep"));
  Call(F_DS_List_Copy, {Real(a), Real(a)});
  ASSERT_EQ(Size(a), 1);
  SValue v = Value(a, 0);
  EXPECT_EQ(TextOf(v), "keep");
  SValue_Clear(v);
  double b = NewList();
  Add(b, Real(1));
  Add(b, Real(2));
  Call(F_DS_List_Copy, {Real(a), Real(b)});
  EXPECT_EQ(Size(a), 2);
}

// A copy from a smaller list leaves the larger one's written slots past its
// new capacity; copying that list on gives only the slots below its capacity.
TEST_F(DsList, CopiesOfACopyThatLoweredTheCapacity) {
  double big = NewList(), small = NewList(), fresh = NewList();
  for (int i = 0; i < 100; ++i) Add(big, Text("b" + std::to_string(i)));
  Add(small, Real(1));
  Call(F_DS_List_Copy, {Real(big), Real(small)});
  EXPECT_EQ(DsList_Get(int32_t(big))->Capacity(), 16);
  Call(F_DS_List_Copy, {Real(fresh), Real(big)});
  EXPECT_EQ(Size(fresh), 1);
  EXPECT_EQ(DsList_Get(int32_t(fresh))->Capacity(), 16);
  Call(F_DS_List_Set, {Real(fresh), Real(15), Real(2)});
  for (int i = 1; i < 15; ++i) EXPECT_EQ(SValue_Kind(*DsList_Get(int32_t(fresh))->Get(i)), uint32_t(VALUE_REAL)) << i;
}

TEST_F(DsList, TextFormExactAndReadBack) {
  double id = NewList();
  Add(id, Real(1));
  Add(id, Text("hi"));
  const std::string hex = CallText(F_DS_List_Write, {Real(id)});
  EXPECT_EQ(hex,
            "2E010000" "02000000"
            "00000000" "000000000000F03F"
            "01000000" "02000000" "6869");
  double other = NewList();
  Add(other, Real(99));
  Call(F_DS_List_Read, {Real(other), Text(hex)});
  EXPECT_EQ(CallText(F_DS_List_Write, {Real(other)}), hex);
  EXPECT_EQ(DsList_Get(int32_t(other))->Capacity(), 2);

  // The older header reads its values in the early layout.
  Call(F_DS_List_Read, {Real(other), Text("2D010000" "01000000" "07000000")});
  ASSERT_EQ(Size(other), 1);
  EXPECT_EQ(DsList_Get(int32_t(other))->Get(0)->kind, VALUE_INT32);
  // Legacy records: word, real, string.
  Call(F_DS_List_Read, {Real(other), Text("2E010000" "01000000" "00000000" "0000000000000840" "00000000"), Real(1)});
  ASSERT_EQ(Size(other), 1);
  EXPECT_EQ(DsList_Get(int32_t(other))->Get(0)->val, 3.0);
  // Count 0 empties it.
  Call(F_DS_List_Read, {Real(other), Text("2E01000000000000")});
  EXPECT_EQ(Size(other), 0);
}

TEST_F(DsList, MarkedValuesDoNotTravelInTexts) {
  double id = NewList();
  double map = CallReal(F_DS_Map_Create, {});
  Add(id, Real(map));
  Drop(Call(F_DS_List_MarkAsMap, {Real(id), Real(0)}));
  ::testing::internal::CaptureStdout();
  const std::string hex = CallText(F_DS_List_Write, {Real(id)});
  EXPECT_EQ(hex, "2E01000001000000" "00000080");
  double other = NewList();
  Call(F_DS_List_Read, {Real(other), Text(hex)});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Attempting to WriteValue for unsupported type -2147483648\n"
            "Attempting to ReadValue for unsupported type -2147483648\n");
  EXPECT_EQ(DsList_Get(int32_t(other))->Get(0)->kind, VALUE_UNDEFINED);
  EXPECT_NE(DsMap_Get(int32_t(map)), nullptr);
}

TEST_F(DsList, HostileTextsLeaveTheListUnchanged) {
  double id = NewList();
  Add(id, Real(5));
  const char* texts[] = {
      "2F010000",                            // foreign header
      "2E010000FFFFFFFF",                    // negative count
      "2E010000FFFFFF7F00000000",            // count beyond the bytes left
      "2E0100000100000001000000FFFFFF7F41",  // string longer than the text
  };
  for (const char* text : texts) {
    Call(F_DS_List_Read, {Real(id), Text(text)});
    ASSERT_EQ(Size(id), 1) << text;
    EXPECT_EQ(DsList_Get(int32_t(id))->Get(0)->val, 5) << text;
  }
}

TEST_F(DsList, MissingIdsAndArgumentCounts) {
  double id = NewList();
  Call(F_DS_List_Add, {Real(id)});
  EXPECT_EQ(Reported("Data structure with index does not exist."), 1);
  struct SCase {
    TBuiltinHandler handler;
    std::vector<double> args;
  } cases[] = {
      {F_DS_List_Size, {5}},       {F_DS_List_Clear, {-1}},       {F_DS_List_FindValue, {7, 0}},
      {F_DS_List_Delete, {7, 0}},  {F_DS_List_Copy, {id, 7}},     {F_DS_List_Sort, {7, 1}},
      {F_DS_List_Write, {7}},      {F_DS_List_Empty, {7}},        {F_DS_List_Set, {7, 0, 0}},
  };
  for (const SCase& c : cases) {
    std::vector<SValue> args;
    for (double d : c.args) args.push_back(Real(d));
    while (args.size() < 3) args.push_back(Real(0));
    SValue r = Call(c.handler, args);
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.val, 0);
    EXPECT_EQ(Reported("Data structure with index does not exist."), 1);
  }
  // Set with a position beyond any capacity touches nothing.
  Call(F_DS_List_Set, {Real(id), Real(2147483647.0), Real(1)});
  EXPECT_EQ(Size(id), 0);
}

TEST_F(DsList, SetPreAndPostResults) {
  double id = NewList();
  SValue r = Call(F_DS_List_SetPost, {Real(id), Real(3), Text("new")});
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.val, 0);
  SValue_Clear(r);
  r = Call(F_DS_List_SetPost, {Real(id), Real(3), Text("newer")});
  EXPECT_EQ(TextOf(r), "new");
  SValue_Clear(r);
  r = Call(F_DS_List_SetPre, {Real(id), Real(0), Text("pre")});
  EXPECT_EQ(TextOf(r), "pre");
  SValue_Clear(r);
  EXPECT_EQ(CallReal(F_DS_List_Empty, {Real(id)}), 0);
}

}  // namespace

}  }  // namespace
