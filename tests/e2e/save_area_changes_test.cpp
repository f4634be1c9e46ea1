// The save area held against whatever changes it, through the vantor
// binary: another program swapping a save place between a file and a link
// leading out while the game reads, writes, appends, moves and deletes it;
// an earlier place the player cannot change; old saves renamed through a
// link inside the area and listed by file_find_*.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "unwritable_place.h"

namespace { namespace VANTOR_UNITY_ID {

namespace fs = std::filesystem;

std::string Sum(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }
std::string SaveId(const std::string& name) { return Sum(Var("self.game_save_id"), Str(name)); }

// Writes the text when the open gives a file (one refused gives -1).
int g_label = 0;
std::string TextWrite(const std::string& open, const std::string& name, const std::string& text) {
  const std::string skip = "nowrite" + std::to_string(g_label++);
  return Store("global.f", Call(open, {name})) + Var("global.f") + Num(0) + "    cmp.v.v ge\n    bf " + skip + "\n" +
         Drop(Call("file_text_write_string", {Var("global.f"), Str(text)})) +
         Drop(Call("file_text_close", {Var("global.f")})) + skip + ":\n";
}
std::string BufferSave(const std::string& name, const std::string& text) {
  return Store("global.b", Call("buffer_create", {Num(16), Num(1), Num(1)})) +
         Drop(Call("buffer_write", {Var("global.b"), Num(11), Str(text)})) +
         Drop(Call("buffer_save", {Var("global.b"), name})) + Drop(Call("buffer_delete", {Var("global.b")}));
}
// global.leaks counts reads that gave the outside file's text.
std::string CountLeak(const std::string& tag) {
  return Var("global.line") + Str("secret") + "    cmp.v.v eq\n    bf noleak_" + tag + "\n" +
         Store("global.leaks", Sum(Var("global.leaks"), Num(1))) + "noleak_" + tag + ":\n";
}
std::string Loop(int turns, const std::string& body) {
  return Store("global.i", Num(0)) + "turn:\n" + Var("global.i") + Num(turns) + "    cmp.v.v lt\n    bf turns_end\n" +
         body + Store("global.i", Sum(Var("global.i"), Num(1))) + "    b turn\nturns_end:\n";
}
std::string RoomGame(const std::string& code) {
  return "room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n";
}

// vantor run from the game's folder with the save area game/save.
SRunResult RunInGame(const CTempFolder& folder, const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> command = prefix;
  command.insert(command.end(), {"timeout", "-s", "KILL", "300", "env", "-C", folder.File("game"), VANTOR_BINARY,
                                 "--offscreen", "--save-dir", "save", "--max-frames", "1", "--no-frame-limit",
                                 "game.ios"});
  return RunProgram(folder, command, 0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
}

// A place another program swaps, without pause, between what the game keeps
// there and a link leading out (the two exchanged with a twin beside it).
struct SSwapped {
  std::string path, twin, outside;
};

bool Present(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

void PutLink(const std::string& to, const std::string& at) {
  const std::string made = at + ".new";
  std::error_code ignored;
  fs::remove(made, ignored);
  fs::create_symlink(to, made, ignored);
  std::rename(made.c_str(), at.c_str());
}
void PutFile(const std::string& at) {
  const std::string made = at + ".new";
  WriteBytes(made, {'m', 'i', 'n', 'e', '\n'});
  std::rename(made.c_str(), at.c_str());
}

// Keeps one of the pair a link leading out and the other what the game
// keeps (the game deletes either), then exchanges them.
void SwapOnce(const SSwapped& s) {
  const bool here = Present(s.path), there = Present(s.twin);
  if (!here && !there) {
    PutFile(s.path);
    PutLink(s.outside, s.twin);
  } else if (!here) {
    fs::is_symlink(fs::symlink_status(s.twin)) ? PutFile(s.path) : PutLink(s.outside, s.path);
  } else if (!there) {
    fs::is_symlink(fs::symlink_status(s.path)) ? PutFile(s.twin) : PutLink(s.outside, s.twin);
  }
  renameat2(AT_FDCWD, s.path.c_str(), AT_FDCWD, s.twin.c_str(), RENAME_EXCHANGE);
}

// Every link below the folder.
std::vector<std::string> LinksUnder(const std::string& folder) {
  std::vector<std::string> links;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_symlink()) links.push_back(it->path().string());
  return links;
}

// Turns of the game's loop: with the checks and opens by name, a few hundred
// reached outside in every run.
constexpr int kTurns = 500;

TEST(SaveAreaChanges, APlaceSwappedWithALinkLeadingOutNeverLeadsAGameOutOfTheArea) {
  CTempFolder folder, elsewhere;
  const std::string save = folder.File("game/save/"), outside = elsewhere.File("secret/");
  WriteBytes(outside + "leak.txt", {'s', 'e', 'c', 'r', 'e', 't', '\n'});
  WriteBytes(outside + "dir/f.txt", {'s', 'e', 'c', 'r', 'e', 't', '\n'});
  WriteBytes(save + "d/f.txt", {'m', 'i', 'n', 'e', '\n'});
  // o.txt at its own place; e.txt (game_save_id + "e.txt") at its earlier
  // place save/save/e.txt, which each append moves to the own place; d a
  // folder on the way.
  const std::vector<SSwapped> swapped = {{save + "o.txt", save + "o.alt", outside + "leak.txt"},
                                         {save + "save/e.txt", save + "save/e.alt", outside + "leak.txt"},
                                         {save + "d", save + "d.alt", outside + "dir"}};
  std::string body;
  body += FirstLine(Str("o.txt"), "o1") + CountLeak("o1");
  body += TextWrite("file_text_open_append", Str("o.txt"), "a");
  body += FirstLine(Str("o.txt"), "o2") + CountLeak("o2");
  body += BufferSave(Str("o.txt"), "b");
  body += TextWrite("file_text_open_write", Str("o.txt"), "w");
  body += Drop(Call("file_delete", {Str("o.txt")}));
  body += FirstLine(SaveId("e.txt"), "e1") + CountLeak("e1");
  body += TextWrite("file_text_open_append", SaveId("e.txt"), "a");
  body += FirstLine(SaveId("e.txt"), "e2") + CountLeak("e2");
  body += Drop(Call("file_delete", {SaveId("e.txt")}));
  body += FirstLine(Str("d/f.txt"), "d1") + CountLeak("d1");
  body += TextWrite("file_text_open_append", Str("d/f.txt"), "a");
  body += Drop(Call("file_delete", {Str("d/f.txt")}));
  const std::string code =
      Store("global.leaks", Num(0)) + Loop(kTurns, body) + Print({Str("leaks"), Var("global.leaks")});
  WriteBytes(folder.File("game/game.ios"), Game(RoomGame(code)));

  for (const SSwapped& s : swapped) SwapOnce(s);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load())
      for (const SSwapped& s : swapped) SwapOnce(s);
  });
  const SRunResult run = RunInGame(folder);
  stop = true;
  swapper.join();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("leaks 0\n"), std::string::npos) << run.out;
  // Nothing outside was changed, nor anything added there.
  EXPECT_EQ(ReadText(outside + "leak.txt"), "secret\n");
  EXPECT_EQ(ReadText(outside + "dir/f.txt"), "secret\n");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(outside)) ++entries;
  EXPECT_EQ(entries, 3u);
  // No link is left in the save area but the swapping program's own.
  for (const SSwapped& s : swapped) {
    std::error_code ignored;
    for (const std::string& at : {s.path, s.twin, s.path + ".new", s.twin + ".new"})
      if (fs::is_symlink(fs::symlink_status(at, ignored))) fs::remove(at, ignored);
  }
  EXPECT_EQ(LinksUnder(save), std::vector<std::string>());
}

// "<tag> <answer> <exists> <first line>" after an action on a name.
std::string Shown(const std::string& tag, const std::string& name, const std::string& answer) {
  return Store("global.a", answer) + FirstLine(name, tag) +
         Print({Str(tag), Var("global.a"), Call("file_exists", {name}), Var("global.line")});
}

TEST(SaveAreaChanges, ANameWhoseEarlierPlaceCannotChangeIsDeletedForGoodOrTheDeleteAnswersZero) {
  CTempFolder folder;
  const std::string save = folder.File("game/save/");
  // The earlier runner's files at save/save (game_save_id + NAME).
  for (const char* file : {"u.txt", "q.txt", "r.txt"}) WriteBytes(save + "save/" + file, {'o', 'l', 'd', '\n'});
  const CUnwritablePlace unwritable(save + "save");
  if (!unwritable.Made()) GTEST_SKIP() << "no way to make a folder unwritable here (permissions, immutable flag)";
  // First run: each name written (both places then hold it: the move could
  // not take the earlier file), then deleted or renamed; r.txt renamed as it lies.
  std::string first = TextWrite("file_text_open_write", SaveId("u.txt"), "new") +
                      Shown("written", SaveId("u.txt"), Num(1)) +
                      Shown("deleted", SaveId("u.txt"), Call("file_delete", {SaveId("u.txt")}));
  first += TextWrite("file_text_open_write", SaveId("q.txt"), "new") +
           Shown("renamed", SaveId("q.txt"), Call("file_rename", {SaveId("q.txt"), SaveId("q2.txt")}));
  first += Shown("moved", SaveId("r.txt"), Call("file_rename", {SaveId("r.txt"), SaveId("r2.txt")}));
  // Second run: how each name reads.
  std::string second;
  for (const std::string name : {"u", "q", "r"}) second += Shown("again_" + name, SaveId(name + ".txt"), Num(0));
  const std::string code = Call("file_exists", {Str("second")}) + Num(1) + "    cmp.v.v eq\n    bt second_run\n" +
                           first + TextWrite("file_text_open_write", Str("second"), "") +
                           "    b runs_end\nsecond_run:\n" + second + "runs_end:\n";
  WriteBytes(folder.File("game/game.ios"), Game(RoomGame(code)));
  const SRunResult run1 = RunInGame(folder);
  ASSERT_EQ(run1.status, 0) << run1.err;
  const SRunResult run2 = RunInGame(folder);
  ASSERT_EQ(run2.status, 0) << run2.err;
  const std::string out = run1.out + run2.out;
  EXPECT_NE(out.find("written 1 1 new\n"), std::string::npos) << out;
  // A delete or rename that answers 1 leaves nothing answering for the name,
  // in this run and the next; one that answers 0 leaves the name as it was.
  const bool deleted = out.find("deleted 1 ") != std::string::npos;
  EXPECT_NE(out.find(deleted ? "deleted 1 0 \n" : "deleted 0 1 new\n"), std::string::npos) << out;
  EXPECT_NE(out.find(deleted ? "again_u 0 0 \n" : "again_u 0 1 new\n"), std::string::npos) << out;
  const bool renamed = out.find("renamed 1 ") != std::string::npos;
  EXPECT_NE(out.find(renamed ? "renamed 1 0 \n" : "renamed 0 1 new\n"), std::string::npos) << out;
  EXPECT_NE(out.find(renamed ? "again_q 0 0 \n" : "again_q 0 1 new\n"), std::string::npos) << out;
  const bool moved = out.find("moved 1 ") != std::string::npos;
  EXPECT_NE(out.find(moved ? "moved 1 0 \n" : "moved 0 1 old\n"), std::string::npos) << out;
  EXPECT_NE(out.find(moved ? "again_r 0 0 \n" : "again_r 0 1 old\n"), std::string::npos) << out;
  // The folder the player cannot change is as it was.
  for (const char* file : {"u.txt", "q.txt", "r.txt"}) EXPECT_EQ(ReadText(save + "save/" + file), "old\n") << file;
}

// A file the earlier runner put at save/save/NAME as a link inside the area,
// named relative to its folder (../keep.txt) or absolute: renamed, the save
// is kept under the new name, and the file it led to is left as it was.
TEST(SaveAreaChanges, AnOldSaveRenamedThroughALinkInsideTheAreaKeepsItsText) {
  CTempFolder folder;
  const std::string save = folder.File("game/save/");
  WriteBytes(save + "keep.txt", {'k', 'e', 'p', 't', '\n'});
  WriteBytes(save + "keep2.txt", {'k', 'e', 'p', 't', '2', '\n'});
  fs::create_directories(save + "save");
  fs::create_symlink("../keep.txt", save + "save/rel.txt");
  fs::create_symlink(save + "keep2.txt", save + "save/abs.txt");
  std::string code;
  for (const std::string name : {"rel", "abs"}) {
    code += Store("global.a", Call("file_rename", {SaveId(name + ".txt"), SaveId(name + "_new.txt")}));
    code += FirstLine(SaveId(name + "_new.txt"), name);
    code += Print({Str(name), Var("global.a"), Call("file_exists", {SaveId(name + ".txt")}),
                   Call("file_exists", {SaveId(name + "_new.txt")}), Var("global.line")});
  }
  WriteBytes(folder.File("game/game.ios"), Game(RoomGame(code)));
  const SRunResult run = RunInGame(folder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("rel 1 0 1 kept\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("abs 1 0 1 kept2\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(save + "keep.txt"), "kept\n");
  EXPECT_EQ(ReadText(save + "keep2.txt"), "kept2\n");
  EXPECT_FALSE(Present(save + "save/rel.txt"));
  EXPECT_FALSE(Present(save + "save/abs.txt"));
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
