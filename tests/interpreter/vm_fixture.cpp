/*
 * Gives interpreter tests a small world to run in and turns assembler text into code units that
 * execute there. SetUp resets the error state, registers test functions and built-in variables,
 * names the variable slots and places two instances in a room. Run hands its source to Load, which
 * makes scripts, resolves names, installs a code image and creates the units, and RunUnit then
 * executes the first one. The interpreter keeps its tables in globals, so TearDown has to undo
 * them in an order that respects who owns what.
 */
#include "vm_fixture.h"

#include <cstring>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/interpreter_services.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_callstack.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "runner/code_chunks.h"
#include "foundation/game_file.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

// The registered functions receive no context of their own, so tests pass settings in and read
// observations back through this global. SetUp does not clear it.
SBuiltinProbe BuiltinProbe;

namespace {

// Records the call as the function saw it, then adds up the arguments. It writes val alone, so the
// kind of the result stays as the caller prepared it.
void TestSum(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  BuiltinProbe.lastArgc = argc;
  BuiltinProbe.lastName = VMCurrentBuiltin ? VMCurrentBuiltin->name : "";
  BuiltinProbe.lastArgs.clear();
  double sum = 0;
  for (int i = 0; i < argc; ++i) {
    BuiltinProbe.lastArgs.push_back(Arg_GetReal(args, i));
    sum += BuiltinProbe.lastArgs.back();
  }
  result.val = sum;
}

// Reports the global argument count of the running script level, not the count passed to this
// function.
void TestArgCount(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) { result.val = VMArgumentCount; }

// Answers an int32 1 while the counter runs down, then 0.
void TestCountdown(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  result.v64 = 0;
  // Starting from 2, the calls answer 1, 1 and then 0. The counter goes on falling below zero, so
  // later calls keep answering 0.
  result.v32 = BuiltinProbe.countdown-- > 0 ? 1 : 0;
  result.kind = VALUE_INT32;
}

// Runs BuiltinProbe.nested in a nested frame and answers its result.
void TestNested(SValue& result, CGameInstance* self, CGameInstance* other, int, SValue*) {
  // Taken before the nested run starts, so it shows how many stacks are in use by the runs already
  // going on.
  BuiltinProbe.poolDuringNested = VM_StackPoolStats().inUse;
  VM_ExecuteCode(BuiltinProbe.nested, reinterpret_cast<CObjectBase*>(self), reinterpret_cast<CObjectBase*>(other),
                 &result, nullptr, 0, nullptr, 0, nullptr);
}

void TestText(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) { SValue_SetString(result, "made"); }

// Backs bv_rw. The setter copies val without looking at the kind, and the getter hands it back as
// a real.
double g_builtinRw = 0;
bool GetRw(CGameInstance*, int32_t, SValue* r) {
  r->val = g_builtinRw;
  r->kind = VALUE_REAL;
  return true;
}
bool SetRw(CGameInstance*, int32_t, const SValue* v) {
  g_builtinRw = v->val;
  return true;
}
// Answers the index it was asked for, or -1 for an access without one, so a test can see which
// index reached the getter.
bool GetRo(CGameInstance*, int32_t index, SValue* r) {
  r->val = index == ARRAY_NO_INDEX ? -1.0 : index;
  r->kind = VALUE_REAL;
  return true;
}

void EnsureBuiltins() {
  int32_t index;
  // Registered functions stay in place from one test to the next. Finding the first name is taken
  // to mean that the whole group is there, which avoids registering it twice.
  if (Code_Function_Find("test_sum", index)) return;
  Code_Function_Register("test_sum", TestSum, -1, 0);
  Code_Function_Register("test_text", TestText, 0, 0);
  Code_Function_Register("test_argcount", TestArgCount, 0, 0);
  Code_Function_Register("test_countdown", TestCountdown, 0, 0);
  Code_Function_Register("test_nested", TestNested, 0, 0);
  Code_Function_Register("debug_get_callstack", F_DEBUG_Get_Callstack, 0, 0);
}

}  // namespace

// The built-in table is set up before bv_rw and bv_ro are added. bv_ro has no setter, which makes
// it the read-only variable.
void VMTest::SetUp() {
  Error_ResetState();
  Run_CommandLineFlags.headless = true;
  VMIgnoreErrors = false;
  VMErrorRaised = false;
  EnsureBuiltins();
  Variable_BuiltIn_Init();
  Variable_BuiltIn_Add("bv_rw", GetRw, SetRw);
  Variable_BuiltIn_Add("bv_ro", GetRo, nullptr);
  Variable_InitGlobalSetMap();
  g_builtinRw = 0;

  Game_FormatLevel = 17;
  Code_Variable_Init(static_cast<int32_t>(std::size(kGlobalNames)), static_cast<int32_t>(std::size(kInstanceNames)));
  for (size_t i = 0; i < std::size(kInstanceNames); ++i) Code_Variable_SetName(kInstanceNames[i], -1, int32_t(i));
  for (size_t i = 0; i < std::size(kGlobalNames); ++i) Code_Variable_SetName(kGlobalNames[i], -5, int32_t(i));
  VARI_LocalCount = 4;
  // Takes the longer of the two name tables, so an index from either one fits into the global
  // object.
  uint32_t globalSlots = std::max(std::size(kGlobalNames), std::size(kInstanceNames));
  GlobalObject = CObjectBase::Alloc(globalSlots, VALUE_UNSET, true);

  Object_Init();
  // The room must exist before the first instance, because AddInstance places it there. self_ is
  // created before other_, and tests that address instances by id depend on this order.
  Run_Room = new CGameRoom();
  int obj = AddObject("obj_player");
  self_ = AddInstance(obj);
  other_ = AddInstance(obj);
}

// Units go first, then the scripts that pointed at them, then instances, room and objects.
// Pointers into the code image and the string table are cleared as well, so the next test does not
// start with stale ones.
void VMTest::TearDown() {
  units_.clear();
  for (CScript* s : scripts_) {
    s->codeUnit = nullptr;  // owned by units_
    delete s;
  }
  delete[] Script_Items;
  Script_Items = nullptr;
  Script_Count = 0;
  Code_CalleesChanged();
  // The room owns what it lists; the rest are deleted here.
  for (CGameInstance* i : instances_) {
    // Active and deactivated instances are deleted together with the room. Deleting one of them
    // here too would free it twice.
    bool listed = Run_Room->HoldsActive(i);
    for (CGameInstance* d = Run_Room->m_pFirstDeactivated; d && !listed; d = d->m_pNext) listed = d == i;
    if (listed) continue;
    // The id is taken out of the lookup before the instance is deleted, so the lookup does not
    // keep a dangling pointer.
    Instance_RemoveId(i);
    delete i;
  }
  delete Run_Room;
  Run_Room = nullptr;
  PendingObjectChangeList.clear();
  PendingActivationList.clear();
  Object_FreeAll();
  CObjectBase::Free(GlobalObject);
  GlobalObject = nullptr;
  Variable_BuiltIn_Free();
  Strg_Count = 0;
  Strg_Offsets = nullptr;
  GameFile.base = nullptr;
  Code_ClearEntries();
}

int VMTest::AddObject(const char* name, int parent) {
  int index = Object_Add();
  CGameObject* o = Object_Get(index);
  o->SetName(name);
  o->m_parentIndex = parent;
  // Links are rebuilt after each object, so a new child counts as a descendant of its parent at
  // once.
  Object_LinkParents();
  return index;
}

// A negative id takes the next number in sequence. An explicit id does not move that sequence, so
// it should lie clear of the numbers still to be handed out.
CGameInstance* VMTest::AddInstance(int objectIndex, int id) {
  auto* i = new CGameInstance(id >= 0 ? id : nextId_++, objectIndex, true, 0, 0);
  Run_Room->PlaceActive(i);
  Instance_AddId(i);
  instances_.push_back(i);
  return i;
}

// Uses the position in the name table as the cell index, without the 100000 that Load adds for
// bytecode. Unknown names give null.
SValue* VMTest::InstanceVar(CObjectBase* object, const char* name) {
  for (size_t i = 0; i < std::size(kInstanceNames); ++i)
    if (std::strcmp(kInstanceNames[i], name) == 0) return Variable_Cell(object, int32_t(i));
  return nullptr;
}

SValue* VMTest::GlobalVar(const char* name) {
  for (size_t i = 0; i < std::size(kGlobalNames); ++i)
    if (std::strcmp(kGlobalNames[i], name) == 0) return Variable_Cell(GlobalObject, int32_t(i));
  return nullptr;
}

// Assembles the source, adds its scripts to those of earlier calls and returns the first unit, or
// null when assembly fails. Scripts from earlier calls stay callable.
CCodeUnit* VMTest::Load(const std::string& source) {
  SAsmResult assembled = Asm_Assemble(source);
  EXPECT_TRUE(assembled.ok) << assembled.error;
  if (!assembled.ok) return nullptr;
  SAsmProgram& program = assembled.program;

  // Scripts first, so that calls resolve to them.
  size_t firstScript = scripts_.size();
  for (SAsmUnit& u : program.units) {
    if (u.name.rfind("scr_", 0) != 0) continue;
    auto* script = new CScript();
    scriptNames_.push_back(u.name);
    scripts_.push_back(script);
  }
  delete[] Script_Items;
  Code_CalleesChanged();
  Script_Count = static_cast<int32_t>(scripts_.size());
  Script_Items = new CScript*[scripts_.size() + 1];
  // The new table lists old and new scripts alike. Name pointers are set again for the old ones
  // too, since adding names can move the stored strings.
  for (size_t i = 0; i < scripts_.size(); ++i) {
    Script_Items[i] = scripts_[i];
    scripts_[i]->name = scriptNames_[i].c_str();
  }

  for (SAsmUnit& u : program.units) {
    std::string error;
    bool ok = Asm_Resolve(
        u,
        [&](const std::string& name, AsmScope scope) -> int32_t {
          if (scope == AsmScope::Builtin) return Variable_BuiltIn_Find(name.c_str());
          if (scope == AsmScope::Local) {
            for (size_t i = 0; i < u.localNames.size(); ++i)
              if (u.localNames[i] == name) return int32_t(100000 + i);
            return -1;
          }
          if (scope == AsmScope::Global) {
            for (size_t i = 0; i < std::size(kGlobalNames); ++i)
              if (name == kGlobalNames[i]) return int32_t(100000 + i);
            return -1;
          }
          // A built-in variable takes precedence over an instance name spelled the same way.
          int32_t builtin = Variable_BuiltIn_Find(name.c_str());
          if (builtin >= 0) return builtin;
          for (size_t i = 0; i < std::size(kInstanceNames); ++i)
            if (name == kInstanceNames[i]) return int32_t(100000 + i);
          return -1;
        },
        [](const std::string& name) {
          int32_t index = -1;
          return Code_Function_Find(name.c_str(), index) ? index : -1;
        },
        &error);
    EXPECT_TRUE(ok) << error;
  }

  // The game data image: per unit a name, a CODE entry of the new layout and the bytecode.
  images_.push_back(std::make_unique<SCodeImage>());
  CodeImage_Build(program, *images_.back());
  // Installed before the units are made, because a unit is given just its index and has to find
  // its code through the current image.
  CodeImage_Install(*images_.back());

  CCodeUnit* first = nullptr;
  size_t scriptIndex = firstScript;
  for (size_t i = 0; i < program.units.size(); ++i) {
    auto unit = std::make_unique<CCodeUnit>(int32_t(i), false);
    if (!first) first = unit.get();
    // Pairs units with scripts by order, so this prefix test must match the one that created the
    // scripts. With two scripts from an earlier call, the first new one is number 2.
    if (program.units[i].name.rfind("scr_", 0) == 0) scripts_[scriptIndex++]->codeUnit = unit.get();
    units_.push_back(std::move(unit));
  }
  // Announced a second time because the scripts had no code unit yet when the table was replaced
  // above.
  Code_CalleesChanged();
  return first;
}

// The result starts as the real -12345, so a test can tell a value the run returned from one it
// did not write.
SValue VMTest::RunUnit(CCodeUnit* unit, CObjectBase* self, CObjectBase* other, int argc, SValue* args) {
  SValue result;
  result.val = -12345;
  result.flags = 0;
  result.kind = VALUE_REAL;
  // Each unit runs as a run of its own: a game that an earlier unit's fatal
  // error ended (with an exit game) runs no code until its run is over.
  VM_Finalise(0);
  VM_ExecuteCode(unit, self ? self : self_, other ? other : other_, &result, nullptr, argc, args, 0, nullptr);
  return result;
}

SValue VMTest::Run(const std::string& source, CObjectBase* self, CObjectBase* other) {
  CCodeUnit* unit = Load(source);
  // Load has already recorded the assembly error as a test failure, so an empty value is enough
  // here.
  if (!unit) return SValue{};
  return RunUnit(unit, self, other);
}
