// Layers through the vantor binary: a version-2 room's layers from the file,
// its instances bound to their layer, and layer built-ins from room code.
#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const std::string kLayered =
    "object ball depth 3\n"
    "  event create\n"
    "    push.v self.layer\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "end\n"
    "room first\n"
    "  instance ball 10 0 id 100001\n"
    "  layer Back 5 100 background 2\n"
    "  layer Inst 6 0 instances 100001\n"
    "  layer Ground 7 50 tilemap 1 2 2 1 2 3 4\n"
    "  creation_code\n"
    "    push.s \"back\"\n"
    "    conv.s.v\n"
    "    call.i layer_get_id 1\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.i 7\n"
    "    conv.i.v\n"
    "    call.i layer_tilemap_get_id 1\n"
    "    call.i tilemap_get_width 1\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.s \"late\"\n"
    "    conv.s.v\n"
    "    push.i 10\n"
    "    conv.i.v\n"
    "    call.i layer_create 2\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "end\n";

TEST(Layers, AVersion2RoomStartsWithItsLayersAndInstancesOnThem) {
  for (int level : {17, 14, 9}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\n" + kLayered), {}, 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "6\n5\n2\n8\n");
  }
}

// A room left and entered again starts from its layers in the file; the
// instances it deletes leave with its layers, and a clean-up event at its
// end sees its instance already off its layer.
std::string LeftAndEntered(bool cleanUp) {
  const std::string print = "    call.i show_debug_message 1\n    popz.v\n";
  std::string game = "object ball\n  event create\n    push.v self.layer\n" + print + "  end\n";
  if (cleanUp) game += "  event cleanup\n    push.s \"cleanup\"\n    conv.s.v\n" + print + "    push.v self.layer\n" + print + "  end\n";
  game +=
      "end\n"
      "object ctl persistent 1\n"
      "  event step\n"
      "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n"
      "    push.v global.n\n    push.i 3\n    cmp.i.v lt\n    bf shown\n"
      "    push.v global.n\n    push.i 2\n    mod.i.v\n    call.i room_goto 1\n    popz.v\n"
      "    b done\n"
      "  shown:\n"
      "    push.i 7\n    conv.i.v\n    call.i layer_tilemap_get_id 1\n    call.i tilemap_get_width 1\n" + print +
      "  done:\n"
      "  end\n"
      "end\n"
      "global_init\n  push.d 0.0\n  pop.v.d global.n\nend\n"
      "room first\n"
      "  instance ctl 0 0 id 100001\n"
      "  instance ball 10 0 id 100002\n"
      "  instance ball 20 0 id 100003\n"
      "  layer Back 5 100 background 2\n"
      "  layer Inst 6 0 instances 100001 100002 100003\n"
      "  layer Ground 7 50 tilemap 1 2 2 1 2 3 4\n"
      "end\n"
      "room second\n"
      "end\n";
  return game;
}

TEST(Layers, ARoomLeftAndEnteredAgainStartsFromItsLayers) {
  for (bool cleanUp : {false, true}) {
    SCOPED_TRACE(cleanUp);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format 17\nmajor 2\n" + LeftAndEntered(cleanUp)), {}, 4);
    EXPECT_EQ(run.status, 0) << run.err;
    // Each ball shows its layer when made, twice over, then the tilemap's
    // width; with the event, each shows its layer gone at both room ends
    // (the last at the game's end).
    const std::string cleanUps = cleanUp ? "cleanup\n-1\ncleanup\n-1\n" : "";
    EXPECT_EQ(run.out, "6\n6\n" + cleanUps + "6\n6\n2\n2\n" + cleanUps) << run.err;
  }
}

// Each placed instance takes the depth of the layer that lists it before its
// create event, whatever its object's depth, and keeps it; the room start
// events follow the depth order: beta (layer depth 100) before alpha (200),
// though alpha's object is the nearer one.
const std::string kPlacedOnLayers =
    "object alpha depth -10\n"
    "  event create\n"
    "    push.v self.depth\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "  event other 4\n"
    "    push.s \"alpha\"\n"
    "    conv.s.v\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "  event step\n"
    "    push.v self.depth\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "end\n"
    "object beta depth 0\n"
    "  event other 4\n"
    "    push.s \"beta\"\n"
    "    conv.s.v\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "end\n"
    "room first\n"
    "  instance alpha 0 0 id 100001\n"
    "  instance beta 0 0 id 100002\n"
    "  layer Far 1 200 instances 100001\n"
    "  layer Near 2 100 instances 100002\n"
    "end\n";

TEST(Layers, APlacedInstanceTakesItsLayersDepthBeforeItsCreateEvent) {
  for (int level : {17, 14, 9}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\n" + kPlacedOnLayers), {}, 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "200\nbeta\nalpha\n200\n");
  }
}

// A layer given a begin script and a scroll speed in the middle of a run
// (before, no layer anywhere had a script, shader, speed or element other
// than an instance) runs the script in the frame's draw passes and scrolls
// from that frame on, as one given them in the first frame does.
std::string DressedAtFrame(int frame) {
  return "format 17\n"
         "script mark\n"
         "  push.s \"begin\"\n"
         "  conv.s.v\n"
         "  call.i show_debug_message 1\n"
         "  popz.v\n"
         "end\n"
         "object mover\n"
         "  event step\n"
         "    push.v global.frame\n"
         "    push.i 1\n"
         "    add.i.v\n"
         "    pop.v.v global.frame\n"
         "    push.v global.frame\n"
         "    call.i show_debug_message 1\n"
         "    popz.v\n"
         "    push.v self.layer\n"
         "    call.i layer_get_x 1\n"
         "    call.i show_debug_message 1\n"
         "    popz.v\n"
         "    push.v global.frame\n"
         "    push.d " + std::to_string(frame) + ".0\n"
         "    cmp.d.v eq\n"
         "    bf done\n"
         "    push.i 0\n"
         "    conv.i.v\n"
         "    push.v self.layer\n"
         "    call.i layer_script_begin 2\n"
         "    popz.v\n"
         "    push.i 2\n"
         "    conv.i.v\n"
         "    push.v self.layer\n"
         "    call.i layer_hspeed 2\n"
         "    popz.v\n"
         "  done:\n"
         "  end\n"
         "end\n"
         "global_init\n"
         "  push.d 0.0\n"
         "  pop.v.d global.frame\n"
         "end\n"
         "room r0 width 64 height 48\n"
         "  instance mover 0 0 id 100001\n"
         "  layer Inst 6 0 instances 100001\n"
         "end\n";
}

TEST(Layers, ALayerGivenAScriptAndASpeedMidRunRunsAndScrollsFromThatFrame) {
  CTempFolder folder;
  const SRunResult first = RunGame(folder, Game(DressedAtFrame(1)), {}, 5);
  const SRunResult late = RunGame(folder, Game(DressedAtFrame(3)), {}, 5);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(late.status, 0) << late.err;
  // The script's lines of one frame's draw passes, as the first run shows them.
  const size_t from = first.out.find("1\n0\n"), to = first.out.find("2\n2\n");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && to > from + 4) << first.out;
  const std::string passes = first.out.substr(from + 4, to - from - 4);
  ASSERT_EQ(passes.rfind("begin\n", 0), 0u) << first.out;
  EXPECT_EQ(first.out.substr(from), "1\n0\n" + passes + "2\n2\n" + passes + "3\n4\n" + passes + "4\n6\n" + passes +
                                        "5\n8\n" + passes)
      << first.out;
  const size_t lateFrom = late.out.find("1\n0\n");
  ASSERT_NE(lateFrom, std::string::npos) << late.out;
  EXPECT_EQ(late.out.substr(lateFrom), "1\n0\n2\n0\n3\n0\n" + passes + "4\n2\n" + passes + "5\n4\n" + passes)
      << late.out;
}

}  }  // namespace
