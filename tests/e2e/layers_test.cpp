// Layers through the vantor binary: a version-2 room's layers from the file,
// its instances bound to their layer, and layer built-ins from room code.
#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace {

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

}  // namespace
