// Buffers through the vantor binary: typed writes and reads, buffer files in
// the save area, and asynchronous group saves and loads whose event 72
// reaches the game, with a buffer deleted while its load waits, done in the
// order the calls made them.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Expressions in the assembler's syntax: each leaves one value on the stack.
std::string Self(const std::string& name) { return "    push.v self." + name + "\n"; }
std::string Set(const std::string& name, const std::string& expression) {
  return expression + "    pop.v.v self." + name + "\n";
}
// Prints the label and the text of each value, separated by blanks.
std::string Print(const std::string& label, const std::vector<std::string>& values = {}) {
  std::string code = Str(label);
  for (const std::string& v : values) code += Str(" ") + "    add.v.v\n" + Call("string", {v}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}
// The body runs when the two values are equal.
std::string When(const std::string& a, const std::string& b, const std::string& body, const std::string& label) {
  return a + b + "    cmp.v.v eq\n    bf " + label + "\n" + body + label + ":\n";
}
std::string Async(const std::string& key) { return Call("ds_map_find_value", {"    push.v self.async_load\n", Str(key)}); }

constexpr double kGrow = 1, kFixed = 0, kString = 11, kU32 = 5, kU8 = 1;

const std::string kCreate =
    // Typed values and buffer files in the save area.
    Set("b", Call("buffer_create", {Num(4), Num(kGrow), Num(1)})) +
    Drop(Call("buffer_write", {Self("b"), Num(kString), Str("hello")})) +
    Drop(Call("buffer_write", {Self("b"), Num(kU32), Num(123456)})) +
    Print("size", {Call("buffer_get_size", {Self("b")}), Call("buffer_tell", {Self("b")}),
                   Call("buffer_md5", {Self("b"), Num(0), Num(5)})}) +
    Drop(Call("buffer_save", {Self("b"), Str("plain.bin")})) +
    Set("p", Call("buffer_load", {Str("plain.bin")})) +
    Print("loaded", {Call("buffer_read", {Self("p"), Num(kString)}), Call("buffer_read", {Self("p"), Num(kU32)}),
                     Call("buffer_read", {Self("p"), Num(kU32)})}) +
    // An asynchronous group save.
    Drop(Call("buffer_async_group_begin", {Str("slot")})) +
    Print("in group", {Call("buffer_save_async", {Self("b"), Str("data.bin"), Num(0), Call("buffer_tell", {Self("b")})})}) +
    Drop(Call("buffer_save_async", {Self("b"), Str("head.bin"), Num(0), Num(2)})) +
    Set("saveId", Call("buffer_async_group_end")) +
    Drop(Call("buffer_poke", {Self("b"), Num(0), Num(kU8), Num(88)})) +  // after the call: not saved
    Set("loadId", Num(-10)) +
    // A load whose buffer is deleted, and its slot taken, before the pass.
    Set("d", Call("buffer_create", {Num(4), Num(kFixed), Num(1)})) +
    Set("lostId", Call("buffer_load_async", {Self("d"), Str("plain.bin"), Num(0), Num(-1)})) +
    Drop(Call("buffer_delete", {Self("d")})) +
    Set("d2", Call("buffer_create", {Num(4), Num(kFixed), Num(1)})) +
    Print("same slot", {Call("string", {Self("d2")}), Call("string", {Self("d")})});

const std::string kAsyncEvent =
    When(Async("id"), Self("saveId"),
         Print("saved", {Async("status"), Async("error")}) +
             Set("l", Call("buffer_create", {Num(1), Num(kGrow), Num(1)})) +
             Drop(Call("buffer_async_group_begin", {Str("slot")})) +
             Drop(Call("buffer_load_async", {Self("l"), Str("data.bin"), Num(0), Num(-1)})) +
             Set("loadId", Call("buffer_async_group_end")),
         "saved_done") +
    When(Async("id"), Self("loadId"),
         Print("loaded async", {Async("status"), Call("buffer_get_size", {Self("l")}),
                                Call("buffer_read", {Self("l"), Num(kString)}),
                                Call("buffer_read", {Self("l"), Num(kU32)})}),
         "loaded_done") +
    When(Async("id"), Self("lostId"),
         Print("lost", {Async("status"), Call("buffer_peek", {Self("d2"), Num(0), Num(kU8)})}), "lost_done");

TEST(BuffersEndToEnd, TypedValuesFilesAndAsynchronousGroups) {
  const std::string game = "object keeper\n  event create\n" + kCreate + "  end\n  event other 72\n" + kAsyncEvent +
                           "  end\nend\nroom r0\n  instance keeper 0 0\nend\n";
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\n" + game), {}, 4);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out,
                                {"size 16 10 5d41402abc4b2a76b9719d911017c592", "loaded hello 123456 0",
                                 "in group -1", "same slot 2 2", "saved 1 0", "lost 0 0",
                                 "loaded async 1 10 hello 123456"},
                                missing))
        << "missing: " << missing << "\n" << run.out << run.err;
    EXPECT_EQ(ReadText(folder.File("save/plain.bin")), std::string("hello\0\x40\xE2\x01\0", 10) + std::string(6, '\0'));
    EXPECT_EQ(ReadText(folder.File("save/slot/data.bin")), std::string("hello\0\x40\xE2\x01\0", 10));
    EXPECT_EQ(ReadText(folder.File("save/slot/head.bin")), "he");
  }
}

// Requests of one step: two single saves of one name with a load of it
// between them, then a group that saves the name twice, the buffer changed
// after each call; the group's event makes one more save, done after it.
// Each event prints its request's place among them (ids count up from the
// first) and the first four bytes of the load's buffer.
std::string SaveSame() { return Call("buffer_save_async", {Self("b"), Str("same.bin"), Num(0), Num(4)}); }
std::string Poke(double value) { return Drop(Call("buffer_poke", {Self("b"), Num(0), Num(kU32), Num(value)})); }

const std::string kOrderCreate =
    Set("b", Call("buffer_create", {Num(4), Num(kFixed), Num(1)})) +
    Set("l", Call("buffer_create", {Num(4), Num(kFixed), Num(1)})) + Poke(111) + Set("first", SaveSame()) +
    Drop(Call("buffer_load_async", {Self("l"), Str("same.bin"), Num(0), Num(-1)})) + Poke(222) + Drop(SaveSame()) +
    Drop(Call("buffer_async_group_begin", {Str("slot")})) + Poke(333) + Drop(SaveSame()) + Poke(444) +
    Drop(SaveSame()) + Drop(Call("buffer_async_group_end")) + Poke(555);

const std::string kOrderEvent =
    Print("event", {Async("id") + Self("first") + "    sub.v.v\n", Async("status"),
                    Call("buffer_peek", {Self("l"), Num(0), Num(kU32)})}) +
    When(Async("id"), Self("first") + Num(3) + "    add.v.v\n",
         Drop(Call("buffer_save_async", {Self("b"), Str("late.bin"), Num(0), Num(4)})), "late_done");

TEST(BuffersEndToEnd, AsynchronousRequestsAreDoneInTheOrderMade) {
  const std::string game = "object keeper\n  event create\n" + kOrderCreate + "  end\n  event other 72\n" +
                           kOrderEvent + "  end\nend\nroom r0\n  instance keeper 0 0\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 2);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> events;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("event ")) events.push_back(line);
  // The load reads what the first save wrote; the second save's bytes stay.
  EXPECT_EQ(events, (std::vector<std::string>{"event 0 1 0", "event 1 1 111", "event 2 1 111", "event 3 1 111",
                                               "event 4 1 111"}))
      << run.out;
  const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  EXPECT_EQ(ReadText(folder.File("save/default/same.bin")), u32(222));
  EXPECT_EQ(ReadText(folder.File("save/slot/same.bin")), u32(444));
  EXPECT_EQ(ReadText(folder.File("save/default/late.bin")), u32(555));
}

// A handler of the save's event that saves again each time: the pass does
// the requests made before it, so each step fires one event and the run ends
// at its last frame (a pass that took the handler's own requests never ended).
TEST(BuffersEndToEnd, ASaveMadeByItsOwnEventsHandlerWaitsForTheNextStep) {
  const std::string again = Drop(Call("buffer_save_async", {Self("b"), Str("again.bin"), Num(0), Num(4)}));
  const std::string game = "object keeper\n  event create\n" +
                           Set("b", Call("buffer_create", {Num(4), Num(kFixed), Num(1)})) + again +
                           "  end\n  event step\n" + Print("step") + "  end\n  event other 72\n" + Print("saved") +
                           again + "  end\nend\nroom r0\n  instance keeper 0 0\nend\n";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir",
                                             folder.File("save"), "--max-frames", "4", "--no-frame-limit",
                                             folder.File("game.ios")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string lines;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);)
    if (line == "step" || line == "saved") lines += line + " ";
  EXPECT_EQ(lines, "step saved step saved step saved step saved ");
}

}  }  // namespace
