// Rooms through the vantor binary: the first room of the order starts with
// its instances, their creation events and codes, and ends with the game.
#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Builds code that shows one line of output. The popz.v drops the value the call leaves behind, so
// pieces can be joined one after another with the stack level between them. The text is put
// between quotes as it is, so it must not hold a quote itself.
std::string Print(const std::string& text) {
  return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}

std::string Event(const std::string& name, const std::string& text) {
  return "  event " + name + "\n" + Print(text) + "  end\n";
}

// Room "second" comes first in the order; its persistent ball moves each step.
const std::string kRooms =
    "object ball depth 3\n" + Event("create", "ball create") + Event("other 4", "ball room start") +
    Event("other 2", "ball game start") + Event("other 5", "ball room end") + Event("other 3", "ball game end") +
    "  event end_step\n"
    "    push.v self.x\n"
    "    push.i 1\n"
    "    add.i.v\n"
    "    pop.v.v self.x\n"
    "    push.v self.x\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  end\n"
    "end\n"
    "object wall depth -2\n" +
    Event("create", "wall create") + Event("other 4", "wall room start") +
    "end\n"
    "room first\n"
    "  instance wall 0 0\n"
    "end\n"
    "room second\n"
    "  instance ball 10 0\n"
    "  instance_code\n" +
    Print("ball code") +
    "  end\n"
    "  instance wall 0 0\n"
    "  creation_code\n" +
    Print("room code") +
    "  end\n"
    "end\n"
    "room_order 1 0\n";

TEST(Rooms, TheFirstRoomOfTheOrderStartsAndEndsWithTheGame) {
  for (int level : {17, 14, 9, 5}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\n" + kRooms), {}, 2);
    EXPECT_EQ(run.status, 0) << run.err;
    // Create events and instance code follow the order of placement, ball before wall, but the
    // room start events follow depth, so the wall at -2 comes before the ball at 3. The ball
    // starts at x 10 and moves once in each of the two frames, giving 11 and 12. The wall is
    // created once, as room "first" is never entered.
    EXPECT_EQ(run.out,
              "ball create\nball code\nwall create\n"
              "ball game start\nroom code\n"
              "wall room start\nball room start\n"
              "11\n12\n"
              "ball room end\nball game end\n")
        << run.err;
  }
}

// A room change and the game's end with and without room-end events and
// persistent instances (of a persistent object, and of an object whose
// create event sets persistent): the end events run in the active list's
// order, an instance destroyed in its room-end event is not carried, the
// persistent ones start the next room in their order and end it with the
// game.
TEST(Rooms, RoomEndEventsAndPersistentInstancesKeepTheirOrder) {
  // Shows a label and then the instance's x. Nothing moves in this game, so x tells which placed
  // instance ran the event: keeper 10 or 11, doomed 40 or 41.
  const auto x = [](const std::string& text) {
    return Print(text) + "    push.v self.x\n    call.i show_debug_message 1\n    popz.v\n";
  };
  // Builds the game for one case. The driver's first step sets the room to 1, the empty room
  // "second", so whatever shows output there was carried over. The driver is not persistent and
  // stays behind.
  const auto game = [&](bool endEvents, bool persistent) {
    const std::string flag = persistent ? "1" : "0";
    std::string text = "object keeper depth 1 persistent " + flag + "\n";
    if (endEvents) text += "  event other 5\n" + x("keeper end") + "  end\n";
    text += "  event other 4\n" + x("keeper start") + "  end\nend\nobject plain depth 0\n";
    if (endEvents) text += "  event other 5\n" + x("plain end") + "  end\n";
    text += "  event other 4\n" + x("plain start") + "  end\nend\nobject convert depth 2\n";
    // The object itself is not declared persistent here; each instance turns the flag on for
    // itself when created.
    if (persistent) text += "  event create\n    push.i 1\n    pop.v.i self.persistent\n  end\n";
    if (endEvents) text += "  event other 5\n" + x("convert end") + "  end\n";
    text += "  event other 4\n" + x("convert start") + "  end\nend\nobject doomed depth -1 persistent " + flag + "\n";
    // The label is shown before the instance destroys itself, so the output tells whether the
    // destroy event runs at once or after the other instances' end events.
    if (endEvents) text += "  event other 5\n" + x("doomed end") + "    call.i instance_destroy 0\n    popz.v\n  end\n";
    text += "  event other 4\n" + x("doomed start") + "  end\n  event destroy\n" + x("doomed destroy") +
            "  end\nend\nobject driver depth 5\n  event step\n    push.i 1\n    pop.v.i self.room\n  end\nend\n"
            "room first\n  instance keeper 10 0\n  instance plain 20 0\n  instance convert 30 0\n"
            "  instance doomed 40 0\n  instance keeper 11 0\n  instance plain 21 0\n  instance doomed 41 0\n"
            "  instance driver 0 0\nend\nroom second\nend\n";
    return text;
  };
  // Ascending depth decides the order: doomed -1, plain 0, keeper 1, convert 2. Instances of equal
  // depth keep their order of placement, so 40 comes before 41.
  const std::string started =
      "doomed start\n40\ndoomed start\n41\nplain start\n20\nplain start\n21\n"
      "keeper start\n10\nkeeper start\n11\nconvert start\n30\n";
  // Each destroy event comes directly after the end event that caused it, before the next
  // instance's turn.
  const std::string ended =
      "doomed end\n40\ndoomed destroy\n40\ndoomed end\n41\ndoomed destroy\n41\n"
      "plain end\n20\nplain end\n21\nkeeper end\n10\nkeeper end\n11\nconvert end\n30\n";
  struct SCase {
    bool endEvents, persistent;
    std::string out;
  };
  // Without end events nothing calls instance_destroy, so a persistent doomed reaches the second
  // room and no destroy event shows. With them it is gone by then, and only keeper and convert
  // start there and end with the game.
  const SCase cases[] = {
      {false, false, started},
      {false, true, started + "doomed start\n40\ndoomed start\n41\nkeeper start\n10\nkeeper start\n11\n"
                              "convert start\n30\n"},
      {true, false, started + ended},
      {true, true, started + ended + "keeper start\n10\nkeeper start\n11\nconvert start\n30\n"
                                     "keeper end\n10\nkeeper end\n11\nconvert end\n30\n"},
  };
  for (const SCase& c : cases) {
    for (const char* major : {"", "major 1\n"}) {
      SCOPED_TRACE(std::string(c.endEvents ? "end events " : "") + (c.persistent ? "persistent " : "") + major);
      CTempFolder folder;
      SRunResult run = RunGame(folder, Game(major + game(c.endEvents, c.persistent)), {}, 3);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, c.out) << run.err;
    }
  }
}

TEST(Rooms, AMissingFirstRoomEndsTheRun) {
  CTempFolder folder;
  // The only room has index 0, so an order that begins with 4 names no room.
  SRunResult run = RunGame(folder, Game("room_order 4\nroom only\nend\n"), {}, 2);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Unexisting room number: 4"), std::string::npos) << run.err;
}

// In the object runtime the room's creation code runs on the global object:
// a variable it sets is a global one.
TEST(Rooms, ObjectRuntimeRoomCodeRunsOnTheGlobalObject) {
  // The value is written through self and read back through global, so 42 appears only if both
  // reach the same object. The room places no instance that could hold the variable instead.
  CTempFolder folder;
  SRunResult run = RunGame(folder,
                           Game("window 640 480 0x8000\n"
                                "room r\n"
                                "  creation_code\n"
                                "    push.i 42\n"
                                "    pop.v.i self.answer\n"
                                "    push.v global.answer\n"
                                "    call.i show_debug_message 1\n"
                                "    popz.v\n"
                                "  end\n"
                                "end\n"),
                           {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "42\n") << run.err;
}

// The body is a lone popz.v, which takes a value from an empty stack. Status 1 with the load
// message shows the game was turned down before running; an error raised by running code ends with
// 255 instead.
TEST(Rooms, BadRoomCodeIsALoadError) {
  for (const char* where : {"  creation_code\n", "  instance thing 0 0\n  instance_code\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string("object thing\nend\nroom r\n") + where + "    popz.v\n  end\nend\n"), {}, 2);
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_NE(run.err.find("ERROR!!! :: Error on load"), std::string::npos) << run.out << run.err;
  }
}

}  }  // namespace
