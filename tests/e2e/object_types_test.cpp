// Object types changed while the game runs: parents set and cleared, types
// deleted, in every order over a small family with instances, with the
// check of the kept lists against a rebuild on (VANTOR_TYPES_CHECK); and
// the frame in which an event a type inherits through a new parent first
// runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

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
// instances made and destroyed, steps with the inherited events.
TEST(ObjectTypes, ParentsClearedAndSetThenADeleteInTheRoomsCreationCode) {
  struct SCase {
    const char* name;
    std::string calls;
  };
  const std::string p = Num(0), q = Num(1), r = Num(2), s = Num(3);
  const std::vector<SCase> cases = {
      {"r's parent cleared, s under r, q under s, s deleted",
       Parent(r, Num(-1)) + Parent(s, r) + Parent(q, s) + Delete(s)},
      {"the same without q under s", Parent(r, Num(-1)) + Parent(s, r) + Delete(s)},
      {"q's parent cleared, then q's child deleted", Parent(q, Num(-1)) + Delete(r)},
      {"q's parent cleared, then q deleted", Parent(q, Num(-1)) + Delete(q)},
      {"r's parent cleared, p under r (a cycle by r's old pointer), q deleted",
       Parent(r, Num(-1)) + Parent(p, r) + Delete(q)},
  };
  // Every type that is left: an instance made, all destroyed, one made again.
  std::string after;
  for (int type = 0; type < 4; ++type) {
    const std::string t = std::to_string(type);
    after += IfExists(Num(type), "m" + t, Make(Num(type)) + DestroyAll(Num(type), "d" + t) + Make(Num(type)));
  }
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string game =
        "global_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite box size 8 8\n"
        "object p sprite 0\n" + EventOf("step", Line("p step")) + EventOf("collision s", Line("p meets s")) + "end\n"
        "object q sprite 0 parent p\n" + EventOf("draw", Line("q draw")) + "end\n"
        "object r sprite 0 parent q\nend\n"
        "object s sprite 0\n" + EventOf("collision q", Line("s meets q")) + "end\n"
        "object driver\n" + EventOf("begin_step", Count() + Print({Str("frame"), Var("global.n")})) + "end\n"
        "room room0\n  instance p 0 0\n  instance q 0 0\n  instance r 0 0\n  instance s 0 0\n  instance driver 0 0\n"
        "  creation_code\n" + c.calls + Line("the calls made") + after + "  end\nend\n";
    CTempFolder folder;
    const SRunResult run = RunChecked(folder, game, 4);
    ExpectRanWithTypesHeld(run);
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, {"the calls made", "frame 1", "frame 4"}, missing))
        << "missing " << missing << " in\n" << run.out;
  }
}

// Every sequence of three calls (one type's parent set to another of the
// family, or to -1, or a type deleted) over a fresh family of four types
// made by object_add each frame: a under a type with a step event and a
// collision event, b under a, c under b, d alone; each with an instance.
// After the calls an instance of every type left is made and those of c
// and d destroyed, and the frame's step runs; the next frame deletes what is left
// of the family first. The game counts the sequences in three digits of base
// 20 (a call each); a few games, each a fourth of the table, the check on.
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
  // What is left of the last frame's family goes (its instances first).
  std::string gone, after;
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
        "    push.i -4\n    pop.v.i global.c\n    push.i -4\n    pop.v.i global.d\nend\nsprite box size 8 8\n"
        "script call\n" + calls + Num(0) + "    ret.v\nend\n"
        "object top sprite 0\n" +
        EventOf("step", "    push.v global.steps\n    push.i 1\n    add.i.v\n    pop.v.v global.steps\n") +
        EventOf("collision top", "    push.v global.meets\n    push.i 1\n    add.i.v\n    pop.v.v global.meets\n") +
        "end\nobject driver\n" +
        EventOf("begin_step",
                Count() + count + gone + fresh + sequence + after +
                    At(kPerGame, Print({Str("done"), Var("global.n"), Var("global.d1"), Var("global.d2"), Var("global.d3")}) +
                                     Print({Str("ran"), Var("global.steps"), Var("global.meets")}))) +
        "end\nroom room0\n  instance driver 0 0\nend\n");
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
  for (const SWhere& where : wheres)
    for (const SRow& row : rows) {
      SCOPED_TRACE(std::string(where.name) + ": " + row.name);
      // counter 0, then the changer, a, b, c, t or a, b, c, t, the changer.
      const int a = where.early ? 2 : 1;
      const std::string changer =
          "object changer\n" + EventOf(where.event, At(2, row.change(a) + Line("changed"))) + "end\n";
      const std::string stepOf = Print({Str("step of"), Var("self.object_index")});
      const std::string game =
          "global_init\n    push.i 0\n    pop.v.i global.n\nend\n"
          "object counter\n" + EventOf("begin_step", Count() + Print({Str("frame"), Var("global.n")})) + "end\n" +
          (where.early ? changer : "") +
          "object a\n" + EventOf("step", stepOf) + "end\nobject b\n" + EventOf("step", stepOf) +
          "end\nobject c\nend\nobject t parent c\nend\n" + (where.early ? "" : changer) +
          "room room0\n  instance counter 0 0\n  instance changer 0 0\n  instance t 0 0\nend\n";
      const std::string tIndex = std::to_string(a + 3);
      CTempFolder folder;
      const SRunResult run = RunChecked(folder, game, 4);
      ExpectRanWithTypesHeld(run);
      const std::string first = "frame " + std::to_string(where.firstFrame) + "\n";
      const size_t at = run.out.find("step of " + tIndex + "\n");
      ASSERT_NE(at, std::string::npos) << run.out;
      EXPECT_LT(run.out.find(first), at) << run.out;
      EXPECT_GT(run.out.find("frame " + std::to_string(where.firstFrame + 1) + "\n"), at) << run.out;
    }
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
// obj_w, all four with an instance at one place; in frame 3 obj_x's event
// makes the change. The check on and off. (The pass of the collision tree
// meets the pairs of instances it gathered before any event ran.)
TEST(ObjectTypes, AChangeInsideACollisionEventLeavesTheRestOfThatPass) {
  struct SCase {
    const char* name;
    std::string change;                 // in obj_x's collision event, frame 3
    std::vector<std::string> frame3;    // who met obj_w in frame 3
    std::vector<std::string> frame4;    // and in frame 4
  };
  const std::string d = Num(1), x = Num(2), y = Num(3), p = Num(4), q = Num(5);
  const std::vector<std::string> all = {"d", "x", "y"};
  const std::vector<SCase> cases = {
      {"obj_d deleted (its pair, met already, moves)", Delete(d), all, {"x", "y"}},
      {"obj_y deleted (its pair not met yet)", Delete(y), {"d", "x"}, {"d", "x"}},
      {"obj_x deleted (the pair being met)", Delete(x), all, {"d", "y"}},
      {"obj_d under obj_p (a step event: its pairs made again)", Parent(d, p), all, all},
      {"obj_y under obj_p", Parent(y, p), all, all},
      {"obj_d's parent cleared, then obj_d under obj_p", Parent(d, Num(-1)) + Parent(d, p), all, all},
      {"obj_q's parent cleared (the lists left), then obj_d's event cleared (made again)",
       Parent(q, Num(-1)) + Drop(Call("object_event_clear", {d, Num(4), Num(0)})), all, all},
      {"obj_d deleted and obj_y under obj_p", Delete(d) + Parent(y, p), all, {"x", "y"}},
  };
  const auto meets = [](const std::string& who) {
    return EventOf("collision obj_w", Line(who));
  };
  for (const SCase& c : cases)
    for (bool checked : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (checked ? ", checked" : ""));
      const std::string game =
          "option collision_tree 0"
          "\nglobal_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite box size 8 8\n"
          "object obj_w sprite 0\nend\n"
          "object obj_d sprite 0\n" + meets("d") + "end\n"
          "object obj_x sprite 0\n" + EventOf("collision obj_w", Line("x") + At(3, c.change)) + "end\n"
          "object obj_y sprite 0\n" + meets("y") + "end\n"
          "object obj_p\n" + EventOf("step", "    push.i 0\n    conv.i.v\n    popz.v\n") + "end\n"
          "object obj_q parent obj_p\nend\n"
          "object driver\n" + EventOf("begin_step", Count() + Print({Str("frame"), Var("global.n")})) + "end\n"
          "room room0\n  instance obj_w 0 0\n  instance obj_d 0 0\n  instance obj_x 0 0\n  instance obj_y 0 0\n"
          "  instance driver 0 0\nend\n";
      CTempFolder folder;
      const SRunResult run = RunFile(folder, Game(game), 4, false, checked);
      ExpectRanWithTypesHeld(run);
      const auto frames = LinesByFrame(run.out);
      const auto met = [&](int frame) {
        std::vector<std::string> who;
        if (frames.count(frame))
          for (const std::string& line : frames.at(frame))
            if (line == "d" || line == "x" || line == "y") who.push_back(line);
        std::sort(who.begin(), who.end());
        return who;
      };
      EXPECT_EQ(met(2), all) << run.out;
      EXPECT_EQ(met(3), c.frame3) << run.out;
      EXPECT_EQ(met(4), c.frame4) << run.out;
    }
}

}  }  // namespace
