// Every encoding of a program shape behaves as its general forms do: each
// shape is written in each encoding a compiler may use (the direct pushes,
// the generic push with the local, global, self and argument selectors, the
// argument built-ins, the forms old files are rewritten to, other
// compilers' shapes with their constants as doubles) and run
// prepared with and without the fast forms. Results, error texts and the
// stack left for the code after an error must agree; where no error is
// expected, every encoding must give the same result.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "asm_shapes.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_handlers.h"
#include "vm_eval.h"

namespace { namespace VANTOR_UNITY_ID {

// How a shape's reads are written. L(x): a local, G(x): a global (g),
// A(n): argument n of the running script.
struct SEncoding {
  const char* name;
  std::string (*local)(const std::string&);
  std::string (*global)(const std::string&);
  std::string (*argument)(int);
  std::string pop;  // how a value is dropped
  AsmShapes shapes = AsmShapes::Ours;  // the whole program rewritten into these shapes
};

const SEncoding kEncodings[] = {
    {"direct", [](const std::string& v) { return "pushloc.v " + v; },
     [](const std::string& v) { return "pushglb.v " + v; },
     [](int n) { return "push.v argument.$" + std::to_string(n); }, "popz.v"},
    {"generic", [](const std::string& v) { return "push.v local." + v; },
     [](const std::string& v) { return "push.v global." + v; },
     [](int n) { return "push.v self.argument" + std::to_string(n); }, "popz.v"},
    {"builtin", [](const std::string& v) { return "push.v local." + v; },
     [](const std::string& v) { return "push.v global." + v; },
     [](int n) { return "pushbltn.v argument" + std::to_string(n); }, "popz.v"},
    // Old files: generic forms, and values dropped with opcode 31.
    {"old", [](const std::string& v) { return "push.v local." + v; },
     [](const std::string& v) { return "push.v global." + v; },
     [](int n) { return "push.v self.argument" + std::to_string(n); }, "popz31.v"},
    // Other compilers' shapes: generic pushes, argumentN through self, and
    // numeric constants as doubles taken by double instructions.
    {"other", [](const std::string& v) { return "pushloc.v " + v; },
     [](const std::string& v) { return "pushglb.v " + v; },
     [](int n) { return "push.v argument.$" + std::to_string(n); }, "popz.v", AsmShapes::Other},
};

// A shape: the program text built from an encoding.
using Shape = std::string (*)(const SEncoding&);

std::string Loop(const SEncoding& e) {
  // s = 0; for (i = 0; i < 25; i += 1) s = s + i * 0.5 - i / 3; s += g
  return ".unit vnl_test\n.locals 2\npush.d 4\npop.v.d global.g\npush.d 0\npop.v.d local.s\npush.d 0\n"
         "pop.v.d local.i\ntop: " + e.local("i") + "\npush.d 25\ncmp.d.v lt\nbf done\n" + e.local("s") + "\n" +
         e.local("i") + "\npush.d 0.5\nmul.d.v\nadd.v.v\n" + e.local("i") + "\npush.d 3\ndiv.d.v\nsub.v.v\n"
         "pop.v.v local.s\n" + e.local("i") + "\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone: " + e.local("s") +
         "\n" + e.global("g") + "\nadd.v.v\nret.v\n";
}

std::string GlobalLoop(const SEncoding& e) {
  // g = 0; i = 0; while (g < 100) { g = g + i; i += 1; g -= 1 }  return g * 1000 + i
  return ".unit vnl_test\n.locals 1\npush.d 0\npop.v.d global.g\npush.d 0\npop.v.d local.i\ntop: " +
         e.global("g") + "\npush.i 100\ncmp.i.v lt\nbf done\n" + e.global("g") + "\n" + e.local("i") +
         "\nadd.v.v\npop.v.v global.g\n" + e.local("i") + "\npush.e 1\nadd.i.v\npop.v.v local.i\n" + e.global("g") +
         "\npush.e 1\nsub.i.v\npop.v.v global.g\nb top\ndone: " + e.global("g") + "\npush.d 1000\nmul.d.v\n" +
         e.local("i") + "\nadd.v.v\nret.v\n";
}

std::string Fib(const SEncoding& e) {
  return ".unit vnl_test\npush.d 12\nconv.d.v\ncall.i scr_fib 1\nret.v\n"
         ".unit scr_fib\n.args 1\n" + e.argument(0) + "\npush.d 2\ncmp.d.v lt\nbf rec\n" + e.argument(0) +
         "\nret.v\nrec: " + e.argument(0) + "\npush.d 1\nsub.d.v\ncall.i scr_fib 1\n" + e.argument(0) +
         "\npush.d 2\nsub.d.v\ncall.i scr_fib 1\nadd.v.v\nret.v\n";
}

std::string ReturnedArguments(const SEncoding& e) {
  // A script returning its argument as it was given: a real, a string (the
  // general forms), an int64; the string is dropped, the rest added.
  return ".unit vnl_test\npush.d 5\nconv.d.v\ncall.i scr_echo 1\npush.s \"ab\"\nconv.s.v\ncall.i scr_echo 1\n" +
         e.pop + "\npush.l 9\nconv.l.v\ncall.i scr_echo 1\nadd.v.v\nret.v\n"
         ".unit scr_echo\n.args 1\n" + e.argument(0) + "\nret.v\n";
}

std::string TwoArguments(const SEncoding& e) {
  // scr_two(3, "x") reads argument 1 (a string: the general form) and an
  // argument it was not given (argument 2).
  return ".unit vnl_test\npush.s \"x\"\nconv.s.v\npush.d 3\nconv.d.v\ncall.i scr_two 2\nret.v\n"
         ".unit scr_two\n.args 2\n" + e.argument(1) + "\n" + e.pop + "\n" + e.argument(0) + "\npush.d 4\nmul.d.v\n" +
         "ret.v\n";
}

std::string MissingArgument(const SEncoding& e) {
  // An argument the script was not given: an error through the argument
  // selector, undefined through the built-in; the code after it runs on.
  return ".unit vnl_test\npush.d 3\nconv.d.v\ncall.i scr_one 1\nret.v\n"
         ".unit scr_one\n.args 1\n" + e.argument(2) + "\n" + e.pop + "\n" + e.argument(0) +
         "\npush.d 4\nmul.d.v\nret.v\n";
}

std::string Array(const SEncoding& e) {
  // for (i = 0; i < 40; i += 1) a[i] = i * 2; then the sum of a[i] over i
  return ".unit vnl_test\n.locals 3\npush.d 0\npop.v.d local.i\nfill: " + e.local("i") +
         "\npush.d 40\ncmp.d.v lt\nbf summed\n" + e.local("i") + "\npush.d 2\nmul.d.v\n" + e.local("i") +
         "\nconv.v.i\npop.v.v local.a[]\n" + e.local("i") + "\npush.e 1\nadd.i.v\npop.v.v local.i\nb fill\n"
         "summed: push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nsum: " + e.local("i") +
         "\npush.d 40\ncmp.d.v lt\nbf done\n" + e.local("s") + "\n" + e.local("i") +
         "\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n" + e.local("i") +
         "\npush.e 1\nadd.i.v\npop.v.v local.i\nb sum\ndone: " + e.local("s") + "\nret.v\n";
}

std::string Kinds(const SEncoding& e) {
  // Values the fast forms hand back: a string, an int64, a bool.
  return ".unit vnl_test\n.locals 3\npush.s \"ab\"\npop.v.s local.t\npush.l 5\npop.v.l local.n\npush.b true\n"
         "pop.v.b global.g\n" + e.local("t") + "\npush.d 1\ncmp.d.v ne\nbf no\n" + e.local("n") +
         "\npush.e 1\nadd.i.v\npop.v.v local.n\n" + e.global("g") + "\npush.d 1\nadd.d.v\npop.v.v global.g\n"
         "no: " + e.local("n") + "\n" + e.global("g") + "\nadd.v.v\nret.v\n";
}

std::string UnsetLocal(const SEncoding& e) {
  // Reading a local never set: the encoding's own error; the code after it
  // finds the stack as the general form left it.
  return ".unit vnl_test\n.locals 2\npush.d 7\npop.v.d local.k\n" + e.local("u") + "\npush.d 1\nadd.d.v\n" +
         e.pop + "\n" + e.local("k") + "\npush.e 2\nmul.i.v\nret.v\n";
}

std::string UnsetGlobal(const SEncoding& e) {
  return ".unit vnl_test\n.locals 1\npush.d 7\npop.v.d local.k\n" + e.global("gs") + "\npush.d 1\ncmp.d.v lt\n"
         "bf skip\npush.d 1\npop.v.d local.k\nskip: " + e.local("k") + "\nret.v\n";
}

std::string InstanceBuiltins(const SEncoding& e) {
  // Built-ins with side effects: hspeed and vspeed set speed; x moves the
  // instance. Then a string into x (the general store) and a read-only id.
  return ".unit vnl_test\n.locals 1\npush.d 3\npop.v.d self.hspeed\npush.d 4\npop.v.d self.vspeed\n"
         "push.d 10\npop.v.d self.x\npush.v self.x\npush.e 2\nadd.i.v\npop.v.v self.x\npush.v self.speed\n"
         "push.d 100\nmul.d.v\npush.v self.x\nadd.v.v\npop.v.v local.r\npush.d 5\nconv.d.v\npop.v.v self.id\n" +
         e.local("r") + "\npush.v self.id\npush.d 0\nmul.d.v\nadd.v.v\npush.v self.xprevious\nadd.v.v\nret.v\n";
}

std::string GameBuiltinsThroughSelf(const SEncoding& e) {
  // Game-wide built-ins read through self (room_width, instance_count,
  // debug_mode), beside the encoding's locals; then one that reads undefined.
  return ".unit vnl_test\n.locals 1\npush.d 2\npop.v.d local.k\npush.v self.room_width\npush.d 3\nmul.d.v\n" +
         e.local("k") + "\nadd.v.v\npush.v self.instance_count\nadd.v.v\npush.v self.debug_mode\nadd.v.v\n"
         "push.v self.room_height\nadd.v.v\nret.v\n";
}

std::string BuiltinAccumulate(const SEncoding& e) {
  // x += k, x *= g, x -= px, hspeed += k (speed follows), x += argument0
  // in a script; then x += t with t a string (the general forms' error).
  return ".unit vnl_test\n.locals 2\npush.d 3\npop.v.d local.k\npush.d 2\npop.v.d global.g\npush.d 5\n"
         "pop.v.d self.px\npush.d 0\npop.v.d self.hspeed\npush.d 0\npop.v.d self.vspeed\npush.d 10\n"
         "pop.v.d self.x\npush.v self.x\n" + e.local("k") +
         "\nadd.v.v\npop.v.v self.x\npush.v self.x\n" + e.global("g") + "\nmul.v.v\npop.v.v self.x\n"
         "push.v self.x\npush.v self.px\nsub.v.v\npop.v.v self.x\npush.v self.hspeed\n" + e.local("k") +
         "\nadd.v.v\npop.v.v self.hspeed\npush.d 4\nconv.d.v\ncall.i scr_acc 1\npopz.v\npush.s \"a\"\n"
         "pop.v.s local.t\npush.v self.y\n" + e.local("t") + "\nadd.v.v\npop.v.v self.y\npush.v self.x\n"
         "push.d 100\nmul.d.v\npush.v self.speed\nadd.v.v\nret.v\n"
         ".unit scr_acc\n.args 1\npush.v self.x\n" + e.argument(0) + "\nadd.v.v\npop.v.v self.x\npush.v self.x\nret.v\n";
}

std::string BuiltinCompare(const SEncoding& e) {
  // Built-ins read through self compared with constants and with each other
  // (instance and game-wide ones), each test adding a bit to r when it holds;
  // last a built-in holding a string against a number (the general forms).
  auto add = [&](int bit) {
    return e.local("r") + "\npush.e " + std::to_string(bit) + "\nadd.i.v\npop.v.v local.r\n";
  };
  return ".unit vnl_test\n.locals 1\npush.d 0\npop.v.d local.r\npush.d 10\npop.v.d self.x\npush.d 20\n"
         "pop.v.d self.y\npush.v self.x\npush.i 5\ncmp.i.v gt\nbf a1\n" + add(1) +
         "a1: push.v self.x\npush.d 10\ncmp.d.v eq\nbf a2\n" + add(2) +
         "a2: push.v self.x\npush.v self.y\ncmp.v.v lt\nbt a3\n" + add(4) +
         "a3: push.v self.x\npush.v self.room_width\ncmp.v.v ge\nbf a4\n" + add(8) +
         "a4: push.v self.room_width\npush.v self.x\ncmp.v.v ne\nbf a5\n" + add(16) +
         "a5: push.v self.y\npush.e 20\ncmp.i.v le\nbf a6\n" + add(32) +
         "a6: push.v self.error_last\npush.i 0\ncmp.i.v eq\nbf a7\n" + add(64) + "a7: " + e.local("r") +
         "\nret.v\n";
}

std::string BuiltinAgainstText(const SEncoding& e) {
  // A built-in compared with a built-in holding a string: the general
  // comparison from the second push on.
  return ".unit vnl_test\n.locals 1\npush.d 3\npop.v.d local.r\npush.d 10\npop.v.d self.x\n"
         "push.v self.x\npush.v self.error_last\ncmp.v.v eq\nbf b1\npush.d 1\npop.v.d local.r\nb1: " +
         e.local("r") + "\nret.v\n";
}

std::string IndexedByVariables(const SEncoding& e) {
  // Elements indexed by a global, a self and a local variable (stores and
  // reads), then by a local holding a string (the general forms: element 0).
  return ".unit vnl_test\n.locals 3\npush.d 3\npop.v.d global.g\npush.d 2\npop.v.d self.py\npush.d 1\n"
         "pop.v.d local.k\npush.d 5\nconv.d.v\n" + e.global("g") + "\nconv.v.i\npop.v.v local.a[]\npush.d 7\n"
         "conv.d.v\npush.v self.py\nconv.v.i\npop.v.v global.garr[]\npush.d 9\nconv.d.v\n" + e.local("k") +
         "\nconv.v.i\npop.v.v self.arr[]\n" + e.global("g") + "\nconv.v.i\npush.v local.a[]\npush.v self.py\n"
         "conv.v.i\npush.v global.garr[]\nadd.v.v\n" + e.local("k") + "\nconv.v.i\npush.v self.arr[]\nadd.v.v\n"
         "push.s \"x\"\npop.v.s local.t\n" + e.local("t") + "\nconv.v.i\npush.v local.a[]\nadd.v.v\nret.v\n";
}

std::string SelfVariables(const SEncoding& e) {
  // Instance variables of self: px += py * 2 ten times, read in the encoding's locals.
  return ".unit vnl_test\n.locals 1\npush.d 1\npop.v.d self.px\npush.d 3\npop.v.d self.py\npush.d 0\n"
         "pop.v.d local.i\ntop: " + e.local("i") + "\npush.e 10\ncmp.i.v lt\nbf done\npush.v self.px\n"
         "push.v self.py\npush.d 2\nmul.d.v\nadd.v.v\npop.v.v self.px\n" + e.local("i") +
         "\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone: push.v self.px\nret.v\n";
}

std::string WithBuiltin(const SEncoding& e) {
  // with (all) x = 0; with (all) x += 3 (a body of the built-in's update alone), then
  // with (all) x -= 1; hp = x (a longer body), then the sum of x over the
  // instances of the object in the encoding's reads.
  return ".unit vnl_test\n.locals 2\npush.e -3\npushenv end0\nbody0: push.d 0\npop.v.d self.x\nend0: popenv body0\n"
         "push.e -3\npushenv end1\nbody1: push.v self.x\npush.e 3\nadd.i.v\n"
         "pop.v.v self.x\nend1: popenv body1\npush.e -3\npushenv end2\nbody2: push.v self.x\npush.d 1\nsub.d.v\n"
         "pop.v.v self.x\npush.v self.x\npop.v.v self.hp\nend2: popenv body2\npush.d 0\npop.v.d local.s\n"
         "push.e 0\npushenv end3\nbody3: push.v self.x\npush.v self.hp\nadd.v.v\npop.v.v local.k\nend3: popenv body3\n" +
         e.local("k") + "\nret.v\n";
}

std::string CountedLoops(const SEncoding& e) {
  // Loops whose update branches back to a comparison of the same variable:
  // for (i = 0; i < 10; i += 1) s += i                16-bit constants, lt
  // for (g = 20; !(g <= 3); g -= 2) s += g            32-bit constants, le and bt
  // for (self.px = 0; px != 2.5; px += 0.5) s += 1   doubles, ne
  // for (k = 0 as int64; k < 5; k += 1) s += 100      not a real: the general forms
  // for (j = 0; m < 4; j += 1) m += 1; s += j * 1000  the comparison reads another variable
  return ".unit vnl_test\n.locals 5\npush.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nta: " + e.local("i") +
         "\npush.e 10\ncmp.i.v lt\nbf da\n" + e.local("s") + "\n" + e.local("i") + "\nadd.v.v\npop.v.v local.s\n" +
         e.local("i") + "\npush.e 1\nadd.i.v\npop.v.v local.i\nb ta\nda: push.d 20\npop.v.d global.g\ntb: " +
         e.global("g") + "\npush.i 3\ncmp.i.v le\nbt db\n" + e.local("s") + "\n" + e.global("g") +
         "\nadd.v.v\npop.v.v local.s\n" + e.global("g") + "\npush.i 2\nsub.i.v\npop.v.v global.g\nb tb\n"
         "db: push.d 0\npop.v.d self.px\ntc: push.v self.px\npush.d 2.5\ncmp.d.v ne\nbf dc\n" + e.local("s") +
         "\npush.d 1\nadd.d.v\npop.v.v local.s\npush.v self.px\npush.d 0.5\nadd.d.v\npop.v.v self.px\nb tc\n"
         "dc: push.l 0\npop.v.l local.k\ntd: " + e.local("k") + "\npush.e 5\ncmp.i.v lt\nbf dd\n" + e.local("s") +
         "\npush.d 100\nadd.d.v\npop.v.v local.s\n" + e.local("k") + "\npush.e 1\nadd.i.v\npop.v.v local.k\nb td\n"
         "dd: push.d 0\npop.v.d local.j\npush.d 0\npop.v.d local.m\nte: " + e.local("m") +
         "\npush.e 4\ncmp.i.v lt\nbf de\n" + e.local("m") + "\npush.e 1\nadd.i.v\npop.v.v local.m\n" + e.local("j") +
         "\npush.e 1\nadd.i.v\npop.v.v local.j\nb te\nde: " + e.local("s") + "\n" + e.local("j") +
         "\npush.d 1000\nmul.d.v\nadd.v.v\nret.v\n";
}

// for (v = from; v cmp bound; v += / -= step) s = s * 2 + v, as
// `top: v; bound; cmp; bf/bt out; body; v; step; add/sub; pop v; b top`
// (branch bt: the loop goes on while the comparison fails).
std::string CountedLoop(const std::string& read, const std::string& write, const char* from, const char* bound,
                        const char* cmp, const char* branch, const char* step, const char* arith,
                        const std::string& body, const std::string& label) {
  return "push.d " + std::string(from) + "\npop.v.d " + write + "\n" + label + ": " + read + "\n" + bound + "\n" +
         cmp + "\n" + branch + " " + label + "_out\n" + body + read + "\n" + step + "\n" + arith + "\npop.v.v " +
         write + "\nb " + label + "\n" + label + "_out: ";
}

std::string CountedLoopSenses(const SEncoding& e) {
  // Every comparison with bf and with bt, counting up and down, over a
  // local, a global and self.px, with a bound of another constant kind
  // than the step; then a loop whose variable turns into an int64 midway
  // and one whose int64 turns into a real (the general forms, then the
  // loop form again).
  const std::string local = e.local("i"), global = e.global("g"), self = "push.v self.px";
  const std::string sum = e.local("s") + "\npush.d 2\nmul.d.v\n";
  auto body = [&](const std::string& read) { return sum + read + "\nadd.v.v\npop.v.v local.s\n"; };
  std::string text = ".unit vnl_test\n.locals 4\npush.d 0\npop.v.d local.s\n";
  struct SLoop {
    int owner;  // 0 local i, 1 global g, 2 self.px
    const char *from, *bound, *cmp, *branch, *step, *arith;
  };
  const SLoop loops[] = {
      {0, "0", "push.d 7", "cmp.d.v lt", "bf", "push.e 1", "add.i.v"},
      {1, "0", "push.i 7", "cmp.i.v le", "bf", "push.d 1.5", "add.d.v"},
      {2, "0", "push.e 8", "cmp.i.v ne", "bf", "push.i 2", "add.i.v"},
      {0, "10", "push.d 3", "cmp.d.v ge", "bf", "push.e 2", "sub.i.v"},
      {1, "5", "push.e 1", "cmp.i.v gt", "bf", "push.d 0.5", "sub.d.v"},
      {2, "0", "push.d 0", "cmp.d.v eq", "bf", "push.e 1", "add.i.v"},
      {0, "10", "push.e 3", "cmp.i.v lt", "bt", "push.d 2.5", "sub.d.v"},
      {1, "9", "push.d 3", "cmp.d.v le", "bt", "push.i 2", "sub.i.v"},
      {2, "0", "push.i 5", "cmp.i.v ge", "bt", "push.e 1", "add.i.v"},
      {0, "0", "push.e 4", "cmp.i.v gt", "bt", "push.d 1", "add.d.v"},
      {1, "0", "push.d 6", "cmp.d.v eq", "bt", "push.e 2", "add.i.v"},
      {2, "0", "push.i 0", "cmp.i.v ne", "bt", "push.e 3", "add.i.v"},
  };
  int n = 0;
  for (const SLoop& l : loops) {
    const std::string& read = l.owner == 0 ? local : l.owner == 1 ? global : self;
    const char* write = l.owner == 0 ? "local.i" : l.owner == 1 ? "global.g" : "self.px";
    text += CountedLoop(read, write, l.from, l.bound, l.cmp, l.branch, l.step, l.arith, body(read),
                        "l" + std::to_string(n++));
  }
  // if (i == 4) i = 6 as an int64
  text += CountedLoop(local, "local.i", "0", "push.d 10", "cmp.d.v lt", "bf", "push.e 1", "add.i.v",
                      local + "\npush.e 4\ncmp.i.v eq\nbf keep\npush.l 6\npop.v.l local.i\nkeep: " + body(local),
                      "toInt64");
  // k = 0 as an int64; if (k == 2) k = 2.5
  text += "push.l 0\npop.v.l local.k\nkt: " + e.local("k") + "\npush.e 6\ncmp.i.v lt\nbf kd\n" + e.local("k") +
          "\npush.e 2\ncmp.i.v eq\nbf kk\npush.d 2.5\npop.v.d local.k\nkk: " + body(e.local("k")) + e.local("k") +
          "\npush.e 1\nadd.i.v\npop.v.v local.k\nb kt\nkd: " + e.local("s") + "\n" + local + "\nadd.v.v\n" +
          e.local("k") + "\nadd.v.v\nret.v\n";
  return text;
}

std::string CountedLoopTurnsToText(const SEncoding& e) {
  // for (i = 0; i < 5; i += 1) { if (++c > 6) break; if (i == 2) i = "x" }:
  // each update of the string fails where it is, through the general forms
  // (a failed add goes on; the count ends the loop).
  return ".unit vnl_test\n.locals 2\npush.d 0\npop.v.d local.c\n" +
         CountedLoop(e.local("i"), "local.i", "0", "push.d 5", "cmp.d.v lt", "bf", "push.e 1", "add.i.v",
                     e.local("c") + "\npush.e 1\nadd.i.v\npop.v.v local.c\n" + e.local("c") +
                         "\npush.e 6\ncmp.i.v gt\nbt t_out\n" + e.local("i") +
                         "\npush.e 2\ncmp.i.v eq\nbf keep\npush.s \"x\"\npop.v.s local.i\nkeep: ",
                     "t") +
         e.local("c") + "\nret.v\n";
}

std::string LoopsLeavingAtTheEnd(const SEncoding& e) {
  // A value below two loops whose last turn leaves at the code's end (bf
  // and bt): the run's result is the value.
  return ".unit vnl_test\n.locals 2\npush.d 42\nconv.d.v\npush.d 0\npop.v.d local.z\nta: " + e.local("z") +
         "\npush.e 3\ncmp.i.v lt\nbf tb\n" + e.local("z") + "\npush.e 1\nadd.i.v\npop.v.v local.z\nb ta\ntb: " +
         e.local("z") + "\npush.d 9\ncmp.d.v ge\nbt end\n" + e.local("z") +
         "\npush.d 2\nadd.d.v\npop.v.v local.z\nb tb\nend:\n";
}

std::string SumsAtTheEnd(const SEncoding& e) {
  // A value below a last statement of several instructions (read, read,
  // constant, two ops, store) that falls off the code's end: the run's
  // result is the value, whatever runs the statement.
  return ".unit vnl_test\n.locals 2\npush.d 3\npop.v.d local.s\npush.d 5\npop.v.d local.b\npush.d 41\nconv.d.v\n" +
         e.local("s") + "\n" + e.local("b") + "\npush.d 2\nmul.d.v\nadd.v.v\npop.v.v local.s\n";
}

std::string SumsIntoTheFirstRead(const SEncoding& e) {
  // s = s o2 (b o1 c) for every pair of ops and each kind of constant;
  // then with s an int64, and with b an int64 (the general forms).
  const char* ops[] = {"add", "sub", "mul", "div"};
  const std::pair<const char*, const char*> constants[] = {{"push.d 3", "d"}, {"push.e 3", "i"}, {"push.i 3", "i"}};
  std::string text = ".unit vnl_test\n.locals 4\npush.d 7\npop.v.d local.s\npush.d 5\npop.v.d local.b\n";
  auto into = [&](const std::string& b, const char* c, const char* type, const char* o1, const char* o2) {
    return e.local("s") + "\n" + e.local(b) + "\n" + c + "\n" + o1 + "." + type + ".v\n" + o2 + ".v.v\npop.v.v local.s\n";
  };
  for (auto& [push, type] : constants)
    for (const char* o1 : ops)
      for (const char* o2 : ops) text += into("b", push, type, o1, o2);
  text += "push.d 1000\nconv.d.v\n" + e.local("s") + "\nadd.v.v\npop.v.v global.g\n";
  text += "push.l 4\npop.v.l local.s\n" + into("b", "push.d 2", "d", "mul", "add");
  text += "push.l 3\npop.v.l local.n\n" + into("n", "push.e 2", "i", "add", "sub");
  return text + e.global("g") + "\n" + e.local("s") + "\nadd.v.v\nret.v\n";
}

std::string ArithmeticPairs(const SEncoding& e) {
  // Every pair of arithmetic ops (add, sub, mul, div) after a constant of
  // each kind (a double, a 16-bit and a 32-bit integer), with z = b o1 c:
  // two reads of locals (t = a o2 z, then s = s * 3 + t), the same with its
  // result taken into a read with the constant and stored into a local
  // (s = (s o2 z) o2 z) and into a global; then the same stored into a
  // local holding a string, and an int64 read (the general forms). Counted
  // loops that subtract: lt with bt, and ge.
  const char* ops[] = {"add", "sub", "mul", "div"};
  struct SConstant {
    const char* push;
    const char* type;
  };
  const SConstant constants[] = {{"push.d 3", "d"}, {"push.e 3", "i"}, {"push.i 3", "i"}};
  std::string text = ".unit vnl_test\n.locals 7\npush.d 7\npop.v.d local.a\npush.d 5\npop.v.d local.b\n"
                     "push.d 1\npop.v.d local.s\npush.l 4\npop.v.l local.n\npush.d 2\npop.v.d global.g\n";
  for (const SConstant& c : constants) {
    for (const char* o1 : ops) {
      for (const char* o2 : ops) {
        std::string twice = e.local("b") + "\n" + c.push + "\n" + o1 + "." + c.type + ".v\n" + o2 + ".v.v\n";
        text += e.local("a") + "\n" + twice + "pop.v.v local.t\n" + e.local("s") + "\npush.d 3\nmul.d.v\n" +
                e.local("t") + "\nadd.v.v\npop.v.v local.s\n" + e.local("s") + "\n" + twice + twice +
                "pop.v.v local.s\n" + e.global("g") + "\n" + twice + twice + "pop.v.v global.g\n";
      }
    }
  }
  std::string minus = e.local("b") + "\npush.d 2\nmul.d.v\nsub.v.v\n";
  // A store into a local that holds no number, straight after two reads.
  text += "push.s \"x\"\npop.v.s local.t\n" + e.local("a") + "\n" + minus + "pop.v.v local.t\n";
  text += "push.s \"x\"\npop.v.s local.t\n" + e.local("s") + "\n" + minus + minus + "pop.v.v local.t\n" +
          e.local("a") + "\n" + e.local("n") + "\npush.d 2\nmul.d.v\nadd.v.v\npop.v.v local.a\n" + e.local("s") +
          "\n" + e.local("a") + "\n" + e.local("n") + "\npush.e 3\nsub.i.v\ndiv.v.v\nadd.v.v\npop.v.v local.s\n"
          // for (q = 10; !(q < 1); q -= 2) s += q; for (h = 9; h >= 0; h -= 3) s += h * 100
          "push.d 10\npop.v.d local.q\nta: " + e.local("q") + "\npush.d 1\ncmp.d.v lt\nbt da\n" + e.local("s") +
          "\n" + e.local("q") + "\nadd.v.v\npop.v.v local.s\n" + e.local("q") +
          "\npush.d 2\nsub.d.v\npop.v.v local.q\nb ta\nda: push.d 9\npop.v.d local.h\ntb: " + e.local("h") +
          "\npush.e 0\ncmp.i.v ge\nbf db\n" + e.local("s") + "\n" + e.local("h") + "\npush.d 100\nmul.d.v\n"
          "add.v.v\npop.v.v local.s\n" + e.local("h") + "\npush.e 3\nsub.i.v\npop.v.v local.h\nb tb\ndb: " +
          e.local("s") + "\n" + e.local("t") + "\nadd.v.v\n" + e.global("g") + "\nadd.v.v\n" + e.local("q") +
          "\nadd.v.v\n" + e.local("h") + "\nadd.v.v\nret.v\n";
  return text;
}

std::string SelfAndGlobalArrays(const SEncoding& e) {
  // self.arr[i] = i * 3 for i < 12, then 2-D elements of global.garr
  // (packed row * 32000 + column), stored and read in place and grown; the
  // sum of what is read back.
  return ".unit vnl_test\n.locals 2\npush.d 0\npop.v.d local.i\nfill: " + e.local("i") +
         "\npush.d 12\ncmp.d.v lt\nbf filled\n" + e.local("i") + "\npush.d 3\nmul.d.v\n" + e.local("i") +
         "\nconv.v.i\npop.v.v self.arr[]\n" + e.local("i") + "\npush.e 1\nadd.i.v\npop.v.v local.i\nb fill\n"
         "filled: push.d 5\nconv.d.v\npush.i 32001\npop.v.v global.garr[]\npush.d 6\nconv.d.v\npush.i 1\n"
         "pop.v.v global.garr[]\npush.d 9\nconv.d.v\npush.i 32001\npop.v.v global.garr[]\npush.i 32001\n"
         "push.v global.garr[]\npush.i 1\npush.v global.garr[]\nadd.v.v\npush.d 11\nconv.d.v\nconv.v.i\n"
         "push.v self.arr[]\nadd.v.v\npush.i 4\npush.v self.arr[]\nadd.v.v\n" + e.local("i") + "\nadd.v.v\nret.v\n";
}

std::string ElementForms(const SEncoding& e) {
  // a[k] = k appended in order; self.arr[g] = k with g = 32001 (row 1,
  // column 1 of a 2-D array, grown by the first store); s = s + a[k];
  // global.gl = s * self.arr[g]; global.garr[k] = gl (grown); in a script,
  // self.arr[argument1] = argument0 and px = px + self.arr[argument1].
  return ".unit vnl_test\n.locals 3\npush.d 32001\npop.v.d global.g\npush.d 1\npop.v.d self.px\npush.d 0\n"
         "pop.v.d local.k\nfill: " + e.local("k") + "\npush.d 6\ncmp.d.v lt\nbf filled\n" + e.local("k") + "\n" +
         e.local("k") + "\nconv.v.i\npop.v.v local.a[]\n" + e.local("k") + "\n" + e.global("g") +
         "\nconv.v.i\npop.v.v self.arr[]\n" + e.local("k") + "\npush.e 1\nadd.i.v\npop.v.v local.k\nb fill\n"
         "filled: push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.k\nsum: " + e.local("k") +
         "\npush.d 6\ncmp.d.v lt\nbf summed\n" + e.local("s") + "\n" + e.local("k") +
         "\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n" + e.local("k") +
         "\npush.e 1\nadd.i.v\npop.v.v local.k\nb sum\nsummed: " + e.local("s") + "\n" + e.global("g") +
         "\nconv.v.i\npush.v self.arr[]\nmul.v.v\npop.v.v global.gl\n" + e.global("gl") + "\n" + e.local("k") +
         "\nconv.v.i\npop.v.v global.garr[]\npush.d 3\nconv.d.v\npush.d 7\nconv.d.v\ncall.i scr_put 2\npopz.v\n" +
         e.local("s") + "\n" + e.global("gl") + "\nadd.v.v\npush.v self.px\nadd.v.v\npush.i 6\n"
         "push.v global.garr[]\nadd.v.v\npush.i 32001\npush.v self.arr[]\nadd.v.v\nret.v\n"
         ".unit scr_put\n.args 2\n" + e.argument(0) + "\n" + e.argument(1) + "\nconv.v.i\npop.v.v self.arr[]\n"
         "push.v self.px\n" + e.argument(1) + "\nconv.v.i\npush.v self.arr[]\nadd.v.v\npop.v.v self.px\n"
         "push.v self.px\nret.v\n";
}

std::string ElementFallBacks(const SEncoding& e) {
  // The element forms' other cases: a string stored into an element, a
  // number added to it (an error; the code after it runs on), an element
  // indexed by a string, a store past a row's end (grown), a read past it.
  return ".unit vnl_test\n.locals 4\npush.d 0\npop.v.d local.k\npush.d 1\nconv.d.v\npush.i 0\n"
         "pop.v.v local.a[]\npush.s \"x\"\npop.v.s local.t\n" + e.local("t") + "\n" + e.local("k") +
         "\nconv.v.i\npop.v.v local.a[]\npush.d 2\npop.v.d local.s\n" + e.local("s") + "\n" + e.local("k") +
         "\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npush.d 5\npop.v.d local.k\n" + e.local("k") +
         "\n" + e.local("k") + "\nconv.v.i\npop.v.v local.a[]\npush.d 9\nconv.d.v\n" + e.local("t") +
         "\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n" + e.local("s") + "\npush.d 8\n"
         "pop.v.d local.k\n" + e.local("k") + "\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n" +
         e.local("s") + "\nret.v\n";
}

std::string ElementsByLocals(const SEncoding& e) {
  // Element stores and sums whose reads are both locals, into self and
  // global arrays (grown in order, and a 2-D element by a local index of
  // 32001 through the general store); a sum taken away and a sum into a
  // global (decoded forms); lt comparisons of self and global values with
  // bt: self.arr[k] = k and garr[k] = k for k < 4; s = 6 + 6 - 4 = 8;
  // gl = s + garr[32001] = 12.
  return ".unit vnl_test\n.locals 4\npush.d 1\npop.v.d self.px\npush.d 0\npop.v.d local.k\nfill: " +
         e.local("k") + "\npush.d 4\ncmp.d.v lt\nbf filled\n" + e.local("k") + "\n" + e.local("k") +
         "\nconv.v.i\npop.v.v self.arr[]\n" + e.local("k") + "\n" + e.local("k") + "\nconv.v.i\n"
         "pop.v.v global.garr[]\n" + e.local("k") + "\npush.e 1\nadd.i.v\npop.v.v local.k\nb fill\n"
         "filled: push.d 32001\npop.v.d local.j\n" + e.local("k") + "\n" + e.local("j") + "\nconv.v.i\n"
         "pop.v.v global.garr[]\npush.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.k\nsum: " + e.local("k") +
         "\npush.d 4\ncmp.d.v lt\nbf summed\n" + e.local("s") + "\n" + e.local("k") +
         "\nconv.v.i\npush.v self.arr[]\nadd.v.v\npop.v.v local.s\n" + e.local("s") + "\n" + e.local("k") +
         "\nconv.v.i\npush.v global.garr[]\nadd.v.v\npop.v.v local.s\n" + e.local("k") +
         "\npush.e 1\nadd.i.v\npop.v.v local.k\nb sum\nsummed: " + e.local("s") + "\n" + e.local("j") +
         "\nconv.v.i\npush.v global.garr[]\nsub.v.v\npop.v.v local.s\n" + e.local("s") + "\n" + e.local("j") +
         "\nconv.v.i\npush.v global.garr[]\nadd.v.v\npop.v.v global.gl\npush.v self.px\npush.e 3\ncmp.i.v lt\n"
         "bt small\npush.d 1000\npop.v.d local.s\nsmall: " + e.global("gl") + "\npush.d 100\ncmp.d.v lt\n"
         "bt less\npush.d 2000\npop.v.d local.s\nless: " + e.global("gl") + "\npush.d 5\ncmp.d.v lt\nbt more\n" +
         e.local("s") + "\npush.d 100\nmul.d.v\n" + e.global("gl") + "\nadd.v.v\nret.v\nmore: push.d 0\nconv.d.v\n"
         "ret.v\n";
}

std::string LessAndSumFallBacks(const SEncoding& e) {
  // The cases those forms leave to the general ones: a sum into a local
  // holding a string (it takes the number), a sum whose first read is a
  // string (an error; the code after it runs on), an lt comparison of a
  // string with a number (an error).
  return ".unit vnl_test\n.locals 4\npush.d 3\nconv.d.v\npush.i 0\npop.v.v local.a[]\npush.d 0\n"
         "pop.v.d local.k\npush.s \"x\"\npop.v.s local.t\n" + e.local("k") + "\n" + e.local("k") +
         "\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.t\n" + e.local("t") + "\npush.s \"y\"\n"
         "pop.v.s local.t\n" + e.local("t") + "\n" + e.local("k") + "\nconv.v.i\npush.v local.a[]\nadd.v.v\n"
         "pop.v.v local.s\n" + e.local("t") + "\npush.d 3\ncmp.d.v lt\nbt done\n" + e.local("k") +
         "\npush.e 1\nadd.i.v\npop.v.v local.k\ndone: add.v.v\n" + e.local("k") + "\nadd.v.v\nret.v\n";
}

std::string ScriptCalls(const SEncoding& e) {
  // Script calls and returns: a script with locals and a string argument,
  // one that returns a typed real, one that leaves by exit, one without a
  // return (it runs off its end), and recursion through them.
  return ".unit vnl_test\n.locals 1\npush.s \"ab\"\nconv.s.v\npush.d 4\nconv.d.v\ncall.i scr_two 2\n"
         "pop.v.v local.r\npush.d 3\nconv.d.v\ncall.i scr_down 1\n" + e.local("r") + "\nadd.v.v\n"
         "call.i scr_typed 0\nadd.v.v\ncall.i scr_leave 0\nadd.v.v\ncall.i scr_off 0\nadd.v.v\nret.v\n"
         ".unit scr_two\n.args 2\n.locals 1\n" + e.argument(0) + "\npush.d 10\nmul.d.v\npop.v.v local.q\n" +
         e.local("q") + "\nret.v\n"
         ".unit scr_down\n.args 1\n" + e.argument(0) + "\npush.d 0\ncmp.d.v le\nbf more\npush.d 100\nconv.d.v\n"
         "ret.v\nmore: " + e.argument(0) + "\npush.d 1\nsub.d.v\ncall.i scr_down 1\n" + e.argument(0) +
         "\nadd.v.v\nret.v\n"
         ".unit scr_typed\npush.d 1000\nret.d\n"
         ".unit scr_leave\npush.d 5\nconv.d.v\npopz.v\nexit.i\n"
         ".unit scr_off\npush.d 5\npop.v.d self.hp\n";
}

std::string ConstantKinds(const SEncoding& e) {
  // Each fused form with its constant as a double, a 16-bit integer
  // (push.e, pushi) and a 32-bit one (push.i): comparisons, updates,
  // reads with arithmetic, two reads with arithmetic, and arithmetic and
  // comparisons on the stack top.
  return ".unit vnl_test\n.locals 3\npush.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\ntop: " + e.local("i") +
         "\npush.i 40\ncmp.i.v lt\nbf done\n" + e.local("s") + "\n" + e.local("i") + "\npush.e 3\nmul.i.v\n"
         "add.v.v\npop.v.v local.s\n" + e.local("s") + "\n" + e.local("i") + "\npush.i 70000\nsub.i.v\nsub.v.v\n"
         "pop.v.v local.s\n" + e.local("s") + "\npush.i 100000\nadd.i.v\npop.v.v local.s\n" + e.local("s") +
         "\npush.e 2\nsub.i.v\npop.v.v local.s\n" + e.local("i") + "\npush.i 3\nmul.i.v\n" + e.local("s") +
         "\nadd.v.v\npush.i 5\nadd.i.v\npushi 2\nsub.i.v\npop.v.v local.s\n" + e.local("i") +
         "\npush.d 0.25\nmul.d.v\npush.e 1\nadd.i.v\npush.d 1000000\ncmp.d.v gt\nbf small\n" + e.local("s") +
         "\npush.e 1\nadd.i.v\npop.v.v local.s\nsmall: " + e.local("i") + "\npush.e 39\ncmp.i.v eq\nbf next\n" +
         e.local("s") + "\npush.i 100000\nsub.i.v\npop.v.v local.s\nnext: " + e.local("i") +
         "\npush.i 1\nadd.i.v\npop.v.v local.i\nb top\ndone: " + e.local("s") + "\npush.e 7\ncmp.i.v gt\n"
         "bf no\n" + e.local("s") + "\npush.i 65536\ndiv.i.v\nret.v\nno: push.d 0\nconv.d.v\nret.v\n";
}

std::string ConvertedCalls(const SEncoding& e) {
  // Call results converted before the next call: fib(n - 1) taken as a
  // double and added to fib(n - 2) (add.v.d), a result as an index
  // (conv.v.i), as a condition (conv.v.b with bf and bt), as an int64
  // (conv.v.l), and one dropped: a[fib(4)] = 7; r = fib(10) + a[3] (fib(1)
  // holds) + 100 (fib(0) does not hold); r * 1000 as an int64.
  return ".unit vnl_test\n.locals 2\npush.d 10\nconv.d.v\ncall.i scr_fib 1\npop.v.v local.r\npush.d 7\nconv.d.v\n"
         "push.d 4\nconv.d.v\ncall.i scr_fib 1\nconv.v.i\npop.v.v local.a[]\npush.d 1\nconv.d.v\ncall.i scr_fib 1\n"
         "conv.v.b\nbf no\n" + e.local("r") + "\npush.e 3\npush.v local.a[]\nadd.v.v\npop.v.v local.r\nno: push.d 0\n"
         "conv.d.v\ncall.i scr_fib 1\nconv.v.b\nbt yes\n" + e.local("r") + "\npush.d 100\nadd.d.v\npop.v.v local.r\n"
         "yes: push.d 3\nconv.d.v\ncall.i scr_fib 1\npopz.v\n" + e.local("r") +
         "\nconv.v.l\npush.l 1000\nmul.l.l\nconv.l.v\nret.v\n"
         ".unit scr_fib\n.args 1\n" + e.argument(0) + "\npush.e 2\ncmp.i.v lt\nbf rec\n" + e.argument(0) +
         "\nret.v\nrec: " + e.argument(0) + "\npush.e 1\nsub.i.v\ncall.i scr_fib 1\nconv.v.d\n" + e.argument(0) +
         "\npush.e 2\nsub.i.v\ncall.i scr_fib 1\nadd.v.d\nret.v\n";
}

std::string FirstArgumentAndSums(const SEncoding& e) {
  // Reads of argument 0 with each kind of constant, an lt comparison with
  // bt, and sums returned at once with each pair of item types:
  // scr_a(2) + scr_a(5) where scr_a(n) = n < 3 ? 7 + scr_b(n + 1.5) : n + 100,
  // scr_b(m) = m * 2 + scr_c() as a double, scr_c() = scr_d() + scr_d() as an
  // int32, scr_d() = 5: (7 + (7 + 10)) + 105.
  return ".unit vnl_test\npush.d 2\nconv.d.v\ncall.i scr_a 1\npush.d 5\nconv.d.v\ncall.i scr_a 1\nadd.v.v\nret.v\n"
         ".unit scr_a\n.args 1\n" + e.argument(0) + "\npush.e 3\ncmp.i.v lt\nbt small\n" + e.argument(0) +
         "\npush.i 100\nadd.i.v\nret.v\nsmall: push.i 7\n" + e.argument(0) + "\npush.d 1.5\nadd.d.v\n"
         "call.i scr_b 1\nadd.v.i\nret.v\n"
         ".unit scr_b\n.args 1\n" + e.argument(0) + "\npush.d 2\nmul.d.v\ncall.i scr_c 0\nconv.v.d\nadd.d.v\nret.v\n"
         ".unit scr_c\ncall.i scr_d 0\ncall.i scr_d 0\nconv.v.i\nadd.i.v\nret.v\n"
         ".unit scr_d\npush.d 5\nconv.d.v\nret.v\n";
}

std::string MissingFirstArgument(const SEncoding& e) {
  // Argument 0 of a script given none, compared and returned: each
  // encoding's general form (an error through the argument selector,
  // undefined through the built-in).
  return ".unit vnl_test\ncall.i scr_none 0\nret.v\n"
         ".unit scr_none\n" + e.argument(0) + "\npush.d 1\ncmp.d.v lt\nbf big\n" + e.argument(0) +
         "\nret.v\nbig: push.d 2\nconv.d.v\nret.v\n";
}

std::string Conversions(const SEncoding& e) {
  // Each conversion of numbers: of a real (2.5), a bool, an int64 (5) and
  // an int32 (0) held in variables, of typed items between them, and of a
  // string (the general form); each result one decimal digit of the sum,
  // which is returned as an int64.
  auto digit = [](const std::string& steps, const char* weight) {
    return steps + "\npush.d " + weight + "\nmul.d.v\nadd.v.v\n";
  };
  return ".unit vnl_test\n.locals 5\npush.d 2.5\npop.v.d local.v\npush.b true\nconv.b.v\npop.v.v local.b\n"
         "push.l 5\npop.v.l local.n\ncall.i test_countdown 0\npop.v.v local.k\npush.s \"3.5\"\npop.v.s local.t\n" +
         e.local("v") + "\nconv.v.d\nconv.d.v\npush.d 2\nmul.d.v\n" +
         digit(e.local("v") + "\nconv.v.i\nconv.i.v", "10") + digit(e.local("v") + "\nconv.v.b\nconv.b.v", "100") +
         digit(e.local("v") + "\nconv.v.l\nconv.l.v", "1000") +
         digit(e.local("b") + "\nconv.v.d\nconv.d.i\nconv.i.b\nconv.b.d\nconv.d.v", "10000") +
         digit(e.local("n") + "\nconv.v.d\nconv.d.b\nconv.b.i\nconv.i.d\nconv.d.v", "100000") +
         digit(e.local("n") + "\nconv.v.i\nconv.i.v", "1000000") +
         digit(e.local("k") + "\nconv.v.b\nconv.b.v\npush.d 3\nadd.d.v", "10000000") +
         digit(e.local("b") + "\nconv.v.i\nconv.i.d\nconv.d.v", "100000000") +
         digit(e.local("t") + "\nconv.v.d\nconv.d.v\npush.d 2\nmul.d.v", "1000000000") +
         digit("push.d -0.25\nconv.d.b\nconv.b.v\npush.d 4\nadd.d.v", "10000000000") +
         digit(e.local("k") + "\nconv.v.d\nconv.d.v\npush.d 6\nadd.d.v", "100000000000") +
         "conv.v.l\nconv.l.v\nret.v\n";
}

std::string TypedStores(const SEncoding& e) {
  // pop.v.d, pop.v.i, pop.v.b into locals, self and global variables: the
  // first store into an unset one, then over numbers, over a string and
  // into a built-in (the general forms); r holds what they read back.
  return ".unit vnl_test\n.locals 3\npush.d 1.5\npop.v.d local.x\npush.d 2.5\npop.v.d local.x\npush.i 3\n"
         "pop.v.i self.px\npush.i 4\npop.v.i self.px\npush.d 0\npop.v.d global.g\n" + e.local("x") +
         "\npush.d 2\ncmp.d.v gt\npop.v.b global.g\npush.s \"t\"\npop.v.s local.y\npush.d 7\npop.v.d local.y\n"
         "push.d 9\npop.v.d self.x\n" + e.local("x") + "\npush.v self.px\npush.d 10\nmul.d.v\n"
         "add.v.v\n" + e.global("g") + "\npush.d 100\nmul.d.v\nadd.v.v\n" + e.local("y") +
         "\npush.d 1000\nmul.d.v\nadd.v.v\npush.v self.x\npush.d 10000\nmul.d.v\nadd.v.v\nret.v\n";
}

class EncodingsTest : public VMEvalTest {
 protected:
  void TearDown() override {
    VM_UseFastForms = true;
    VMEvalTest::TearDown();
  }

  // The result and the first error of a run (errors end nothing: the
  // game has an exit game). With effects, the run starts with the instance
  // at x 0 at rest, and effects says where the run left its x and speed.
  std::string Outcome(const std::string& program, bool fast, std::string* effects = nullptr) {
    VM_UseFastForms = fast;
    Run_HasExitGame = true;
    Error_ResetState();
    if (effects) {
      self_->SetPosition(0, self_->m_y);
      self_->SetHSpeed(0);
      self_->SetVSpeed(0);
    }
    SValue r = Run(program);
    if (effects) {
      char text[64];
      std::snprintf(text, sizeof text, "x %g, speed %g", double(self_->m_x), double(self_->m_speed));
      *effects = text;
    }
    std::string text = Render(r, 'v');
    if (ErrorLast && ErrorLast->m_pString) text += " | " + std::string(ErrorLast->m_pString);
    Error_ResetState();
    Run_HasExitGame = false;
    VM_UseFastForms = true;
    return text;
  }
};

TEST_F(EncodingsTest, EveryEncodingBehavesAsItsGeneralForms) {
  // Same: no error, and one result in every encoding; Error: each encoding
  // reports its own error; Either: the encodings differ in meaning.
  enum class Expect { Same, Error, Either };
  struct SCase {
    const char* name;
    Shape shape;
    Expect expect;
  };
  const SCase cases[] = {
      {"loop", Loop, Expect::Same},
      {"globals", GlobalLoop, Expect::Same},
      {"counted loops", CountedLoops, Expect::Same},
      {"counted loops in every sense", CountedLoopSenses, Expect::Same},
      {"a counted loop's variable turned to text", CountedLoopTurnsToText, Expect::Error},
      {"loops leaving at the code's end", LoopsLeavingAtTheEnd, Expect::Same},
      {"sums into their first read", SumsIntoTheFirstRead, Expect::Same},
      {"a sum falling off the code's end", SumsAtTheEnd, Expect::Same},
      {"arithmetic pairs", ArithmeticPairs, Expect::Same},
      {"fib", Fib, Expect::Same},
      {"returned arguments", ReturnedArguments, Expect::Same},
      {"arguments", TwoArguments, Expect::Same},
      {"missing argument", MissingArgument, Expect::Either},
      {"array", Array, Expect::Same},
      {"kinds", Kinds, Expect::Same},
      {"self variables", SelfVariables, Expect::Same},
      {"with built-ins", WithBuiltin, Expect::Same},
      {"self and global arrays", SelfAndGlobalArrays, Expect::Same},
      {"element forms", ElementForms, Expect::Same},
      {"element fall-backs", ElementFallBacks, Expect::Error},
      {"elements by locals", ElementsByLocals, Expect::Same},
      {"lt comparisons and sums left to the general forms", LessAndSumFallBacks, Expect::Error},
      {"script calls", ScriptCalls, Expect::Same},
      {"constant kinds", ConstantKinds, Expect::Same},
      {"call results converted", ConvertedCalls, Expect::Same},
      {"argument 0 and sums returned", FirstArgumentAndSums, Expect::Same},
      {"argument 0 not given", MissingFirstArgument, Expect::Either},
      {"conversions of numbers", Conversions, Expect::Same},
      {"typed stores", TypedStores, Expect::Same},
      {"game built-ins through self", GameBuiltinsThroughSelf, Expect::Same},
      {"built-in accumulations", BuiltinAccumulate, Expect::Error},
      {"built-in comparisons", BuiltinCompare, Expect::Same},
      {"elements indexed by variables", IndexedByVariables, Expect::Same},
      {"built-in against a string", BuiltinAgainstText, Expect::Either},
      {"instance built-ins", InstanceBuiltins, Expect::Error},
      {"unset local", UnsetLocal, Expect::Error},
      {"unset global", UnsetGlobal, Expect::Error},
  };
  for (const SCase& c : cases) {
    std::string first;
    for (const SEncoding& e : kEncodings) {
      std::string program = Asm_RewriteShapes(c.shape(e), e.shapes);
      // What the built-ins did to the instance, read after each run.
      const bool moves = c.shape == BuiltinAccumulate || c.shape == InstanceBuiltins;
      std::string generalEffects, fastEffects;
      std::string general = Outcome(program, false, moves ? &generalEffects : nullptr);
      std::string fast = Outcome(program, true, moves ? &fastEffects : nullptr);
      EXPECT_EQ(fast, general) << c.name << " in the " << e.name << " encoding:\n" << program;
      if (c.expect == Expect::Either) continue;
      if (c.shape == SelfAndGlobalArrays) {  // 9 + 6 + 33 + 12 + 12
        EXPECT_EQ(fast, "real:72") << fast;
      }
      if (c.shape == ElementForms) {  // s 15, gl 75, px 8, garr[6] 75, arr[32001] 5
        EXPECT_EQ(fast, "real:178") << fast;
      }
      if (c.shape == ElementsByLocals) {  // s 8 * 100 + gl 12
        EXPECT_EQ(fast, "real:812") << fast;
      }
      if (c.shape == ScriptCalls) {  // 40, 3 + 2 + 1 + 100, 1000, 0, 0
        EXPECT_EQ(fast, "real:1146") << fast;
      }
      if (c.shape == CountedLoops) {  // 45 + 108 + 5 + 500 + 4000
        EXPECT_EQ(fast, "real:4658") << fast;
      }
      if (c.shape == LoopsLeavingAtTheEnd) {
        EXPECT_EQ(fast, "real:42") << fast;
      }
      if (c.shape == ConstantKinds) {  // 6703940 / 65536
        EXPECT_EQ(fast, "real:102.294") << fast;
      }
      if (c.shape == ConvertedCalls) {  // (55 + 7 + 100) * 1000
        EXPECT_EQ(fast, "int64:162000") << fast;
      }
      if (c.shape == FirstArgumentAndSums) {  // 24 + 105
        EXPECT_EQ(fast, "real:129") << fast;
      }
      if (c.shape == Conversions) {  // digit by digit, from the last conversion to the first
        EXPECT_EQ(fast, "int64:647135112125") << fast;
      }
      if (c.shape == TypedStores) {  // 2.5 + 40 + 100 (true) + 7000 + 90000
        EXPECT_EQ(fast, "real:97142.5") << fast;
      }
      if (c.shape == WithBuiltin) {  // the last instance: x 2, hp 2
        EXPECT_EQ(fast, "real:4") << fast;
      }
      if (c.shape == IndexedByVariables) {  // 5 + 7 + 9, and a[0] (0) through the string index
        EXPECT_EQ(fast, "real:21") << fast;
      }
      if (c.shape == BuiltinCompare) {  // 1 + 2 + 16 + 32: x > 5, x == 10, room_width != x, y <= 20
        EXPECT_EQ(fast, "real:51") << fast;
      }
      // The error ends the game's code where it is met (no value is
      // returned): what the built-ins did before it stays on the instance,
      // in each run.
      if (c.shape == BuiltinAccumulate) {  // x 25, speed 3, then the string added to y refused
        EXPECT_EQ(fast.substr(0, 14), "real:-12345 | ") << fast;
        EXPECT_EQ(generalEffects, "x 25, speed 3") << "general forms, " << e.name;
        EXPECT_EQ(fastEffects, "x 25, speed 3") << "fast forms, " << e.name;
      }
      if (c.shape == InstanceBuiltins) {  // speed 5, x 12, and the store into id refused
        EXPECT_EQ(fast.substr(0, 14), "real:-12345 | ") << fast;
        EXPECT_EQ(generalEffects, "x 12, speed 5") << "general forms, " << e.name;
        EXPECT_EQ(fastEffects, "x 12, speed 5") << "fast forms, " << e.name;
        EXPECT_NE(fast.find("Variable set failed id - read only variable?"), std::string::npos) << fast;
      }
      if (c.expect == Expect::Error) {
        EXPECT_NE(general.find(" | "), std::string::npos) << c.name << " " << e.name << ": no error";
        continue;
      }
      EXPECT_EQ(general.find(" | "), std::string::npos) << c.name << " " << e.name << ": " << general;
      if (first.empty()) first = fast;
      EXPECT_EQ(fast, first) << c.name << " in the " << e.name << " encoding";
    }
  }
}

// A call site notes its callee on the first call; the notes must follow
// the script table when scripts are replaced between runs of the same code
// (here scr_up and scr_ten trade places in the table, as a new script
// chunk or a relinked script would change them), and a script whose code
// goes away must not be entered.
// A unit calling two scripts notes each call's callee apart (the notes run
// from the unit's first script call to its last), also after the callees
// trade table slots.
TEST_F(EncodingsTest, EachScriptCallOfAUnitNotesItsOwnCallee) {
  for (const SEncoding& e : kEncodings) {
    for (bool fast : {false, true}) {
      VM_UseFastForms = fast;
      // return scr_one(1) + 0 + scr_two(2)
      CCodeUnit* main = Load(".unit vnl_test\npush.d 1\nconv.d.v\ncall.i scr_one 1\npush.d 0\nadd.d.v\npush.d 2\n"
                             "conv.d.v\ncall.i scr_two 1\nadd.v.v\nret.v\n"
                             ".unit scr_one\n.args 1\n" + e.argument(0) + "\npush.d 1\nadd.d.v\nret.v\n"
                             ".unit scr_two\n.args 1\n" + e.argument(0) + "\npush.d 10\nmul.d.v\nret.v\n");
      ASSERT_NE(main, nullptr);
      int32_t one = -1, two = -1;
      for (int32_t i = Script_Count - 1; i >= 0; --i) {
        if (!Script_Items[i] || !Script_Items[i]->name) continue;
        if (one < 0 && std::strcmp(Script_Items[i]->name, "scr_one") == 0) one = i;
        if (two < 0 && std::strcmp(Script_Items[i]->name, "scr_two") == 0) two = i;
      }
      ASSERT_GE(one, 0);
      ASSERT_GE(two, 0);
      for (int run = 0; run < 2; ++run) {
        SValue r = RunUnit(main, nullptr, nullptr);
        EXPECT_EQ(Render(r, 'v'), "real:22") << e.name << (fast ? " fast" : "") << " run " << run;  // 2 + 20
      }
      std::swap(Script_Items[one], Script_Items[two]);
      Code_CalleesChanged();
      SValue r = RunUnit(main, nullptr, nullptr);
      EXPECT_EQ(Render(r, 'v'), "real:13") << e.name << (fast ? " fast" : "");  // 10 + 3
      std::swap(Script_Items[one], Script_Items[two]);
      Code_CalleesChanged();
    }
  }
}

TEST_F(EncodingsTest, ScriptCallsFollowScriptsReplacedBetweenRuns) {
  auto indexOf = [](const char* name) {
    // The newest of the name: each load adds its scripts after the others.
    for (int32_t i = Script_Count - 1; i >= 0; --i)
      if (Script_Items[i] && Script_Items[i]->name && std::strcmp(Script_Items[i]->name, name) == 0) return i;
    return -1;
  };
  for (const SEncoding& e : kEncodings) {
    std::string generalWithout;  // the general forms' outcome of the call without code
    for (bool fast : {false, true}) {
      VM_UseFastForms = fast;
      // s = 0; for (i = 0; i < 3; i += 1) s = s + scr_up(i)
      CCodeUnit* main = Load(Asm_RewriteShapes(
          ".unit vnl_test\n.locals 2\npush.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\ntop: " + e.local("i") +
          "\npush.d 3\ncmp.d.v lt\nbf done\n" + e.local("s") + "\n" + e.local("i") +
          "\ncall.i scr_up 1\nadd.v.v\npop.v.v local.s\n" + e.local("i") +
          "\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone: " + e.local("s") + "\nret.v\n"
          ".unit scr_up\n.args 1\n" + e.argument(0) + "\npush.d 1\nadd.d.v\nret.v\n"
          ".unit scr_ten\n.args 1\n" + e.argument(0) + "\npush.d 10\nmul.d.v\nret.v\n", e.shapes));
      ASSERT_NE(main, nullptr);
      int32_t up = indexOf("scr_up"), ten = indexOf("scr_ten");
      ASSERT_GE(up, 0);
      ASSERT_GE(ten, 0);
      SValue r = RunUnit(main, nullptr, nullptr);
      EXPECT_EQ(Render(r, 'v'), "real:6") << e.name << (fast ? " fast" : "");  // 1 + 2 + 3
      std::swap(Script_Items[up], Script_Items[ten]);
      Code_CalleesChanged();
      r = RunUnit(main, nullptr, nullptr);
      EXPECT_EQ(Render(r, 'v'), "real:30") << e.name << (fast ? " fast" : "");  // 0 + 10 + 20
      // The script at the call's index loses its code: the call goes the
      // general way (and reports what it reports there) in both runs.
      CCodeUnit* kept = Script_Items[up]->codeUnit;
      Script_Items[up]->codeUnit = nullptr;
      Code_CalleesChanged();
      Run_HasExitGame = true;
      Error_ResetState();
      r = RunUnit(main, nullptr, nullptr);
      std::string without = Render(r, 'v');
      if (ErrorLast && ErrorLast->m_pString) without += " | " + std::string(ErrorLast->m_pString);
      Error_ResetState();
      Run_HasExitGame = false;
      EXPECT_NE(without, "real:30") << e.name << (fast ? " fast" : "");
      if (!fast) generalWithout = without;
      else EXPECT_EQ(without, generalWithout) << e.name;
      Script_Items[up]->codeUnit = kept;
      std::swap(Script_Items[up], Script_Items[ten]);
      Code_CalleesChanged();
    }
  }
}

}  }  // namespace

