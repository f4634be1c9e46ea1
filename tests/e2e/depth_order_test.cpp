// A room of many instances through the vantor binary: a hundred thousand made
// at distinct depths (each on its own managed layer), half of them destroyed
// in a mixed order, and the order a walk over all instances visits the rest
// in, summed up in a checksum the test computes from the placing rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr int64_t kCount = 100000;
constexpr int64_t kDepthStep = 7919;    // k -> (k * 7919) mod kCount is one to one
constexpr int64_t kDestroyStep = 48271;  // so is j -> (j * 48271) mod kCount
constexpr int64_t kModulus = 1000000007;

std::string D(double v) { return "    push.d " + std::to_string(v) + "\n"; }

// From 0 while below the count, the counter a double in self.
std::string Loop(const std::string& counter, int64_t count, const std::string& body) {
  return D(0) + "    pop.v.d self." + counter + "\n" + counter + "_loop:\n    push.v self." + counter + "\n" +
         D(double(count)) + "    cmp.d.v lt\n    bf " + counter + "_done\n" + body + "    push.v self." + counter +
         "\n" + D(1) + "    add.d.v\n    pop.v.v self." + counter + "\n    b " + counter + "_loop\n" + counter +
         "_done:\n";
}

std::string Show(const std::string& variable) {
  return "    push.v " + variable + "\n    call.i show_debug_message 1\n    popz.v\n";
}

std::string GameText() {
  // Instance k is made at depth (k * step) mod count - count / 2; the last
  // id made, less count - 1, is the first one's.
  const std::string create =
      Loop("k", kCount,
           D(0) + "    conv.d.v\n" +  // object thing
               "    push.v self.k\n" + D(double(kDepthStep)) + "    mul.d.v\n" + D(double(kCount)) +
               "    mod.d.v\n" + D(double(kCount / 2)) + "    sub.d.v\n" + D(0) + "    conv.d.v\n" + D(0) +
               "    conv.d.v\n    call.i instance_create_depth 4\n    pop.v.v self.last\n") +
      "    push.v self.last\n" + D(double(kCount - 1)) + "    sub.d.v\n    pop.v.v global.first\n" +
      // Destroyed: the first half of j -> (j * step) mod count.
      Loop("j", kCount / 2,
           "    push.v global.first\n    push.v self.j\n" + D(double(kDestroyStep)) + "    mul.d.v\n" +
               D(double(kCount)) + "    mod.d.v\n    add.v.v\n    call.i instance_destroy 1\n    popz.v\n");
  // Once: h := (h * 1009 + id - first) mod modulus over every instance but
  // this one (deeper than all), in the order a walk over all visits them.
  const std::string step =
      "    push.v global.done\n" + D(0) + "    cmp.d.v ne\n    bt walked\n" + D(0) + "    pop.v.d global.h\n" + D(0) + "    pop.v.d global.n\n" +
      "    push.i -3\n    pushenv all_end\nall_body:\n    push.v self.depth\n" + D(1000000) +
      "    cmp.d.v lt\n    bf all_end\n    push.v global.h\n" + D(1009) +
      "    mul.d.v\n    push.v self.id\n    push.v global.first\n    sub.v.v\n    add.v.v\n" + D(double(kModulus)) +
      "    mod.d.v\n    pop.v.v global.h\n    push.v global.n\n" + D(1) + "    add.d.v\n    pop.v.v global.n\n" +
      "all_end:\n    popenv all_body\n" + Show("global.n") + Show("global.h") + D(1) + "    conv.d.v\n" +
      "    pop.v.v global.done\nwalked:\n";
  return "global_init\n" + D(0) + "    conv.d.v\n    pop.v.v global.done\nend\n"
         "object thing\nend\n"
         "object ctl depth 1000000\n  event create\n" +
         create + "  end\n  event step\n" + step +
         "  end\nend\n"
         "room r\n  instance ctl 0 0\nend\n";
}

// The same from the placing rule: the active list holds the survivors by
// ascending depth (all distinct), each new one after those of smaller depth;
// a with block over all instances runs the last one found first and then the
// others backwards, so it visits them deepest first.
int64_t ExpectedChecksum(int64_t& visited) {
  std::vector<bool> destroyed(size_t(kCount), false);
  for (int64_t j = 0; j < kCount / 2; ++j) destroyed[size_t(j * kDestroyStep % kCount)] = true;
  std::vector<std::pair<int64_t, int64_t>> byDepth;  // depth, k
  for (int64_t k = 0; k < kCount; ++k)
    if (!destroyed[size_t(k)]) byDepth.push_back({k * kDepthStep % kCount - kCount / 2, k});
  std::sort(byDepth.begin(), byDepth.end());
  int64_t h = 0;
  for (auto it = byDepth.rbegin(); it != byDepth.rend(); ++it) h = (h * 1009 + it->second) % kModulus;
  visited = int64_t(byDepth.size());
  return h;
}

TEST(DepthOrder, ManyInstancesAtDistinctDepthsVisitInDepthOrder) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(GameText()), {}, 2);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  int64_t visited = 0;
  const int64_t h = ExpectedChecksum(visited);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {std::to_string(visited), std::to_string(h)}, missing))
      << "missing " << missing << " in\n" << run.out.substr(0, 2000);
}

}  }  // namespace
