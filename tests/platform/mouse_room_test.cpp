// The mouse position in the room: the raw window position mapped through the
// running room the world hands the window mapping.
#include <gtest/gtest.h>

#include "platform/io_input.h"
#include "platform/io_state.h"
#include "rendering/rendering_services.h"
#include "rendering/window_mapping.h"
#include "world/lower_hooks.h"

namespace { namespace VANTOR_UNITY_ID {

// A 1280 x 960 room; with its view, slot 0 shows the room from (100, 50) at
// half size in a 640 x 480 port.
bool RoomWithoutViews(SWindowRoom& room) {
  room.width = 1280, room.height = 960;
  return true;
}
bool RoomWithView(SWindowRoom& room) {
  RoomWithoutViews(room);
  room.mapped[0] = true;
  return true;
}

TEST(MouseInRoom, MapsThroughTheRoomItIsHanded) {
  struct SCase {
    TWindowRoomHook room;
    int32_t x, y;
  };
  const SCase cases[] = {
      {nullptr, 30, 20},           // unset: no room runs, the raw position stands
      {RoomWithoutViews, 60, 40},  // no view maps the window: the room-to-window scale
      {RoomWithView, 160, 90},     // through the view
  };
  IO_Init();
  GR_SetBackbufferSize(640, 480);
  IO_SetRawPosition(0, 30, 20);
  Window_ResetPorts();
  Window_DefinePort(0, -1, -1, 0, 0, 640, 480, 100, 50, 1280, 960, 0);
  for (const SCase& c : cases) {
    Window_SetRoomHook(c.room);
    EXPECT_EQ(Window_ViewsMouseGetX(0), c.x);
    EXPECT_EQ(Window_ViewsMouseGetY(0), c.y);
    EXPECT_EQ(Window_ViewsMouseGetX(IO_DEVICE_COUNT), 0);
  }
  Window_SetRoomHook(World_WindowRoom);
  Window_ResetPorts();
  IO_End();
}

}  }  // namespace
