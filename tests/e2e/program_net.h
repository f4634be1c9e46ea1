// Generated object-runtime programs, each rendered twice: as a script of a
// game in the assembler's syntax, laid out as compilers lay it out, and as
// its JavaScript twin for node. A program's functions and statements cover
// what the runtime runs as the standard has it: for-in walks (the iterator
// in a local or on the stack; over an object of a few names, one of 5,000,
// an array, a text, an instance's id), switch over made texts, with over instances
// (with returns, exits and throws from a switch inside, its made text above
// the block's record), repeat with its count on the stack, blocks run above
// a made text held as a raw string, try/catch/finally (two try statements
// may share one catch block), break, continue, return, throw and exit at any
// depth (some programs nest five deep), a read that throws above more than
// 64 values, calls (of scripts, of function values, recursion by a call or
// script_execute, exits and throws at one depth of it, the arguments'
// count), closures (one kept and called in a later step), the callbacks of
// map, sort and replace, and getters. Each program adds what it computes to
// a text the driver prints; the driver runs it from a place of the game its
// seed names (the step, creation code, an alarm, a collision, a user event,
// script_execute).
//
// Left out, as the runtime departs from the standard there: the order of a
// for-in walk follows the ids of the names, so every walked object is made
// with its names in the order of their ids (pa, pb, ... are named in that
// order before any other code) and no name is added to it later; a sort's
// comparator is called in an order of the library's own, so comparators
// change nothing outside their call and return a - b; an exit ends a script
// call with 0 (the twin returns 0) but leaves a callback a built-in runs
// with whatever lies on its stack, so only the program's own function,
// closures and the functions no built-in calls back exit. A text's index
// names are walked in the order of their ids, given as the runtime first
// meets them, so walked texts have one letter at most. A number of 1e21 or
// more is written in full while its digits are few (1.5e21 as 15 and 20
// zeros, node's 1.5e+21), so numbers are small integers: a store adds
// literals to at most one stored value (Stored), so none doubles. An error
// object caught is shown by its name (its message is the runtime's own).
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace program_net {

// ---------------------------------------------------------------- the tree

enum class EExpr { Num, Str, Var, Arg, Key, Add, Concat, Call, Map, Sort, Replace, Getter, Captured, InstVar, Caught,
                   Recurse, CallValue, ArgCount };
struct SExpr {
  EExpr kind = EExpr::Num;
  int n = 0;          // number, variable, function index
  std::string text;   // text, key or catch variable name; "x": a Recurse through script_execute
  std::vector<SExpr> sub;
};

enum class EStmt { Log, Set, SetCaptured, SetInst, If, ForIn, Switch, With, Loop, Repeat, Hold, Try, Break, Continue, Return,
                   Exit, Throw, ThrowFromInstruction, Wide, Closure, Keep };
enum class ECond { Less, KeyIs, VarIs, ArgIs };
// What a for-in walks: an object of a few names, the object of kBigNames
// names made once a game, an array literal, a text, or an instance (its id,
// which instance_find gives: a number, with nothing to walk).
enum class EWalk { Object, Big, Array, Text, Instance };
struct SStmt {
  EStmt kind = EStmt::Log;
  SExpr value;                  // logged, stored, returned, thrown; switch value; closure argument
  int n = 0;                    // variable; the maker of a closure
  ECond cond = ECond::Less;     // If
  SExpr left, right;            // If's operands
  std::string name;             // loop key / counter / catch variable / closure variable; If's key
  bool stackLayout = false;     // ForIn
  std::vector<std::string> keys;  // ForIn's object
  EWalk walk = EWalk::Object;     // ForIn
  std::vector<SStmt> body, other, last;  // then/else; try/catch/finally
  bool hasCatch = false, hasFinally = false;
  bool padded = false;  // Switch: its value and labels end in kPad
  bool throws = false;  // Wide: its last item is a read that throws
  std::vector<SStmt> second;  // Try: a second body whose try statement shares the catch block
  std::vector<std::string> labels;           // Switch's cases ("" default)
  std::vector<std::vector<SStmt>> cases;
};

enum class EFunc { Plain, Getter, Comparator, Maker };
struct SFunc {
  EFunc kind = EFunc::Plain;
  std::vector<SStmt> body;
  SExpr result;
  std::vector<SStmt> inner;  // a maker's function's body
  SExpr innerResult;
  // Plain: called only by calls (a script call, a function value's call,
  // itself), never by a built-in as a callback: it may exit, recurse and
  // read its arguments' count.
  bool direct = false;
};

struct SProgram {
  uint64_t seed = 0;
  std::vector<SFunc> funcs;  // funcs[0] is the program; calls go to later ones only
  bool keeps = false;        // the program keeps a closure that a later step calls
};

// Where a program's run sits in the game (by its seed, so that a seed run
// alone runs where it ran in its batch).
enum class EPlace { Step, RoomCreation, InstanceCreation, Alarm, Collision, UserEvent, ScriptExecute };
constexpr int kPlaces = 7;
inline EPlace PlaceOf(const SProgram& p) { return EPlace(p.seed % kPlaces); }

// The names of the big walked object, made in this order once a game.
constexpr int kBigNames = 5000;

// What a switch's made text ends in: a long text, so that one a level kept
// beneath a throw or an exit shows in the peak of a soak.
inline const std::string kPad = [] {
  std::string pad;
  for (int i = 0; i < 200; ++i) pad += "ab";
  return pad;
}();

// ---------------------------------------------------------------- generation

class CGenerator {
 public:
  explicit CGenerator(uint64_t seed) : m_Random(seed) { m_Program.seed = seed; }

  SProgram Make() {
    m_Deep = Chance(30) ? 5 : 3;
    const int count = 1 + Pick(5);
    m_Program.funcs.resize(size_t(count));
    for (int i = 1; i < count; ++i) {
      SFunc& f = m_Program.funcs[size_t(i)];
      f.kind = EFunc(Pick(4));
      f.direct = f.kind == EFunc::Plain && Chance(50);
    }
    for (int i = 0; i < count; ++i) MakeFunc(i);
    return m_Program;
  }

 private:
  struct SScope {
    int func = 0;
    bool pure = false;      // changes nothing outside (a comparator)
    bool captured = false;  // a closure's body: reads and writes c
    bool getter = false;
    bool direct = false;    // a direct plain function's body (its argument a number)
    int loops = 0, breakables = 0, catchable = 0, withs = 0;
    std::vector<std::string> keys, counters, caught;
    std::vector<std::vector<std::string>> keyNames;  // the names each walk of keys may give
    // An exit ends a script call with 0; at a frame's own level (a callback
    // a built-in runs) the run's result is whatever lies on the stack, so
    // only the program, closures and direct functions, which calls reach,
    // exit.
    bool exitOk() const { return func == 0 || captured || direct; }
  };

  int Pick(int n) { return int(m_Random() % uint64_t(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string Fresh(const char* prefix) { return prefix + std::to_string(m_Names++); }

  // A later function of the kind, or -1 (callbacks: no direct one).
  int Later(const SScope& s, EFunc kind, bool callback = false) {
    std::vector<int> found;
    for (size_t i = size_t(s.func) + 1; i < m_Program.funcs.size(); ++i)
      if (m_Program.funcs[i].kind == kind && !(callback && m_Program.funcs[i].direct)) found.push_back(int(i));
    return found.empty() ? -1 : found[size_t(Pick(int(found.size())))];
  }

  SExpr Number(const SScope& s, int depth) {
    SExpr e;
    const int roll = Pick(depth > 1 ? 4 : 6);
    if (roll == 4 || roll == 5) {
      e.kind = EExpr::Add;
      e.sub = {Number(s, depth + 1), Number(s, depth + 1)};
    } else if (roll == 1) {
      e.kind = EExpr::Var;
      e.n = Pick(3);
    } else if (roll == 2 && s.captured) {
      e.kind = EExpr::Captured;
    } else if (roll == 2 && s.withs > 0) {
      e.kind = EExpr::InstVar;
    } else {
      e.n = Pick(10);
    }
    return e;
  }
  // A value to store: Number with its reads of stored values (a local, c,
  // an instance's iv) past the first `reads` made literals, in place, so
  // that the random draws stay those of Number. A store then adds at most
  // literals to one value already stored (x = y + 9 + 9 + 9; c = c + 4):
  // values grow by a few tens a statement run, never double, and stay small
  // integers however often loops and calls run the store.
  static SExpr Stored(SExpr e, int reads) {
    int left = reads;
    Literals(e, left);
    return e;
  }
  static void Literals(SExpr& e, int& left) {
    if (e.kind == EExpr::Add) {
      for (SExpr& sub : e.sub) Literals(sub, left);
      return;
    }
    if (e.kind != EExpr::Var && e.kind != EExpr::Captured && e.kind != EExpr::InstVar) return;
    if (left > 0) {
      --left;
      return;
    }
    e = SExpr{EExpr::Num, e.kind == EExpr::Var ? e.n : 1, "", {}};
  }
  SExpr Text(const SScope& s, int depth) {
    SExpr e;
    const int roll = Pick(depth > 1 ? 3 : 4);
    if (roll == 1 && !s.keys.empty()) {
      e.kind = EExpr::Key;
      e.text = s.keys[size_t(Pick(int(s.keys.size())))];
    } else if (roll == 2 && !s.caught.empty()) {
      e.kind = EExpr::Caught;
      e.text = s.caught[size_t(Pick(int(s.caught.size())))];
    } else if (roll == 3) {
      e.kind = EExpr::Concat;
      e.sub = {Text(s, depth + 1), Any(s, depth + 1)};
    } else {
      e.kind = EExpr::Str;
      e.text = std::string(1, char('s' + Pick(3)));
    }
    return e;
  }
  SExpr Any(const SScope& s, int depth) {
    const int roll = Pick(10);
    if (!s.pure && depth < 2 && roll < 4) {
      SExpr e;
      const EFunc kinds[4] = {EFunc::Plain, EFunc::Plain, EFunc::Comparator, EFunc::Getter};
      const int which = Later(s, kinds[roll], roll == 1);
      if (which >= 0) {
        e.n = which;
        const bool direct = m_Program.funcs[size_t(which)].direct;
        if (roll == 0) {
          e.kind = Chance(50) || direct ? EExpr::Call : EExpr::Map;
          if (e.kind == EExpr::Call) e.sub = {Number(s, depth + 1)};
          if (e.kind == EExpr::Call && direct && Chance(40)) e.kind = EExpr::CallValue;
          else if (e.kind == EExpr::Call && !direct && Chance(30)) e.kind = EExpr::Replace, e.sub.clear();
        } else if (roll == 1) {
          e.kind = Chance(50) ? EExpr::Map : EExpr::Replace;
        } else if (roll == 2) {
          e.kind = EExpr::Sort;
        } else {
          e.kind = EExpr::Getter;
          e.sub = {Number(s, depth + 1)};
        }
        return e;
      }
    }
    if (roll < 6 && s.func > 0 && !s.getter && Chance(30)) return SExpr{EExpr::Arg, 0, "", {}};
    if (roll < 6 && (s.direct || s.captured) && Chance(15)) return SExpr{EExpr::ArgCount, 0, "", {}};
    return roll < 7 ? Number(s, depth) : Text(s, depth);
  }

  std::vector<SStmt> Block(SScope& s, int depth, int count) {
    std::vector<SStmt> out;
    if (depth > 3) count = std::min(count, 1);  // deep nesting, not a wide tree
    for (int i = 0; i < count; ++i) out.push_back(Statement(s, depth));
    return out;
  }
  SStmt Guarded(SScope& s, SStmt jump) {
    // if (condition) jump: a loop's key or counter, else a variable.
    SStmt when;
    when.kind = EStmt::If;
    if (s.direct && Chance(40)) {
      // Exits and throws at one depth of a recursion.
      when.cond = ECond::ArgIs;
      when.left.n = Pick(4);
    } else if (!s.keys.empty() && Chance(60)) {
      when.cond = ECond::KeyIs;
      when.name = s.keys.back();
      const std::vector<std::string>& names = s.keyNames.back();
      when.left.text = names[size_t(Pick(int(names.size())))];
    } else if (!s.counters.empty() && Chance(60)) {
      when.cond = ECond::VarIs;
      when.name = s.counters.back();
      when.left.n = Pick(3);
    } else {
      when.cond = ECond::Less;
      when.left = Number(s, 1);
      when.right = Number(s, 1);
    }
    when.body = {jump};
    return when;
  }

  // [x, v, ..., v, t]: a made text t and values v beneath more than 64
  // values, then x on top: a read that throws, or a number.
  SStmt Wide(bool throws) {
    SStmt st;
    st.kind = EStmt::Wide;
    st.n = 65 + Pick(16);
    st.throws = throws;
    st.value = SExpr{EExpr::Var, Pick(3), "", {}};
    return st;
  }

  // A switch over a made text; extra, when given, ends one of its cases.
  SStmt Switch(SScope& s, int depth, const SStmt* extra) {
    SStmt st;
    st.kind = EStmt::Switch;
    st.value.kind = EExpr::Concat;
    st.value.sub = {SExpr{EExpr::Str, 0, "k", {}}, SExpr{EExpr::Var, Pick(3), "", {}}};
    st.padded = true;
    if (!s.keys.empty() && Chance(40) && !extra) st.value = SExpr{EExpr::Key, 0, s.keys.back(), {}}, st.padded = false;
    SScope inner = s;
    inner.breakables++;
    const int count = 1 + Pick(3);
    for (int i = 0; i < count; ++i) {
      const int label = Pick(4);
      st.labels.push_back(st.value.kind == EExpr::Key ? std::string("p") + char('a' + label) : "k" + std::to_string(label));
      st.cases.push_back(Block(inner, depth + 1, Pick(3)));
      if (Chance(60)) {
        SStmt leave;
        leave.kind = EStmt::Break;
        st.cases.back().push_back(leave);
      }
    }
    // Labels once each: a repeated one is never reached alike.
    for (size_t i = 0; i < st.labels.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (st.labels[i] == st.labels[j]) st.labels[i] += "x";
    if (Chance(60)) {
      st.labels.push_back("");
      st.cases.push_back(Block(inner, depth + 1, 1 + Pick(2)));
    }
    if (extra) {
      std::vector<SStmt>& at = st.cases[size_t(Pick(int(st.cases.size())))];
      at.insert(at.begin(), Guarded(inner, *extra));
    }
    return st;
  }

  // A return, an exit or a throw the scope allows, or false.
  bool Leave(const SScope& s, SStmt& jump) {
    if (Chance(50) && !s.pure && !s.getter) {
      jump.kind = Chance(25) && s.exitOk() ? EStmt::Exit : EStmt::Return;
      jump.value = Any(s, 1);
      return true;
    }
    if (s.pure && s.catchable == 0) return false;
    jump.kind = Chance(70) ? EStmt::Throw : EStmt::ThrowFromInstruction;
    jump.value = Chance(50) ? Text(s, 1) : Number(s, 1);
    return true;
  }

  SStmt Statement(SScope& s, int depth) {
    SStmt st;
    const bool deep = depth >= m_Deep;
    for (;;) {
      const int roll = Pick(deep ? 12 : 25);
      switch (roll) {
        case 0:
        case 1:
        case 9:
          if (s.pure) continue;
          if (Chance(4)) return Wide(false);
          st.kind = EStmt::Log;
          st.value = Any(s, 0);
          return st;
        case 2:
          st.kind = EStmt::Set;
          st.n = Pick(3);
          st.value = Stored(Number(s, 0), 1);
          return st;
        case 3:
          // c = c + value: the value reads nothing stored.
          if (!s.captured) continue;
          st.kind = EStmt::SetCaptured;
          st.value = Stored(Number(s, 1), 0);
          return st;
        case 4:
          if (s.withs == 0 || s.pure) continue;
          st.kind = EStmt::SetInst;
          st.value = Stored(Number(s, 1), 0);
          return st;
        case 5:
        case 6: {
          if (s.loops == 0 && s.breakables == 0) continue;
          SStmt jump;
          jump.kind = s.loops > 0 && Chance(50) ? EStmt::Continue : EStmt::Break;
          if (jump.kind == EStmt::Break && s.breakables == 0) continue;
          return Guarded(s, jump);
        }
        case 7: {
          if (s.pure || s.getter) continue;  // a getter's result is its last line's
          SStmt jump;
          jump.kind = EStmt::Return;
          jump.value = Any(s, 1);
          if (Chance(25)) {
            if (!s.exitOk()) continue;
            jump.kind = EStmt::Exit;
          }
          return Chance(85) ? Guarded(s, jump) : jump;
        }
        case 8: {
          SStmt jump;
          jump.kind = EStmt::Throw;
          if (s.pure && s.catchable == 0) continue;
          if (Chance(20)) return Chance(85) ? Guarded(s, Wide(true)) : Wide(true);
          jump.value = Chance(50) ? Text(s, 1) : Number(s, 1);
          if (Chance(25)) jump.kind = EStmt::ThrowFromInstruction;
          return Chance(85) ? Guarded(s, jump) : jump;
        }
        case 10:
          if (s.pure || Later(s, EFunc::Maker) < 0) continue;
          st.kind = s.func == 0 && Chance(30) ? EStmt::Keep : EStmt::Closure;
          if (st.kind == EStmt::Keep) m_Program.keeps = true;
          st.n = Later(s, EFunc::Maker);
          st.name = Fresh("f");
          st.value = Number(s, 1);
          return st;
        case 11: {
          st.kind = EStmt::If;
          st.cond = ECond::Less;
          st.left = Number(s, 1);
          st.right = Number(s, 1);
          st.body = Block(s, depth + 1, 1 + Pick(2));
          if (Chance(40)) st.other = Block(s, depth + 1, 1);
          return st;
        }
        case 12:
        case 13:
        case 14: {
          st.kind = EStmt::ForIn;
          st.name = Fresh("k");
          const int walk = Pick(100);
          st.walk = walk < 55 ? EWalk::Object : walk < 65 ? EWalk::Big : walk < 80 ? EWalk::Array : walk < 92 ? EWalk::Text : EWalk::Instance;
          // A walk of 5,000 names costs some milliseconds: the program's own
          // function walks it, outside loops.
          if (st.walk == EWalk::Big && (s.func != 0 || s.loops > 0)) st.walk = EWalk::Object;
          std::vector<std::string> names;
          if (st.walk == EWalk::Object) {
            const int count = Pick(5);
            for (int i = 0; i < 5; ++i)
              if (st.keys.size() < size_t(count) && Chance(70)) st.keys.push_back(std::string("p") + char('a' + i));
            names = {"pa", "pb", "pc", "pd"};
          } else if (st.walk == EWalk::Big) {
            names = {"z0", "z1", "z" + std::to_string(Pick(kBigNames)), "z" + std::to_string(kBigNames - 1)};
          } else if (st.walk != EWalk::Instance) {
            // An array's or a text's indexes (the text is "abcd" cut to the
            // count; a text's index names are its wrapper's properties,
            // walked in the order of their ids, which the runtime gives as
            // it first meets them: a text of one letter at most).
            const int count = Pick(st.walk == EWalk::Text ? 2 : 5);
            for (int i = 0; i < count; ++i) st.keys.push_back(std::to_string(i));
            names = {"0", "1", "2", "3"};
          } else {
            names = {"pa"};
          }
          st.stackLayout = Chance(50);
          SScope inner = s;
          inner.loops++, inner.breakables++;
          inner.keys.push_back(st.name);
          inner.keyNames.push_back(names);
          if (st.walk == EWalk::Big) {
            // Its body runs at one of its 5,000 names, then the walk ends
            // there (an exit leaves it most of its names still to give).
            SStmt at, leave;
            at.kind = EStmt::If;
            at.cond = ECond::KeyIs;
            at.name = st.name;
            at.left.text = names[size_t(Pick(int(names.size())))];
            at.body = Block(inner, depth + 1, 1 + Pick(3));
            leave.kind = EStmt::Break;
            at.body.push_back(leave);
            st.body = {at};
          } else {
            st.body = Block(inner, depth + 1, 1 + Pick(3));
          }
          return st;
        }
        case 15: return Switch(s, depth, nullptr);
        case 16: {
          if (s.pure) continue;
          st.kind = EStmt::With;
          SScope inner = s;
          inner.loops++, inner.breakables++, inner.withs++;
          st.body = Block(inner, depth + 1, 1 + Pick(3));
          // A return, exit or throw from a switch inside, its made text
          // above the block's record.
          SStmt jump;
          if (Chance(50) && Leave(inner, jump)) st.body.insert(st.body.begin() + Pick(int(st.body.size()) + 1), Switch(inner, depth + 1, &jump));
          return st;
        }
        case 22:
        case 23: {
          // repeat (n) with its count on the stack, or a block run with a
          // made text beneath it as a raw string.
          st.kind = roll == 22 ? EStmt::Repeat : EStmt::Hold;
          st.name = Fresh("r");
          st.n = 2 + Pick(2);
          st.value = SExpr{EExpr::Var, Pick(3), "", {}};
          SScope inner = s;
          if (roll == 22) inner.loops++, inner.breakables++;
          st.body = Block(inner, depth + 1, 1 + Pick(3));
          SStmt jump;
          if (Chance(40) && Leave(inner, jump)) st.body.push_back(Guarded(inner, jump));
          return st;
        }
        case 17: {
          st.kind = EStmt::Loop;
          st.name = Fresh("i");
          SScope inner = s;
          inner.loops++, inner.breakables++;
          inner.counters.push_back(st.name);
          st.body = Block(inner, depth + 1, 1 + Pick(3));
          return st;
        }
        default: {
          st.kind = EStmt::Try;
          st.hasCatch = Chance(75);
          st.hasFinally = !st.hasCatch || Chance(35);
          SScope body = s;
          if (st.hasCatch) body.catchable++;
          st.body = Block(body, depth + 1, 1 + Pick(3));
          if (st.hasCatch && Chance(25)) st.second = Block(body, depth + 1, 1 + Pick(2));
          if (st.hasCatch) {
            st.name = Fresh("e");
            SScope handler = s;
            handler.caught.push_back(st.name);
            st.other = Block(handler, depth + 1, Pick(3));
          }
          if (st.hasFinally) st.last = Block(s, depth + 2, 1 + Pick(2));
          return st;
        }
      }
    }
  }

  void MakeFunc(int index) {
    SFunc& f = m_Program.funcs[size_t(index)];
    SScope s;
    s.func = index;
    s.pure = f.kind == EFunc::Comparator;
    s.getter = f.kind == EFunc::Getter;
    s.direct = f.direct;
    if (f.kind == EFunc::Comparator) {
      // Its body may throw only inside a try statement with a catch.
      s.catchable = 0;
      SStmt guard;
      guard.kind = EStmt::Try;
      guard.hasCatch = true;
      guard.name = Fresh("e");
      SScope body = s;
      body.catchable = 1;
      guard.body = Block(body, 1, 1 + Pick(3));
      f.body = {guard};
      return;
    }
    f.body = Block(s, 0, 2 + Pick(4));
    if (f.direct && Chance(60)) {
      // if (0 < a) if (a < 6) out += itself(a - 1): a recursion some levels
      // deep, each level calling itself once (by a call or script_execute).
      SStmt call;
      call.kind = EStmt::Log;
      call.value.kind = EExpr::Recurse;
      call.value.n = index;
      call.value.text = Chance(40) ? "x" : "";
      call.value.sub = {SExpr{EExpr::Add, 0, "", {SExpr{EExpr::Arg, 0, "", {}}, SExpr{EExpr::Num, -1, "", {}}}}};
      SStmt below;
      below.kind = EStmt::If;
      below.left = SExpr{EExpr::Arg, 0, "", {}};
      below.right = SExpr{EExpr::Num, 6, "", {}};
      below.body = {call};
      SStmt above;
      above.kind = EStmt::If;
      above.left = SExpr{EExpr::Num, 0, "", {}};
      above.right = SExpr{EExpr::Arg, 0, "", {}};
      above.body = {below};
      f.body.insert(f.body.begin() + Pick(int(f.body.size()) + 1), above);
    }
    f.result = f.kind == EFunc::Getter ? Number(s, 1) : Any(s, 1);
    if (f.kind == EFunc::Maker) {
      SScope inner;
      inner.func = index;
      inner.captured = true;
      f.inner = Block(inner, 0, 1 + Pick(3));
      f.innerResult = Number(inner, 1);
      f.body.clear();
    }
  }

  std::mt19937_64 m_Random;
  SProgram m_Program;
  int m_Names = 0;
  int m_Deep = 3;  // the depth from which statements nest no further
};

inline SProgram MakeProgram(uint64_t seed) { return CGenerator(seed).Make(); }

// ---------------------------------------------------------------- the game's form

// The names walked objects hold, given ids in this order before any other.
inline const char* const kWalkedNames[] = {"pa", "pb", "pc", "pd", "pe"};
// The least slot of a closure's captured variable in its maker's locals. A
// read of it walks the closure's scopes from its own locals out and takes
// the first that holds the slot, so the slot lies past every slot the
// closure's own locals take (a body of many walks, catches and counters
// takes more than 60: the slot moves past them).
constexpr int kCapturedSlot = 60;

inline std::string FuncName(const SProgram& p, size_t i) { return "n" + std::to_string(p.seed) + "_" + std::to_string(i); }

class CAsmWriter {
 public:
  // firstScript: the index of the program's first script among the game's.
  CAsmWriter(const SProgram& p, int firstScript) : m_P(p) {
    int index = firstScript;
    for (const SFunc& f : p.funcs) {
      m_ScriptIndex.push_back(index);
      index += f.kind == EFunc::Maker ? 2 : 1;
    }
  }

  std::string Scripts() {
    std::string out;
    for (size_t i = 0; i < m_P.funcs.size(); ++i) {
      const SFunc& f = m_P.funcs[i];
      const std::string name = FuncName(m_P, i);
      m_Ctx.clear();
      std::string code = Vars();
      switch (f.kind) {
        case EFunc::Maker: {
          const auto inner = [&] {
            m_Ctx.clear();
            return code + Block(f.inner) + Captured() + "    push.v argument.$0\n    add.v.v imm 0x100\n    pop.v.v " +
                   CapturedName() + "\n" + Captured() + Expr(f.innerResult) + "    add.v.v imm 0x100\n    ret.v\n";
          };
          m_Slot = kCapturedSlot;
          std::string body = inner();
          if (LocalsCount(body) > m_Slot) {
            m_Slot = LocalsCount(body);
            body = inner();
          }
          out += Script(name, ".flags 2\n.locals " + std::to_string(m_Slot + 1) + "\n",
                        "    push.v argument.$0\n    pop.v.v local.$" + std::to_string(100000 + m_Slot) + "\n" +
                            Ref(m_ScriptIndex[i] + 1) + "    ret.v\n");
          out += Script(name + "_in", "", body);
          continue;
        }
        case EFunc::Getter:
          code += Block(f.body) + "    call.i \"@@This@@\" 0\n    push.v objvalue.q\n" + Expr(f.result) +
                  "    add.v.v imm 0x100\n    ret.v\n";
          break;
        case EFunc::Comparator:
          code += Block(f.body) + "    push.v argument.$0\n    push.v argument.$1\n    sub.v.v imm 0x100\n    ret.v\n";
          break;
        case EFunc::Plain: code += Block(f.body) + Expr(f.result) + "    ret.v\n"; break;
      }
      out += Script(name, "", code);
    }
    return out;
  }

 private:
  enum class ECtx { Switch, ForInStack, ForInLocal, With, Loop, Repeat, Hold, TryCatch, Catch, TryFinally, Finally };
  struct SCtx {
    ECtx kind;
    std::string label, it;
    const std::vector<SStmt>* fin = nullptr;
  };

  // A unit's locals count: cell 0 (the arguments object) and its names.
  static int LocalsCount(const std::string& code) {
    std::set<std::string> names;
    for (size_t at = code.find("local."); at != std::string::npos; at = code.find("local.", at + 1)) {
      const size_t end = code.find_first_of(" \n", at);
      names.insert(code.substr(at, end - at));
    }
    return int(names.size()) + 1;
  }
  static std::string LocalsOf(const std::string& code) { return ".locals " + std::to_string(LocalsCount(code)) + "\n"; }
  static std::string Script(const std::string& name, const std::string& head, const std::string& code) {
    return "script " + name + "\n" + (head.empty() ? LocalsOf(code) : head) + "    push.v global.armed\n    conv.v.b\n    bf unarmed\n" + code +
           "unarmed:\n    push.i 0\n    conv.i.v\n    ret.v\nend\n";
  }
  static std::string Num(int n) { return "    push.d " + std::to_string(n) + "\n    conv.d.v\n"; }
  static std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
  static std::string Call0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }
  static std::string Ref(int index) {
    return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
  }
  static std::string Reversed(const std::vector<std::string>& args) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out;
  }
  static std::string Method(const std::string& object, const std::string& name, const std::vector<std::string>& args) {
    return Reversed(args) + object + "    dup.v 0\n    push.v objvalue." + name + "\n    call.v " +
           std::to_string(args.size()) + "\n";
  }
  static std::string Helper(const std::string& name, const std::vector<std::string>& args) {
    return Reversed(args) + "    call.i \"" + name + "\" " + std::to_string(args.size()) + "\n";
  }
  std::string CapturedName() const { return "enclosing.$" + std::to_string(100000 + m_Slot); }
  std::string Captured() const { return "    push.v " + CapturedName() + "\n"; }
  static std::string Vars() { return Num(0) + "    pop.v.v local.v0\n" + Num(1) + "    pop.v.v local.v1\n" + Num(2) + "    pop.v.v local.v2\n"; }
  std::string Label() { return "L" + std::to_string(m_Labels++); }

  std::string Expr(const SExpr& e) {
    switch (e.kind) {
      case EExpr::Num: return Num(e.n);
      case EExpr::Str: return Text(e.text);
      case EExpr::Var: return "    push.v local.v" + std::to_string(e.n) + "\n";
      case EExpr::Arg: return "    push.v argument.$0\n";
      case EExpr::Key: return "    push.v local." + e.text + "\n";
      case EExpr::Add:
      case EExpr::Concat: return Expr(e.sub[0]) + Expr(e.sub[1]) + "    add.v.v imm 0x100\n";
      case EExpr::Call: return Expr(e.sub[0]) + "    call.i " + FuncName(m_P, size_t(e.n)) + " 1\n";
      case EExpr::Map:
        return Method(Method(Helper("@@NewArray@@", {Num(1), Num(2)}), "map", {Ref(m_ScriptIndex[size_t(e.n)])}), "join",
                      {Text("|")});
      case EExpr::Sort:
        return Method(Method(Helper("@@NewArray@@", {Num(3), Num(1), Num(2)}), "sort", {Ref(m_ScriptIndex[size_t(e.n)])}),
                      "join", {Text("|")});
      case EExpr::Replace: return Method(Text("xay"), "replace", {Text("a"), Ref(m_ScriptIndex[size_t(e.n)])});
      case EExpr::Getter:
        return Helper("@@NewObject@@", {Text("q"), Expr(e.sub[0]), Text("p"),
                                        Ref(m_ScriptIndex[size_t(e.n)]) + Num(0) + "    call.i \"@@NewProperty@@\" 2\n"}) +
               "    push.v objvalue.p\n";
      case EExpr::Captured: return Captured();
      case EExpr::InstVar: return "    push.v self.iv\n";
      case EExpr::Caught: return "    push.v local." + e.text + "\n    call.i desc 1\n";
      case EExpr::Recurse:
        if (e.text == "x") return Expr(e.sub[0]) + Num(m_ScriptIndex[size_t(e.n)]) + "    call.i script_execute 2\n";
        return Expr(e.sub[0]) + "    call.i " + FuncName(m_P, size_t(e.n)) + " 1\n";
      case EExpr::CallValue:
        return Expr(e.sub[0]) + "    call.i \"@@GlobalScope@@\" 0\n" + Ref(m_ScriptIndex[size_t(e.n)]) + "    call.v 1\n";
      case EExpr::ArgCount: return "    push.v self.argument_count\n";
    }
    return "";
  }

  std::string Block(const std::vector<SStmt>& block) {
    std::string out;
    for (const SStmt& st : block) out += Stmt(st);
    return out;
  }

  // The value a for-in walks.
  std::string Walked(const SStmt& st) {
    std::vector<std::string> items;
    switch (st.walk) {
      case EWalk::Object:
        for (size_t i = 0; i < st.keys.size(); ++i) {
          items.push_back(Text(st.keys[i]));
          items.push_back(Num(int(i) + 1));
        }
        return Helper("@@NewObject@@", items);
      case EWalk::Big: return "    push.v global.big\n";
      case EWalk::Array:
        for (size_t i = 0; i < st.keys.size(); ++i) items.push_back(Num(int(i) + 1));
        return Helper("@@NewArray@@", items);
      case EWalk::Text: return Text(std::string("abcd").substr(0, st.keys.size()));
      case EWalk::Instance: return Helper("instance_find", {Num(1), Num(0)});
    }
    return "";
  }

  // What leaving the construct early takes off (forReturn: a return or exit
  // leaves catch blocks as they are).
  std::string Cleanup(size_t at, bool forReturn) {
    const SCtx c = m_Ctx[at];
    switch (c.kind) {
      case ECtx::Switch: return "    popz.v\n";
      case ECtx::ForInStack: return "    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n";
      case ECtx::ForInLocal: return "    push.v local." + c.it + "\n    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n";
      case ECtx::With: return "    popenv drop\n";
      case ECtx::Repeat: return "    popz.i\n";
      case ECtx::Hold: return "    popz.s\n";
      case ECtx::TryCatch: return Call0("@@try_unhook@@");
      case ECtx::Catch: return forReturn ? "" : Call0("@@finish_catch@@");
      case ECtx::TryFinally: {
        std::vector<SCtx> saved = m_Ctx;
        m_Ctx.resize(at);
        std::string out = Call0("@@try_unhook@@") + Block(*c.fin);
        m_Ctx = saved;
        return out;
      }
      case ECtx::Loop:
      case ECtx::Finally: return "";
    }
    return "";
  }

  std::string Jump(bool isBreak) {
    size_t t = m_Ctx.size();
    while (t-- > 0) {
      const ECtx k = m_Ctx[t].kind;
      if (k == ECtx::ForInStack || k == ECtx::ForInLocal || k == ECtx::With || k == ECtx::Loop || k == ECtx::Repeat) break;
      if (isBreak && k == ECtx::Switch) break;
    }
    std::string out;
    for (size_t i = m_Ctx.size(); i-- > t + 1;) out += Cleanup(i, false);
    const SCtx& c = m_Ctx[t];
    if (isBreak) {
      switch (c.kind) {
        case ECtx::Switch: return out + "    b " + c.label + "_end\n";
        case ECtx::With: return out + "    popenv drop\n    b " + c.label + "_after\n";
        default: return out + "    b " + c.label + "_out\n";
      }
    }
    switch (c.kind) {
      case ECtx::With: return out + "    b " + c.label + "_end\n";
      case ECtx::Loop:
      case ECtx::Repeat: return out + "    b " + c.label + "_next\n";
      default: return out + "    b " + c.label + "\n";
    }
  }

  std::string Return(const SStmt& st) {
    size_t outermost = m_Ctx.size();
    for (size_t i = 0; i < m_Ctx.size() && outermost == m_Ctx.size(); ++i)
      if (m_Ctx[i].kind == ECtx::TryFinally) outermost = i;
    const bool exit = st.kind == EStmt::Exit;
    if (outermost == m_Ctx.size()) return exit ? "    exit.i\n" : Expr(st.value) + "    ret.v\n";
    // Each return keeps its value in a local of its own: a finally block
    // this one runs may hold a return of its own.
    const std::string rv = "local.rv" + Label();
    std::string out = exit ? "" : Expr(st.value) + "    pop.v.v " + rv + "\n";
    for (size_t i = m_Ctx.size(); i-- > outermost;) out += Cleanup(i, true);
    return out + (exit ? "    exit.i\n" : "    push.v " + rv + "\n    ret.v\n");
  }

  std::string Inside(ECtx kind, const std::string& label, const std::vector<SStmt>& block, const std::string& it = "",
                     const std::vector<SStmt>* fin = nullptr) {
    m_Ctx.push_back({kind, label, it, fin});
    std::string out = Block(block);
    m_Ctx.pop_back();
    return out;
  }

  std::string Stmt(const SStmt& st) {
    const std::string out = "    push.v global.out\n";
    switch (st.kind) {
      case EStmt::Log:
        return out + Expr(st.value) + "    add.v.v imm 0x100\n" + Text(";") + "    add.v.v imm 0x100\n    pop.v.v global.out\n";
      case EStmt::Set: return Expr(st.value) + "    pop.v.v local.v" + std::to_string(st.n) + "\n";
      case EStmt::SetCaptured: return Captured() + Expr(st.value) + "    add.v.v imm 0x100\n    pop.v.v " + CapturedName() + "\n";
      case EStmt::SetInst: return "    push.v self.iv\n" + Expr(st.value) + "    add.v.v imm 0x100\n    pop.v.v self.iv\n";
      case EStmt::If: {
        const std::string l = Label();
        std::string code;
        if (st.cond == ECond::Less) code = Expr(st.left) + Expr(st.right) + "    cmp.v.v 7\n";
        if (st.cond == ECond::KeyIs) code = "    push.v local." + st.name + "\n" + Text(st.left.text) + "    cmp.v.v 14\n";
        if (st.cond == ECond::VarIs) code = "    push.v local." + st.name + "\n" + Num(st.left.n) + "    cmp.v.v 14\n";
        if (st.cond == ECond::ArgIs) code = "    push.v argument.$0\n" + Num(st.left.n) + "    cmp.v.v 14\n";
        return code + "    bf " + l + "_else\n" + Block(st.body) + "    b " + l + "_end\n" + l + "_else:\n" + Block(st.other) +
               l + "_end:\n";
      }
      case EStmt::ForIn: {
        const std::string l = Label(), it = "it" + l;
        std::string code = Walked(st) + "    call.i \"@@ForInIterator@@\" 1\n";
        const std::string iterator = st.stackLayout ? "    dup.v 0\n" : "    push.v local." + it + "\n";
        if (!st.stackLayout) code += "    pop.v.v local." + it + "\n";
        code += l + ":\n" + iterator + "    call.i \"@@ForInIteratorGetNext@@\" 1\n    dup.v 0\n    call.i \"@@typeof@@\" 1\n" +
                Text("undefined") + "    cmp.v.v eq\n    bt " + l + "_end\n    pop.v.v local." + st.name + "\n";
        code += Inside(st.stackLayout ? ECtx::ForInStack : ECtx::ForInLocal, l, st.body, it) + "    b " + l + "\n";
        code += l + "_end:\n    popz.v\n" + l + "_out:\n" + (st.stackLayout ? "" : "    push.v local." + it + "\n") +
                "    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n";
        return code;
      }
      case EStmt::Switch: {
        const std::string l = Label();
        std::string code = Expr(st.value) + (st.padded ? Text(kPad) + "    add.v.v imm 0x100\n" : ""), bodies;
        std::string fallback = l + "_end";
        for (size_t i = 0; i < st.labels.size(); ++i) {
          const std::string at = l + "_c" + std::to_string(i);
          if (st.labels[i].empty()) fallback = at;
          else code += "    dup.v 0\n" + Text(st.labels[i] + (st.padded ? kPad : "")) + "    cmp.v.v 14\n    bt " + at + "\n";
          bodies += at + ":\n" + Inside(ECtx::Switch, l, st.cases[i]);
        }
        return code + "    b " + fallback + "\n" + bodies + l + "_end:\n    popz.v\n";
      }
      case EStmt::With: {
        const std::string l = Label();
        return "    push.i 1\n    pushenv " + l + "_end\n" + l + ":\n" + Inside(ECtx::With, l, st.body) + l +
               "_end:\n    popenv " + l + "\n" + l + "_after:\n";
      }
      case EStmt::Loop: {
        const std::string l = Label(), i = "local." + st.name;
        return Num(0) + "    pop.v.v " + i + "\n" + l + ":\n    push.v " + i + "\n" + Num(3) + "    cmp.v.v lt\n    bf " + l +
               "_out\n" + Inside(ECtx::Loop, l, st.body) + l + "_next:\n    push.v " + i + "\n" + Num(1) +
               "    add.v.v imm 0x100\n    pop.v.v " + i + "\n    b " + l + "\n" + l + "_out:\n";
      }
      case EStmt::Repeat: {
        const std::string l = Label();
        return "    push.i " + std::to_string(st.n) + "\n" + l + ":\n    dup.i 0\n    push.i 0\n    cmp.i.i gt\n    bf " + l +
               "_out\n" + Inside(ECtx::Repeat, l, st.body) + l + "_next:\n    push.i 1\n    sub.i.i\n    b " + l + "\n" + l +
               "_out:\n    popz.i\n";
      }
      case EStmt::Hold:
        return Text("h") + Expr(st.value) + "    add.v.v imm 0x100\n" + Text(kPad) + "    add.v.v imm 0x100\n    conv.v.s\n" +
               Inside(ECtx::Hold, Label(), st.body) + "    popz.s\n";
      case EStmt::Wide: {
        std::vector<std::string> items = {st.throws ? "    call.i \"@@NewObject@@\" 0\n    push.v objvalue.zz\n    push.v objvalue.zz\n"
                                                    : Expr(st.value)};
        for (int i = 1; i < st.n; ++i) items.push_back(Expr(st.value));
        items.push_back(Text("w") + Expr(st.value) + "    add.v.v imm 0x100\n" + Text(kPad) + "    add.v.v imm 0x100\n");
        return Helper("@@NewArray@@", items) + "    popz.v\n";
      }
      case EStmt::Try: {
        const std::string l = Label();
        if (!st.hasFinally) return TryCatch(st, l);
        m_Ctx.push_back({ECtx::TryFinally, l, "", &st.last});
        std::string code = "    push.i @" + l + "_f\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
                           "    popz.v\n" + (st.hasCatch ? TryCatch(st, l) : Block(st.body));
        m_Ctx.pop_back();
        code += Call0("@@try_unhook@@") + Block(st.last) + "    b " + l + "_fend\n" + l + "_f:\n    popz.v\n" +
                Call0("@@try_unhook@@") + Inside(ECtx::Finally, l, st.last) + Call0("@@finish_finally@@") + l + "_fend:\n";
        return code;
      }
      case EStmt::Break: return Jump(true);
      case EStmt::Continue: return Jump(false);
      case EStmt::Return:
      case EStmt::Exit: return Return(st);
      case EStmt::Throw: return Expr(st.value) + "    call.i \"@@throw@@\" 1\n    popz.v\n";
      case EStmt::ThrowFromInstruction:
        return "    call.i \"@@NewObject@@\" 0\n    push.v objvalue.zz\n    push.v objvalue.zz\n    popz.v\n";
      case EStmt::Keep:
        return Expr(st.value) + "    call.i " + FuncName(m_P, size_t(st.n)) + " 1\n    pop.v.v global.h" + std::to_string(m_P.seed) +
               "\n" + Num(1) + "    pop.v.v global.hk" + std::to_string(m_P.seed) + "\n";
      case EStmt::Closure: {
        const std::string f = "local." + st.name;
        std::string code = Expr(st.value) + "    call.i " + FuncName(m_P, size_t(st.n)) + " 1\n    pop.v.v " + f + "\n";
        for (int x = 1; x <= 2; ++x)
          code += out + Num(x) + "    call.i \"@@GlobalScope@@\" 0\n    push.v " + f + "\n    call.v 1\n    add.v.v imm 0x100\n" +
                  Text(";") + "    add.v.v imm 0x100\n    pop.v.v global.out\n";
        return code;
      }
    }
    return "";
  }

  // A second body hooks the same catch block again after the first.
  std::string TryCatch(const SStmt& st, const std::string& l) {
    const std::string hook = "    push.i -1\n    conv.i.v\n    push.i @" + l + "_c\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n";
    std::string second;
    if (!st.second.empty()) second = hook + Inside(ECtx::TryCatch, l, st.second) + Call0("@@try_unhook@@");
    return hook + Inside(ECtx::TryCatch, l, st.body) + Call0("@@try_unhook@@") + second + "    b " + l + "_cend\n" + l +
           "_c:\n    pop.v.v local." + st.name + "\n" + Call0("@@try_unhook@@") + Inside(ECtx::Catch, l, st.other) +
           Call0("@@finish_catch@@") + l + "_cend:\n";
  }

  const SProgram& m_P;
  std::vector<int> m_ScriptIndex;
  std::vector<SCtx> m_Ctx;
  int m_Labels = 0;
  int m_Slot = kCapturedSlot;  // the captured variable's slot of the maker being written
};

class CJsWriter {
 public:
  explicit CJsWriter(const SProgram& p) : m_P(p) {}

  std::string Functions() {
    std::string out;
    for (size_t i = 0; i < m_P.funcs.size(); ++i) {
      const SFunc& f = m_P.funcs[i];
      const std::string name = FuncName(m_P, i), vars = "  var v0 = 0, v1 = 1, v2 = 2;\n";
      m_Withs.clear();
      switch (f.kind) {
        case EFunc::Maker:
          out += "function " + name + "(a) {\n  var c = a;\n  return function (a) {\n" + vars + Block(f.inner, 2) +
                 "    c = c + a;\n    return c + " + Expr(f.innerResult) + ";\n  };\n}\n";
          break;
        case EFunc::Getter:
          out += "function " + name + "() {\n" + vars + Block(f.body, 1) + "  return this.q + " + Expr(f.result) + ";\n}\n";
          break;
        case EFunc::Comparator:
          out += "function " + name + "(a, b) {\n" + vars + Block(f.body, 1) + "  return a - b;\n}\n";
          break;
        case EFunc::Plain:
          out += "function " + name + "(a) {\n" + vars + Block(f.body, 1) + "  return " + Expr(f.result) + ";\n}\n";
          break;
      }
    }
    return out;
  }

 private:
  static std::string Pad(int depth) { return std::string(size_t(2 * depth), ' '); }
  static std::string Quoted(const std::string& t) { return "\"" + t + "\""; }

  std::string Expr(const SExpr& e) {
    switch (e.kind) {
      case EExpr::Num: return std::to_string(e.n);
      case EExpr::Str: return Quoted(e.text);
      case EExpr::Var: return "v" + std::to_string(e.n);
      case EExpr::Arg: return "a";
      case EExpr::Key: return e.text;
      case EExpr::Add:
      case EExpr::Concat: return "(" + Expr(e.sub[0]) + " + " + Expr(e.sub[1]) + ")";
      case EExpr::Call: return FuncName(m_P, size_t(e.n)) + "(" + Expr(e.sub[0]) + ")";
      case EExpr::Map: return "[1, 2].map(" + FuncName(m_P, size_t(e.n)) + ").join(\"|\")";
      case EExpr::Sort: return "[3, 1, 2].sort(" + FuncName(m_P, size_t(e.n)) + ").join(\"|\")";
      case EExpr::Replace: return "\"xay\".replace(\"a\", " + FuncName(m_P, size_t(e.n)) + ")";
      case EExpr::Getter:
        return "Object.defineProperty({q: " + Expr(e.sub[0]) + "}, \"p\", {get: " + FuncName(m_P, size_t(e.n)) + "}).p";
      case EExpr::Captured: return "c";
      case EExpr::InstVar: return m_Withs.back() + ".iv";
      case EExpr::Caught: return "desc(" + e.text + ")";
      case EExpr::Recurse: return FuncName(m_P, size_t(e.n)) + "(" + Expr(e.sub[0]) + ")";
      case EExpr::CallValue: return "(0, " + FuncName(m_P, size_t(e.n)) + ")(" + Expr(e.sub[0]) + ")";
      case EExpr::ArgCount: return "arguments.length";
    }
    return "";
  }

  std::string Block(const std::vector<SStmt>& block, int depth) {
    std::string out;
    for (const SStmt& st : block) out += Stmt(st, depth);
    return out;
  }
  std::string Braced(const std::vector<SStmt>& block, int depth) { return "{\n" + Block(block, depth + 1) + Pad(depth) + "}"; }

  std::string Stmt(const SStmt& st, int depth) {
    const std::string pad = Pad(depth);
    switch (st.kind) {
      case EStmt::Log: return pad + "out += " + Expr(st.value) + " + \";\";\n";
      case EStmt::Set: return pad + "v" + std::to_string(st.n) + " = " + Expr(st.value) + ";\n";
      case EStmt::SetCaptured: return pad + "c = c + " + Expr(st.value) + ";\n";
      case EStmt::SetInst: return pad + m_Withs.back() + ".iv = " + m_Withs.back() + ".iv + " + Expr(st.value) + ";\n";
      case EStmt::If: {
        std::string cond;
        if (st.cond == ECond::Less) cond = Expr(st.left) + " < " + Expr(st.right);
        if (st.cond == ECond::KeyIs) cond = st.name + " === " + Quoted(st.left.text);
        if (st.cond == ECond::VarIs) cond = st.name + " === " + std::to_string(st.left.n);
        if (st.cond == ECond::ArgIs) cond = "a === " + std::to_string(st.left.n);
        return pad + "if (" + cond + ") " + Braced(st.body, depth) + (st.other.empty() ? "" : " else " + Braced(st.other, depth)) +
               "\n";
      }
      case EStmt::ForIn: {
        std::string object;
        for (size_t i = 0; i < st.keys.size(); ++i)
          object += (i ? ", " : "") + (st.walk == EWalk::Object ? st.keys[i] + ": " : "") + std::to_string(i + 1);
        if (st.walk == EWalk::Object) object = "{" + object + "}";
        if (st.walk == EWalk::Array) object = "[" + object + "]";
        if (st.walk == EWalk::Big) object = "BIG";
        if (st.walk == EWalk::Text) object = Quoted(std::string("abcd").substr(0, st.keys.size()));
        if (st.walk == EWalk::Instance) object = "100000  /* instance_find(inst, 0) */";
        return pad + "for (var " + st.name + " in " + object + ") " + Braced(st.body, depth) + "  // iterator " +
               (st.stackLayout ? "on the stack" : "in a local") + "\n";
      }
      case EStmt::Switch: {
        const std::string end = st.padded ? " + PAD" : "";
        std::string code = pad + "switch (" + Expr(st.value) + end + ") {\n";
        for (size_t i = 0; i < st.labels.size(); ++i)
          code += pad + (st.labels[i].empty() ? "  default:\n" : "  case " + Quoted(st.labels[i]) + end + ":\n") +
                  Block(st.cases[i], depth + 2);
        return code + pad + "}\n";
      }
      case EStmt::With: {
        const std::string w = "w" + std::to_string(m_Names++);
        m_Withs.push_back(w);
        const std::string code = pad + "for (var " + w + " of insts) " + Braced(st.body, depth) + "  // with\n";
        m_Withs.pop_back();
        return code;
      }
      case EStmt::Loop:
        return pad + "for (var " + st.name + " = 0; " + st.name + " < 3; " + st.name + "++) " + Braced(st.body, depth) + "\n";
      case EStmt::Repeat:
        return pad + "for (var " + st.name + " = " + std::to_string(st.n) + "; " + st.name + " > 0; " + st.name + "--) " +
               Braced(st.body, depth) + "  // repeat\n";
      case EStmt::Hold: return pad + Braced(st.body, depth) + "  // beneath a raw string\n";
      case EStmt::Wide: {
        std::string items = st.throws ? "({}).zz.zz" : Expr(st.value);
        for (int i = 1; i < st.n; ++i) items += ", " + Expr(st.value);
        items += ", \"w\" + " + Expr(st.value) + " + PAD";
        return pad + "[" + items + "];\n";
      }
      case EStmt::Try: {
        const std::string handler = st.hasCatch ? " catch (" + st.name + ") " + Braced(st.other, depth) : "";
        const std::string last = st.hasFinally ? " finally " + Braced(st.last, depth) : "";
        if (st.second.empty()) return pad + "try " + Braced(st.body, depth) + handler + last + "\n";
        // Two try statements sharing one catch block: the second runs when
        // the first caught nothing.
        const std::string ok = "ok" + std::to_string(m_Names++), in = Pad(depth + 1);
        return pad + (st.hasFinally ? "try {\n" : "{\n") + in + "var " + ok + " = true;\n" + in + "try " + Braced(st.body, depth + 1) + " catch (" + st.name +
               ") {\n" + Pad(depth + 2) + ok + " = false;\n" + Block(st.other, depth + 2) + in + "}\n" + in + "if (" + ok + ") try " +
               Braced(st.second, depth + 1) + handler + "\n" + pad + "}" + last + "\n";
      }
      case EStmt::Break: return pad + "break;\n";
      case EStmt::Continue: return pad + "continue;\n";
      case EStmt::Return: return pad + "return " + Expr(st.value) + ";\n";
      case EStmt::Exit: return pad + "return 0;  // exit: a call it ends answers 0\n";
      case EStmt::Throw: return pad + "throw " + Expr(st.value) + ";\n";
      case EStmt::ThrowFromInstruction: return pad + "({}).zz.zz;\n";
      case EStmt::Keep:
        return pad + "h" + std::to_string(m_P.seed) + " = " + FuncName(m_P, size_t(st.n)) + "(" + Expr(st.value) + ");\n" + pad + "hk" +
               std::to_string(m_P.seed) + " = true;  // called in a later step\n";
      case EStmt::Closure:
        return pad + "var " + st.name + " = " + FuncName(m_P, size_t(st.n)) + "(" + Expr(st.value) + ");\n" + pad + "out += " +
               st.name + "(1) + \";\";\n" + pad + "out += " + st.name + "(2) + \";\";\n";
    }
    return "";
  }

  const SProgram& m_P;
  std::vector<std::string> m_Withs;
  int m_Names = 0;
};

// Code shared by the game's places.
inline std::string NetNum(int n) { return "    push.d " + std::to_string(n) + "\n    conv.d.v\n"; }
inline std::string NetText(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
inline std::string NetCall0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }
// global.out += the value on top ("!" + desc(e) when caught is set).
inline std::string NetAppend(const std::string& value) {
  return "    push.v global.out\n" + value + "    add.v.v imm 0x100\n    pop.v.v global.out\n";
}
// if (global.name == n) code
inline std::string NetWhen(const std::string& name, int n, const std::string& l, const std::string& code) {
  return "    push.v global." + name + "\n" + NetNum(n) + "    cmp.v.v eq\n    bf " + l + "\n" + code + l + ":\n";
}
// The instances' iv set to 0, 10 and 20 in the order a with takes them.
inline std::string NetResetInstances(const std::string& l) {
  return NetNum(0) + "    pop.v.v global.cnt\n    push.i 1\n    pushenv " + l + "_wend\n" + l + "_w:\n" +
         "    push.v global.cnt\n    pop.v.v self.iv\n    push.v global.cnt\n" + NetNum(10) + "    add.v.v imm 0x100\n"
         "    pop.v.v global.cnt\n" + l + "_wend:\n    popenv " + l + "_w\n";
}
// try { call } catch (e) { out += "!" + desc(e) }
inline std::string NetTry(const std::string& l, const std::string& call) {
  return "    push.i -1\n    conv.i.v\n    push.i @" + l + "_c\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n" + call +
         NetCall0("@@try_unhook@@") + "    b " + l + "_cend\n" + l + "_c:\n    pop.v.v global.e\n" + NetCall0("@@try_unhook@@") +
         NetAppend(NetText("!") + "    push.v global.e\n    call.i desc 1\n    add.v.v imm 0x100\n") +
         NetCall0("@@finish_catch@@") + l + "_cend:\n";
}
inline std::string NetShow(const std::string& key) {
  return "    push.s \"#" + key + " \"\n    conv.s.v\n    push.v global.out\n    add.v.v imm 0x100\n"
         "    call.i show_debug_message 1\n    popz.v\n";
}
// rounds times: code.
inline std::string NetRounds(const std::string& l, int rounds, const std::string& code) {
  return NetNum(0) + "    pop.v.v global.round\n" + l + "_r:\n    push.v global.round\n" + NetNum(rounds) + "    cmp.v.v lt\n    bf " + l +
         "_rend\n" + code + "    push.v global.round\n" + NetNum(1) + "    add.v.v imm 0x100\n    pop.v.v global.round\n    b " + l +
         "_r\n" + l + "_rend:\n";
}

// The batch's game. Each program runs once, from the place its seed names
// (the step, the room's or an instance's creation code, an alarm, a
// collision event, a user event, a script run by script_execute) in the
// first step and prints its line; a program that kept a closure has it
// called in the second step, which prints a line of its own ("#seed+").
// A soak (rounds > 0) runs each program rounds times a step and prints
// nothing: the kept closure is called before each run (the first of a step
// calls the closure an earlier step made), and the programs of the
// creation codes run from the step, which runs every step.
// otherShapes writes the code in the shapes other compilers emit.
inline std::string GameText(const std::vector<SProgram>& programs, int rounds = 0, bool otherShapes = false) {
  const bool soak = rounds > 0;
  std::string init = "global_init\n";
  for (const char* name : kWalkedNames) init += NetNum(0) + "    pop.v.v global." + std::string(name) + "\n";
  init += NetNum(0) + "    pop.v.v global.armed\n" + NetNum(0) + "    pop.v.v global.frame\n" + NetText("") + "    pop.v.v global.out\n";
  for (const SProgram& p : programs)
    if (p.keeps) init += NetNum(0) + "    pop.v.v global.h" + std::to_string(p.seed) + "\n" + NetNum(0) + "    pop.v.v global.hk" +
                         std::to_string(p.seed) + "\n";
  // The big walked object: z0, z1, ... named in this order.
  init += "    call.i \"@@NewObject@@\" 0\n    pop.v.v global.big\n" + NetNum(0) + "    pop.v.v global.bi\nbig:\n    push.v global.bi\n" +
          NetNum(kBigNames) + "    cmp.v.v lt\n    bf big_end\n    push.v global.bi\n" + NetText("z") +
          "    push.v global.bi\n    add.v.v imm 0x100\n    push.v global.big\n    pop.v.v member.k\n    push.v global.bi\n" + NetNum(1) +
          "    add.v.v imm 0x100\n    pop.v.v global.bi\n    b big\nbig_end:\nend\n";
  std::string scripts =
      "script desc\n    push.v global.armed\n    conv.v.b\n    bf unarmed\n    push.v argument.$0\n    call.i \"@@typeof@@\" 1\n    push.s \"object\"\n    conv.s.v\n"
      "    cmp.v.v eq\n    bf plain\n    push.v argument.$0\n    push.v objvalue.name\n    ret.v\nplain:\n"
      "    push.v argument.$0\n    ret.v\nunarmed:\n    push.i 0\n    conv.i.v\n    ret.v\nend\n";
  int index = 1;
  std::string at[kPlaces], held;
  for (size_t i = 0; i < programs.size(); ++i) {
    const SProgram& p = programs[i];
    scripts += CAsmWriter(p, index).Scripts();
    for (const SFunc& f : p.funcs) index += f.kind == EFunc::Maker ? 2 : 1;
    const std::string l = "P" + std::to_string(i), seed = std::to_string(p.seed);
    std::string call = "    call.i \"@@GlobalScope@@\" 0\n    push.v global.h" + seed + "\n    call.v 1\n";
    const std::string keptCall =
        !p.keeps ? "" : NetResetInstances(l + "h") + NetText("") + "    pop.v.v global.out\n" +
                            NetWhen("hk" + seed, 1, l + "_hskip", NetTry(l + "h", NetAppend(NetNum(1) + call + NetText(";") + "    add.v.v imm 0x100\n")));
    std::string run = NetResetInstances(l) + NetText("") + "    pop.v.v global.out\n" +
                      NetTry(l, NetNum(7) + "    call.i " + FuncName(p, 0) + " 1\n    popz.v\n");
    EPlace place = PlaceOf(p);
    if (soak && (place == EPlace::RoomCreation || place == EPlace::InstanceCreation)) place = EPlace::Step;
    if (soak) {
      at[int(place)] += NetRounds(l, rounds, keptCall + run);
    } else {
      at[int(place)] += run + NetShow(seed);
      if (p.keeps) held += keptCall + NetShow(seed + "+");
    }
  }
  const int runx = index;
  scripts += "script runx\n.locals 1\n    push.v global.armed\n    conv.v.b\n    bf unarmed\n" + at[int(EPlace::ScriptExecute)] +
             "unarmed:\n    push.i 0\n    conv.i.v\n    ret.v\nend\n";
  const std::string arm = NetNum(1) + "    pop.v.v global.armed\n";
  std::string first = at[int(EPlace::Step)] + NetNum(0) + "    call.i event_user 1\n    popz.v\n" + NetNum(runx) +
                      "    call.i script_execute 1\n    popz.v\n";
  std::string step = "    push.v global.frame\n" + NetNum(1) + "    add.v.v imm 0x100\n    pop.v.v global.frame\n" + arm;
  step += soak ? first : NetWhen("frame", 1, "first_end", first) + NetWhen("frame", 2, "second_end", held);
  const std::string collision = soak ? at[int(EPlace::Collision)] : NetWhen("frame", 1, "coll_end", at[int(EPlace::Collision)]);
  const std::string alarm = at[int(EPlace::Alarm)] + (soak ? "    push.i 1\n    push.i 0\n    pop.v.i self.alarm[]\n" : "");
  return std::string(otherShapes ? "shapes other\n" : "") + "window 640 480 0x8000\nsprite square size 10 10\n" + init + scripts +
         "object drv\n  event create\n" + arm + "  end\n  event step\n" + step + "  end\n  event other 10\n" + at[int(EPlace::UserEvent)] +
         "  end\nend\nobject inst\n  event create\n" + NetNum(0) + "    pop.v.v self.iv\n  end\nend\n"
         "object host\n  event create\n" + arm + "    push.i 1\n    push.i 0\n    pop.v.i self.alarm[]\n  end\n  event alarm 0\n" + alarm +
         "  end\nend\nobject tgt sprite 0 visible 0\nend\nobject hit sprite 0 visible 0\n  event collision tgt\n" + collision + "  end\nend\n"
         "room r\n  instance drv 0 0\n  instance_code\n" + arm + "  end\n  instance inst 0 0\n  instance inst 0 0\n  instance inst 0 0\n"
         "  instance host 0 0\n  instance_code\n" + arm + at[int(EPlace::InstanceCreation)] + "  end\n  instance tgt 200 200\n"
         "  instance hit 200 200\n  creation_code\n" + arm + at[int(EPlace::RoomCreation)] + "  end\nend\n";
}

// The batch's JavaScript twin: what node prints is what the game should.
inline std::string JsText(const std::vector<SProgram>& programs) {
  std::string js = "var out = \"\";\nvar insts = [];\nvar PAD = \"" + kPad + "\";\nfunction desc(e) { return typeof e == \"object\" ? e.name : e; }\n" +
                   "var BIG = {};\nfor (var i = 0; i < " + std::to_string(kBigNames) + "; i++) BIG[\"z\" + i] = i;\n";
  for (const SProgram& p : programs) {
    const std::string seed = std::to_string(p.seed);
    if (p.keeps) js += "var h" + seed + " = 0, hk" + seed + " = false;\n";
    js += CJsWriter(p).Functions();
    js += "insts = [{iv: 0}, {iv: 10}, {iv: 20}];\nout = \"\";\ntry { " + FuncName(p, 0) +
          "(7); } catch (e) { out += \"!\" + desc(e); }\nconsole.log(\"#" + seed + " \" + out);\n";
    if (p.keeps)
      js += "insts = [{iv: 0}, {iv: 10}, {iv: 20}];\nout = \"\";\nif (hk" + seed + ") try { out += h" + seed +
            "(1) + \";\"; } catch (e) { out += \"!\" + desc(e); }\nconsole.log(\"#" + seed + "+ \" + out);  // a later step\n";
  }
  return js;
}

}  // namespace program_net
