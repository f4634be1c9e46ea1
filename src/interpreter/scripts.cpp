// The script table.
#include "interpreter/scripts.h"

#include <cstdio>
#include <cstring>

#include "foundation/console.h"
#include "foundation/game_file.h"
#include "foundation/hash_map.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_break.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"

int32_t Script_Count = 0;
int32_t Script_Capacity = 0;
CScript** Script_Items = nullptr;
char** Script_Names = nullptr;

namespace {

// A text of the loaded game data at a file offset, or null when the offset
// is 0 or the text does not lie inside the file.
const char* FileText(uint32_t offset) {
  const char* text = nullptr;
  if (offset == 0 || !Wad_View().ReadString(offset, text)) return nullptr;
  return text;
}

const char* PendingErrorText() { return ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : ""; }

// Name -> the last script of that name, for the table the SCPT reader filled
// (the one that has name copies). Rebuilt on the first lookup after the table
// changed, so a game of many scripts resolves its calls in linear time.
struct SNameIndex {
  CStringHashMap* map = nullptr;
  CScript** items = nullptr;  // the table it was built for
  int32_t count = 0;
  bool stale = true;
};
SNameIndex g_nameIndex;

void NamesChanged() { g_nameIndex.stale = true; }

void ForgetNameIndex() {
  delete g_nameIndex.map;
  g_nameIndex = SNameIndex{};
}

// Whether lookups may use the index (after building it when needed). Tables
// filled in place by other code (no name copies) are searched instead.
bool UseNameIndex() {
  if (!Script_Names || !Script_Items || Script_Count <= 0) return false;
  SNameIndex& x = g_nameIndex;
  if (!x.stale && x.map && x.items == Script_Items && x.count == Script_Count) return true;
  if (x.map) x.map->Clear();
  else x.map = new CStringHashMap(128);
  for (int32_t i = 0; i < Script_Count; ++i) {
    if (!Script_Items[i]) continue;
    const char* name = Script_GetName(i);
    if (int32_t* at = x.map->Find(name)) *at = i;
    else x.map->Insert(name, i);
  }
  x.items = Script_Items;
  x.count = Script_Count;
  x.stale = false;
  return true;
}

void GrowTable(int32_t count) {
  if (count <= Script_Capacity) return;
  auto* items = static_cast<CScript**>(MemoryManager::Alloc(uint64_t(count) * sizeof(CScript*), __FILE__, __LINE__, true));
  auto* names = static_cast<char**>(MemoryManager::Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, true));
  if (Script_Items) std::memcpy(items, Script_Items, size_t(Script_Capacity) * sizeof(CScript*));
  if (Script_Names) std::memcpy(names, Script_Names, size_t(Script_Capacity) * sizeof(char*));
  MemoryManager::Free(Script_Items);
  MemoryManager::Free(Script_Names);
  Script_Items = items;
  Script_Names = names;
  Script_Capacity = count;
}

}  // namespace

CScript::~CScript() {
  Code_CalleesChanged();
  delete codeUnit;
  VM_Free(text);
}

void CScript::Load(const uint8_t* entry) {
  uint32_t nameOffset, second;
  std::memcpy(&nameOffset, entry, 4);
  std::memcpy(&second, entry + 4, 4);
  name = FileText(nameOffset);
  Code_CalleesChanged();
  delete codeUnit;
  codeUnit = nullptr;
  VM_Free(text);
  text = nullptr;
  codeIndex = 0;
  if (Code_HasChunk) codeIndex = static_cast<int32_t>(second);
  else text = VM_StrDup(FileText(second));
}

bool CScript::LinkCode() {
  if (!Code_HasChunk) return false;
  Code_CalleesChanged();
  delete codeUnit;
  codeUnit = new CCodeUnit(codeIndex, false);
  return true;
}

char* CScript::GetText() const { return VM_StrDup(!Code_HasChunk && text ? text : ""); }

namespace {
void ClearSlot(int32_t i) {
  NamesChanged();
  Code_CalleesChanged();
  delete Script_Items[i];
  Script_Items[i] = nullptr;
  if (Script_Names) {
    VM_Free(Script_Names[i]);
    Script_Names[i] = nullptr;
  }
}
}  // namespace

int32_t Script_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  if (!Wad_ReadPointerList(view, offset, size, "script", count)) return 1;
  NamesChanged();
  Code_CalleesChanged();
  GrowTable(static_cast<int32_t>(count));
  // A later chunk with fewer scripts must not strand the records beyond it.
  for (int32_t i = static_cast<int32_t>(count); i < Script_Count; ++i) ClearSlot(i);
  Script_Count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = view.U32(offset + 4 + 4 * i);
    if (entry == 0) {
      ClearSlot(static_cast<int32_t>(i));
      continue;
    }
    if (!view.Contains(entry, 8)) {
      GameFile_Damaged("Script %u lies outside the file", i);
      return 1;
    }
    auto* script = new CScript("");
    script->Load(view.base + entry);
    delete Script_Items[i];
    Script_Items[i] = script;
    VM_Free(Script_Names[i]);
    // An entry without a name gets the empty name.
    Script_Names[i] = VM_StrDup(script->name ? script->name : "");
  }
  return 1;
}

void Script_FreeTable() {
  Code_CalleesChanged();
  for (int32_t i = 0; i < Script_Count; ++i) ClearSlot(i);
  MemoryManager::Free(Script_Items);
  MemoryManager::Free(Script_Names);
  Script_Items = nullptr;
  Script_Names = nullptr;
  Script_Count = Script_Capacity = 0;
  ForgetNameIndex();
}

// The name copies go with their records in both: a new chunk pass frees them too.
void Script_FreeAll() { Script_FreeTable(); }

void Script_Free() { Script_FreeAll(); }

bool Script_Prepare() {
  for (int32_t i = 0; i < Script_Count; ++i) {
    CScript* script = Script_Items[i];
    if (!script) continue;
    if (!script->LinkCode()) {
      char text[kMessageBytes];
      const SReportName name = Error_ReportName(Script_GetName(i), kMessageNameLimit);
      std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %.*s%s\n%s", name.length, name.text, name.marker,
                    PendingErrorText());
      Error_Show(text, true);
      return false;
    }
    // Malformed bytecode is a load error, reported before anything runs.
    if (!Code_PrepareUnit(script->codeUnit)) return false;
  }
  for (uint32_t i = 0; i < Glob_Count; ++i) {
    CCodeUnit unit(Glob_CodeIndexes[i], false);
    if (!Code_PrepareUnit(&unit)) return false;
    SValue result{};
    result.kind = VALUE_UNDEFINED;
    auto* global = reinterpret_cast<CGameInstance*>(GlobalObject);
    Code_Execute(global, global, &unit, &result, 0);
    SValue_Clear(result);
  }
  if (!Game_ObjectRuntime) return true;

  while (VM_Debugger.waitingForStart() && !VM_Debugger.breakpointsReceived()) VM_Debugger.tick();
  for (int32_t i = 0; i < Script_Count; ++i) {
    CScript* script = Script_Items[i];
    if (!script || !script->codeUnit || script->codeUnit->entryOffset != 0) continue;
    SValue result{};
    result.kind = VALUE_UNDEFINED;
    Script_Perform(i, GlobalObject, GlobalObject, 0, &result, nullptr);
    SValue_Clear(result);
  }
  return true;
}

int32_t Script_Number() { return Script_Count; }

CScript* Script_Data(int32_t index) {
  if (index < 0 || index >= Script_Count || !Script_Items) return nullptr;
  return Script_Items[index];
}

bool Script_Exists(int32_t index) { return Script_Data(index) != nullptr; }

const char* Script_GetName(int32_t index) {
  CScript* script = Script_Data(index);
  if (!script) return "<undefined>";
  if (Script_Names && Script_Names[index]) return Script_Names[index];
  return script->name ? script->name : "<undefined>";
}

int Script_Find(const char* name) {
  if (!name) return -1;
  if (UseNameIndex()) {
    const int32_t* at = g_nameIndex.map->Find(name);
    return at ? *at : -1;
  }
  for (int32_t i = Script_Count - 1; i >= 0; --i)
    if (Script_Items[i] && std::strcmp(Script_GetName(i), name) == 0) return i;
  return -1;
}

CScript* Script_FindSharedOwner(const char* name) {
  int index = Script_Find(name);
  if (index < 0) return nullptr;
  CCodeUnit* unit = Script_Items[index]->codeUnit;
  if (!unit || !unit->code) return nullptr;
  const uint8_t* code = unit->code->code;
  for (int32_t i = Script_Count - 1; i >= 0; --i) {
    CScript* s = Script_Items[i];
    if (s && s->codeUnit && s->codeUnit->code && s->codeUnit->entryOffset == 0 && s->codeUnit->code->code == code)
      return s;
  }
  return nullptr;
}

bool Script_Perform(int32_t index, CObjectBase* self, CObjectBase* other, int32_t argc, SValue* result,
                    SScriptArguments* arguments) {
  CScript* script = Script_Data(index);
  if (!script) return false;
  CCodeUnit* unit = script->codeUnit;
  if (unit && unit->code && unit->code->size == 0) return true;

  SValue* items = arguments ? arguments->items : nullptr;
  if (!items) argc = 0;
  // The run takes its own copy of the arguments; until then the caller's
  // stay current, so the frame records them as the level it was called from
  // (where an exception that leaves the frame finds them again).

  bool ok = true;
  if (unit && unit->code) {
    VMErrorRaised = false;
    VM_ExecuteCode(unit, self, other, result, nullptr, argc, items, 0, nullptr);
    ok = !VMErrorRaised;
  }
  if (!ok) {
    char text[kMessageBytes];
    const SReportName name = Error_ReportName(script->name ? script->name : "<undefined>", kMessageNameLimit);
    std::snprintf(text, sizeof text, "In script %.*s%s:\n%s", name.length, name.text, name.marker,
                  PendingErrorText());
    SValue record{};
    SValue_InitString(record, text);
    if (ErrorLast) SRefString::Release(ErrorLast);
    ErrorLast = record.pRefString;
  }
  for (int32_t i = 0; i < argc; ++i) SValue_Clear(items[i]);
  return ok;
}
