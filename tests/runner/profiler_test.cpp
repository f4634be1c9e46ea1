// The frame profiler's debugger block under the stepped clock: the node
// tree with its links, the per-frame records, the reset after each fetch and
// the answer while a frame is in progress.
#include "runner/profiler.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/args.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "foundation/value.h"
#include "library/buffer.h"

namespace { namespace VANTOR_UNITY_ID {

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Timing_UseSteppedClock(true);
    Timing_Init();
    m_version2 = Run_Version2;
  }
  void TearDown() override {
    CProfiler::Free();
    Run_Version2 = m_version2;
    Timing_UseSteppedClock(false);
    Timing_Init();
  }

  // One frame: a step holding a code unit that calls built-in 3, and built-in
  // 3 called straight from the step as well.
  static void Frame() {
    CProfiler::FrameStart();
    ASSERT_TRUE(CProfiler::IsOn());
    CProfiler::BeginStep();
    CProfiler::Push(PROFILE_CODE_UNIT, 5);
    CProfiler::Push(PROFILE_BUILTIN, 3);
    CProfiler::Pop();
    CProfiler::Pop();
    CProfiler::Push(PROFILE_BUILTIN, 3);
    CProfiler::Pop();
    CProfiler::EndStep();
    CProfiler::FrameEnd();
  }

  // The buffer's typed values from the start: s32, f32 and u32 as doubles.
  struct SReader {
    IBuffer& buffer;
    double Next(int32_t type) {
      SValue v{};
      buffer.Read(type, v);
      return SValue_ToReal(v);
    }
  };

  bool m_version2 = false;
};

TEST_F(ProfilerTest, TheBlockCarriesTheTreeAndTheFrameRecordsThenStartsAgain) {
  Run_Version2 = false;
  CProfiler::Init(nullptr, 0);
  EXPECT_FALSE(CProfiler::IsOn());
  CProfiler::SetEnabled(true);
  Frame();
  Frame();
  IBuffer buffer;
  CProfiler::WriteToBuffer(&buffer);
  buffer.Seek(BUFFER_SEEK_START, 0);
  SReader r{buffer};
  EXPECT_EQ(r.Next(BUFFER_S32), 2);  // frames
  const double frameMs = r.Next(BUFFER_F32), stepMs = r.Next(BUFFER_F32), periodMs = r.Next(BUFFER_F32);
  EXPECT_GT(frameMs, 0);
  EXPECT_GT(stepMs, 0);
  EXPECT_LE(stepMs, frameMs);
  EXPECT_GT(periodMs, 0);
  ASSERT_EQ(r.Next(BUFFER_S32), 5);  // root, step, unit, built-in under the unit, built-in under the step
  struct SNode {
    double key, count, total, first, next;
  };
  std::vector<SNode> nodes;
  for (int k = 0; k < 5; ++k)
    nodes.push_back({r.Next(BUFFER_U32), r.Next(BUFFER_U32), r.Next(BUFFER_U32), r.Next(BUFFER_S32), r.Next(BUFFER_S32)});
  const double keys[5] = {0, 600021, 100005, 3, 3}, counts[5] = {0, 2, 2, 2, 2};
  const double firsts[5] = {1, 2, 3, -1, -1}, nexts[5] = {-1, -1, 4, -1, -1};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(nodes[k].key, keys[k]);
    EXPECT_EQ(nodes[k].count, counts[k]);
    EXPECT_EQ(nodes[k].first, firsts[k]);
    EXPECT_EQ(nodes[k].next, nexts[k]);
  }
  // A region's time holds its children's.
  EXPECT_GT(nodes[2].total, nodes[3].total);
  EXPECT_GT(nodes[1].total, nodes[2].total + nodes[4].total);
  // One record a frame: frame time, step time, node count and three words a node.
  EXPECT_EQ(r.Next(BUFFER_U32), 1);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_GT(r.Next(BUFFER_U32), 0);
    EXPECT_GT(r.Next(BUFFER_U32), 0);
    EXPECT_EQ(r.Next(BUFFER_U32), 5);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(r.Next(BUFFER_U32), keys[k]);
      const double frameTime = r.Next(BUFFER_U32);
      if (k > 0) { EXPECT_GT(frameTime, 0); }
      const uint32_t links = uint32_t(r.Next(BUFFER_U32));
      EXPECT_EQ(links, uint32_t(int32_t(nexts[k])) << 16 | (uint32_t(int32_t(firsts[k])) & 0xFFFF));
    }
  }
  EXPECT_EQ(buffer.m_Position, buffer.m_UsedSize);

  // Everything starts again: no frame counted yet gives the short answer.
  IBuffer again;
  CProfiler::WriteToBuffer(&again);
  EXPECT_EQ(again.m_UsedSize, 4);
  Frame();
  IBuffer third;
  CProfiler::WriteToBuffer(&third);
  third.Seek(BUFFER_SEEK_START, 0);
  SReader t{third};
  EXPECT_EQ(t.Next(BUFFER_S32), 1);
}

TEST_F(ProfilerTest, ARequestDuringAFrameGetsZeroAndLeavesTheTotals) {
  Run_Version2 = true;
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  Frame();
  CProfiler::FrameStart();
  IBuffer during;
  CProfiler::WriteToBuffer(&during);
  EXPECT_EQ(during.m_UsedSize, 4);
  CProfiler::FrameEnd();
  IBuffer after;
  CProfiler::WriteToBuffer(&after);
  after.Seek(BUFFER_SEEK_START, 0);
  SReader r{after};
  EXPECT_EQ(r.Next(BUFFER_S32), 2);
  // Version-2 content without a dump path records no frames: the block ends with 0.
  after.Seek(BUFFER_SEEK_END, 4);
  EXPECT_EQ(r.Next(BUFFER_U32), 0);
}

TEST_F(ProfilerTest, SuspendedOrDisabledFramesAreNotTimed) {
  CProfiler::Init(nullptr, 0);
  CProfiler::FrameStart();
  EXPECT_FALSE(CProfiler::IsOn());
  CProfiler::SetEnabled(true);
  CProfiler::SetSuspended(true);
  CProfiler::FrameStart();
  EXPECT_FALSE(CProfiler::IsOn());
  CProfiler::FrameEnd();
  CProfiler::SetSuspended(false);
  CProfiler::FrameStart();
  EXPECT_TRUE(CProfiler::IsOn());
  CProfiler::SetEnabled(false);
  EXPECT_FALSE(CProfiler::IsOn());
  // A region closed after the profiler was freed, or never opened, closes nothing.
  CProfiler::Pop();
}

}  }  // namespace
