// An instance's type lists through object changes, deactivation,
// activation and room switches made in one step in every order: from then
// on its events run once a frame, instance_number counts it once and a
// with statement takes it once; no room reaches the instances of a kept
// room. Every run has the check of the kept lists on (VANTOR_TYPES_CHECK),
// which also holds the lists against the running room's instances.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Bump(const std::string& variable) {
  return "    push.v " + variable + "\n    push.i 1\n    add.i.v\n    pop.v.v " + variable + "\n";
}
// with (target) { body }; tag makes the labels.
std::string With(const std::string& target, const std::string& tag, const std::string& body) {
  return target + "    conv.v.i\n    pushenv " + tag + "_end\n" + tag + "_body:\n" + body + tag + "_end:\n    popenv " +
         tag + "_body\n";
}
std::string Change(int type) { return Drop(Call("instance_change", {Num(type), Num(0)})); }
std::string Deactivate(int target) { return Drop(Call("instance_deactivate_object", {Num(target)})); }
std::string DeactivateAll() { return Drop(Call("instance_deactivate_all", {Num(1)})); }
std::string ActivateAll() { return Drop(Call("instance_activate_all")); }
std::string Activate(int target) { return Drop(Call("instance_activate_object", {Num(target)})); }
// "<label> count b N a N visits N": the instances of types b and a, and
// how many a with statement over b takes.
std::string Counts(const std::string& label, int b, int a, const std::string& tag) {
  return Store("global.v", Num(0)) + With(Num(b), tag, Bump("global.v")) +
         Print({Str(label), Str("count b"), Call("instance_number", {Num(b)}), Str("a"),
                Call("instance_number", {Num(a)}), Str("visits"), Var("global.v")});
}

SRunResult RunChecked(const CTempFolder& folder, const std::vector<uint8_t>& file, int frames) {
  WriteBytes(folder.File("game.ios"), file);
  return RunVantor(folder,
                   {"--save-dir", folder.File("save"), "--max-frames", std::to_string(frames), "--no-frame-limit",
                    folder.File("game.ios")},
                   0, {{"VANTOR_TYPES_CHECK", "1"}});
}

// Each row a room of one game with types of its own: k (an instance of a)
// meets the wall w wherever it is; b has a collision event with w. In the
// begin step of the room's frame 2 and 4 the row's calls are made (k
// becomes a b in one of them); frames 2 and 3 k is deactivated, from frame
// 4 on active again: its step event and collision event run once a frame,
// instance_number(b) is 1 and a with over b takes it once. Every row with a
// and b under a shared parent and without.
TEST(TypeLists, ChangedDeactivatedAndActivatedInOneStepIsListedOnce) {
  struct SRow {
    const char* name;
    // The calls of frames 2 and 4 (a, b: the row's type indices; k: with over k).
    std::string (*frame2)(int a, int b, const std::string& tag);
    std::string (*frame4)(int a, int b, const std::string& tag);
  };
  const std::vector<SRow> rows = {
      {"change, then deactivate all",
       [](int, int b, const std::string& t) { return With(Var("global.k"), t, Change(b)) + DeactivateAll(); },
       [](int, int, const std::string&) { return ActivateAll(); }},
      {"change, then deactivate the old type",
       [](int a, int b, const std::string& t) { return With(Var("global.k"), t, Change(b)) + Deactivate(a); },
       [](int, int, const std::string&) { return ActivateAll(); }},
      {"change, then deactivate the new type",
       [](int, int b, const std::string& t) { return With(Var("global.k"), t, Change(b)) + Deactivate(b); },
       [](int, int, const std::string&) { return ActivateAll(); }},
      {"deactivated, then activate all and change",
       [](int a, int, const std::string&) { return Deactivate(a); },
       [](int, int b, const std::string& t) { return ActivateAll() + With(Var("global.k"), t, Change(b)); }},
      {"deactivated, then activate its type and change",
       [](int a, int, const std::string&) { return Deactivate(a); },
       [](int a, int b, const std::string& t) { return Activate(a) + With(Var("global.k"), t, Change(b)); }},
      {"deactivates itself, then changes",
       [](int, int b, const std::string& t) { return With(Var("global.k"), t, Deactivate(-1) + Change(b)); },
       [](int, int, const std::string&) { return ActivateAll(); }},
  };
  constexpr int kFrames = 7;  // a room's frames; the last goes to the next room
  std::string objects = "global_init\n    push.i 0\n    pop.v.i global.f\nend\nsprite box size 8 8\n";
  std::string rooms;
  std::vector<std::string> names;
  for (int shared = 0; shared < 2; ++shared)
    for (const SRow& row : rows) {
      const int r = int(names.size());
      names.push_back(std::string(row.name) + (shared ? ", a and b under one parent" : ""));
      const std::string n = "r" + std::to_string(r);
      const int p = 5 * r, a = p + 1, b = p + 2;  // then w, d
      const int k = 300000 + 10 * r;
      const std::string parent = shared ? " parent p" + n : "";
      const std::string at = " f";
      objects += "object p" + n + "\nend\n";
      objects += "object a" + n + " sprite 0" + parent + "\n" +
                 EventOf("step", Print({Str(n + at), Var("global.f"), Str("step a")})) + "end\n";
      objects += "object b" + n + " sprite 0" + parent + "\n" +
                 EventOf("step", Print({Str(n + at), Var("global.f"), Str("step b")})) +
                 EventOf("collision w" + n, Print({Str(n + at), Var("global.f"), Str("hit")})) + "end\n";
      objects += "object w" + n + " sprite 0\nend\n";
      const bool last = shared == 1 && &row == &rows.back();
      objects += "object d" + n + "\n" +
                 EventOf("create", Store("global.f", Num(0)) + Store("global.k", Num(k))) +
                 EventOf("begin_step", Bump("global.f") + When("global.f", 2, "two", row.frame2(a, b, "c2")) +
                                           When("global.f", 4, "four", row.frame4(a, b, "c4")) +
                                           When("global.f", kFrames, "next",
                                                Drop(Call(last ? "game_end" : "room_goto_next")))) +
                 EventOf("end_step", Print({Str(n + at), Var("global.f")}) + Counts(n, b, a, "v")) + "end\n";
      rooms += "room room" + std::to_string(r) + "\n  instance d" + n + " 0 0 id " + std::to_string(k + 2) +
               "\n  instance a" + n + " 32 32 id " + std::to_string(k) + "\n  instance w" + n + " 32 32 id " +
               std::to_string(k + 1) + "\nend\n";
    }
  CTempFolder folder;
  const SRunResult run = RunChecked(folder, Game(objects + rooms), kFrames * int(names.size()) + 2);
  ExpectRanWithTypesHeld(run);
  for (size_t r = 0; r < names.size(); ++r) {
    SCOPED_TRACE(names[r]);
    const std::string n = "r" + std::to_string(r);
    for (int f = 1; f < kFrames; ++f) {  // (events wait while a room change is pending)
      SCOPED_TRACE("frame " + std::to_string(f));
      const std::string at = n + " f " + std::to_string(f) + " ";
      const bool active = f == 1 || f >= 4;
      EXPECT_EQ(Occurrences(run.out, at + "step a\n"), f == 1 ? 1u : 0u) << run.out;
      EXPECT_EQ(Occurrences(run.out, at + "step b\n"), f >= 4 ? 1u : 0u) << run.out;
      EXPECT_EQ(Occurrences(run.out, at + "hit\n"), f >= 4 ? 1u : 0u) << run.out;
      const std::string counts = f >= 4 ? "count b 1 a 0 visits 1" : active ? "count b 0 a 1 visits 0" : "count b 0 a 0 visits 0";
      EXPECT_EQ(Occurrences(run.out, n + " f " + std::to_string(f) + "\n" + n + " " + counts + "\n"), 1u) << run.out;
    }
  }
}

// rm0 is kept (persistent), k (an a) is not: frame 2 deactivates a; frame
// 4 activates all, then k becomes a b; frame 5 goes to rm1, whose frame 6
// changes every b into an a (rm0's k is none of rm1's); frame 8 goes back
// to rm0, where k is the one b. Then the same into rm2 with the roles of a
// and b exchanged and a destroy in place of the change; the game ends
// with k alive. Written in the shapes of other compilers.
TEST(TypeLists, AKeptRoomsInstancesAreReachedFromNoOtherRoom) {
  const int a = 0, b = 1;
  const std::string k = Num(400000);
  const auto at = [](int frame, const std::string& body) {
    return When("global.n", frame, "f" + std::to_string(frame), body);
  };
  const std::string visit = Print({Str("reached"), Var("self.id")});
  const std::string game =
      "global_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite box size 8 8\n"
      "object a sprite 0\n" + EventOf("step", Print({Str("f"), Var("global.n"), Str("step a")})) + "end\n"
      "object b sprite 0\n" + EventOf("step", Print({Str("f"), Var("global.n"), Str("step b")})) + "end\n"
      "object d\n" +
      EventOf("begin_step",
              Bump("global.n") + at(2, Deactivate(a)) + at(4, ActivateAll() + With(k, "c4", Change(b))) +
                  at(5, Drop(Call("room_goto", {Num(1)}))) + at(8, Drop(Call("room_goto", {Num(0)}))) +
                  at(11, Deactivate(b)) + at(13, ActivateAll() + With(k, "c13", Change(a))) +
                  at(14, Drop(Call("room_goto", {Num(2)}))) + at(17, Drop(Call("room_goto", {Num(0)})))) +
      EventOf("end_step", Print({Str("f"), Var("global.n")}) + Counts("rm", b, a, "v")) + "end\n"
      "object d1\n" + EventOf("begin_step", Bump("global.n") + at(6, With(Num(b), "w6", visit + Change(a))) +
                              at(8, Drop(Call("room_goto", {Num(0)})))) + "end\n"
      "object d2\n" + EventOf("begin_step", Bump("global.n") + at(15, With(Num(a), "w15", visit + Drop(Call("instance_destroy")))) +
                              at(17, Drop(Call("room_goto", {Num(0)})))) + "end\n"
      "room rm0 persistent 1\n  instance d 0 0 id 400001\n  instance a 32 32 id 400000\nend\n"
      "room rm1\n  instance d1 0 0 id 400002\nend\n"
      "room rm2\n  instance d2 0 0 id 400003\nend\n";
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(GameWriter_BuildFromText(game, file, error, AsmShapes::Other)) << error;
  CTempFolder folder;
  const SRunResult run = RunChecked(folder, file, 20);
  ExpectRanWithTypesHeld(run);
  EXPECT_EQ(Occurrences(run.out, "reached"), 0u) << run.out;
  // Back in rm0: k the one b from frame 9, the one a from frame 18.
  for (int f = 9; f <= 10; ++f) {
    EXPECT_EQ(Occurrences(run.out, "f " + std::to_string(f) + " step b\n"), 1u) << run.out;
    EXPECT_EQ(Occurrences(run.out, "f " + std::to_string(f) + "\nrm count b 1 a 0 visits 1\n"), 1u) << run.out;
  }
  for (int f = 18; f <= 20; ++f) {
    EXPECT_EQ(Occurrences(run.out, "f " + std::to_string(f) + " step a\n"), 1u) << run.out;
    EXPECT_EQ(Occurrences(run.out, "f " + std::to_string(f) + "\nrm count b 0 a 1 visits 0\n"), 1u) << run.out;
  }
}


// Generated programs beside a model: each a room with types a and b (in
// half of them under a shared parent p), three instances of them and a
// driver whose begin step makes, in each of six frames, up to three calls
// drawn from a seeded generator: an instance changed into a or b, deactivated
// or destroyed (through its id), everything deactivated or activated, the
// instances of a type deactivated or activated. The model applies each call
// as the runner shows it to the calls after it in the same step (a with
// over a type takes the instances its lists held when the step began and
// those changed or activated since); every frame each live instance's step
// runs once, and instance_number and a with over each type count the live
// instances of it.
struct SModelInstance {
  int type = 0;
  bool alive = true, active = true;
  int listed = -1;  // the type whose lists held it when the step began, -1 none
  bool changed = false, switched = false;  // on the pending change and activation lists
};

struct SProgram {
  std::string name, code;
  bool shared = false;
  std::vector<int> types;  // the instances' types at the start
  std::vector<std::vector<std::string>> expected;  // by frame, the lines
};

SProgram MakeProgram(uint32_t seed, int base, int driverId, int frames, const std::string& tag) {
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  SProgram program;
  program.shared = pick(2) == 1;
  const int p = base, a = base + 1, b = base + 2;
  const auto inFamily = [&](int type, int of) { return type == of || (program.shared && of == p && type != p); };
  std::vector<SModelInstance> model(3);
  for (SModelInstance& m : model) m.type = pick(2) ? b : a;
  for (SModelInstance& m : model) {
    m.listed = m.type;
    program.types.push_back(m.type);
  }
  std::string& code = program.code;
  program.name = tag + (program.shared ? " (a and b under p):" : ":");
  const auto id = [&](int i) { return driverId - 10 + i; };
  for (int f = 1; f <= frames; ++f) {
    std::string calls;
    const int count = f < frames ? pick(4) : 0;
    for (int c = 0; c < count; ++c) {
      const int i = pick(3), type = pick(3) == 2 && program.shared ? p : (pick(2) ? b : a);
      const std::string label = tag + "_" + std::to_string(f) + "_" + std::to_string(c);
      SModelInstance& m = model[size_t(i)];
      switch (pick(7)) {
        case 0: {
          const int to = type == p ? a : type;
          calls += With(Num(id(i)), label, Change(to));
          program.name += " f" + std::to_string(f) + " change " + std::to_string(i) + " to " + std::to_string(to);
          if (m.alive && m.active) m.type = to, m.changed = true;
          break;
        }
        case 1:
          calls += Deactivate(id(i));
          program.name += " f" + std::to_string(f) + " deactivate " + std::to_string(i);
          if (m.alive && m.active) m.active = false, m.switched = true;
          break;
        case 2:
          calls += With(Num(id(i)), label, Drop(Call("instance_destroy")));
          program.name += " f" + std::to_string(f) + " destroy " + std::to_string(i);
          if (m.active) m.alive = false;
          break;
        case 3:
          calls += DeactivateAll();
          program.name += " f" + std::to_string(f) + " deactivate all";
          for (SModelInstance& o : model)
            if (o.alive && o.active) o.active = false, o.switched = true;
          break;
        case 4:
          calls += ActivateAll();
          program.name += " f" + std::to_string(f) + " activate all";
          for (SModelInstance& o : model)
            if (o.alive && !o.active) o.active = true, o.switched = true;
          break;
        case 5:
          calls += Activate(type);
          program.name += " f" + std::to_string(f) + " activate type " + std::to_string(type);
          for (SModelInstance& o : model)
            if (o.alive && !o.active && inFamily(o.type, type)) o.active = true, o.switched = true;
          break;
        default: {
          calls += Deactivate(type);
          program.name += " f" + std::to_string(f) + " deactivate type " + std::to_string(type);
          std::vector<SModelInstance*> taken;
          for (SModelInstance& o : model)
            if ((o.listed >= 0 && inFamily(o.listed, type)) || ((o.changed || o.switched) && o.type == type))
              taken.push_back(&o);
          for (SModelInstance* o : taken)
            if (o->alive && o->active) o->active = false, o->switched = true;
          break;
        }
      }
    }
    code += When("global.f", f, tag + "_f" + std::to_string(f), calls);
    // The frame as the model settles it.
    std::vector<std::string> lines;
    int counts[3] = {0, 0, 0};
    for (size_t i = 0; i < model.size(); ++i) {
      SModelInstance& m = model[i];
      m.changed = m.switched = false;
      m.listed = m.alive && m.active ? m.type : -1;
      if (m.listed < 0) continue;
      lines.push_back(tag + " f " + std::to_string(f) + " step " + std::to_string(id(int(i))));
      ++counts[m.type - base];
    }
    const int family = program.shared ? counts[1] + counts[2] : 0;
    lines.push_back(tag + " f " + std::to_string(f) + " count " + std::to_string(counts[1]) + " " +
                    std::to_string(counts[2]) + " " + std::to_string(family) + " visits " + std::to_string(counts[1]) +
                    " " + std::to_string(counts[2]));
    program.expected.push_back(lines);
  }
  return program;
}

TEST(TypeLists, GeneratedChangesActivationsAndDestroysMatchAModel) {
  constexpr int kPrograms = 24, kFrames = 7;
  std::string objects = "global_init\n    push.i 0\n    pop.v.i global.f\nend\n";
  std::string rooms;
  std::vector<SProgram> programs;
  for (int g = 0; g < kPrograms; ++g) {
    const std::string tag = "g" + std::to_string(g);
    const int base = 4 * g, p = base, a = base + 1, b = base + 2;
    const int driverId = 500000 + 20 * g + 10;
    SProgram program = MakeProgram(uint32_t(1000 + g), base, driverId, kFrames - 1, tag);
    const std::string parent = program.shared ? " parent p" + tag : "";
    const std::string step = EventOf("step", Print({Str(tag + " f"), Var("global.f"), Str("step"), Var("self.id")}));
    objects += "object p" + tag + "\nend\nobject a" + tag + parent + "\n" + step + "end\nobject b" + tag + parent + "\n" +
               step + "end\n";
    const std::string visits = Store("global.va", Num(0)) + With(Num(a), "va", Bump("global.va")) +
                               Store("global.vb", Num(0)) + With(Num(b), "vb", Bump("global.vb"));
    objects += "object d" + tag + "\n" + EventOf("create", Store("global.f", Num(0))) +
               EventOf("begin_step", Bump("global.f") + program.code +
                                         When("global.f", kFrames, "next",
                                              Drop(Call(g + 1 == kPrograms ? "game_end" : "room_goto_next")))) +
               EventOf("end_step", visits + Print({Str(tag + " f"), Var("global.f"), Str("count"),
                                                   Call("instance_number", {Num(a)}), Call("instance_number", {Num(b)}),
                                                   Call("instance_number", {Num(p)}), Str("visits"), Var("global.va"),
                                                   Var("global.vb")})) +
               "end\n";
    rooms += "room room" + std::to_string(g) + "\n  instance d" + tag + " 0 0 id " + std::to_string(driverId) + "\n";
    for (int i = 0; i < 3; ++i)
      rooms += "  instance " + std::string(program.types[size_t(i)] == a ? "a" : "b") + tag + " " +
               std::to_string(16 * i) + " 0 id " + std::to_string(driverId - 10 + i) + "\n";
    rooms += "end\n";
    programs.push_back(program);
  }
  CTempFolder folder;
  const SRunResult run = RunChecked(folder, Game(objects + rooms), kPrograms * kFrames + 2);
  ExpectRanWithTypesHeld(run);
  for (int g = 0; g < kPrograms; ++g) {
    const SProgram& program = programs[size_t(g)];
    SCOPED_TRACE(program.name);
    for (size_t f = 0; f < program.expected.size(); ++f) {
      const std::string at = "g" + std::to_string(g) + " f " + std::to_string(f + 1) + " ";
      for (const std::string& line : program.expected[f]) EXPECT_EQ(Occurrences(run.out, line + "\n"), 1u) << line;
      EXPECT_EQ(Occurrences(run.out, at + "step "), program.expected[f].size() - 1) << at;
      EXPECT_EQ(Occurrences(run.out, at + "count "), 1u) << at;
    }
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
