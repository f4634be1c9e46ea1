/*
 * Holds the game's paths in a table that owns them, a path's index being its handle. Deleting
 * leaves a null slot and new paths go at the end, so other indices stay valid until the table is
 * freed or loaded again. Names lie in a second list that must change together with the first.
 */
#include "world/path_table.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/game_file.h"
#include "world/path.h"

namespace {

std::vector<CPath*> g_Paths;
std::vector<std::optional<std::string>> g_PathNames;  // parallel to g_Paths

void FreeTable() {
  for (CPath* path : g_Paths) delete path;
  g_Paths.clear();
  g_PathNames.clear();
}

// Takes ownership of path. Empty slots are not used again; the name comes from the new index, so
// slot 7 is "__newpath7".
int32_t AppendPathSlot(CPath* path) {
  int32_t index = int32_t(g_Paths.size());
  g_Paths.push_back(path);
  g_PathNames.emplace_back("__newpath" + std::to_string(index));
  return index;
}

}  // namespace

// The table starts empty; nothing is held before the game data is read.
void Path_Reset() { FreeTable(); }
void Path_Init() { FreeTable(); }
void Path_FreeAll() { FreeTable(); }

int32_t Path_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  if (!Wad_ReadPointerList(view, offset, size, "path", count)) return 1;
  // The old table goes only once the pointer list has been read. Both lists then get their full
  // size, so a damaged record leaves the paths before it in place and null slots from there on.
  FreeTable();
  g_Paths.resize(count, nullptr);
  g_PathNames.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = view.U32(offset + 4 + 4 * i);
    // A zero offset marks an empty slot, which still takes up its index.
    if (record == 0) continue;
    const char* name = nullptr;
    if (!view.Contains(record, 4) || !view.ReadString(view.U32(record), name)) {
      GameFile_Damaged("Path %u lies outside the file", i);
      return 1;
    }
    auto* path = new CPath();
    if (!path->LoadFromChunk(view, record)) {
      delete path;
      return 1;
    }
    g_Paths[i] = path;
    g_PathNames[i] = name ? name : "";
  }
  return 1;
}

int32_t Path_Count() { return int32_t(g_Paths.size()); }

bool Path_Exists(int32_t index) { return index >= 0 && index < Path_Count() && g_Paths[size_t(index)]; }

CPath* Path_Get(int32_t index) { return index >= 0 && index < Path_Count() ? g_Paths[size_t(index)] : nullptr; }

const char* Path_GetName(int32_t index) {
  if (!Path_Exists(index) || !g_PathNames[size_t(index)]) return "<undefined>";
  return g_PathNames[size_t(index)]->c_str();
}

int32_t Path_Find(const char* name) {
  if (!name) return -1;
  // With equal names the lowest index wins; empty slots are passed over.
  for (size_t i = 0; i < g_Paths.size(); ++i) {
    if (g_Paths[i] && g_PathNames[i] && *g_PathNames[i] == name) return int32_t(i);
  }
  return -1;
}

int32_t Path_Add() { return AppendPathSlot(new CPath()); }

bool Path_Delete(int32_t index) {
  if (!Path_Exists(index)) return false;
  delete g_Paths[size_t(index)];
  g_Paths[size_t(index)] = nullptr;
  g_PathNames[size_t(index)].reset();
  return true;
}

int32_t Path_Duplicate(int32_t index) {
  if (!Path_Exists(index)) return -1;
  auto* copy = new CPath();
  copy->Assign(g_Paths[size_t(index)]);
  // The copy gets a fresh name, not that of its source.
  return AppendPathSlot(copy);
}

bool Path_Assign(int32_t target, int32_t source) {
  if (!Path_Exists(source) || target < 0 || target >= Path_Count()) return false;
  if (target == source) {
    Error_ShowRuntime("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  // A reference, so a path made for an empty slot is stored in the table itself.
  CPath*& slot = g_Paths[size_t(target)];
  if (!slot) slot = new CPath();
  slot->Assign(g_Paths[size_t(source)]);
  return true;
}
