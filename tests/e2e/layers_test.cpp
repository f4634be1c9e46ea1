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

}  }  // namespace
