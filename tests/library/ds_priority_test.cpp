/*
 * Exercises priority queues in two ways: through the built-in handlers, which name a queue by a
 * numeric id, and directly on CDsPriority with random work. The handler tests create a queue, pass
 * its id as the first argument and inspect the returned value, while Missing() counts calls that
 * named no live queue. The text tests feed written or hand-built hex back through the read
 * handler. The random test mixes adds, deletes and changes, and after each step compares the
 * queue's answers with ScanWinner, a plain pass over the entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "ds_kinds_fixture.h"
#include "library/ds_priority.h"
#include "library/ds_priority_functions.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace dskinds;

using Priority = DsTest;

TEST_F(Priority, TiesGoToTheLowestPosition) {
  double id = Num(F_DS_Priority_Create, {});
  Call(F_DS_Priority_Add, {Real(id), Text("a"), Real(5)});
  Call(F_DS_Priority_Add, {Real(id), Text("b"), Real(1)});
  Call(F_DS_Priority_Add, {Real(id), Text("c"), Real(1)});
  EXPECT_TRUE(Call(F_DS_Priority_Find_Min, {Real(id)}).IsText("b"));
  EXPECT_TRUE(Call(F_DS_Priority_Delete_Min, {Real(id)}).IsText("b"));
  EXPECT_TRUE(Call(F_DS_Priority_Find_Min, {Real(id)}).IsText("c"));
  EXPECT_TRUE(Call(F_DS_Priority_Find_Max, {Real(id)}).IsText("a"));
  EXPECT_EQ(Num(F_DS_Priority_Size, {Real(id)}), 2);

  double same = Num(F_DS_Priority_Create, {});
  Call(F_DS_Priority_Add, {Real(same), Text("x"), Real(3)});
  Call(F_DS_Priority_Add, {Real(same), Text("y"), Real(3)});
  EXPECT_TRUE(Call(F_DS_Priority_Delete_Max, {Real(same)}).IsText("x"));

  // 1 and 1 + 1e-9 are equal at the default precision: the earlier entry wins
  // although the later one is smaller.
  double close = Num(F_DS_Priority_Create, {});
  Call(F_DS_Priority_Add, {Real(close), Text("p"), Real(1 + 1e-9)});
  Call(F_DS_Priority_Add, {Real(close), Text("q"), Real(1)});
  // Neither entry compares strictly above or below the other, so the same one is both minimum and
  // maximum.
  EXPECT_TRUE(Call(F_DS_Priority_Find_Min, {Real(close)}).IsText("p"));
  EXPECT_TRUE(Call(F_DS_Priority_Find_Max, {Real(close)}).IsText("p"));
}

TEST_F(Priority, ValuesSearchesAndEmptyQueues) {
  double id = Num(F_DS_Priority_Create, {});
  // On an empty but live queue the deletes answer real 0 and the finds answer undefined. Neither
  // counts as a missing id.
  EXPECT_TRUE(Call(F_DS_Priority_Delete_Min, {Real(id)}).IsReal(0));
  EXPECT_TRUE(Call(F_DS_Priority_Delete_Max, {Real(id)}).IsReal(0));
  EXPECT_TRUE(Call(F_DS_Priority_Find_Min, {Real(id)}).IsUndefined());
  EXPECT_TRUE(Call(F_DS_Priority_Find_Max, {Real(id)}).IsUndefined());
  Call(F_DS_Priority_Add, {Real(id), Text("v"), Real(4)});
  Call(F_DS_Priority_Add, {Real(id), Text("w"), Real(9)});
  Call(F_DS_Priority_Add, {Real(id), Text("v"), Real(2)});
  EXPECT_TRUE(Call(F_DS_Priority_Find_Priority, {Real(id), Text("v")}).IsReal(4));
  EXPECT_TRUE(Call(F_DS_Priority_Find_Priority, {Real(id), Text("none")}).IsUndefined());
  // Changing an absent value must not add it: of v 4, w 9 and v 2, the delete below leaves two
  // entries, and a stray "none" would make three.
  Call(F_DS_Priority_Change_Priority, {Real(id), Text("none"), Real(0)});
  Call(F_DS_Priority_Delete_Value, {Real(id), Text("v")});  // only the first "v"
  EXPECT_EQ(Num(F_DS_Priority_Size, {Real(id)}), 2);
  EXPECT_TRUE(Call(F_DS_Priority_Find_Priority, {Real(id), Text("v")}).IsReal(2));
  Call(F_DS_Priority_Change_Priority, {Real(id), Text("v"), Real(20)});
  EXPECT_TRUE(Call(F_DS_Priority_Find_Max, {Real(id)}).IsText("v"));
  EXPECT_TRUE(Call(F_DS_Priority_Find_Min, {Real(id)}).IsText("w"));
  EXPECT_EQ(Missing(), 0);
  // One call names an id that was never created, the other a source of -1 with a live destination.
  // Each adds one to Missing().
  Call(F_DS_Priority_Add, {Real(id + 1), Text("v"), Real(2)});
  Call(F_DS_Priority_Copy, {Real(id), Real(-1)});
  EXPECT_EQ(Missing(), 2);
}

TEST_F(Priority, HexFormsAndLegacyFlag) {
  double id = Num(F_DS_Priority_Create, {});
  // F6010000 is 502 with its low byte first, the header for the current layout, and the zero word
  // after it is the entry count.
  EXPECT_EQ(Str(F_DS_Priority_Write, {Real(id)}), "F601000000000000");
  Call(F_DS_Priority_Add, {Real(id), Real(7), Real(2)});
  std::string text = Str(F_DS_Priority_Write, {Real(id)});
  // Within an entry the priority is written before the value.
  EXPECT_EQ(text, "F6010000" + I32(1) + RealRecord(2) + RealRecord(7));
  double copy = Num(F_DS_Priority_Create, {});
  Call(F_DS_Priority_Read, {Real(copy), Text(text)});
  EXPECT_TRUE(Call(F_DS_Priority_Find_Priority, {Real(copy), Real(7)}).IsReal(2));
  // A third argument above 0.5 asks for the oldest layout (kind, real, string each).
  std::string oldest = "F6010000" + I32(1) + RealRecord(3) + I32(0) + RealRecord(8) + I32(0);
  Call(F_DS_Priority_Read, {Real(copy), Text(oldest), Real(0.7)});
  EXPECT_TRUE(Call(F_DS_Priority_Find_Priority, {Real(copy), Real(8)}).IsReal(3));
  Call(F_DS_Priority_Read, {Real(copy), Text(text), Real(0.3)});
  EXPECT_TRUE(Call(F_DS_Priority_Find_Priority, {Real(copy), Real(7)}).IsReal(2));
  // Header 501 reads the early layout.
  std::string early = I32(501) + I32(1) + I32(VALUE_INT32) + RealRecord(6);
  // In this layout the int32 priority is a bare kind word without a payload, so the record of 6
  // that follows it is the value.
  Call(F_DS_Priority_Read, {Real(copy), Text(early)});
  SOut priority = Call(F_DS_Priority_Find_Priority, {Real(copy), Real(6)});
  EXPECT_EQ(priority.kind, uint32_t(VALUE_INT32));
}

TEST_F(Priority, DamagedTextsAndSelfCopiesChangeNothing) {
  double id = Num(F_DS_Priority_Create, {});
  Call(F_DS_Priority_Add, {Real(id), Text("kept"), Real(1)});
  const std::string texts[] = {
      I32(503) + I32(0),
      I32(502) + I32(-1),
      I32(502) + I32(100) + RealRecord(1) + RealRecord(2) + RealRecord(3),  // more entries than bytes
      I32(502) + I32(1) + RealRecord(1) + I32(VALUE_STRING) + I32(50) + "41",  // a string past the end
  };
  // The last text fails only after a whole priority has been read, so a read must not touch the
  // queue until the full text has proved good.
  for (const std::string& text : texts) {
    Call(F_DS_Priority_Read, {Real(id), Text(text)});
    EXPECT_EQ(Num(F_DS_Priority_Size, {Real(id)}), 1) << text;
    EXPECT_TRUE(Call(F_DS_Priority_Find_Min, {Real(id)}).IsText("kept")) << text;
  }
  // Emptying the destination before copying would lose the entry here, since source and
  // destination are one queue.
  Call(F_DS_Priority_Copy, {Real(id), Real(id)});
  EXPECT_EQ(Num(F_DS_Priority_Size, {Real(id)}), 1);
  EXPECT_TRUE(Call(F_DS_Priority_Find_Min, {Real(id)}).IsText("kept"));
}

// The scan in entry order that every minimum and maximum must match.
int32_t ScanWinner(const CDsPriority& queue, bool largest) {
  if (queue.Size() == 0) return -1;
  int32_t a = 0;
  for (int32_t i = 1; i < queue.Size(); ++i) {
    int32_t order = DS_CompareValues(&queue.Priority(i), &queue.Priority(a), DS_GetPrecision());
    // Only a strict order replaces the candidate, so ties keep the lowest position. Priorities 5,
    // 1, 1 move a from 0 to 1, and the third entry compares equal and leaves it there.
    if (largest ? order > 0 : order < 0) a = i;
  }
  return a;
}

// Random work on one queue: after every step the minimum and maximum are those
// the scan finds, whatever mix of near ties, exact ties, NaNs, int32 and
// string priorities the queue holds.
TEST_F(Priority, MinimumAndMaximumMatchTheScan) {
  for (int round = 0; round < 5; ++round) {
    std::mt19937 random(1234 + round);
    // Set anew each round, so the 0.5 of round 3 does not reach round 4, where priorities an
    // eighth apart would then count as ties.
    DS_SetPrecision(round == 3 ? 0.5 : 1e-8);
    CDsPriority queue;
    auto priority = [&]() {
      if (round == 4) return Real(double(random() % 1000) / 8);  // plain numbers, some exact ties
      // Below 12 gives a whole number from 0 to 7, 12 to 14 the same plus 0, 1 or 2 billionths (a
      // tie at 1e-8), 15 a NaN, 16 an infinity, 17 and 18 an int32, and 19 a letter from a to h.
      int pick = int(random() % 20);
      double base = double(random() % 8);
      if (round == 0 || pick < 12) return Real(base);
      if (pick < 15) return Real(base + 1e-9 * double(random() % 3));
      if (pick < 16) return Real(std::numeric_limits<double>::quiet_NaN());
      if (pick < 17) return Real(pick % 2 ? HUGE_VAL : -HUGE_VAL);
      if (pick < 19) return Int32(int32_t(base));
      return Text(std::string(1, char('a' + base)));
    };
    // Labels are unique, so a deleted value tells which entry left even when priorities tie.
    int label = 0;
    // The queue grows for a while, then mostly shrinks.
    const int steps = round == 4 ? 3000 : 600;
    for (int step = 0; step < steps; ++step) {
      int op = int(random() % 10);
      bool growing = step < steps / 2;
      // Adding whenever fewer than three entries remain means the branches below find a winner to
      // delete and a nonzero label to draw from.
      if ((growing ? op < 5 : op < 2) || queue.Size() < 3) {
        SValue p = priority();
        queue.Add(Real(label++), p);
        SValue_Free(p);
      } else if (op < 7) {
        bool largest = op % 2 == 0;
        int32_t expected = ScanWinner(queue, largest);
        double value = queue.Value(expected).val;
        SValue out = Real(-1);
        if (largest)
          queue.DeleteMax(out);
        else
          queue.DeleteMin(out);
        ASSERT_EQ(out.val, value) << "round " << round << " step " << step;
      } else if (op < 9) {
        SValue p = priority();
        // Drawn from all labels handed out so far, so some targets have already left the queue and
        // the call must cope with an absent value.
        SValue target = Real(double(random() % uint32_t(label)));
        queue.ChangePriority(target, p);
        SValue_Free(p);
      } else {
        SValue target = Real(double(random() % uint32_t(label)));
        queue.DeleteValue(target);
      }
      for (bool largest : {false, true}) {
        int32_t expected = ScanWinner(queue, largest);
        const SValue* found = largest ? queue.FindMax() : queue.FindMin();
        if (expected < 0) {
          ASSERT_EQ(found, nullptr);
        } else {
          ASSERT_NE(found, nullptr);
          // Compares addresses, not contents: the queue must return the very slot at the scan's
          // position.
          ASSERT_EQ(found, &queue.Value(expected)) << "round " << round << " step " << step;
        }
      }
    }
  }
}

}  }  // namespace
