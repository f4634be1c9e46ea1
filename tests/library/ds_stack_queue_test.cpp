/*
 * Tests stacks and queues through the built-in handlers and directly on CDsStack and CDsQueue:
 * order, missing ids, text forms, copies, damaged input and arrays kept in slots. Much of it rests
 * on a queue's written text, which holds end, head, capacity and every slot below the capacity,
 * even those already dequeued, so storage behaviour that no dequeue would show becomes visible
 * there. One long test replays random operations on a queue and on a small model of its storage
 * and compares the two texts after each step. The rules that model follows are also checked singly
 * with fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ds_kinds_fixture.h"
#include "library/ds_functions.h"
#include "library/ds_stack_functions.h"
#include "library/ds_stack_queue.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace dskinds;

using StackQueue = DsTest;

TEST_F(StackQueue, PushInOneCallPopsInReverse) {
  double id = Num(F_DS_Stack_Create, {});
  EXPECT_EQ(id, 0);
  // Arguments go on from left to right, so the last one ends on top.
  Call(F_DS_Stack_Push, {Real(id), Real(1), Text("two"), Real(3)});
  EXPECT_EQ(Num(F_DS_Stack_Size, {Real(id)}), 3);
  EXPECT_TRUE(Call(F_DS_Stack_Top, {Real(id)}).IsReal(3));
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(id)}).IsReal(3));
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(id)}).IsText("two"));
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(id)}).IsReal(1));
  // An empty stack answers undefined, while a missing id answers real 0 and is reported. The id is
  // live here, so the missing count stays at 0.
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(id)}).IsUndefined());
  EXPECT_TRUE(Call(F_DS_Stack_Top, {Real(id)}).IsUndefined());
  EXPECT_EQ(Num(F_DS_Stack_Size, {Real(id)}), 0);
  EXPECT_EQ(Num(F_DS_Stack_Empty, {Real(id)}), 1);
  EXPECT_EQ(Missing(), 0);
}

TEST_F(StackQueue, QueueHandsOutOldestFirst) {
  double id = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Enqueue, {Real(id), Real(1), Real(2)});
  EXPECT_TRUE(Call(F_DS_Queue_Head, {Real(id)}).IsReal(1));
  EXPECT_TRUE(Call(F_DS_Queue_Tail, {Real(id)}).IsReal(2));
  EXPECT_TRUE(Call(F_DS_Queue_Dequeue, {Real(id)}).IsReal(1));
  EXPECT_TRUE(Call(F_DS_Queue_Dequeue, {Real(id)}).IsReal(2));
  // Dequeue, head and tail agree on an empty queue.
  for (TBuiltinHandler h : {F_DS_Queue_Dequeue, F_DS_Queue_Head, F_DS_Queue_Tail})
    EXPECT_TRUE(Call(h, {Real(id)}).IsUndefined());
  EXPECT_EQ(Num(F_DS_Queue_Empty, {Real(id)}), 1);
}

TEST_F(StackQueue, MissingIdsAndShortCalls) {
  double stack = Num(F_DS_Stack_Create, {});
  double queue = Num(F_DS_Queue_Create, {});
  Call(F_DS_Stack_Push, {Real(stack)});  // only an id: reported even for a live stack
  EXPECT_EQ(Missing(), 1);
  Call(F_DS_Queue_Enqueue, {Real(queue)});  // only an id: nothing
  EXPECT_EQ(Missing(), 1);
  struct SCase {
    TBuiltinHandler handler;
    std::vector<double> args;
  };
  // Each case names one id that does not exist: too high, negative or very large. Of the two
  // copies, the first lacks its source and the second its destination.
  const SCase cases[] = {
      {F_DS_Stack_Size, {5}},          {F_DS_Stack_Pop, {-1}},           {F_DS_Queue_Dequeue, {7}},
      {F_DS_Queue_Enqueue, {9, 1}},    {F_DS_Stack_Copy, {stack, 4}},    {F_DS_Queue_Copy, {3, queue}},
      {F_DS_Stack_Destroy, {2}},       {F_DS_Queue_Write, {1 << 30}},
  };
  for (const SCase& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(Real(a));
    SOut out = Call(c.handler, args);
    EXPECT_TRUE(out.IsReal(0));
  }
  // One report came from the push without values above, and the eight cases add one each, so nine
  // are expected.
  EXPECT_EQ(Missing(), 1 + int(std::size(cases)));
  // A call with fewer arguments than registered reads undefined, not past the arguments.
  Call(F_DS_Stack_Copy, {Real(stack)});
  EXPECT_EQ(Reports("incorrect type (undefined)"), 1);
  // Clears the type error just provoked, so the size call that follows starts from a clean error
  // state.
  Error_ResetState();
  EXPECT_EQ(Num(F_DS_Stack_Size, {Real(stack)}), 0);
}

// Runs of operations against a model of the queue's storage: after every
// step the written text (end, head, capacity and every slot below it) is the
// one the rules give, through growth, compactions at every point, queues that
// fill and drain across storage blocks, strings among reals, clears, reads
// and copies.
TEST_F(StackQueue, QueueOperationRunsWriteTheTextOfAModel) {
  struct SSlot {
    // A fresh slot is real 0, which is what the queue's storage shows for a slot that was never
    // written.
    uint32_t kind = VALUE_REAL;
    double real = 0;
    std::string text;
    mutable std::string written;  // the slot's record, made at its first reading (a slot is never changed in place)
  };
  struct SModel {
    // The live entries are the slots from head up to but not including end. The capacity is the
    // number of slots the text shows, and storage can be longer than that.
    int32_t end = 0, head = 0, capacity = 0;
    std::vector<SSlot> storage;  // what every slot ever given room holds
    void Room(int32_t slots) {
      // Storage only grows here. Old slots keep what they held, and that shows again when the
      // capacity later reaches them.
      if (int32_t(storage.size()) < slots) storage.resize(size_t(slots));
    }
  };
  // A real is its kind and payload, and an undefined slot is the kind word alone. A string is the
  // kind, the byte length and two upper-case hex digits per byte, so "q7" ends in a length of 2
  // and 7137.
  auto record = [](const SSlot& slot) {
    if (slot.kind == VALUE_REAL) return RealRecord(slot.real);
    if (slot.kind != VALUE_STRING) return I32(int32_t(slot.kind));
    std::string s = I32(VALUE_STRING) + I32(int32_t(slot.text.size()));
    static const char* digits = "0123456789ABCDEF";
    for (unsigned char ch : slot.text) {
      s += digits[ch >> 4];
      s += digits[ch & 15];
    }
    return s;
  };
  // CA000000 is 202 with its low byte first. The text goes by the capacity and not by end, so
  // dequeued and unused slots appear in it too.
  auto textOf = [&](const SModel& m) {
    std::string s = "CA000000" + I32(m.end) + I32(m.head) + I32(m.capacity);
    s.reserve(s.size() + size_t(m.capacity) * RealRecord(0).size());
    for (int32_t i = 0; i < m.capacity; ++i) {
      const SSlot& slot = m.storage[size_t(i)];
      // No record is empty, since each begins with a kind word, so an empty string means the
      // record has not been made yet. The cached text travels with the slot when slots are copied.
      if (slot.written.empty()) slot.written = record(slot);
      s += slot.written;
    }
    return s;
  };

  struct SCase {
    const char* name;
    uint32_t seed;
    int steps;
    // Weights of: enqueue a real, enqueue a string, dequeue, clear, read its
    // own text, copy from a copy taken earlier; and a run of enqueues (or of
    // dequeues) of up to this many at each step.
    int weights[6];
    int run;
  };
  const SCase cases[] = {
      {"reals in small runs", 1, 2000, {50, 0, 50, 0, 0, 0}, 1},
      {"fills and drains across blocks", 2, 300, {50, 0, 50, 0, 0, 0}, 400},
      {"strings among reals", 3, 1500, {40, 12, 48, 0, 0, 0}, 6},
      {"clears, reads and copies", 4, 1500, {45, 8, 40, 2, 2, 3}, 5},
      {"long runs with clears and copies", 5, 200, {45, 5, 44, 2, 2, 2}, 700},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDsQueue queue;
    SModel model;
    CDsQueue saved;
    SModel savedModel;
    uint32_t random = c.seed * 2654435761u + 7;
    // A fixed generator makes each case repeat exactly. The low eight bits are dropped because in
    // a generator of this form they repeat after short periods. A range of 0 gives 0 and avoids a
    // division by zero.
    auto next = [&](uint32_t n) {
      random = random * 1664525u + 1013904223u;
      return n == 0 ? 0 : (random >> 8) % n;
    };
    int total = 0;
    for (int w : c.weights) total += w;
    // Reals and strings share this counter, so no two enqueued values are alike and any entry out
    // of order shows.
    int made = 0;
    for (int step = 0; step < c.steps; ++step) {
      // Walks the weights until the draw falls inside one. With weights 45, 8, 40, 2, 2, 3 a draw
      // of 94 leaves 49, then 41, then 1, which is below 2, so op is 3, a clear. The draw is below
      // the total, so the walk ends within the six weights.
      int pick = int(next(uint32_t(total))), op = 0;
      while (pick >= c.weights[op]) pick -= c.weights[op++];
      // Only enqueues and dequeues come in runs. A clear, a read or a copy happens once per step.
      const int times = op <= 2 ? 1 + int(next(uint32_t(c.run))) : 1;
      for (int t = 0; t < times; ++t) {
        if (op <= 1) {
          SSlot slot;
          SValue value = Real(0);
          if (op == 1) {
            slot.kind = VALUE_STRING;
            slot.text = "q" + std::to_string(made);
            value = Text(slot.text);
          } else {
            slot.real = made;
            value = Real(slot.real);
          }
          ++made;
          queue.Enqueue(value);
          // The test gives up its string at once, so the later comparisons also show that the
          // queue holds the text itself.
          SValue_Clear(value);
          // Room is added when end reaches the capacity, to sixteen slots past end. The first
          // enqueue makes the capacity 16, and the seventeenth raises it to 32 if nothing was
          // dequeued.
          if (model.end >= model.capacity) {
            model.capacity = model.end + 16;
            model.Room(model.capacity);
          }
          model.storage[size_t(model.end++)] = slot;
        } else if (op == 2) {
          const SValue* out = queue.Dequeue();
          // Dequeuing from an empty queue gives null and must not move the head. The run goes on,
          // so several such calls can follow one another.
          if (model.end == model.head) {
            ASSERT_EQ(out, nullptr);
            continue;
          }
          ASSERT_NE(out, nullptr);
          const SSlot expected = model.storage[size_t(model.head)];
          const int32_t h = model.head++;
          // h is the slot just handed out. With end 40 and h 20 the 19 entries left move to slots
          // 0 to 18, end becomes 19 and head 0, while slots 19 to 39 keep their old contents.
          // Because h is at least half of end, at most h entries move, so slot h is not written
          // over and the pointer handed out stays good.
          if (h >= 16 && h >= model.end / 2) {
            for (int32_t i = 0; i < model.end - model.head; ++i)
              model.storage[size_t(i)] = model.storage[size_t(model.head + i)];
            // The head is subtracted before it is reset, because the new end is the number of
            // entries left.
            model.end -= model.head;
            model.head = 0;
          }
          ASSERT_EQ(SValue_Kind(*out), expected.kind) << "step " << step;
          if (expected.kind == VALUE_REAL) { ASSERT_EQ(out->val, expected.real) << "step " << step; }
          if (expected.kind == VALUE_STRING) { ASSERT_EQ(TextOf(*out), expected.text) << "step " << step; }
        } else if (op == 3) {
          queue.Clear();
          // A clear turns the slots below the capacity undefined but keeps the storage. When the
          // capacity grows again those slots are written as undefined and not as real 0.
          for (int32_t i = 0; i < model.capacity; ++i) model.storage[size_t(i)] = SSlot{VALUE_UNDEFINED, 0, "", ""};
          model.end = model.head = model.capacity = 0;
        } else if (op == 4) {
          // The queue reads its own text, so head, end and capacity return unchanged, dequeued
          // slots included. Slots beyond the capacity are not in the text and later start again as
          // real 0.
          ASSERT_TRUE(queue.ReadFromString(queue.WriteToString().c_str(), false));
          model.storage.resize(size_t(model.capacity));  // new storage: nothing past the capacity
        } else if (next(2) == 0) {
          // Half of the copy steps save the queue, and the other half put the saved one back.
          // Before the first save the saved queue is empty with capacity 0, so putting it back
          // empties the queue.
          saved.Assign(&queue);
          savedModel = model;
          savedModel.storage.resize(size_t(model.capacity));
        } else {
          // The copy takes the source's slots; its own slots past the
          // source's capacity are let go (undefined).
          const int32_t room = std::max(model.capacity, savedModel.capacity);
          // The loop must cover the larger of the two capacities. Going from 48 slots to a source
          // with 16, slots 0 to 15 are taken over and 16 to 47 become undefined.
          model.Room(room);
          for (int32_t i = 0; i < room; ++i)
            model.storage[size_t(i)] =
                i < savedModel.capacity ? savedModel.storage[size_t(i)] : SSlot{VALUE_UNDEFINED, 0, "", ""};
          model.end = savedModel.end;
          model.head = savedModel.head;
          model.capacity = savedModel.capacity;
          queue.Assign(&saved);
        }
      }
      ASSERT_EQ(queue.Size(), model.end - model.head) << "step " << step;
      // Comparing the whole text each step reports a wrong leftover slot at the step that caused
      // it, even if no dequeue would ever return it.
      ASSERT_EQ(queue.WriteToString(), textOf(model)) << "step " << step << " op " << op;
    }
  }
}

TEST_F(StackQueue, HexForms) {
  double stack = Num(F_DS_Stack_Create, {});
  // 66000000 is 102 with its low byte first, and the zero word is the count.
  EXPECT_EQ(Str(F_DS_Stack_Write, {Real(stack)}), "6600000000000000");
  Call(F_DS_Stack_Push, {Real(stack), Real(1), Text("ab")});
  // Values are written from the bottom of the stack up, so the 1 pushed first comes first.
  EXPECT_EQ(Str(F_DS_Stack_Write, {Real(stack)}), "66000000" + I32(2) + RealRecord(1) + I32(1) + I32(2) + "6162");

  double queue = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Enqueue, {Real(queue), Real(5)});
  // One entry already gives a capacity of 16, so fifteen unused slots follow it as real 0.
  std::string one = "CA000000" + I32(1) + I32(0) + I32(16) + RealRecord(5) + Repeat(RealRecord(0), 15);
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(queue)}), one);

  // Cleared: no slot written; the kept storage was cleared to undefined.
  Call(F_DS_Queue_Clear, {Real(queue)});
  EXPECT_EQ(Num(F_DS_Queue_Size, {Real(queue)}), 0);
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(queue)}), "CA000000" + I32(0) + I32(0) + I32(0));
  Call(F_DS_Queue_Enqueue, {Real(queue), Real(5)});
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(queue)}),
            "CA000000" + I32(1) + I32(0) + I32(16) + RealRecord(5) + Repeat(I32(VALUE_UNDEFINED), 15));

  // Texts read back from either case.
  double other = Num(F_DS_Stack_Create, {});
  std::string text = Str(F_DS_Stack_Write, {Real(stack)});
  // Lower-casing the whole text shows that hex digits are read in either case, for the header, the
  // payload and the string bytes alike.
  for (char& c : text) c = char(std::tolower(c));
  Call(F_DS_Stack_Read, {Real(other), Text(text)});
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(other)}).IsText("ab"));
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(other)}).IsReal(1));
}

TEST_F(StackQueue, DequeuedSlotsStayInTheTextForm) {
  double queue = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Enqueue, {Real(queue), Text("a"), Text("b")});
  Call(F_DS_Queue_Dequeue, {Real(queue)});
  std::string text = Str(F_DS_Queue_Write, {Real(queue)});
  // The first 50 characters are the header and three words (32), then the kind and length of slot
  // 0 (16) and one byte as two digits. Slot 0 still holds "a" although the head has moved to 1.
  EXPECT_EQ(text.substr(0, 50), "CA000000" + I32(2) + I32(1) + I32(16) + I32(1) + I32(1) + "61");
  double copy = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Read, {Real(copy), Text(text)});
  // The reader keeps the head from the text: end 2 less head 1 leaves one entry, and the dequeued
  // "a" does not come back.
  EXPECT_EQ(Num(F_DS_Queue_Size, {Real(copy)}), 1);
  EXPECT_TRUE(Call(F_DS_Queue_Head, {Real(copy)}).IsText("b"));
}

TEST_F(StackQueue, QueueCompactsOnlyPastSixteenAndHalf) {
  CDsQueue queue;
  for (int i = 0; i < 40; ++i) queue.Enqueue(Real(i));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(queue.Dequeue()->val, i);
  EXPECT_EQ(queue.HeadIndex(), 20);  // h = 19 < 40 / 2: no compaction yet
  EXPECT_EQ(queue.EndIndex(), 40);
  EXPECT_EQ(queue.Dequeue()->val, 20);  // h = 20: compacts, and the value handed out is intact
  EXPECT_EQ(queue.HeadIndex(), 0);
  EXPECT_EQ(queue.EndIndex(), 19);
  EXPECT_EQ(queue.Slot(0).val, 21);
  EXPECT_EQ(queue.Head()->val, 21);

  CDsQueue all;
  for (int i = 0; i < 17; ++i) all.Enqueue(Real(i));
  // The last dequeue has h 16, which is at least sixteen and at least 17 / 2 = 8, so it compacts.
  // Nothing is left to move, and both positions return to 0.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(all.Dequeue()->val, i);
  EXPECT_EQ(all.HeadIndex(), 0);
  EXPECT_EQ(all.EndIndex(), 0);

  CDsQueue kept;  // below sixteen an emptied queue keeps its positions
  for (int i = 0; i < 3; ++i) kept.Enqueue(Real(i));
  for (int i = 0; i < 3; ++i) kept.Dequeue();
  EXPECT_EQ(kept.HeadIndex(), 3);
  EXPECT_EQ(kept.EndIndex(), 3);
}

TEST_F(StackQueue, LongQueuesKeepOrderAcrossStorageBlocks) {
  double id = Num(F_DS_Queue_Create, {});
  for (int i = 0; i < 3000; ++i) Call(F_DS_Queue_Enqueue, {Real(id), Text("v" + std::to_string(i))});
  // The dequeue of slot 1500 reaches half of 3000 and moves the remaining 1499 entries to the
  // front. Ninety-nine more dequeues leave the head at 99, so the copy and the text are later
  // taken from a queue whose head is not 0.
  for (int i = 0; i < 1600; ++i) ASSERT_TRUE(Call(F_DS_Queue_Dequeue, {Real(id)}).IsText("v" + std::to_string(i)));
  for (int i = 3000; i < 3500; ++i) Call(F_DS_Queue_Enqueue, {Real(id), Text("v" + std::to_string(i))});
  double copy = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Copy, {Real(copy), Real(id)});
  double read = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Read, {Real(read), Text(Str(F_DS_Queue_Write, {Real(id)}))});
  for (double q : {id, copy, read}) {
    // 3000 less 1600 plus 500 gives 1900. Draining the three queues one after another also shows
    // that they do not share entries.
    EXPECT_EQ(Num(F_DS_Queue_Size, {Real(q)}), 1900);
    for (int i = 1600; i < 3500; ++i) ASSERT_TRUE(Call(F_DS_Queue_Dequeue, {Real(q)}).IsText("v" + std::to_string(i)));
  }
}

TEST_F(StackQueue, CopiesAndSelfCopies) {
  double source = Num(F_DS_Queue_Create, {});
  // Sixteen entries fill the first capacity exactly, so the tail lies in the very last slot the
  // copy has to take.
  for (int i = 0; i < 16; ++i) Call(F_DS_Queue_Enqueue, {Real(source), Real(i)});
  double copy = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Copy, {Real(copy), Real(source)});
  EXPECT_TRUE(Call(F_DS_Queue_Tail, {Real(copy)}).IsReal(15));
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(copy)}), Str(F_DS_Queue_Write, {Real(source)}));
  std::string before = Str(F_DS_Queue_Write, {Real(source)});
  // The text is compared and not just the size, so a copy onto itself may not even change the
  // capacity or an unused slot.
  Call(F_DS_Queue_Copy, {Real(source), Real(source)});
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(source)}), before);

  double stack = Num(F_DS_Stack_Create, {});
  Call(F_DS_Stack_Push, {Real(stack), Text("kept"), Real(2)});
  double stackCopy = Num(F_DS_Stack_Create, {});
  Call(F_DS_Stack_Copy, {Real(stackCopy), Real(stack)});
  Call(F_DS_Stack_Copy, {Real(stack), Real(stack)});
  // The source is emptied before its copy is popped, so the copy must hold its values on its own,
  // the string included.
  for (double id : {stack, stackCopy}) {
    EXPECT_EQ(Num(F_DS_Stack_Size, {Real(id)}), 2);
    EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(id)}).IsReal(2));
    EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(id)}).IsText("kept"));
  }
}

TEST_F(StackQueue, OlderHeadersAndLegacyLayout) {
  double stack = Num(F_DS_Stack_Create, {});
  // Header 101 reads the early layout: an int32 word carries no payload there.
  std::string early = I32(101) + I32(2) + I32(VALUE_INT32) + RealRecord(2.5);
  // The bare int32 word is followed directly by the record of 2.5. A reader expecting a payload
  // would take its bytes from that record and lose its place.
  Call(F_DS_Stack_Read, {Real(stack), Text(early)});
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(stack)}).IsReal(2.5));
  SOut first = Call(F_DS_Stack_Pop, {Real(stack)});
  EXPECT_EQ(first.kind, uint32_t(VALUE_INT32));
  EXPECT_EQ(first.number, 0);
  // The legacy argument reads kind, real and string for every record, whatever the header.
  std::string oldest = I32(102) + I32(1) + RealRecord(7) + I32(0);
  // The record is a kind and a real followed by a string length of 0, so the trailing zero word
  // belongs to the value 7.
  Call(F_DS_Stack_Read, {Real(stack), Text(oldest), Real(1)});
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(stack)}).IsReal(7));
  double queue = Num(F_DS_Queue_Create, {});
  // The early queue text has the same end, head and capacity words, here 1, 0 and 1, before its
  // single slot.
  Call(F_DS_Queue_Read, {Real(queue), Text(I32(201) + I32(1) + I32(0) + I32(1) + RealRecord(4))});
  EXPECT_TRUE(Call(F_DS_Queue_Dequeue, {Real(queue)}).IsReal(4));
}

TEST_F(StackQueue, DamagedTextsChangeNothing) {
  double stack = Num(F_DS_Stack_Create, {});
  Call(F_DS_Stack_Push, {Real(stack), Real(9)});
  double queue = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Enqueue, {Real(queue), Real(8)});
  const std::string stackTexts[] = {
      I32(103) + I32(0),                       // unknown header
      I32(102) + I32(-1),                      // negative count
      I32(102) + I32(1000000) + RealRecord(1), // more values than bytes
      I32(102) + I32(1) + I32(VALUE_STRING) + I32(100) + "41",  // a string longer than the text
  };
  // The stack's 9 must outlast each refused text, so the old contents may go only once the new
  // ones have been read in full.
  for (const std::string& text : stackTexts) {
    Call(F_DS_Stack_Read, {Real(stack), Text(text)});
    EXPECT_EQ(Num(F_DS_Stack_Size, {Real(stack)}), 1) << text;
    EXPECT_TRUE(Call(F_DS_Stack_Top, {Real(stack)}).IsReal(9)) << text;
  }
  const std::string queueTexts[] = {
      I32(203) + I32(0) + I32(0) + I32(0),
      I32(202) + I32(1) + I32(2) + I32(2) + RealRecord(1) + RealRecord(2),  // head past end
      I32(202) + I32(3) + I32(0) + I32(2) + RealRecord(1) + RealRecord(2),  // end past the slots
      I32(202) + I32(0) + I32(-1) + I32(0),                                 // negative head
      I32(202) + I32(0) + I32(0) + I32(-4),                                 // negative slot count
      I32(202) + I32(1) + I32(0) + I32(1 << 28) + RealRecord(1),            // more slots than bytes
  };
  // End, head and slot count must fit together, 0 <= head <= end <= slots, and the slots must fit
  // in the text. Each text breaks one part of this, apart from the first, whose header is wrong.
  for (const std::string& text : queueTexts) {
    Call(F_DS_Queue_Read, {Real(queue), Text(text)});
    EXPECT_EQ(Num(F_DS_Queue_Size, {Real(queue)}), 1) << text;
    EXPECT_TRUE(Call(F_DS_Queue_Head, {Real(queue)}).IsReal(8)) << text;
  }
  // A text cut in the middle of a value reads the rest as real 0.
  std::string cut = I32(102) + I32(2) + RealRecord(3) + I32(0) + "0000";
  // Unlike the texts above, this one is accepted and replaces the 9. The second value has its kind
  // word but just two bytes of payload, so it comes back as 0 and, being on top, is popped first.
  Call(F_DS_Stack_Read, {Real(stack), Text(cut)});
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(stack)}).IsReal(0));
  EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(stack)}).IsReal(3));
  // A refused text is not a missing id, so nothing is counted.
  EXPECT_EQ(Missing(), 0);
}

TEST_F(StackQueue, ArraysStayAliveInSlots) {
  // An array stored in a slot outlives the value it came from.
  SValue array{};
  array.kind = VALUE_ARRAY;
  // The new array is given the address of the value that holds it, which the later test on owners
  // relies on as well.
  array.pRefArray = SRefArray_Create(&array);
  SValue* element = SValue_ElementRef(array, 2);
  SValue_SetReal(*element, 42);
  CDsStack stack;
  stack.Push(array);
  CDsQueue queue;
  queue.Enqueue(array);
  // Frees the test's own hold while both containers keep the array, so the element read below
  // exists only if the slots took holds of their own.
  SValue_Free(array);
  SValue popped = Real(0);
  ASSERT_TRUE(stack.Pop(popped));
  SValue read = Real(0);
  ASSERT_TRUE(SValue_GetElement(read, popped, 2));
  EXPECT_EQ(read.val, 42);
  SValue_Free(popped);
  SValue_Free(read);
  // The popped value is freed by now, so what keeps the array alive for the queue is the queue's
  // own slot.
  EXPECT_EQ(SValue_Kind(*queue.Head()), uint32_t(VALUE_ARRAY));
}

TEST_F(StackQueue, PlainQueuesCompactAcrossBlocksAndKeepTheirTextForm) {
  // Reals move as bytes at a compaction, a run at a time within the storage
  // blocks; strings go value by value. Both give the same slots.
  double plain = Num(F_DS_Queue_Create, {});
  double mixed = Num(F_DS_Queue_Create, {});
  // The two queues differ only in their first value, a string in one, so that one does not hold
  // reals alone.
  for (int i = 0; i < 5000; ++i) {
    Call(F_DS_Queue_Enqueue, {Real(plain), Real(i)});
    Call(F_DS_Queue_Enqueue, {Real(mixed), i == 0 ? Text("first") : Real(i)});
  }
  // Slot 2500 is half of 5000, so its dequeue moves the 2499 entries left to the front. After all
  // 2600 dequeues the head is at 99.
  for (int i = 0; i < 2600; ++i) {
    ASSERT_TRUE(Call(F_DS_Queue_Dequeue, {Real(plain)}).IsReal(i));
    SOut out = Call(F_DS_Queue_Dequeue, {Real(mixed)});
    ASSERT_TRUE(i == 0 ? out.IsText("first") : out.IsReal(i));
  }
  // End goes from 2499 to 3599, below the old end of 5000, so the slots above it still hold values
  // from before the compaction, and these must agree in both texts as well.
  for (int i = 5000; i < 6100; ++i) {
    Call(F_DS_Queue_Enqueue, {Real(plain), Real(i)});
    Call(F_DS_Queue_Enqueue, {Real(mixed), Real(i)});
  }
  std::string plainText = Str(F_DS_Queue_Write, {Real(plain)});
  std::string mixedText = Str(F_DS_Queue_Write, {Real(mixed)});
  // Only slot 0 before the compaction differs: it held "first" in one queue
  // and the compaction wrote over it in both.
  EXPECT_EQ(plainText, mixedText);
  for (int i = 2600; i < 6100; ++i) ASSERT_TRUE(Call(F_DS_Queue_Dequeue, {Real(plain)}).IsReal(i));
}

TEST_F(StackQueue, QueueSlotsPastTheCapacityShowWhatTheyLastHeld) {
  // Storage never written reads as real 0 whenever the capacity reaches it;
  // slots past a smaller source's capacity are let go to undefined by a copy.
  double small = Num(F_DS_Queue_Create, {});
  Call(F_DS_Queue_Enqueue, {Real(small), Real(1)});
  double big = Num(F_DS_Queue_Create, {});
  // Forty entries raise the capacity from 16 to 32 to 48, so the copy from the small queue has 32
  // slots to let go.
  for (int i = 0; i < 40; ++i) Call(F_DS_Queue_Enqueue, {Real(big), Real(i)});
  Call(F_DS_Queue_Copy, {Real(big), Real(small)});
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(big)}), Str(F_DS_Queue_Write, {Real(small)}));
  // End goes from 1 to 49, and the capacity grows 16, 32, 48, 64. The last step passes the 48
  // slots the queue had before the copy.
  for (int i = 0; i < 48; ++i) Call(F_DS_Queue_Enqueue, {Real(big), Real(7)});
  // end 49, capacity 64: slot 0 is 1, then 48 sevens over the slots the copy
  // let go, then fifteen slots the storage never held a value in (real 0).
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(big)}), "CA000000" + I32(49) + I32(0) + I32(64) + RealRecord(1) +
                                                    Repeat(RealRecord(7), 48) + Repeat(RealRecord(0), 15));
  double grown = Num(F_DS_Queue_Create, {});
  for (int i = 0; i < 40; ++i) Call(F_DS_Queue_Enqueue, {Real(grown), Real(i)});
  Call(F_DS_Queue_Copy, {Real(grown), Real(small)});
  Call(F_DS_Queue_Enqueue, {Real(grown), Real(2)});
  // The same start with fewer entries: the capacity stops at 48, so the text ends inside the slots
  // the copy let go.
  for (int i = 0; i < 31; ++i) Call(F_DS_Queue_Enqueue, {Real(grown), Real(3)});
  // end 33, capacity 48: slots 33 .. 47 were let go by the copy.
  EXPECT_EQ(Str(F_DS_Queue_Write, {Real(grown)}), "CA000000" + I32(33) + I32(0) + I32(48) + RealRecord(1) +
                                                      RealRecord(2) + Repeat(RealRecord(3), 31) +
                                                      Repeat(I32(VALUE_UNDEFINED), 15));
}

TEST_F(StackQueue, ArraysOwnedBySlotsFollowTheirSlotsAsStorageGrows) {
  // Builds an array that no value owns. Creation was given the address of a local that is gone
  // after the return, so the owner is set to null, which lets the slot that stores the array
  // become its owner.
  auto unowned = [] {
    SValue array{};
    array.kind = VALUE_ARRAY;
    array.pRefArray = SRefArray_Create(&array);
    SValue_SetReal(*SValue_ElementRef(array, 0), 5);
    array.pRefArray->owner = nullptr;
    return array;
  };
  SValue forStack = unowned();
  CDsStack stack;
  stack.Push(forStack);
  // The owner is the address of the slot itself, so it is right only as long as it matches where
  // the slot lives.
  ASSERT_EQ(stack.Value(0).pRefArray->owner, &stack.Value(0));
  // Five hundred more values make the storage grow. If that moves the slot, the owner must move
  // with it, so it is compared with the slot's address as it is now.
  for (int i = 0; i < 500; ++i) stack.Push(Real(i));
  EXPECT_EQ(stack.Value(0).pRefArray->owner, &stack.Value(0));

  SValue forQueue = unowned();
  CDsQueue queue;
  queue.Enqueue(forQueue);
  ASSERT_EQ(queue.Head()->pRefArray->owner, queue.Head());
  for (int i = 0; i < 500; ++i) queue.Enqueue(Real(i));
  EXPECT_EQ(queue.Head()->pRefArray->owner, queue.Head());
  // The containers still hold both arrays here and give up their own holds when they go out of
  // scope.
  SValue_Free(forStack);
  SValue_Free(forQueue);
}

TEST_F(StackQueue, LongStacksOfEveryKindPopInReverse) {
  double id = Num(F_DS_Stack_Create, {});
  // Every third value is a string, so the storage grows with strings and reals side by side.
  for (int i = 0; i < 3000; ++i)
    Call(F_DS_Stack_Push, {Real(id), i % 3 == 0 ? Text("s" + std::to_string(i)) : Real(i)});
  double copy = Num(F_DS_Stack_Create, {});
  Call(F_DS_Stack_Copy, {Real(copy), Real(id)});
  double read = Num(F_DS_Stack_Create, {});
  Call(F_DS_Stack_Read, {Real(read), Text(Str(F_DS_Stack_Write, {Real(id)}))});
  for (double s : {id, copy, read}) {
    EXPECT_EQ(Num(F_DS_Stack_Size, {Real(s)}), 3000);
    // Counts down from 2999 because the last value pushed is popped first. The copy and the stack
    // read from text must give the same order as the original, and each must then be empty.
    for (int i = 2999; i >= 0; --i) {
      SOut out = Call(F_DS_Stack_Pop, {Real(s)});
      ASSERT_TRUE(i % 3 == 0 ? out.IsText("s" + std::to_string(i)) : out.IsReal(i)) << i;
    }
    EXPECT_TRUE(Call(F_DS_Stack_Pop, {Real(s)}).IsUndefined());
  }
}

}  }  // namespace
