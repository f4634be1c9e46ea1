#include "interpreter/interpreter_services.h"

#include <cstring>
#include <string>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/value.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_frame.h"
#include "runner/game_data.h"
#include "runner/game_globals.h"
#include "runner/run_paths.h"
#include "runner/run_state.h"


const char* Variable_GetWorkingDirectory() {
  if (!Run_WorkingDirectory && Run_GameFilePath) {
    const char* path = Run_GameFilePath;
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (!slash || (back && back > slash)) slash = back;
    std::string directory = slash ? std::string(path, slash + 1) : std::string();
    Run_SetString(Run_WorkingDirectory, directory.c_str());
  }
  return Run_WorkingDirectory;
}

// Least bodies of the script table's loading and preparation: the SCPT chunk
// (bounds-checked) and the run of the global initialisation codes.
void Script_FreeTable() {
  for (int32_t i = 0; i < Script_Count; ++i) delete Script_Items[i];
  MemoryManager::Free(Script_Items);
  Script_Items = nullptr;
  Script_Count = 0;
}

void Script_Free() { Script_FreeTable(); }

int32_t Script_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  Script_FreeTable();
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  if (size < 4 || !view.ReadU32(offset, count) || uint64_t(count) * 4 > size - 4) {
    GameFile_Damaged("The script list does not fit its chunk");
    return 1;
  }
  Script_Items = static_cast<CScript**>(
      MemoryManager::Alloc(uint64_t(count ? count : 1) * sizeof(CScript*), __FILE__, __LINE__, true));
  Script_Count = int32_t(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = view.U32(offset + 4 + 4 * i);
    if (entry == 0) continue;
    const char* name;
    if (!view.Contains(entry, 8) || !view.ReadString(view.U32(entry), name)) {
      GameFile_Damaged("Script %u lies outside the file", i);
      return 1;
    }
    auto* script = new CScript();
    script->name = name;
    script->codeIndex = int32_t(view.U32(entry + 4));
    Script_Items[i] = script;
  }
  return 1;
}

bool Script_Prepare() {
  for (int32_t i = 0; i < Script_Count; ++i) {
    CScript* script = Script_Items[i];
    if (!script) continue;
    if (!Code_HasChunk || script->codeIndex < 0 || uint32_t(script->codeIndex) >= Code_EntryCount) {
      std::string text = std::string("COMPILATION ERROR in Script: ") + (script->name ? script->name : "") + "\n";
      Error_Show(text.c_str(), true);
      return false;
    }
    script->codeUnit = new CCodeUnit(script->codeIndex, false);
  }
  for (uint32_t i = 0; i < Glob_Count; ++i) {
    CCodeUnit unit(Glob_CodeIndexes[i], false);
    SValue result{};
    result.kind = VALUE_UNDEFINED;
    VM_ExecuteCode(&unit, GlobalObject, GlobalObject, &result, nullptr, 0, nullptr, 0, nullptr);
    SValue_Free(result);
  }
  return true;
}
void VM_ResetBreakpoints() {}
void VM_FreeAllObjects() {}
void VM_ResetObjectPools() {}
int64_t VM_Finalise(int64_t value) { return value; }

bool VM_TraceFlag = false;
bool VM_MultithreadGC = true;
