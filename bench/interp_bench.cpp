// Runs each benchmark program (programs/NAME.vasm, assembled) in the
// interpreter and the same program (programs/NAME.lua) in lua5.4, and
// prints the CPU time of both (the best of three runs) and their ratio
// (ours / Lua's).
//
//   interp_bench PROGRAMS_DIR [NAME...]
//
// NAME "watches" times debugger watches that run to an evaluation's bound
// of instructions (and so answer "Unable to evaluate"): a plain loop, and
// loops whose exception runs through a chain of finally blocks each turn.
// What such a watch holds the game's thread for should not depend on what
// its code does: every chain should cost about what the loop costs.
#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm_shapes.h"
#include "assembler.h"
#include "code_image.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instruction.h"
#include "network/debug_commands.h"
#include "objects/object_runtime_services.h"
#include "runner/code_chunks.h"
#include "foundation/game_file.h"
#include "runner/engine_hooks.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

// The old opcode numbering (format levels up to 14) of a current word, as
// compilers of those levels wrote it; false for the instructions those
// levels lack.
bool ToOldWord(uint32_t word, uint32_t& old) {
  uint32_t opcode = Instr_Opcode(word);
  uint32_t previous;
  if (opcode == OP_PUSH) previous = 0;
  else if (opcode >= OP_POP && opcode <= OP_SHR) previous = opcode - 4;
  else if (opcode == OP_CMP) previous = 16 + Instr_SubOp(word);
  else if (opcode >= OP_B && opcode <= OP_EXIT) previous = opcode + 1;
  else if (opcode == OP_POPNULL || opcode == OP_BREAK) previous = 31;
  else return false;
  old = opcode == OP_CMP ? (word & 0x00FFFFFFu) | previous << 24 : (word & ~(0x1Fu << 24)) | previous << 24;
  return true;
}

// The encodings a program runs in: as written (the direct forms), the
// generic pushes with selectors and the argument built-ins, those at
// format level 14 with the old opcodes, and other compilers' shapes
// (constants as doubles too).
enum class Encoding { Direct, Generic, Old, Other };
const char* EncodingName(Encoding e) {
  switch (e) {
    case Encoding::Direct: return "direct";
    case Encoding::Generic: return "generic";
    case Encoding::Old: return "old14";
    case Encoding::Other: return "other";
  }
  return "?";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// The program in the generic forms: pushloc/pushglb become pushes with the
// local and global selectors, argument.$N the built-in argumentN through
// self, pushi an int16 push.
std::string Generic(std::string source) {
  ReplaceAll(source, "pushloc.v ", "push.v local.");
  ReplaceAll(source, "pushglb.v ", "push.v global.");
  ReplaceAll(source, "pushi ", "push.e ");
  for (int n = 15; n >= 0; --n)
    ReplaceAll(source, "push.v argument.$" + std::to_string(n), "push.v self.argument" + std::to_string(n));
  return source;
}

const char* const kInstanceNames[] = {"x"};
const char* const kGlobalNames[] = {"g"};
constexpr int kWithInstances = 1000;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game the programs run in: one global and one instance variable, a
// running room with a self instance and 1,000 instances of object 0.
struct SBenchGame {
  SCodeImage image;
  std::vector<CCodeUnit*> units;
  std::vector<CScript*> scripts;
  std::vector<std::string> scriptNames;
  CGameInstance* self = nullptr;

  // oldOpcodes: the code is stored with the old opcode numbering of format
  // level 14 and rewritten as the loader rewrites such files.
  bool Load(const std::string& source, bool oldOpcodes = false) {
    SAsmResult assembled = Asm_Assemble(source);
    if (!assembled.ok) {
      std::fprintf(stderr, "assembly failed: %s\n", assembled.error.c_str());
      return false;
    }
    SAsmProgram& program = assembled.program;
    for (SAsmUnit& u : program.units)
      if (u.name.rfind("scr_", 0) == 0) scriptNames.push_back(u.name);
    Code_CalleesChanged();
    Script_Count = int32_t(scriptNames.size());
    Script_Items = new CScript*[scriptNames.size() + 1];
    for (size_t i = 0; i < scriptNames.size(); ++i) {
      scripts.push_back(new CScript(scriptNames[i].c_str()));
      Script_Items[i] = scripts.back();
    }
    for (SAsmUnit& u : program.units) {
      std::string error;
      bool ok = Asm_Resolve(
          u,
          [&](const std::string& name, AsmScope scope) -> int32_t {
            if (scope == AsmScope::Local) {
              for (size_t i = 0; i < u.localNames.size(); ++i)
                if (u.localNames[i] == name) return int32_t(100000 + i);
              return -1;
            }
            if (scope == AsmScope::Global) return name == "g" ? 100000 : -1;
            int32_t builtin = Variable_BuiltIn_Find(name.c_str());
            if (builtin >= 0) return builtin;
            return name == "x" ? 100000 : -1;
          },
          [&](const std::string& name) -> int32_t {
            for (size_t i = 0; i < scriptNames.size(); ++i)
              if (scriptNames[i] == name) return int32_t(100000 + i);
            int32_t index = -1;
            return Code_Function_Find(name.c_str(), index) ? index : -1;
          },
          &error);
      if (!ok) {
        std::fprintf(stderr, "unresolved: %s\n", error.c_str());
        return false;
      }
    }
    if (oldOpcodes)
      for (SAsmUnit& u : program.units)
        for (size_t at = 0; at < u.words.size();) {
          uint32_t w = u.words[at];
          uint32_t old;
          if (!ToOldWord(w, old)) {
            std::fprintf(stderr, "no old form of word %08x\n", w);
            return false;
          }
          u.words[at] = Code_ConvertOldWord(old);
          at += size_t(Instr_Length(w) / 4);
        }
    CodeImage_Build(program, image);
    CodeImage_Install(image);
    size_t script = 0;
    for (size_t i = 0; i < program.units.size(); ++i) {
      auto* unit = new CCodeUnit(int32_t(i), false);
      units.push_back(unit);
      if (program.units[i].name.rfind("scr_", 0) == 0) scripts[script++]->codeUnit = unit;
      if (!Code_PrepareUnit(unit)) return false;
    }
    return true;
  }
};

// The instances of the previous run: their ids are taken out of the id map,
// so that id lookups of a new run find its own instances.
std::vector<CGameInstance*>& PreviousInstances() {
  static std::vector<CGameInstance*> instances;
  return instances;
}

void SetUpWorld(SBenchGame& game) {
  for (CGameInstance* instance : PreviousInstances()) Instance_RemoveId(instance);
  PreviousInstances().clear();
  Run_CommandLineFlags.headless = true;
  Engine_RegisterHooks();
  Variable_BuiltIn_Init();
  Variable_InitGlobalSetMap();
  Game_FormatLevel = 17;
  Code_Variable_Init(1, 1);
  Code_Variable_SetName(kInstanceNames[0], -1, 0);
  Code_Variable_SetName(kGlobalNames[0], -5, 0);
  VARI_LocalCount = 4;
  GlobalObject = CObjectBase::Alloc(1, VALUE_UNSET, true);
  Object_Init();
  Run_Room = new CGameRoom();
  int bench = Object_Add();
  Object_Get(bench)->SetName("obj_bench");
  int runner = Object_Add();
  Object_Get(runner)->SetName("obj_runner");
  Object_LinkParents();
  int id = 100000;
  game.self = new CGameInstance(id++, runner, true, 0, 0);
  Run_Room->PlaceActive(game.self);
  Instance_AddId(game.self);
  PreviousInstances().push_back(game.self);
  for (int i = 0; i < kWithInstances; ++i) {
    auto* instance = new CGameInstance(id++, bench, true, 0, 0);
    Run_Room->PlaceActive(instance);
    Instance_AddId(instance);
    PreviousInstances().push_back(instance);
    SValue zero{};
    Variable_SetValueOn(instance, 100000, ARRAY_NO_INDEX, &zero);
  }
}

// Runs a program's first unit `repeat` times; the source may hold "@DEPTH@"
// for depth.
double RunOurs(const std::string& dir, const std::string& name, std::string& answer, long depth = 0,
               int repeat = 1, Encoding encoding = Encoding::Direct) {
  SBenchGame game;
  SetUpWorld(game);
  std::string source = ReadFile(dir + "/" + name + ".vasm");
  for (size_t at; (at = source.find("@DEPTH@")) != std::string::npos;)
    source = source.substr(0, at) + std::to_string(depth) + source.substr(at + 7);
  if (encoding == Encoding::Other) source = Asm_RewriteShapes(source, AsmShapes::Other);
  else if (encoding != Encoding::Direct) source = Generic(source);
  if (encoding == Encoding::Old) Game_FormatLevel = 14;
  if (!game.Load(source, encoding == Encoding::Old)) return -1;
  SValue result{};
  double start = CpuSeconds();
  for (int i = 0; i < repeat; ++i) {
    SValue_Clear(result);
    VM_ExecuteCode(game.units[0], game.self, game.self, &result, nullptr, 0, nullptr, 0, nullptr);
  }
  double seconds = CpuSeconds() - start;
  char text[64];
  if (SValue_Kind(result) == VALUE_STRING) std::snprintf(text, sizeof text, "string of %d", result.pRefString->m_Size);
  else std::snprintf(text, sizeof text, "%.17g", result.val);
  answer = text;
  SValue_Clear(result);
  return seconds;
}

// globals: Lua statements run before the program (its parameters).
double RunLua(const std::string& dir, const std::string& name, std::string& answer, const std::string& globals = "") {
  std::string command = "lua5.4 -e \"" + globals + " local t = os.clock(); local r = dofile('" + dir + "/" + name +
                        ".lua'); io.write(string.format('%.9f %.17g', os.clock() - t, r))\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[256] = {};
  if (!std::fgets(line, sizeof line, pipe)) line[0] = '\0';
  pclose(pipe);
  double seconds = -1;
  char value[128] = {};
  if (std::sscanf(line, "%lf %127s", &seconds, value) < 1) return -1;
  answer = value;
  return seconds;
}

// The recursion program at growing depths: time per call (each run
// recurses once to the depth, from a fresh operand stack; runs are repeated
// to about a million calls a measurement; the best of five). Lua stops at
// its own stack limit.
bool RunDepthTable(const std::string& dir) {
  const long depths[] = {10000, 100000, 1000000};
  std::printf("\n%-10s %10s %12s %12s %12s %8s   %s\n", "recursion", "depth", "ours ns/call", "lua ns/call",
              "ours (ms)", "ratio", "results (ours / lua)");
  double fastest = 0, slowest = 0;
  bool failed = false;
  for (long depth : depths) {
    int repeat = int(1000000 / depth);
    std::string ours, theirs;
    double a = -1, b = -1;
    for (int run = 0; run < 5; ++run) {
      double x = RunOurs(dir, "recursion", ours, depth, repeat);
      double y = RunLua(dir, "recursion", theirs,
                        "DEPTH = " + std::to_string(depth) + "; REPEAT = " + std::to_string(repeat) + ";");
      if (x >= 0 && (a < 0 || x < a)) a = x;
      if (y > 0 && (b < 0 || y < b)) b = y;
    }
    if (a < 0) {
      std::printf("%-10s %10ld failed\n", "", depth);
      failed = true;
      continue;
    }
    double calls = double(depth) * repeat;
    double perCall = a * 1e9 / calls;
    fastest = fastest == 0 ? perCall : std::min(fastest, perCall);
    slowest = std::max(slowest, perCall);
    if (b > 0) {
      std::printf("%-10s %10ld %12.1f %12.1f %12.1f %8.2f   %s / %s\n", "", depth, perCall, b * 1e9 / calls,
                  a * 1000, a / b, ours.c_str(), theirs.c_str());
    } else {
      std::printf("%-10s %10ld %12.1f %12s %12.1f %8s   %s / -\n", "", depth, perCall, "stack overflow", a * 1000,
                  "-", ours.c_str());
    }
    std::fflush(stdout);
  }
  if (!failed) std::printf("time per call: slowest / fastest = %.2f (target at most 1.50)\n", slowest / fastest);
  return !failed;
}

// Peak resident memory a run adds, in KiB: ours in a forked child (its
// peak reset first), Lua's as the peak of the program's run less the peak of
// an empty one.
long ReadStatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

long OurPeakKiB(const std::string& dir, const std::string& name) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    long before = ReadStatusKiB("VmRSS:");
    std::string answer;
    RunOurs(dir, name, answer);
    long grown = ReadStatusKiB("VmHWM:") - before;
    ssize_t written = write(pipeEnds[1], &grown, sizeof grown);
    _exit(written == sizeof grown ? 0 : 1);
  }
  close(pipeEnds[1]);
  long grown = -1;
  if (read(pipeEnds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return grown;
}

// The peak resident size of a Lua run of the statements, read by Lua itself
// at its end (its own process, started anew by exec).
long LuaPeakKiB(const std::string& statements) {
  std::string command = "lua5.4 -e \"" + statements +
                        " for l in io.lines('/proc/self/status') do local k = l:match('^VmHWM:%s*(%d+)');"
                        " if k then io.write(k) end end\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[64] = {};
  if (!std::fgets(line, sizeof line, pipe)) line[0] = '\0';
  pclose(pipe);
  return std::atol(line);
}

void PrintPeakMemory(const std::string& dir, const std::string& name) {
  long ours = OurPeakKiB(dir, name);
  long lua = LuaPeakKiB("dofile('" + dir + "/" + name + ".lua');") - LuaPeakKiB("");
  std::printf("%-8s peak memory added: ours %.1f MiB, lua %.1f MiB\n", name.c_str(), ours / 1024.0, lua / 1024.0);
}

// A watch's code: try { throw 1 } finally { try { throw 1 } finally { ...
// } } with depth finally blocks, each throw caught outside them all, again
// and again (depth 0: a plain loop). Each finally block takes the thrown
// value off, and its finish sends the exception on.
std::string WatchSource(int depth) {
  auto hook = [](const std::string& catchLabel, const std::string& finallyLabel) {
    auto push = [](const std::string& label) {
      return (label.empty() ? std::string("    push.i -1\n") : "    push.i @" + label + "\n") + "    conv.i.v\n";
    };
    return push(finallyLabel) + push(catchLabel) + "    call.i \"@@try_hook@@\" 2\n    popz.v\n";
  };
  const std::string unhook = "    call.i \"@@try_unhook@@\" 0\n    popz.v\n";
  if (depth == 0) return "top:\n    b top\n";
  std::string chain;
  for (int k = 1; k <= depth; ++k) {
    std::string f = "f";
    f += std::to_string(k);
    chain += hook("", f) + "    push.d 1\n    conv.d.v\n    call.i \"@@throw@@\" 1\n    popz.v\n" + unhook + "    b " +
             f + "_end\n" + f + ":\n    popz.v\n" + unhook;
  }
  for (int k = depth; k >= 1; --k) {
    chain += "    call.i \"@@finish_finally@@\" 0\n    popz.v\nf";
    chain += std::to_string(k);
    chain += "_end:\n";
  }
  return "top:\n" + hook("c", "") + chain + unhook + "    b top\nc:\n    popz.v\n" + unhook +
         "    call.i \"@@finish_catch@@\" 0\n    popz.v\n    b top\n";
}

// One evaluation of the watch (as the debugger runs it: prepared afresh,
// within its bound): its milliseconds, the best of three; -1 when it
// answered anything but "Unable to evaluate".
double RunWatch(int depth) {
  SAsmResult assembled = Asm_Assemble(WatchSource(depth));
  std::string error;
  if (!assembled.ok ||
      !Asm_Resolve(
          assembled.program.units[0], [](const std::string&, AsmScope) { return -1; },
          [](const std::string& name) {
            int32_t index = -1;
            return Code_Function_Find(name.c_str(), index) ? index : -1;
          },
          &error)) {
    std::fprintf(stderr, "watch code: %s%s\n", assembled.error.c_str(), error.c_str());
    return -1;
  }
  SDebugWatch watch;
  for (uint32_t word : assembled.program.units[0].words)
    for (int i = 0; i < 4; ++i) watch.code.push_back(uint8_t(word >> (8 * i)));
  double best = -1;
  for (int run = 0; run < 3; ++run) {
    SValue result{};
    double start = CpuSeconds();
    bool answered = Debug_EvaluateWatch(watch, result);
    double ms = (CpuSeconds() - start) * 1000;
    bool refused = !answered && SValue_Kind(result) == VALUE_STRING &&
                   result.pRefString->m_pString && std::strcmp(result.pRefString->m_pString, "Unable to evaluate") == 0;
    SValue_Clear(result);
    if (!refused) return -1;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

bool RunWatches() {
  SBenchGame game;
  SetUpWorld(game);
  JS_RegisterVMHelpers();  // the try hooks
  std::printf("\n%-30s %12s %8s\n", "watch to its bound", "ours (ms)", "ratio");
  const double loop = RunWatch(0);
  std::printf("%-30s %12.1f %8.2f\n", "plain loop", loop, 1.0);
  bool failed = loop < 0;
  for (int depth : {1, 10, 100, 1000, 3000}) {
    const double ms = RunWatch(depth);
    failed |= ms < 0;
    std::printf("%-24s %5d %12.1f %8.2f\n", "finally blocks", depth, ms, ms / loop);
    std::fflush(stdout);
  }
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: interp_bench PROGRAMS_DIR [NAME...]\n");
    return 2;
  }
  std::string dir = argv[1];
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
  if (names.empty()) names = {"loop", "fib", "concat", "array", "vars", "with", "recursion"};
  std::printf("%-8s %-8s %12s %12s %8s   %s\n", "program", "encoding", "ours (ms)", "lua (ms)", "ratio",
              "results (ours / lua)");
  bool failed = false;
  bool depthTable = false;
  for (const std::string& name : names) {
    if (name == "watches") {
      if (!RunWatches()) failed = true;
      continue;
    }
    if (name == "recursion") {
      depthTable = true;
      continue;
    }
    // The best of three runs of each, against the noise of a shared machine.
    std::string theirs;
    double b = -1;
    for (int run = 0; run < 3; ++run) {
      double y = RunLua(dir, name, theirs);
      if (y > 0 && (b < 0 || y < b)) b = y;
    }
    for (Encoding encoding : {Encoding::Direct, Encoding::Generic, Encoding::Old, Encoding::Other}) {
      std::string ours;
      double a = -1;
      for (int run = 0; run < 3; ++run) {
        double x = RunOurs(dir, name, ours, 0, 1, encoding);
        if (x >= 0 && (a < 0 || x < a)) a = x;
      }
      // Every encoding must give the Lua twin's result (for a text, its length).
      if (ours.rfind("string of ", 0) == 0) ours = ours.substr(10);
      if (a < 0 || b <= 0 || ours != theirs) {
        std::printf("%-8s %-8s failed: %s / %s\n", name.c_str(), EncodingName(encoding), ours.c_str(),
                    theirs.c_str());
        failed = true;
        continue;
      }
      std::printf("%-8s %-8s %12.1f %12.1f %8.2f   %s / %s\n", name.c_str(), EncodingName(encoding), a * 1000,
                  b * 1000, a / b, ours.c_str(), theirs.c_str());
      std::fflush(stdout);
    }
    if (name == "array") PrintPeakMemory(dir, name);
  }
  if (depthTable && !RunDepthTable(dir)) failed = true;
  return failed ? 1 : 0;
}
