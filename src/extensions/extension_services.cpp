/*
 * Makes extension functions callable by id. Extension_Prepare goes over the loaded packages once
 * and fills g_tables, which hold a function, a dispatch kind and a native index for each id.
 * Extension_Call looks the id up there and passes the call to Extension_CallObjC, which splits the
 * arguments into texts and reals for the bridge and stores what comes back. The tables hold plain
 * pointers into Extension_Packages, so Extension_Clear empties both together, and a new load needs
 * a new preparation.
 */
#include "extensions/extension_services.h"

#include <cstring>
#include <vector>

#include "extensions/extension_bridge.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/constants.h"

namespace {

// Three parallel lists indexed by id, each highestId + 1 long. They start with one unused entry,
// so that id 0 can be looked up before preparation and is found not callable.
struct SIdTables {
  int32_t highestId = 0;
  std::vector<CExtensionFunction*> functions = {nullptr};
  std::vector<int32_t> dispatch = {kExtensionDispatchNone};
  std::vector<int32_t> native = {-1};
};
SIdTables g_tables;
// Packages preparation dropped: out of the table, kept until the next load.
std::vector<std::unique_ptr<CExtensionPackage>> g_dropped;

bool InTable(int32_t id) { return id >= 0 && id <= g_tables.highestId; }

// Every kept function in package, file and function order.
template <typename Visit>
void ForEachFunction(Visit visit) {
  for (auto& package : Extension_Packages) {
    if (!package) continue;
    for (auto& file : package->files) {
      if (!file) continue;
      for (auto& function : file->functions) {
        if (function) visit(*package, *file, *function);
      }
    }
  }
}

}  // namespace

void Extension_Clear() {
  Extension_Packages.clear();
  g_dropped.clear();
  g_tables = SIdTables();
}

int32_t Extension_HighestId() { return g_tables.highestId; }
// An id outside the tables gives -1, while a gap between used ids gives kExtensionDispatchNone.
int32_t Extension_DispatchKind(int32_t id) { return InTable(id) ? g_tables.dispatch[size_t(id)] : -1; }
int32_t Extension_NativeIndex(int32_t id) { return InTable(id) ? g_tables.native[size_t(id)] : -1; }
CExtensionFunction* Extension_FunctionOfId(int32_t id) {
  return InTable(id) && g_tables.dispatch[size_t(id)] != kExtensionDispatchNone ? g_tables.functions[size_t(id)]
                                                                                 : nullptr;
}

// Has to run after Extension_Load and before any call by id. Answers true on every path.
bool Extension_Prepare() {
  for (auto& package : Extension_Packages) {
    if (!package) continue;
    if (package->name && *package->name == "ZanthePlay") {
      // The move leaves a null slot behind, which later passes skip, so the other packages keep
      // their positions.
      g_dropped.push_back(std::move(package));
      continue;
    }
    for (auto& file : package->files) {
      if (!file) continue;
      for (auto& constant : file->constants) {
        if (constant && constant->name) Code_Constant_AddChecked(constant->name->c_str());
      }
    }
  }
  // Ids above the limit are left out, so that one stray id cannot set the size of the tables. Ids
  // 3 and 7 give a highest of 7 and eight entries; no functions at all give one entry.
  int32_t highest = 0;
  ForEachFunction([&](CExtensionPackage&, CExtensionFile&, CExtensionFunction& f) {
    if (f.id > highest && f.id <= kExtensionMaxId) highest = f.id;
  });
  g_tables = SIdTables();
  g_tables.highestId = highest;
  g_tables.functions.assign(size_t(highest) + 1, nullptr);
  g_tables.dispatch.assign(size_t(highest) + 1, kExtensionDispatchNone);
  g_tables.native.assign(size_t(highest) + 1, -1);
  ForEachFunction([&](CExtensionPackage& package, CExtensionFile& file, CExtensionFunction& f) {
    // Set before the id check, so functions that are not callable know their package too.
    f.owner = &package;
    if (f.id < 0 || f.id > kExtensionMaxId) {
      DebugConsole->Output("Extension function %s has id %d outside 0..%d; it is not callable\n",
                           f.name ? f.name->c_str() : "(null)", f.id, kExtensionMaxId);
      return;
    }
    int32_t stringArguments[kExtensionMaxArguments] = {};
    for (int32_t k = 0; k < kExtensionMaxArguments - 1; ++k)
      stringArguments[k] = f.GetArgumentType(k) == kExtensionTypeString ? 1 : 0;
    // When two functions share an id, the later one in package order replaces the earlier.
    g_tables.functions[size_t(f.id)] = &f;
    g_tables.native[size_t(f.id)] =
        External_LoadFunction(ExtensionText_Get(file.fileName), f.GetExternalName(), f.kind == 12 ? 0 : 1,
                              f.argumentCount, stringArguments, f.returnType == kExtensionTypeString);
    g_tables.dispatch[size_t(f.id)] = kExtensionDispatchBridge;
  });
  return true;
}

// False means that the id is not callable and that result was not touched. True means that the
// call was dealt with, which includes the refusal of too many arguments, where result becomes the
// real 0.
bool Extension_Call(int32_t id, int32_t argc, SValue* args, SValue* result) {
  if (!InTable(id)) return false;
  const int32_t kind = g_tables.dispatch[size_t(id)];
  if (kind != kExtensionDispatchBridge && kind != kExtensionDispatchNative) return false;
  if (argc > kExtensionMaxArguments) {
    DebugConsole->Output("Extension function %d called with %d arguments; at most %d are passed\n", id, argc,
                         kExtensionMaxArguments);
    SValue_SetReal(*result, 0.0);
    return true;
  }
  if (kind == kExtensionDispatchBridge) Extension_CallObjC(id, argc, args, result);
  else External_Call(g_tables.native[size_t(id)], argc, args, *result);
  return true;
}

void Extension_CallObjC(int32_t id, int32_t argc, SValue* args, SValue* result) {
  if (!InTable(id) || !g_tables.functions[size_t(id)]) {
    DebugConsole->Output("Attempting to call extension function with invalid index %d with max %d\n", id,
                         g_tables.highestId);
    return;
  }
  // Extension_Call refuses a longer list before it gets here; a direct caller has it cut to the
  // size of the arrays below.
  if (argc > kExtensionMaxArguments) argc = kExtensionMaxArguments;
  const CExtensionFunction& f = *g_tables.functions[size_t(id)];
  const char* texts[kExtensionMaxArguments] = {};
  double reals[kExtensionMaxArguments] = {};
  int32_t declared[kExtensionMaxArguments] = {};
  // The value's own kind decides which array it goes into, while the declared type goes along to
  // choose the method. A real 5 passed for a declared string leaves its text null, which the
  // bridge hands over as an empty text.
  for (int32_t i = 0; i < argc; ++i) {
    declared[i] = f.GetArgumentType(i);
    switch (args[i].kind) {
      case VALUE_REAL:
      case VALUE_INT32:
      case VALUE_INT64: reals[i] = Arg_GetReal(args, i); break;
      case VALUE_STRING: texts[i] = Arg_GetString(args, i); break;
      // A pointer is not handed over as a text: nothing says it points at one.
      default: break;
    }
  }
  // These defaults stand when the bridge finds no object or method, so a failed call gives the
  // real 0.
  double outReal = 0.0;
  ExtensionText outText;
  CallExtensionMethod(f.owner ? f.owner->GetClassName() : nullptr, f.GetExternalName(), id, argc, texts, reals,
                      declared, outReal, outText);
  // A text wins over the number; without one the real is stored, also when a text method answered
  // no text.
  if (outText) SValue_SetString(*result, outText->c_str());
  else SValue_SetReal(*result, outReal);
}

// A function with a negative id does not end the search, which goes on with the next package. -1
// means that no package has a usable one, and a null name ends there too.
int Extension_FindFunction(const char* name) {
  for (auto& package : Extension_Packages) {
    if (!package) continue;
    // The first function of that name in the package; it answers when its id is 0 or more.
    if (CExtensionFunction* f = package->FindFunction(name); f && f->id >= 0) return f->id;
  }
  return -1;
}

// Answers -1 for every function, so that is what preparation stores as each native index.
int32_t External_LoadFunction(const char*, const char*, int32_t, int32_t, const int32_t*, bool) { return -1; }

void External_Call(int32_t, int32_t, SValue*, SValue& result) { SValue_SetReal(result, 0.0); }

void External_Free(const char*) {}
