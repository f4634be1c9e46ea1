// The code chunks of a written game: CODE (in the current layout or the old
// one with the old opcode numbering), VARI and FUNC with their occurrence
// chains across units, SCPT and GLOB.
#include <algorithm>
#include <map>
#include <tuple>

#include "game_writer_internal.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_instruction.h"
#include "runner/game_header.h"

namespace gamewriter {

namespace {

constexpr uint32_t kOperandFollows = 1u << 30;

std::string UnitName(const SGameCode& code, size_t index) {
  if (code.kind == "script") return "vnl_Script_" + code.name;
  if (code.kind == "global_init") return "vnl_GlobalScript_" + std::to_string(index);
  return code.name;
}

bool NewLayout(const SGameDescription& g) { return g.formatLevel > 14; }

// The object runtime keeps values of its own under the first two member
// ids: id 0 a function's prototype object (an array's constructor holder,
// an accessor's getter), id 1 an array's or arguments object's element store
// (an accessor's setter). An object-runtime game therefore names them before
// any member of its own: "prototype" is id 0, so scripts read and write a
// constructor's prototype by that name, and id 1 gets a name no script can
// write as a member (for-in and JSON pass over "[[" names), so the game's
// own members start at id 2 and never read the runtime's values.
// There the global object's properties are members too (the runtime binds
// its globals by member id), so a global name takes the slot of the same
// member name: one numbering, as older files have one flat list.
constexpr const char* kRuntimeMemberNames[] = {"prototype", "[[Elements]]"};

bool ObjectRuntime(const SGameDescription& g) {
  return g.formatLevel >= 8 && (g.windowFlags & WINDOW_FLAG_OBJECT_RUNTIME) != 0;
}

// A call of the object runtime puts its arguments object (null when the code
// wants none) in the first cell of its locals, where an inner function's
// read of an outer argument finds it; that cell is named "arguments" and a
// unit's own locals take the cells after it. (In older files locals are
// numbered by the flat list, which names "prototype" first.)
constexpr const char* kArgumentsLocal = "arguments";

int32_t FirstLocalSlot(const SGameDescription& g) { return ObjectRuntime(g) && NewLayout(g) ? 1 : 0; }

// Whether the variable at a unit's byte offset is read or written on an
// object value (o.name), whose name is a member of the object whatever else
// it names.
bool OnObjectValue(const SAsmUnit& unit, uint32_t offset) {
  const uint32_t word = unit.words[offset / 4], variable = unit.words[offset / 4 + 1];
  return VarWord_SelectorImmediate(variable) && int16_t(word & 0xFFFF) == SEL_OBJECT_VALUE;
}

// The old opcode numbering (format levels up to 14) of a current word.
bool ToOldWord(uint32_t word, uint32_t& old) {
  uint32_t opcode = (word >> 24) & 0x1F;
  uint32_t previous;
  if (opcode == 0) previous = 0;
  else if (opcode >= 5 && opcode <= 20) previous = opcode - 4;
  else if (opcode == 21) previous = 16 + ((word >> 8) & 0xF);
  else if (opcode >= 22 && opcode <= 29) previous = opcode + 1;
  else if (opcode == 30 || opcode == 31) previous = 31;  // old files pop with the break opcode
  else return false;
  if (opcode == 21) {
    // The comparison kind lives in the old opcode, bits 24 to 31.
    old = (word & 0x00FFFFFFu) | previous << 24;
  } else {
    old = (word & ~(0x1Fu << 24)) | previous << 24;
  }
  return true;
}

// One occurrence of a name: the unit and the byte offset of its instruction.
struct SOccurrence {
  size_t unit;
  uint32_t offset;
};

// A VARI entry: the name with its scope and index, and where it is used.
struct SVariable {
  std::string name;
  int32_t scope;
  int32_t index;
  std::vector<SOccurrence> uses;
};

struct SFunction {
  std::string name;
  std::vector<SOccurrence> uses;
};

struct SCodeLayout {
  std::vector<std::vector<uint32_t>> words;  // per unit, with chains written
  std::vector<uint32_t> blobOffsets;         // per unit: bytecode offset in the CODE chunk
  std::vector<SVariable> variables;
  std::vector<SFunction> functions;
  int32_t globals = 0, instances = 0, locals = 0;
};

// Collects the names of all units with their scopes and slots.
void CollectNames(const SGameDescription& g, SCodeLayout& layout) {
  if (Variable_BuiltIn_Count() == 0) Variable_BuiltIn_Init();
  std::map<std::tuple<std::string, int32_t, int32_t>, size_t> variableIndex;
  std::map<std::string, int32_t> globalSlots, instanceSlots;
  std::map<std::string, size_t> functionIndex;
  const bool scoped = NewLayout(g);
  const bool objectRuntime = ObjectRuntime(g);
  std::map<std::string, int32_t>& globalNumbering = objectRuntime ? instanceSlots : globalSlots;
  // The entry of a name in a slot, added (with no uses) when new.
  auto entryFor = [&](const std::string& name, int32_t scope, int32_t index) -> SVariable& {
    auto [at, added] = variableIndex.emplace(std::make_tuple(name, scope, index), layout.variables.size());
    if (added) layout.variables.push_back({name, scope, index, {}});
    return layout.variables[at->second];
  };
  if (objectRuntime) {
    // Listed first, with no uses of their own (code that names "prototype"
    // joins its entry): older files number every name by its entry.
    for (const char* name : kRuntimeMemberNames) {
      const int32_t index = scoped ? int32_t(instanceSlots.size()) : 0;
      if (scoped) instanceSlots.emplace(name, index);
      entryFor(name, scoped ? VARIABLE_SCOPE_SELF : 0, index);
    }
  }
  const int32_t firstLocal = FirstLocalSlot(g);
  // The members named like built-in variables, entered after every other
  // entry: the loader resolves a built-in reference to a member of the same
  // name when its entry comes first, and code naming the built-in on self
  // keeps the built-in.
  std::vector<std::pair<std::string, SOccurrence>> builtinMembers;
  for (size_t u = 0; u < g.program.units.size(); ++u) {
    const SAsmUnit& unit = g.program.units[u];
    if (!unit.localNames.empty())
      layout.locals = std::max(layout.locals, firstLocal + int32_t(unit.localNames.size()));
    for (const SAsmVariableRef& ref : unit.variables) {
      int32_t scope = -6, index = -6;
      std::vector<uint32_t> offsets = ref.offsets;
      if (scoped) {
        switch (ref.scope) {
          case AsmScope::Global:
            scope = -5;
            index = globalNumbering.emplace(ref.name, int32_t(globalNumbering.size())).first->second;
            // The member list names the slot too, so that no member the
            // runtime adds later is given it.
            if (objectRuntime) entryFor(ref.name, VARIABLE_SCOPE_SELF, index);
            break;
          case AsmScope::Instance:
            if (Variable_BuiltIn_Find(ref.name.c_str()) < 0) {
              scope = -1;
              index = instanceSlots.emplace(ref.name, int32_t(instanceSlots.size())).first->second;
            } else if (objectRuntime) {
              // o.x of an object value is the object's own x (an instance
              // holds its built-in variables as members of those names).
              auto onObject = std::stable_partition(offsets.begin(), offsets.end(),
                                                    [&](uint32_t at) { return !OnObjectValue(unit, at); });
              if (onObject != offsets.end()) instanceSlots.emplace(ref.name, int32_t(instanceSlots.size()));
              for (auto at = onObject; at != offsets.end(); ++at) builtinMembers.push_back({ref.name, {u, *at}});
              offsets.erase(onObject, offsets.end());
            }
            break;
          case AsmScope::Local: {
            scope = -7;
            auto found = std::find(unit.localNames.begin(), unit.localNames.end(), ref.name);
            index = firstLocal + int32_t(found - unit.localNames.begin());
            break;
          }
          case AsmScope::Builtin:
            break;
        }
      } else {
        scope = index = 0;  // old files name each variable once, by name only
      }
      if (offsets.empty()) continue;
      SVariable& variable = entryFor(ref.name, scope, index);
      for (uint32_t offset : offsets) variable.uses.push_back({u, offset});
    }
    for (const SAsmFunctionRef& ref : unit.functions) {
      auto [at, added] = functionIndex.emplace(ref.name, layout.functions.size());
      if (added) layout.functions.push_back({ref.name, {}});
      for (uint32_t offset : ref.offsets) layout.functions[at->second].uses.push_back({u, offset});
    }
  }
  for (const auto& [name, use] : builtinMembers)
    entryFor(name, VARIABLE_SCOPE_SELF, instanceSlots.at(name)).uses.push_back(use);
  layout.globals = int32_t(globalNumbering.size());
  layout.instances = int32_t(instanceSlots.size());
}

// Writes each chain: every use's operand holds the byte distance to the next
// use in the file (in distanceBits low bits), the last one 0.
template <typename Uses>
void LinkChain(SCodeLayout& layout, Uses& uses, uint32_t distanceMask) {
  auto position = [&](const SOccurrence& o) { return int64_t(layout.blobOffsets[o.unit]) + o.offset; };
  std::sort(uses.begin(), uses.end(), [&](const SOccurrence& a, const SOccurrence& b) { return position(a) < position(b); });
  for (size_t i = 0; i < uses.size(); ++i) {
    uint32_t distance = i + 1 < uses.size() ? uint32_t(position(uses[i + 1]) - position(uses[i])) : 0;
    uint32_t& operand = layout.words[uses[i].unit][uses[i].offset / 4 + 1];
    operand = (operand & ~distanceMask) | (distance & distanceMask);
  }
}

SCodeLayout Layout(const SGameDescription& g) {
  SCodeLayout layout;
  CollectNames(g, layout);
  const size_t count = g.program.units.size();
  const bool newLayout = NewLayout(g);
  uint32_t position = 4 + 4 * uint32_t(count);
  if (newLayout) position += 20 * uint32_t(count);
  for (const SAsmUnit& unit : g.program.units) {
    if (!newLayout) position += 8;
    layout.blobOffsets.push_back(position);
    layout.words.push_back(unit.words);
    position += unit.ByteSize();
  }
  for (SVariable& variable : layout.variables) LinkChain(layout, variable.uses, newLayout ? 0x0FFFFFFFu : 0x1FFFFFFFu);
  for (SFunction& function : layout.functions) LinkChain(layout, function.uses, 0xFFFFFFFFu);
  if (!newLayout) {
    for (auto& words : layout.words) {
      for (size_t i = 0; i < words.size(); ++i) {
        uint32_t word = words[i];
        ToOldWord(word, words[i]);
        if (word & kOperandFollows) i += (word >> 16 & 0xF) == 0 || (word >> 16 & 0xF) == 3 ? 2 : 1;
      }
    }
  }
  return layout;
}

void WriteCode(CChunk& c, const SGameDescription& g, const SCodeLayout& layout) {
  const auto& units = g.program.units;
  c.U32(uint32_t(units.size()));
  if (NewLayout(g)) {
    uint32_t entries = 4 + 4 * uint32_t(units.size());
    for (size_t i = 0; i < units.size(); ++i) c.LocalRef(entries + 20 * uint32_t(i));
    for (size_t i = 0; i < units.size(); ++i) {
      const SAsmUnit& unit = units[i];
      c.StringRef(unit.name);
      c.U32(unit.ByteSize());
      c.U8(uint8_t(unit.localsCount));
      c.U8(uint8_t(unit.localsCount >> 8));
      c.U8(uint8_t(unit.ArgumentWord()));
      c.U8(uint8_t(unit.ArgumentWord() >> 8));
      c.I32(int32_t(layout.blobOffsets[i]) - int32_t(c.Size()));
      c.U32(unit.entryOffset);
    }
    for (const auto& words : layout.words) {
      for (uint32_t word : words) c.U32(word);
    }
    return;
  }
  uint32_t listAt = c.Size();
  c.Zeros(4 * units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    c.SetLocalRef(listAt + 4 * uint32_t(i), c.Size());
    c.StringRef(units[i].name);
    c.U32(units[i].ByteSize());
    for (uint32_t word : layout.words[i]) c.U32(word);
  }
}

void WriteVariables(CChunk& c, const SGameDescription& g, const SCodeLayout& layout) {
  const bool newLayout = NewLayout(g);
  if (newLayout) {
    c.I32(layout.globals);
    c.I32(layout.instances);
    c.I32(layout.locals);
  }
  for (const SVariable& variable : layout.variables) {
    c.StringRef(variable.name);
    if (newLayout) {
      c.I32(variable.scope);
      c.I32(variable.index);
    }
    c.U32(uint32_t(variable.uses.size()));
    if (variable.uses.empty()) {
      c.U32(0);  // a name without uses has no chain
      continue;
    }
    const SOccurrence& first = variable.uses.front();
    c.ChunkRef("CODE", layout.blobOffsets[first.unit] + first.offset);
  }
}

void WriteFunctions(CChunk& c, const SGameDescription& g, const SCodeLayout& layout) {
  const bool newLayout = NewLayout(g);
  if (newLayout) c.U32(uint32_t(layout.functions.size()));
  for (const SFunction& function : layout.functions) {
    c.StringRef(function.name);
    c.U32(uint32_t(function.uses.size()));
    const SOccurrence& first = function.uses.front();
    c.ChunkRef("CODE", layout.blobOffsets[first.unit] + first.offset);
  }
  if (!newLayout) return;
  std::vector<const SAsmUnit*> withLocals;
  for (const SAsmUnit& unit : g.program.units) {
    if (!unit.localNames.empty()) withLocals.push_back(&unit);
  }
  c.U32(uint32_t(withLocals.size()));
  const int32_t firstLocal = FirstLocalSlot(g);
  for (const SAsmUnit* unit : withLocals) {
    c.U32(uint32_t(firstLocal + unit->localNames.size()));
    c.StringRef(unit->name);
    for (int32_t slot = 0; slot < firstLocal + int32_t(unit->localNames.size()); ++slot) {
      c.U32(uint32_t(slot));
      c.StringRef(slot < firstLocal ? kArgumentsLocal : unit->localNames[size_t(slot - firstLocal)]);
    }
  }
}

}  // namespace

bool AssembleCode(SGameDescription& game, std::string& error) {
  if (game.code.empty()) return true;
  std::string text;
  for (size_t i = 0; i < game.code.size(); ++i) {
    text += ".unit " + UnitName(game.code[i], i) + "\n" + game.code[i].text;
  }
  SAsmResult result = Asm_Assemble(Asm_RewriteShapes(text, game.shapes));
  if (!result.ok) {
    error = "code: " + result.error;
    return false;
  }
  if (game.formatLevel <= 14) {
    for (const SAsmUnit& unit : result.program.units) {
      for (size_t i = 0; i < unit.words.size(); ++i) {
        uint32_t word = unit.words[i], old;
        if (!ToOldWord(word, old)) {
          error = "code: " + unit.name + " uses an instruction that format level " +
                  std::to_string(game.formatLevel) + " does not have";
          return false;
        }
        if (word & kOperandFollows) i += (word >> 16 & 0xF) == 0 || (word >> 16 & 0xF) == 3 ? 2 : 1;
      }
    }
  }
  game.program = std::move(result.program);
  return true;
}

void WriteCodeChunk(CChunk& c, const SGameDescription& g) {
  const std::string& id = c.Id();
  if (id == "SCPT") {
    std::vector<std::pair<std::string, uint32_t>> scripts;
    for (size_t i = 0; i < g.code.size(); ++i) {
      if (g.code[i].kind == "script") scripts.emplace_back(g.code[i].name, uint32_t(i));
    }
    c.U32(uint32_t(scripts.size()));
    uint32_t entries = 4 + 4 * uint32_t(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i) c.LocalRef(entries + 8 * uint32_t(i));
    for (const auto& [name, index] : scripts) {
      c.StringRef(name);
      c.U32(index);
    }
    return;
  }
  if (id == "GLOB") {
    std::vector<uint32_t> indexes;
    for (size_t i = 0; i < g.code.size(); ++i) {
      if (g.code[i].kind == "global_init") indexes.push_back(uint32_t(i));
    }
    c.U32(uint32_t(indexes.size()));
    for (uint32_t index : indexes) c.U32(index);
    return;
  }
  SCodeLayout layout = Layout(g);
  if (id == "CODE") WriteCode(c, g, layout);
  else if (id == "VARI") WriteVariables(c, g, layout);
  else if (id == "FUNC") WriteFunctions(c, g, layout);
}

}  // namespace gamewriter
