// The object runtime's library against Node.js and Lua 5.4 doing the same
// in the same run: string building (push of n short texts, then join) and
// sorting n whole numbers (the default text order, and numeric order with
// a comparison function; ours is a native one, the interpreter is not timed). Sizes sweep up to 1,000,000; times in ms; ratios
// are ours / theirs (Node has a JIT; the target is within 2x of Lua).
//   object_library_bench [MAX_N]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "objects/js_calls.h"
#include "objects/js_library.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/object_runtime_services.h"

namespace {

// Milliseconds on a clock that never runs backwards; its zero point is arbitrary, so only the
// difference of two readings means anything.
double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SetUpRuntime() {
  MemoryManager::Init();  // the block pools, as the runner sets them up
  Game_FormatLevel = 17;
  Game_ObjectRuntime = true;
  Code_Variable_Init(0, 16);
  GlobalObject = CObjectBase::Alloc(16, VALUE_UNSET, true);
  JS_InitGlobalObjects();
}

// A 31-bit generator that every language below repeats exactly.
struct SLcg {
  uint32_t state = 12345;
  double Next() {
    // The product can reach about 2.4e18, so it is widened to 64 bits before the mask keeps the
    // low 31. From 12345 the first state is 1406932606, which Next returns as about 0.65515.
    state = uint32_t((uint64_t(state) * 1103515245u + 12345u) & 0x7FFFFFFFu);
    return double(state) / 2147483648.0;
  }
};

// Called by the sort as a native comparison function: a negative result puts the first argument
// first. It reads val directly, so both arguments must be real numbers, as NumberArray stores
// them.
void Subtract(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  SValue_Clear(result);
  JS_SetReal(result, args[0].val - args[1].val);
}

// Fills the array with whole numbers from 0 to 999999, the first being 655154, the same for every
// call with the same n. It returns with the array still pushed as a GC owner, so the caller must
// pop it.
CObjectBase* NumberArray(int n) {
  SValue array;
  JS_CreateArray(array, uint32_t(n));
  CObjectBase* store = JS_ArrayStore(array.pObj);
  SLcg lcg;
  for (int i = 0; i < n; ++i) {
    SValue v;
    JS_SetReal(v, std::floor(lcg.Next() * 1e6));
    ArrayStore_SetElement(store, uint32_t(i), v);
  }
  VM_PushGCOwner(array.pObj);
  return array.pObj;
}

double OursBuild(int n) {
  double start = Now();
  SValue array;
  JS_CreateArray(array, 8);
  // Only this C++ local refers to the array, so it is registered as an owner until the pop at the
  // end.
  VM_PushGCOwner(array.pObj);
  char text[32];
  SValue result;
  JS_SetUndefined(result);
  for (int i = 0; i < n; ++i) {
    // The texts run from "item0," to "item999," and then repeat, 6 to 8 characters each.
    std::snprintf(text, sizeof text, "item%d,", i % 1000);
    SValue piece;
    SValue_InitString(piece, text);
    JS_Array_push(result, reinterpret_cast<CGameInstance*>(array.pObj), nullptr, 1, &piece);
    SValue_Free(piece);
  }
  SValue empty;
  SValue_InitString(empty, "");
  JS_Array_join(result, reinterpret_cast<CGameInstance*>(array.pObj), nullptr, 1, &empty);
  double time = Now() - start;
  // A loose check made after the clock has stopped: n pieces of at least 6 characters must give
  // far more than n.
  if (std::string(JS_TextOf(result)).size() < size_t(n)) std::fprintf(stderr, "build: short result\n");
  SValue_Clear(result);
  SValue_Free(empty);
  VM_PopGCOwner();
  return time;
}

double OursSort(int n, bool numeric) {
  CObjectBase* array = NumberArray(n);
  SValue comparator;
  JS_SetObject(comparator, JS_NewFunctionObject(Subtract, 2));
  VM_PushGCOwner(comparator.pObj);
  SValue result;
  JS_SetUndefined(result);
  double start = Now();
  // An argument count of 0 hides the comparator from the sort, which selects the default text
  // order.
  JS_Array_sort(result, reinterpret_cast<CGameInstance*>(array), nullptr, numeric ? 1 : 0, &comparator);
  double time = Now() - start;
  CObjectBase* store = JS_ArrayStore(array);
  // Text order places 10 before 9, so ascending values can be checked only after the numeric sort.
  if (numeric)
    for (int i = 1; i < n; ++i)
      if (store->m_slots[i - 1].val > store->m_slots[i].val) {
        std::fprintf(stderr, "sort: out of order\n");
        break;
      }
  // Two pops match two pushes: the comparator here and the array inside NumberArray.
  VM_PopGCOwner();
  VM_PopGCOwner();
  return time;
}

// Runs a program of another language and reads the milliseconds it prints.
double Foreign(const std::string& command, const std::string& program, const char* path) {
  if (FILE* f = std::fopen(path, "w")) {
    std::fputs(program.c_str(), f);
    std::fclose(f);
  }
  std::string line = command + " " + path + " 2>/dev/null";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return -1;
  char buffer[64] = {};
  // atof stops at the first space, so the length that the build programs print after the time is
  // ignored.
  double ms = std::fgets(buffer, sizeof buffer, pipe) ? std::atof(buffer) : -1;
  // A failed exit discards even a printed time; a missing interpreter also ends here as -1.
  if (pclose(pipe) != 0) return -1;
  return ms;
}

// BigInt is needed because the product exceeds 2^53, beyond which a JavaScript number loses low
// bits and the sequence would diverge.
const char* kLcgJs =
    "let s = 12345; function next() { s = Number((BigInt(s) * 1103515245n + 12345n) & 0x7FFFFFFFn); "
    "return s / 2147483648; }\n";

std::string NodeProgram(const std::string& what, int n) {
  std::string N = std::to_string(n);
  if (what == "build")
    return "const t = process.hrtime.bigint(); const a = []; for (let i = 0; i < " + N +
           "; i++) a.push('item' + (i % 1000) + ','); const r = a.join('');\n"
           "console.log(Number(process.hrtime.bigint() - t) / 1e6, r.length);\n";
  // The data is made before the clock starts, so only the sort is timed.
  std::string body = std::string(kLcgJs) + "const a = []; for (let i = 0; i < " + N + "; i++) a.push(Math.floor(next() * 1e6));\n";
  body += "const t = process.hrtime.bigint(); ";
  body += what == "numeric" ? "a.sort((x, y) => x - y);" : "a.sort();";
  return body + " console.log(Number(process.hrtime.bigint() - t) / 1e6);\n";
}

std::string LuaProgram(const std::string& what, int n) {
  std::string N = std::to_string(n);
  if (what == "build")
    return "local t = os.clock(); local a = {}; for i = 0, " + N +
           " - 1 do a[#a + 1] = 'item' .. (i % 1000) .. ',' end; local r = table.concat(a, '');\n"
           "print((os.clock() - t) * 1000, #r)\n";
  // Adding 0.0 turns the integer from math.floor into a float, so Lua also sorts floating-point
  // values.
  return "local s = 12345; local function nxt() s = (s * 1103515245 + 12345) & 0x7FFFFFFF; return s / 2147483648 end\n"
         "local a = {}; for i = 1, " + N + " do a[i] = math.floor(nxt() * 1e6) + 0.0 end\n"
         "local t = os.clock(); table.sort(a, function(x, y) return x < y end); print((os.clock() - t) * 1000)\n";
}

void Row(const char* name, int n, double ours, double node, double lua) {
  // A Node time of -1 shows as it is, with a ratio of 0.00.
  std::printf("%-22s %9d %10.1f %10.1f %7.2f", name, n, ours, node, node > 0 ? ours / node : 0.0);
  if (lua >= 0) std::printf(" %10.1f %7.2f", lua, lua > 0 ? ours / lua : 0.0);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int maxN = argc > 1 ? std::atoi(argv[1]) : 1000000;
  VMIgnoreErrors = true;
  SetUpRuntime();
  std::printf("%-22s %9s %10s %10s %7s %10s %7s\n", "operation", "n", "ours ms", "node ms", "/node", "lua ms", "/lua");
  // The default limit gives rows for 10000, 100000 and 1000000; a limit below 10000 prints the
  // heading alone.
  for (int n = 10000; n <= maxN; n *= 10) {
    Row("string build+join", n, OursBuild(n), Foreign("node", NodeProgram("build", n), "/tmp/vantor_bench.js"),
        Foreign("lua5.4", LuaProgram("build", n), "/tmp/vantor_bench.lua"));
    Row("sort numeric (cmp fn)", n, OursSort(n, true), Foreign("node", NodeProgram("numeric", n), "/tmp/vantor_bench.js"),
        Foreign("lua5.4", LuaProgram("numeric", n), "/tmp/vantor_bench.lua"));
    // Lua's table.sort has no default text order for numbers, so -1 makes Row omit its columns.
    Row("sort default (text)", n, OursSort(n, false), Foreign("node", NodeProgram("text", n), "/tmp/vantor_bench.js"),
        -1);
  }
  return 0;
}
