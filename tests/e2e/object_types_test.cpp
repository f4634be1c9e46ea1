// Object types changed while the game runs: parents set and cleared, types
// deleted, in every order over a small family with instances, with the
// check of the kept lists against a rebuild on (VANTOR_TYPES_CHECK); and
// the frame in which an event a type inherits through a new parent first
// runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Line(const std::string& text) { return Drop(Call("show_debug_message", {Str(text)})); }
std::string Parent(const std::string& child, const std::string& parent) {
  return Drop(Call("object_set_parent", {child, parent}));
}
std::string Delete(const std::string& type) { return Drop(Call("object_delete", {type})); }
std::string Make(const std::string& type) {
  return Drop(Call("instance_create_depth", {Num(0), Num(0), Num(0), type}));
}
std::string DestroyAll(const std::string& type, const std::string& tag) {
  return type + "    conv.v.i\n    pushenv " + tag + "_end\n" + tag + "_body:\n" + Drop(Call("instance_destroy")) + tag +
         "_end:\n    popenv " + tag + "_body\n";
}
std::string IfExists(const std::string& type, const std::string& tag, const std::string& body) {
  return Call("object_exists", {type}) + "    conv.v.b\n    bf no_" + tag + "\n" + body + "  no_" + tag + ":\n";
}
std::string Count() { return "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n"; }
std::string At(int frame, const std::string& body) { return When("global.n", frame, "f" + std::to_string(frame), body); }
// The next room, unless this is the last.
std::string NextRoom() {
  return "    push.v self.room\n    push.v self.room_last\n    cmp.v.v lt\n    bf last_room\n" +
         Drop(Call("room_goto_next")) + "  last_room:\n";
}

// The check on (unless `checked` is false); headless, a refused call is
// reported and the game goes on (but a headless run ends after the first
// room's creation code).
SRunResult RunFile(const CTempFolder& folder, const std::vector<uint8_t>& file, int frames, bool headless = false,
                   bool checked = true) {
  WriteBytes(folder.File("game.ios"), file);
  std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", std::to_string(frames),
                                        "--no-frame-limit", folder.File("game.ios")};
  if (headless) arguments.push_back("-headless");
  return RunVantor(folder, arguments, 0, {{"VANTOR_TYPES_CHECK", checked ? "1" : "0"}});
}
SRunResult RunChecked(const CTempFolder& folder, const std::string& game, int frames, bool headless = false) {
  return RunFile(folder, Game(game), frames, headless);
}

// ExpectRanWithTypesHeld, and whether it held (for ExpectEachRowInOneRun).
bool TypesHeld(const SRunResult& run) {
  ExpectRanWithTypesHeld(run);
  return run.status == 0 && run.err.find("Object type check") == std::string::npos;
}

// Where a table's driver type is declared: before the families (index 0,
// the families from 1 on), or after them, where the family of a run's last
// row starts at index 0 as a game's first types do (a parent, a deleted type
// or a collision's other type of index 0).
enum class EDriver { First, Last };

// A table's rows run as the rooms of one game, each with a family of `size`
// types of its own, `frames` frames a room, with the check on or off; each
// row's lines go to check (ExpectEachRowInOneRun). The rooms run in the
// rows' order and the families are declared in the reverse one, the driver
// (it counts a room's frames in global.n) before or after them all, and a
// room's family is deleted after its last frame: the family of the running
// room follows every other family left in every list the types keep, as it
// did in a game of its own, after types without instances. A room's
// creation code prints its row's name, sets global.base to its family's
// first index and global.n to 0, then runs the row's creation code. head is
// the game's text before the types; family(row, n, base) is a row's types,
// their names ending in n; instances(n) its room's instance lines but the
// driver's.
void ExpectFamilyRows(const std::vector<std::string>& names, const std::string& head, EDriver driver, int size,
                      int frames, const std::function<std::string(size_t row, const std::string& n, int base)>& family,
                      const std::function<std::string(const std::string& n)>& instances,
                      const std::function<std::string(size_t row, int base)>& creation,
                      const std::function<void(size_t row, const std::string& lines)>& check, bool checked = true) {
  // After the room's frames its family goes, and the game goes on to the next room.
  std::string end;
  for (int i = 0; i < size; ++i) {
    const std::string type = Var("global.base") + Num(i) + "    add.v.v\n";
    end += IfExists(type, "family" + std::to_string(i), Delete(type));
  }
  end = At(frames, end + NextRoom());
  const std::string driverType = "object driver\n" + EventOf("begin_step", Count() + Print({Str("frame"), Var("global.n")})) +
                                 EventOf("end_step", end) + "end\n";
  const int first = driver == EDriver::First ? 1 : 0;
  const auto game = [&](const std::vector<size_t>& rows) {
    std::string types, rooms;
    const auto base = [&](size_t k) { return first + int(rows.size() - 1 - k) * size; };
    for (size_t k = rows.size(); k-- > 0;) types += family(rows[k], std::to_string(k), base(k));
    for (size_t k = 0; k < rows.size(); ++k)
      rooms += "room room" + std::to_string(k) + "\n" + instances(std::to_string(k)) + "  instance driver 0 0\n" +
               "  creation_code\n" + Line(names[rows[k]]) + "    push.i " + std::to_string(base(k)) +
               "\n    pop.v.i global.base\n    push.i 0\n    pop.v.i global.n\n" + creation(rows[k], base(k)) +
               "  end\nend\n";
    return head + (driver == EDriver::First ? driverType + types : types + driverType) + rooms;
  };
  ExpectEachRowInOneRun(
      names,
      [&](const std::vector<size_t>& rows) {
        CTempFolder folder;
        return RunFile(folder, Game(game(rows)), frames * int(rows.size()), false, checked);
      },
      [&](size_t row, const std::string& lines, const SRunResult&) { check(row, lines); }, TypesHeld);
}

// The lines each frame printed after its "frame N" line, by N.
std::map<int, std::vector<std::string>> LinesByFrame(const std::string& out) {
  std::map<int, std::vector<std::string>> frames;
  int frame = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (std::sscanf(line.c_str(), "frame %d", &frame) == 1) continue;
    frames[frame].push_back(line);
  }
  return frames;
}

// p, q (parent p), r (parent q) and s, each with an instance; the room's
// creation code makes the calls, then the game goes on: every type's
// instances made and destroyed, steps with the inherited events. The cases
// are rooms of one game (ExpectFamilyRows), the driver after the families:
// the last row's p is type 0, q's parent index 0.
TEST(ObjectTypes, ParentsClearedAndSetThenADeleteInTheRoomsCreationCode) {
  struct SCase {
    const char* name;
    std::string (*calls)(int base);  // p is base, q base + 1, r base + 2, s base + 3
  };
  constexpr int kTypes = 4, kFrames = 4;
  const std::vector<SCase> cases = {
      {"r's parent cleared, s under r, q under s, s deleted",
       [](int b) {
         return Parent(Num(b + 2), Num(-1)) + Parent(Num(b + 3), Num(b + 2)) + Parent(Num(b + 1), Num(b + 3)) +
                Delete(Num(b + 3));
       }},
      {"the same without q under s",
       [](int b) { return Parent(Num(b + 2), Num(-1)) + Parent(Num(b + 3), Num(b + 2)) + Delete(Num(b + 3)); }},
      {"q's parent cleared, then q's child deleted", [](int b) { return Parent(Num(b + 1), Num(-1)) + Delete(Num(b + 2)); }},
      {"q's parent cleared, then q deleted", [](int b) { return Parent(Num(b + 1), Num(-1)) + Delete(Num(b + 1)); }},
      {"r's parent cleared, p under r (a cycle by r's old pointer), q deleted",
       [](int b) { return Parent(Num(b + 2), Num(-1)) + Parent(Num(b), Num(b + 2)) + Delete(Num(b + 1)); }},
  };
  const std::vector<std::string> names = RowNames(cases);
  ExpectFamilyRows(
      names, "global_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite box size 8 8\n", EDriver::Last, kTypes,
      kFrames,
      [](size_t, const std::string& n, int) {
        return "object p" + n + " sprite 0\n" + EventOf("step", Line("p step")) +
               EventOf("collision s" + n, Line("p meets s")) + "end\n"
               "object q" + n + " sprite 0 parent p" + n + "\n" + EventOf("draw", Line("q draw")) + "end\n"
               "object r" + n + " sprite 0 parent q" + n + "\nend\n"
               "object s" + n + " sprite 0\n" + EventOf("collision q" + n, Line("s meets q")) + "end\n";
      },
      [](const std::string& n) {
        return "  instance p" + n + " 0 0\n  instance q" + n + " 0 0\n  instance r" + n + " 0 0\n  instance s" + n + " 0 0\n";
      },
      [&](size_t row, int base) {
        // Every type that is left: an instance made, all destroyed, one made again.
        std::string after;
        for (int type = base; type < base + kTypes; ++type) {
          const std::string t = std::to_string(type);
          after += IfExists(Num(type), "m" + t, Make(Num(type)) + DestroyAll(Num(type), "d" + t) + Make(Num(type)));
        }
        return cases[row].calls(base) + Line("the calls made") + after;
      },
      [&](size_t, const std::string& lines) {
        std::string missing;
        EXPECT_TRUE(HasLinesInOrder(lines, {"the calls made", "frame 1", "frame 4"}, missing))
            << "missing " << missing << " in\n" << lines;
      });
}

// Every sequence of three calls (one type's parent set to another of the
// family, or to -1, or a type deleted) over a fresh family of four types
// made by object_add each frame: a under a type with a step event and a
// collision event, b under a, c under b, d alone; each with an instance.
// After the calls an instance of every type left is made and those of c
// and d destroyed, and the frame's step runs; the next frame deletes what is left
// of the family first. The game counts the sequences in three digits of base
// 20 (a call each); a few games, each a fourth of the table, the check on.
// Every frame is drawn, in a room of 16 by 16 (the draw pass meets every
// instance; few pixels to fill).
TEST(ObjectTypes, EverySequenceOfThreeParentChangesAndDeletesOverAFamily) {
  const std::vector<std::string> types = {"global.a", "global.b", "global.c", "global.d"};
  // The script "call" makes call number global.op.
  std::string calls;
  int op = 0;
  const auto add = [&](const std::string& call) {
    calls += When("global.op", op, "op" + std::to_string(op), call);
    ++op;
  };
  for (size_t x = 0; x < 4; ++x) {
    for (size_t y = 0; y < 4; ++y)
      if (y != x) add(Parent(Var(types[x]), Var(types[y])));
    add(Parent(Var(types[x]), Num(-1)));
    add(Delete(Var(types[x])));
  }
  ASSERT_EQ(op, 20);
  std::string fresh;
  for (const std::string& type : types)
    fresh += Store(type, Call("object_add")) + Drop(Call("object_set_sprite", {Var(type), Num(0)}));
  fresh += Parent(Var("global.a"), Num(0)) + Parent(Var("global.b"), Var("global.a")) +
           Parent(Var("global.c"), Var("global.b"));
  for (const std::string& type : types) fresh += Make(Var(type));
  // What is left of the last frame's family goes (its instances first, and
  // those a deleted type left without one).
  std::string gone = "    push.i -3\n    pushenv left_end\nleft_body:\n" + Call("object_exists", {Var("self.object_index")}) +
                     "    conv.v.b\n    bt left_typed\n" + Drop(Call("instance_destroy")) +
                     "  left_typed:\nleft_end:\n    popenv left_body\n";
  std::string after;
  for (size_t k = 0; k < types.size(); ++k) {
    const std::string tag = std::to_string(k);
    gone += DestroyAll(Var(types[k]), "g" + tag) + IfExists(Var(types[k]), "e" + tag, Delete(Var(types[k])));
    after += IfExists(Var(types[k]), "a" + tag, Make(Var(types[k])));
  }
  after += DestroyAll(Var("global.c"), "x2") + DestroyAll(Var("global.d"), "x3");
  const auto digit = [](const std::string& name, const std::string& carry) {
    return "    push.v " + name + "\n    push.i 1\n    add.i.v\n    pop.v.v " + name + "\n" +
           When(name, 20, "wrap_" + name.substr(7), "    push.i 0\n    pop.v.i " + name + "\n" + carry);
  };
  const auto make = [](const std::string& digit) {
    return "    push.v " + digit + "\n    pop.v.v global.op\n" + Drop(Call("call"));
  };
  const std::string count =
      digit("global.d3", digit("global.d2", "    push.v global.d1\n    push.i 1\n    add.i.v\n    pop.v.v global.d1\n"));
  const std::string sequence = make("global.d1") + make("global.d2") + make("global.d3");
  constexpr int kGames = 4, kPerGame = 20 * 20 * 20 / kGames;
  std::vector<std::string> texts;
  for (int game = 0; game < kGames; ++game)
    texts.push_back(
        "global_init\n    push.i 0\n    pop.v.i global.n\n    push.i 0\n    pop.v.i global.steps\n"
        "    push.i " + std::to_string(game * kPerGame / 400) + "\n    pop.v.i global.d1\n"
        "    push.i 0\n    pop.v.i global.d2\n    push.i -1\n    pop.v.i global.d3\n"
        // No family yet: noone (-4; -1 would be the driver itself in a with).
        "    push.i 0\n    pop.v.i global.meets\n    push.i -4\n    pop.v.i global.a\n    push.i -4\n    pop.v.i global.b\n"
        "    push.i -4\n    pop.v.i global.c\n    push.i -4\n    pop.v.i global.d\nend\nwindow 16 16\nsprite box size 8 8\n"
        "script call\n" + calls + Num(0) + "    ret.v\nend\n"
        "object top sprite 0\n" +
        EventOf("step", "    push.v global.steps\n    push.i 1\n    add.i.v\n    pop.v.v global.steps\n") +
        EventOf("collision top", "    push.v global.meets\n    push.i 1\n    add.i.v\n    pop.v.v global.meets\n") +
        "end\nobject driver\n" +
        EventOf("begin_step",
                Count() + count + gone + fresh + sequence + after +
                    At(kPerGame, Print({Str("done"), Var("global.n"), Var("global.d1"), Var("global.d2"), Var("global.d3")}) +
                                     Print({Str("ran"), Var("global.steps"), Var("global.meets")}))) +
        "end\nroom room0 width 16 height 16\n  instance driver 0 0\nend\n");
  // The games at once, each in its own process.
  std::vector<CTempFolder> folders(kGames);
  std::vector<std::future<SRunResult>> runs;
  for (int game = 0; game < kGames; ++game)
    runs.push_back(std::async(std::launch::async, [&, game] { return RunChecked(folders[size_t(game)], texts[size_t(game)], kPerGame, true); }));
  for (int game = 0; game < kGames; ++game) {
    SCOPED_TRACE(game);
    const SRunResult run = runs[size_t(game)].get();
    ExpectRanWithTypesHeld(run);
    // The last sequence of the game's fourth of the table.
    const int last = (game + 1) * kPerGame - 1;
    const std::string done = "done " + std::to_string(kPerGame) + " " + std::to_string(last / 400) + " " +
                             std::to_string(last / 20 % 20) + " " + std::to_string(last % 20) + "\n";
    EXPECT_NE(run.out.find(done), std::string::npos) << done << run.out.substr(0, 2000);
    // The family's step and collision events ran: a's and its children's, through top.
    int steps = 0, meets = 0;
    const size_t ran = run.out.find("ran ");
    ASSERT_NE(ran, std::string::npos) << run.out.substr(0, 2000);
    ASSERT_EQ(std::sscanf(run.out.c_str() + ran, "ran %d %d", &steps, &meets), 2) << run.out.substr(ran, 100);
    EXPECT_GT(steps, kPerGame / 2) << run.out.substr(ran, 100);
    EXPECT_GT(meets, kPerGame / 2) << run.out.substr(ran, 100);
  }
}

// An event a type gains through a new parent (its own parent changed, or
// one further up) runs in the frame of the change when the change is made
// before that frame's pass of the event begins (here in the begin step),
// and from the next frame on when it is made during that pass (from a step
// event, whether the step of the type making it comes before or after the
// type's in the pass): a pass walks the types the list held when it began.
// The cases are rooms of one game (ExpectFamilyRows); a step prints its type's
// index less the family's base.
TEST(ObjectTypes, AnInheritedEventFirstRunsInTheFrameItsPassBeganAfterTheChange) {
  struct SRow {
    const char* name;
    // t is c's child; a and b have step events. Their indices a, a + 1, ...
    std::string (*change)(int a);
  };
  const std::vector<SRow> rows = {
      {"t under a", [](int a) { return Parent(Num(a + 3), Num(a)); }},
      {"t under b", [](int a) { return Parent(Num(a + 3), Num(a + 1)); }},
      {"c, t's parent, under a", [](int a) { return Parent(Num(a + 2), Num(a)); }},
      {"c, t's parent, under b", [](int a) { return Parent(Num(a + 2), Num(a + 1)); }},
      {"c under b after t under a and back",
       [](int a) { return Parent(Num(a + 3), Num(a)) + Parent(Num(a + 3), Num(a + 2)) + Parent(Num(a + 2), Num(a + 1)); }},
      {"t under a after t's parent cleared", [](int a) { return Parent(Num(a + 3), Num(-1)) + Parent(Num(a + 3), Num(a)); }},
  };
  struct SWhere {
    const char* name;
    bool early;  // the changer's type comes before t's
    const char* event;
    int firstFrame;
  };
  const std::vector<SWhere> wheres = {
      {"begin step", true, "begin_step", 2},
      {"step of a type before t's", true, "step", 3},
      {"step of a type after t's", false, "step", 3},
  };
  struct SCase {
    const SWhere& where;
    const SRow& row;
  };
  std::vector<SCase> cases;
  std::vector<std::string> names;
  for (const SWhere& where : wheres)
    for (const SRow& row : rows) {
      cases.push_back({where, row});
      names.push_back(std::string(where.name) + ": " + row.name);
    }
  // The changer, a, b, c, t or a, b, c, t, the changer, after the driver.
  constexpr int kTypes = 5, kFrames = 4;
  const std::string stepOf = Print({Str("step of"), Var("self.object_index") + Var("global.base") + "    sub.v.v\n"});
  ExpectFamilyRows(
      names, "global_init\n    push.i 0\n    pop.v.i global.n\nend\n", EDriver::First, kTypes, kFrames,
      [&](size_t row, const std::string& n, int base) {
        const SCase& c = cases[row];
        const std::string changer =
            "object changer" + n + "\n" +
            EventOf(c.where.event, At(2, c.row.change(base + (c.where.early ? 1 : 0)) + Line("changed"))) + "end\n";
        return (c.where.early ? changer : "") + "object a" + n + "\n" + EventOf("step", stepOf) + "end\nobject b" + n +
               "\n" + EventOf("step", stepOf) + "end\nobject c" + n + "\nend\nobject t" + n + " parent c" + n + "\nend\n" +
               (c.where.early ? "" : changer);
      },
      [](const std::string& n) { return "  instance changer" + n + " 0 0\n  instance t" + n + " 0 0\n"; },
      [](size_t, int) { return std::string(); },
      [&](size_t i, const std::string& lines) {
        const SWhere& where = cases[i].where;
        const std::string tIndex = std::to_string(where.early ? 4 : 3);
        const std::string first = "frame " + std::to_string(where.firstFrame) + "\n";
        const size_t at = lines.find("step of " + tIndex + "\n");
        ASSERT_NE(at, std::string::npos) << lines;
        EXPECT_LT(lines.find(first), at) << lines;
        EXPECT_GT(lines.find("frame " + std::to_string(where.firstFrame + 1) + "\n"), at) << lines;
      });
}

// The file with type `type`'s parent index (byte 24 of its OBJT record, at
// every format level) set to `parent`: an index the file may hold no type
// under, as other compilers may write it (our writer names parents that
// exist).
std::vector<uint8_t> WithParentIndex(std::vector<uint8_t> file, uint32_t type, int32_t parent) {
  const auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
  };
  for (size_t at = 8; at + 8 <= file.size(); at += 8 + u32(at + 4))
    if (std::memcmp(&file[at], "OBJT", 4) == 0) std::memcpy(&file[u32(at + 12 + 4 * type) + 24], &parent, 4);
  return file;
}

// obj_c (index 1) names parent index 4 while the file holds types 0-3; in
// frame 2 object_add gives index 4, in frame 3 object_set_parent(4, obj_a)
// where obj_a has a step event and a collision event against obj_w. The
// new type is linked as the loaded ones were: obj_c's instance finds
// obj_a's events from frame 3 on (its step, and its meeting with obj_w's
// instance through the pairs), at two format levels, with the check of
// the kept lists against a rebuild on and off.
TEST(ObjectTypes, AParentIndexALaterObjectAddFillsIsLinkedToIt) {
  const std::string game =
      "sprite box size 8 8\n"
      "object obj_a sprite 0\n" + EventOf("step", Print({Str("step of"), Var("self.object_index")})) +
      EventOf("collision obj_w", Print({Str("meets"), Var("self.object_index")})) + "end\n"
      "object obj_c sprite 0\nend\nobject obj_w sprite 0\nend\n"
      "object driver\n" +
      EventOf("begin_step", Count() + Print({Str("frame"), Var("global.n")}) +
                                At(2, Print({Str("added"), Call("object_add")})) +
                                At(3, Parent(Num(4), Num(0)) +
                                          Print({Str("ancestor"), Call("object_is_ancestor", {Num(1), Num(0)})}))) +
      "end\nroom room0\n  instance obj_c 0 0\n  instance obj_w 0 0\n  instance driver 0 0\nend\n";
  for (int level : {17, 14})
    for (bool checked : {true, false}) {
      SCOPED_TRACE("level " + std::to_string(level) + (checked ? " checked" : ""));
      const std::vector<uint8_t> file = WithParentIndex(
          Game("format " + std::to_string(level) + "\noption collision_tree 0"
               "\nglobal_init\n    push.i 0\n    pop.v.i global.n\nend\n" + game),
          1, 4);
      CTempFolder folder;
      const SRunResult run = RunFile(folder, file, 7, false, checked);
      ExpectRanWithTypesHeld(run);
      const auto frames = LinesByFrame(run.out);
      const std::vector<std::string> none, both = {"step of 1", "meets 1"};
      for (int frame = 1; frame <= 7; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<std::string> ran;
        if (frames.count(frame))
          for (const std::string& line : frames.at(frame))
            if (line == "step of 1" || line == "meets 1") ran.push_back(line);
        EXPECT_EQ(ran, frame >= 3 ? both : none) << run.out;
      }
      EXPECT_NE(run.out.find("added 4\n"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("ancestor 1\n"), std::string::npos) << run.out;
    }
}

// Inside a collision event the game changes the types: the rest of that
// frame's collision pass meets the pairs it held when it began (a deleted
// type's pair then meets no instance), and the next frame's pass the pairs
// made since. obj_d, obj_x and obj_y each have a collision event against
// obj_w, all four with an instance at one place, unseen (nothing to draw);
// in frame 3 obj_x's event makes the change. The check on and off. (The
// pass of the collision tree meets the pairs of instances it gathered
// before any event ran.) The cases are rooms of one game (ExpectFamilyRows),
// the driver after the families: the last row's obj_w is type 0.
TEST(ObjectTypes, AChangeInsideACollisionEventLeavesTheRestOfThatPass) {
  struct SCase {
    const char* name;
    std::string (*change)(int base);    // in obj_x's collision event, frame 3
    std::vector<std::string> frame3;    // who met obj_w in frame 3
    std::vector<std::string> frame4;    // and in frame 4
  };
  // obj_w, obj_d, obj_x, obj_y, obj_p and obj_q, from the family's base on.
  constexpr int kTypes = 6, kFrames = 4;
  const std::vector<std::string> all = {"d", "x", "y"};
  const std::vector<SCase> cases = {
      {"obj_d deleted (its pair, met already, moves)", [](int b) { return Delete(Num(b + 1)); }, all, {"x", "y"}},
      {"obj_y deleted (its pair not met yet)", [](int b) { return Delete(Num(b + 3)); }, {"d", "x"}, {"d", "x"}},
      {"obj_x deleted (the pair being met)", [](int b) { return Delete(Num(b + 2)); }, all, {"d", "y"}},
      {"obj_d under obj_p (a step event: its pairs made again)", [](int b) { return Parent(Num(b + 1), Num(b + 4)); },
       all, all},
      {"obj_y under obj_p", [](int b) { return Parent(Num(b + 3), Num(b + 4)); }, all, all},
      {"obj_d's parent cleared, then obj_d under obj_p",
       [](int b) { return Parent(Num(b + 1), Num(-1)) + Parent(Num(b + 1), Num(b + 4)); }, all, all},
      {"obj_q's parent cleared (the lists left), then obj_d's event cleared (made again)",
       [](int b) {
         return Parent(Num(b + 5), Num(-1)) + Drop(Call("object_event_clear", {Num(b + 1), Num(4), Num(0)}));
       },
       all, all},
      {"obj_d deleted and obj_y under obj_p", [](int b) { return Delete(Num(b + 1)) + Parent(Num(b + 3), Num(b + 4)); },
       all, {"x", "y"}},
  };
  const std::vector<std::string> names = RowNames(cases);
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    ExpectFamilyRows(
        names,
        "option collision_tree 0\nglobal_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite box size 8 8\n",
        EDriver::Last, kTypes, kFrames,
        [&](size_t row, const std::string& n, int base) {
          const std::string w = "obj_w" + n;
          const auto meets = [&](const std::string& who, const std::string& more) {
            return EventOf("collision " + w, Line(who) + more);
          };
          return "object " + w + " sprite 0 visible 0\nend\n"
                 "object obj_d" + n + " sprite 0 visible 0\n" + meets("d", "") + "end\n"
                 "object obj_x" + n + " sprite 0 visible 0\n" + meets("x", At(3, cases[row].change(base))) + "end\n"
                 "object obj_y" + n + " sprite 0 visible 0\n" + meets("y", "") + "end\n"
                 "object obj_p" + n + "\n" + EventOf("step", "    push.i 0\n    conv.i.v\n    popz.v\n") + "end\n"
                 "object obj_q" + n + " parent obj_p" + n + "\nend\n";
        },
        [](const std::string& n) {
          return "  instance obj_w" + n + " 0 0\n  instance obj_d" + n + " 0 0\n  instance obj_x" + n +
                 " 0 0\n  instance obj_y" + n + " 0 0\n";
        },
        [](size_t, int) { return std::string(); },
        [&](size_t row, const std::string& lines) {
          const SCase& c = cases[row];
          const auto frames = LinesByFrame(lines);
          const auto met = [&](int frame) {
            std::vector<std::string> who;
            if (frames.count(frame))
              for (const std::string& line : frames.at(frame))
                if (line == "d" || line == "x" || line == "y") who.push_back(line);
            std::sort(who.begin(), who.end());
            return who;
          };
          EXPECT_EQ(met(2), all) << lines;
          EXPECT_EQ(met(3), c.frame3) << lines;
          EXPECT_EQ(met(4), c.frame4) << lines;
          EXPECT_EQ(frames.rbegin()->first, kFrames) << lines;
        },
        checked);
  }
}

}  }  // namespace
