/*
 * Checks the bytes that the game writer produces by following offsets through the finished file,
 * without running the loader. The first test builds one small world at three format levels and
 * walks from object and room records to their events, code and instances; the second checks the
 * messages for text that cannot be built.
 */
#include <gtest/gtest.h>

#include "game_file_support.h"
#include "runner/code_chunks.h"
#include "foundation/game_file.h"

namespace { namespace VANTOR_UNITY_ID {

// Reads fields at absolute file offsets. Text follows the offset stored at the given place to a
// zero-terminated string. Record skips the chunk's 8 header bytes and the 4-byte count, so record
// 1 has its offset at chunk + 16. The reader only refers to the vector, which must outlive it.
struct SReader {
  const std::vector<uint8_t>& file;
  uint32_t U32(uint32_t at) const { return GetU32(file, at); }
  int32_t I32(uint32_t at) const { return int32_t(GetU32(file, at)); }
  std::string Text(uint32_t at) const { return reinterpret_cast<const char*>(file.data() + U32(at)); }
  // Record i of the list chunk with that id.
  uint32_t Record(const char* id, uint32_t i) const { return U32(uint32_t(FindChunk(file, id)) + 12 + 4 * i); }
};

// The order fixes the indices tested below: wall is object 0, player object 1. There is no format
// line, so the test can put one in front.
const char* const kWorld =
    "object wall solid 1 depth 10\n"
    "end\n"
    "object player sprite 3 parent wall\n"
    "  event create\n"
    "    exit.i\n"
    "  end\n"
    "  event alarm 2\n"
    "    exit.i\n"
    "  end\n"
    "  event collision wall\n"
    "    exit.i\n"
    "  end\n"
    "end\n"
    "room first width 320 height 200 speed 60\n"
    "  instance player 16 24\n"
    "  instance wall 0 0 id 100050\n"
    "  creation_code\n"
    "    exit.i\n"
    "  end\n"
    "end\n";

TEST(GameWriter, ObjectsWithEventsAndRoomsWithInstances) {
  for (int level : {17, 8, 5}) {
    std::vector<uint8_t> file = WriteGame("format " + std::to_string(level) + "\n" + kWorld);
    SReader r{file};
    SCOPED_TRACE(level);
    uint32_t player = r.Record("OBJT", 1);
    EXPECT_EQ(r.Text(player), "player");
    EXPECT_EQ(r.I32(player + 4), 3);
    EXPECT_EQ(r.I32(player + 24), 0) << "parent index";
    // The event table starts further into the record at higher levels. Levels 17, 8 and 5 each
    // take a different branch: 80, 68 and 32.
    uint32_t events = player + (level >= 9 ? 80 : level >= 6 ? 68 : 32);
    ASSERT_EQ(r.U32(events), 15u);
    struct SExpected {
      uint32_t type;
      int32_t subtype;
      const char* code;
    };
    // The subtype is the alarm's number for an alarm and the other object's index for a collision,
    // so wall gives 0. Type and subtype also end the name of the code.
    for (const SExpected& e : {SExpected{0, 0, "vnl_Object_player_0_0"}, SExpected{2, 2, "vnl_Object_player_2_2"},
                               SExpected{4, 0, "vnl_Object_player_4_0"}}) {
      // Skips the table's count, then takes one offset per type: type 4 is at events + 20. The
      // list found there has its own count, followed by the offsets of its entries.
      uint32_t list = r.U32(events + 4 + 4 * e.type);
      ASSERT_EQ(r.U32(list), 1u) << e.code;
      uint32_t entry = r.U32(list + 4);
      EXPECT_EQ(r.I32(entry), e.subtype) << e.code;
      ASSERT_EQ(r.U32(entry + 4), 1u);
      // The event's single action holds an index into the CODE chunk at byte 32, not an offset.
      int32_t code = r.I32(r.U32(entry + 8) + 32);
      EXPECT_EQ(r.Text(r.Record("CODE", uint32_t(code))), e.code);
    }
    // A type without events still has a list, whose count is 0.
    EXPECT_EQ(r.U32(r.U32(events + 4 + 4 * 3)), 0u) << "no step event";

    uint32_t room = r.Record("ROOM", 0);
    EXPECT_EQ(r.Text(room), "first");
    EXPECT_EQ(r.I32(room + 8), 320);
    EXPECT_EQ(r.I32(room + 16), 60);
    EXPECT_EQ(r.Text(r.Record("CODE", uint32_t(r.I32(room + 32)))), "vnl_Room_first_Create");
    uint32_t instances = r.U32(room + 48);
    ASSERT_EQ(r.U32(instances), 2u);
    uint32_t first = r.U32(instances + 4), second = r.U32(instances + 8);
    EXPECT_EQ(r.I32(first + 0), 16);
    EXPECT_EQ(r.I32(first + 4), 24);
    EXPECT_EQ(r.I32(first + 8), 1) << "object index of player";
    // The player's line gives no id, so the writer assigned this one; the wall keeps the 100050
    // from its line.
    EXPECT_EQ(r.I32(first + 12), 100001);
    EXPECT_EQ(r.I32(second + 12), 100050);
    EXPECT_EQ(r.U32(r.U32(room + 40)), 8u) << "eight backgrounds";
    EXPECT_EQ(r.U32(r.U32(room + 44)), 8u) << "eight views";
  }
}

TEST(GameWriter, TextErrorsNameTheLine) {
  struct SCase {
    const char* text;
    const char* error;
  };
  // An event without an end is reported at the line that opens it, here 3 because the text starts
  // with an empty line. Names that do not resolve are reported with the room or object that uses
  // them.
  const SCase cases[] = {
      {"frobnicate 1\n", "line 1: unknown keyword frobnicate"},
      {"project\n", "line 1: project takes 1 value(s)"},
      {"\nobject a\n  event create\n    exit.i\n", "line 3: event has no end"},
      {"object a\nend\nroom r\n  instance b 0 0\nend\n", "room r: no object b"},
      {"object a\n  event collision b\n  end\nend\n", "object a: no object b to collide with"},
      {"format 14\nglobal_init\n  pushi 1\nend\n", "uses an instruction that format level 14 does not have"},
      {"code c\n  nonsense\nend\n", "code: line"},
      {"string \"open\n", "unterminated quoted text"},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(GameWriter_BuildFromText(c.text, file, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

}  }  // namespace
