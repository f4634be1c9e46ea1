// The assembler of the bytecode text form (see ASSEMBLER.md).
#include "assembler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "interpreter/vm_instruction.h"

// Turns bytecode text into units of 32-bit words and lists such units again as text. Assembler
// reads line by line, appending words to the current unit and noting label uses, which are patched
// when the unit ends, as labels may come later. Variable and function names are only recorded,
// with the byte offsets of their instructions; Asm_Resolve then writes ids into the operand words,
// or Asm_LinkChains writes distances there, each replacing what the other left. The quoted-string
// reader expects i just past the opening quote and leaves it just past the closing one.
bool Asm_ReadQuoted(std::string_view line, size_t& i, std::string& text, std::string& error) {
  while (i < line.size()) {
    char d = line[i++];
    if (d == '"') return true;
    // A backslash that ends the line is kept as plain text; the loop then stops and the string is
    // reported as unterminated.
    if (d != '\\' || i >= line.size()) {
      text += d;
      continue;
    }
    char e = line[i++];
    switch (e) {
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '0': text += '\0'; break;
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'x': {
        // Exactly two characters are read, so \x41 gives 'A' and a third digit would be ordinary
        // text.
        if (i + 2 > line.size()) {
          error = "bad \\x escape";
          return false;
        }
        std::string hex(line.substr(i, 2));
        char* end = nullptr;
        long v = std::strtol(hex.c_str(), &end, 16);
        if (*end != 0) {
          error = "bad \\x escape";
          return false;
        }
        text += static_cast<char>(v);
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  error.clear();  // no closing quote: the caller words it
  return false;
}

namespace {

// One row of the table that is searched by name when assembling and by opcode in Asm_OpcodeName.
struct SMnemonic {
  const char* name;
  uint32_t opcode;
};

constexpr SMnemonic kMnemonics[] = {
    {"push", OP_PUSH},       {"pushloc", OP_PUSHLOCAL}, {"pushglb", OP_PUSHGLOBAL},
    {"pushbltn", OP_PUSHBUILTIN}, {"pushi", OP_PUSHI},  {"pop", OP_POP},
    {"dup", OP_DUP},         {"conv", OP_CONV},         {"mul", OP_MUL},
    {"div", OP_DIV},         {"rem", OP_REM},           {"mod", OP_MOD},
    {"add", OP_ADD},         {"sub", OP_SUB},           {"and", OP_AND},
    {"or", OP_OR},           {"xor", OP_XOR},           {"neg", OP_NEG},
    {"not", OP_NOT},         {"shl", OP_SHL},           {"shr", OP_SHR},
    {"cmp", OP_CMP},         {"b", OP_B},               {"bt", OP_BT},
    {"bf", OP_BF},           {"call", OP_CALL},         {"pushenv", OP_PUSHENV},
    {"popenv", OP_POPENV},   {"ret", OP_RET},           {"exit", OP_EXIT},
    {"popz", OP_POPNULL},    {"popz31", OP_BREAK},
};

// Maps a selector word to its value. The forms "stack", "id:N" and plain numbers are not in the
// table, as Variable parses them itself.
struct SSelectorName {
  const char* name;
  int32_t value;
};
constexpr SSelectorName kSelectors[] = {
    {"self", SEL_SELF},         {"other", SEL_OTHER},
    {"all", SEL_ALL},           {"noone", SEL_NOONE},
    {"global", SEL_GLOBAL},     {"globalorself", SEL_GLOBAL_OR_SELF},
    {"local", SEL_LOCAL},       {"localorself", SEL_LOCAL_OR_SELF},
    {"objvalue", SEL_OBJECT_VALUE}, {"member", SEL_MEMBER},
    {"scope", SEL_SCOPE_CHAIN}, {"enclosing", SEL_ENCLOSING},
    {"argument", SEL_ARGUMENT}, {"unset", SEL_UNSET},
};

// The index is the comparison code put in the instruction, so the order must not change. Slot 0 is
// null, and searches must start at 1.
constexpr const char* kCompareKinds[] = {nullptr, "lt", "le", "eq", "ne", "ge", "gt"};

std::optional<uint32_t> TypeFromLetter(std::string_view s) {
  if (s == "d") return TYPE_DOUBLE;
  if (s == "f") return TYPE_FLOAT;
  if (s == "i") return TYPE_INT32;
  if (s == "l") return TYPE_INT64;
  if (s == "b") return TYPE_BOOL;
  if (s == "v") return TYPE_VARIABLE;
  if (s == "s") return TYPE_STRING;
  if (s == "w") return TYPE_WATCHSTRING;
  if (s == "n") return TYPE_NONE;
  if (s == "u") return TYPE_UNDEFINED;
  if (s == "e") return TYPE_INT16;
  // Numbered names let any of the 16 codes be written, even those without a letter: "t12" gives
  // 12, while "t16" is refused.
  if (s.size() >= 2 && s[0] == 't') {  // t0 .. t15: any type code
    char* end = nullptr;
    std::string digits(s.substr(1));
    long v = std::strtol(digits.c_str(), &end, 10);
    if (*end == 0 && v >= 0 && v <= 15) return static_cast<uint32_t>(v);
  }
  return std::nullopt;
}

// The reverse of TypeFromLetter. Codes without a letter come out as t10 to t14, which that
// function reads back; the mask keeps the index inside the table.
const char* TypeLetter(uint32_t t) {
  static const char* letters[16] = {"d", "f", "i", "l", "b", "v", "s", "w",
                                    "n", "u", "t10", "t11", "t12", "t13", "t14", "e"};
  return letters[t & 15];
}

// Accepts a whole token only, and leaves out untouched on failure. Base 0 means that "0x10" reads
// as 16 and "010" as octal 8.
bool ParseInteger(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  std::string text(s);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (*end != 0 || errno != 0) return false;
  out = v;
  return true;
}

// The whole token must be a number. Unlike ParseInteger, it writes out even when it returns false,
// so callers must check the result first.
bool ParseDouble(std::string_view s, double& out) {
  if (s.empty()) return false;
  std::string text(s);
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return *end == 0;
}

// The stricter rule, for labels and unquoted function names. The casts matter because the ctype
// functions are undefined for negative char values.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// A variable's name: an identifier whose letters may also be those of other
// alphabets (any byte of a multi-byte UTF-8 character), and past its first
// letter '%' (a game file's names are any text: tests name variables that
// read as format directives).
bool IsVariableName(std::string_view s) {
  const auto letter = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalpha(u) || c == '_';
  };
  if (s.empty() || !letter(s[0])) return false;
  for (char c : s)
    if (!(letter(c) || c == '%' || std::isdigit(static_cast<unsigned char>(c)))) return false;
  return true;
}

// The quoted flag keeps a string apart from a bare word with the same text, so "5" in quotes is
// not taken for a number.
struct SToken {
  std::string text;
  bool quoted = false;
};

// Holds the state of one run. Run moves program_ out at the end, so an object serves for a single
// text.
class Assembler {
 public:
  SAsmResult Run(std::string_view text) {
    SAsmResult result;
    size_t pos = 0;
    lineNumber_ = 0;
    // The test uses <= so that the piece after the last newline is also a line; empty text is then
    // one blank line and assembles to a program without units.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      ++lineNumber_;
      if (!Line(text.substr(pos, end - pos))) {
        result.error = "line " + std::to_string(lineNumber_) + ": " + error_;
        return result;
      }
      pos = end + 1;
    }
    // The last unit has no following .unit line to close it, so its labels are patched here.
    if (!FinishUnit()) {
      result.error = "line " + std::to_string(lineNumber_) + ": " + error_;
      return result;
    }
    result.ok = true;
    result.program = std::move(program_);
    return result;
  }

 private:
  // A word that waits for a label. The line is kept so that an unknown label is reported where it
  // was used and not where the unit ended.
  struct SFixup {
    size_t wordIndex;
    std::string label;
    int line;
    bool byteOffset = false;  // the whole word takes the label's byte offset
  };

  SAsmProgram program_;
  std::unordered_map<std::string, uint32_t> stringIndexes_;  // text -> its index in program_.strings
  // The unit being filled, or null before the first one and after FinishUnit. It points into
  // program_.units, so it is taken again whenever a unit is added.
  SAsmUnit* unit_ = nullptr;
  std::map<std::string, uint32_t> labels_;
  std::vector<SFixup> fixups_;
  std::string entryLabel_;
  std::string error_;
  int lineNumber_ = 0;

  // Stores the message and returns false, so a failing parser can report and leave in one
  // statement; Run adds the line number.
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Opens an unnamed unit on first use, so text may start with code and needs no .unit line.
  SAsmUnit& Unit() {
    if (!unit_) {
      program_.units.emplace_back();
      unit_ = &program_.units.back();
    }
    return *unit_;
  }

  // Byte offset at which the next word will land. It must be read before the words of an
  // instruction are pushed.
  uint32_t Here() { return Unit().ByteSize(); }

  // Patches every label use, sets the entry offset and clears the per-unit state. It does nothing
  // when no unit is open.
  bool FinishUnit() {
    if (!unit_) return true;
    for (const SFixup& f : fixups_) {
      auto it = labels_.find(f.label);
      if (it == labels_.end()) {
        lineNumber_ = f.line;
        return Fail("unknown label '" + f.label + "'");
      }
      // Operands written as @label take the byte offset itself, not a distance, and fill the whole
      // word.
      if (f.byteOffset) {
        unit_->words[f.wordIndex] = it->second;
        continue;
      }
      // Distance in words, counted from the branch's own word. A branch at word 5 (byte 20) to a
      // label at byte 8 gives (8 - 20) / 4 = -3.
      int64_t delta = (static_cast<int64_t>(it->second) - static_cast<int64_t>(f.wordIndex * 4)) / 4;
      // The field holds a signed 23-bit number, from -4194304 to 4194303.
      if (delta < -(1 << 22) || delta >= (1 << 22)) return Fail("branch to '" + f.label + "' is too far");
      uint32_t& w = unit_->words[f.wordIndex];
      // Only the low 23 bits are replaced, so the opcode and bit 23, which "pushenv value" sets,
      // survive.
      w = (w & ~0x7FFFFFu) | (static_cast<uint32_t>(delta) & 0x7FFFFFu);
    }
    // Looked up at the end of the unit, so .entry may name a label that is defined further down.
    if (!entryLabel_.empty()) {
      auto it = labels_.find(entryLabel_);
      if (it == labels_.end()) return Fail("unknown entry label '" + entryLabel_ + "'");
      unit_->entryOffset = it->second;
    }
    // Labels belong to one unit, so the next may use the same names again.
    labels_.clear();
    fixups_.clear();
    entryLabel_.clear();
    unit_ = nullptr;
    return true;
  }

  // Splits a line at blanks and commas and stops at a semicolon. Quoted text is read whole, so any
  // of these inside quotes are part of the string.
  bool Tokenise(std::string_view line, std::vector<SToken>& tokens) {
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ';') break;
      if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
        ++i;
        continue;
      }
      SToken token;
      if (c == '"') {
        token.quoted = true;
        ++i;
        std::string error;
        if (!Asm_ReadQuoted(line, i, token.text, error)) return Fail(error.empty() ? "unterminated string" : error);
      } else {
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' &&
               line[i] != ';')
          token.text += line[i++];
      }
      tokens.push_back(std::move(token));
    }
    return true;
  }

  bool Line(std::string_view line) {
    std::vector<SToken> tokens;
    if (!Tokenise(line, tokens)) return false;
    if (tokens.empty()) return true;
    // Labels: "name:" tokens at the start of the line.
    size_t first = 0;
    // Several labels may stand before one instruction and then share its offset. A quoted token is
    // never a label, and a lone colon is too short to be one.
    while (first < tokens.size() && !tokens[first].quoted && tokens[first].text.size() > 1 &&
           tokens[first].text.back() == ':' &&
           IsIdentifier(std::string_view(tokens[first].text).substr(0, tokens[first].text.size() - 1))) {
      std::string label = tokens[first].text.substr(0, tokens[first].text.size() - 1);
      Unit();
      // Checked within the current unit only, since FinishUnit empties the map.
      if (labels_.count(label)) return Fail("label '" + label + "' defined twice");
      labels_[label] = Here();
      ++first;
    }
    if (first == tokens.size()) return true;
    std::vector<SToken> rest(tokens.begin() + first, tokens.end());
    if (rest[0].text[0] == '.') return Directive(rest);
    return Instruction(rest);
  }

  // Checks the bounds itself, so callers may pass an index past the last token and get the
  // "expected" message.
  bool IntegerArg(const std::vector<SToken>& t, size_t i, int64_t& v, const char* what) {
    if (i >= t.size() || t[i].quoted || !ParseInteger(t[i].text, v)) return Fail(std::string("expected ") + what);
    return true;
  }

  bool Directive(const std::vector<SToken>& t) {
    const std::string& d = t[0].text;
    int64_t v = 0;
    if (d == ".unit") {
      if (t.size() != 2) return Fail(".unit takes a name");
      // The previous unit must be closed first, while its labels and fixups are still the ones
      // held here.
      if (!FinishUnit()) return false;
      program_.units.emplace_back();
      unit_ = &program_.units.back();
      unit_->name = t[1].text;
      return true;
    }
    if (d == ".locals") {
      if (!IntegerArg(t, 1, v, "a locals count")) return false;
      Unit().localsCount = static_cast<uint16_t>(v);
      return true;
    }
    if (d == ".args") {
      if (!IntegerArg(t, 1, v, "an argument count")) return false;
      // The largest count accepted is 8191.
      if (v < 0 || v > 0x1FFF) return Fail("argument count out of range");
      Unit().argumentCount = static_cast<uint16_t>(v);
      return true;
    }
    if (d == ".flags") {
      if (!IntegerArg(t, 1, v, "call flags")) return false;
      if (v < 0 || v > 7) return Fail("call flags out of range");
      Unit().callFlags = static_cast<uint16_t>(v);
      return true;
    }
    if (d == ".entry") {
      if (t.size() != 2) return Fail(".entry takes a label");
      Unit();
      entryLabel_ = t[1].text;
      return true;
    }
    if (d == ".word") {
      for (size_t i = 1; i < t.size(); ++i) {
        if (!IntegerArg(t, i, v, "a word")) return false;
        // Keeps the low 32 bits, so -1 and 0xFFFFFFFF write the same word.
        Unit().words.push_back(static_cast<uint32_t>(v));
      }
      if (t.size() < 2) return Fail(".word takes at least one value");
      return true;
    }
    return Fail("unknown directive " + d);
  }

  // Gathers all uses of a name in one scope under one entry; the same name in another scope gets
  // its own. Offsets are added as code is emitted, so they ascend, which Asm_LinkChains needs for
  // its distances.
  void AddVariableRef(const std::string& name, AsmScope scope, uint32_t offset) {
    SAsmUnit& u = Unit();
    for (SAsmVariableRef& r : u.variables) {
      if (r.name == name && r.scope == scope) {
        r.offsets.push_back(offset);
        return;
      }
    }
    u.variables.push_back({name, scope, {offset}});
    // Reached only on the first use of a name, so each local is listed once, in order of
    // appearance.
    if (scope == AsmScope::Local) u.localNames.push_back(name);
  }

  void AddFunctionRef(const std::string& name, uint32_t offset) {
    SAsmUnit& u = Unit();
    for (SAsmFunctionRef& r : u.functions) {
      if (r.name == name) {
        r.offsets.push_back(offset);
        return;
      }
    }
    u.functions.push_back({name, {offset}});
  }

  // Gives equal texts one index, shared by all units of the program. Pushing "a", "b" and "a"
  // yields 0, 1 and 0.
  uint32_t StringIndex(const std::string& text) {
    auto [at, added] = stringIndexes_.try_emplace(text, static_cast<uint32_t>(program_.strings.size()));
    if (added) program_.strings.push_back(text);
    return at->second;
  }

  // Parses "[selector.]name[[]]" (+ optional "noconfig" token) into the
  // instruction's immediate and the variable word; records the reference.
  bool Variable(const std::vector<SToken>& t, size_t& i, int32_t defaultSelector, AsmScope defaultScope,
                uint32_t& low16, uint32_t& varWord, std::string& name, AsmScope& scope, bool& rawId,
                int32_t& rawValue) {
    if (i >= t.size() || t[i].quoted) return Fail("expected a variable");
    std::string text = t[i++].text;
    // Starts as an unindexed variable with its selector in the instruction; a "[]" suffix and the
    // "stack" selector each clear one of these flags.
    varWord = VARWORD_SELECTOR_IMMEDIATE | VARWORD_NO_INDEX;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "[]") == 0) {
      varWord &= ~VARWORD_NO_INDEX;
      text.resize(text.size() - 2);
    }
    int32_t selector = defaultSelector;
    scope = defaultScope;
    size_t dot = text.find('.');
    std::string varName = text;
    if (dot != std::string::npos) {
      std::string sel = text.substr(0, dot);
      varName = text.substr(dot + 1);
      bool known = false;
      for (const SSelectorName& s : kSelectors) {
        if (sel == s.name) {
          selector = s.value;
          known = true;
        }
      }
      int64_t v = 0;
      // The selector was set from the table already; this branch only keeps the word from being
      // tried as another form.
      if (known) {
      } else if (sel == "stack") {
        // The selector is not part of the instruction here, so the flag is cleared and the low 16
        // bits stay zero.
        varWord &= ~VARWORD_SELECTOR_IMMEDIATE;
        selector = 0;
      } else if (sel.rfind("id:", 0) == 0) {
        // Instance ids are stored as a signed 16-bit distance from 100000, so only 67232 to 132767
        // fit. For example, id:100005 is stored as 5.
        if (!ParseInteger(sel.substr(3), v) || v < 100000 - 32768 || v > 100000 + 32767)
          return Fail("bad instance id selector '" + sel + "'");
        varWord |= VARWORD_SELECTOR_IS_ID;
        selector = static_cast<int32_t>(v - 100000);
      } else if (ParseInteger(sel, v) && v >= -32768 && v <= 32767) {
        selector = static_cast<int32_t>(v);
      } else {
        return Fail("unknown selector '" + sel + "'");
      }
      // A written selector decides the scope, so "pushloc self.x" refers to an instance variable.
      // The built-in push keeps its own scope unless global or local is named.
      if (selector == SEL_GLOBAL) scope = AsmScope::Global;
      else if (selector == SEL_LOCAL) scope = AsmScope::Local;
      else if (defaultScope != AsmScope::Builtin) scope = AsmScope::Instance;
    }
    // Negative selectors are kept in two's complement: -5 becomes 0xFFFB.
    low16 = static_cast<uint32_t>(selector) & 0xFFFF;
    rawId = false;
    // "$N" gives the id directly. It goes into the operand at once, and rawId tells the caller to
    // record no reference, so later patching leaves it alone.
    if (!varName.empty() && varName[0] == '$') {
      int64_t v = 0;
      if (!ParseInteger(varName.substr(1), v) || v < 0 || v > static_cast<int64_t>(VARWORD_ID_MASK))
        return Fail("bad variable id '" + varName + "'");
      rawId = true;
      rawValue = static_cast<int32_t>(v);
      varWord |= static_cast<uint32_t>(v);
    } else if (!IsVariableName(varName)) {
      return Fail("bad variable name '" + varName + "'");
    }
    if (i < t.size() && !t[i].quoted && t[i].text == "noconfig") {
      varWord |= VARWORD_CLEAR_CONFIGURABLE;
      ++i;
    }
    name = varName;
    return true;
  }

  // Emits word + variable operand and records the reference.
  bool EmitVariableInstruction(uint32_t word, const std::vector<SToken>& t, size_t& i, int32_t defaultSelector,
                               AsmScope defaultScope) {
    uint32_t low16 = 0, varWord = 0;
    std::string name;
    AsmScope scope;
    bool rawId = false;
    int32_t raw = 0;
    if (!Variable(t, i, defaultSelector, defaultScope, low16, varWord, name, scope, rawId, raw)) return false;
    // The reference holds the offset of the instruction word; the operand to patch is the word
    // after it.
    uint32_t offset = Here();
    Unit().words.push_back(word | low16 | INSTR_HAS_OPERAND);
    Unit().words.push_back(varWord);
    if (!rawId) AddVariableRef(name, scope, offset);
    return true;
  }

  bool BranchTarget(const std::vector<SToken>& t, size_t i, uint32_t word) {
    if (i >= t.size() || t[i].quoted) return Fail("expected a label");
    int64_t v = 0;
    // A number is tried first and taken as a distance in words. No label can be mistaken for one,
    // because identifiers do not start with a digit.
    if (ParseInteger(t[i].text, v)) {  // raw word offset
      Unit().words.push_back(word | (static_cast<uint32_t>(v) & 0x7FFFFF));
      return true;
    }
    if (!IsIdentifier(t[i].text)) return Fail("bad label '" + t[i].text + "'");
    // The index is read before the push, so it names the word about to be added.
    fixups_.push_back({Unit().words.size(), t[i].text, lineNumber_});
    Unit().words.push_back(word);
    return true;
  }

  // Looks up the mnemonic, reads its type suffixes, lets the opcode's own case emit the words and
  // advance i, then takes an optional "imm" and refuses leftovers.
  bool Instruction(const std::vector<SToken>& t) {
    // Split "name.t1.t2".
    std::vector<std::string> parts;
    {
      // For example, "pop.v.i" becomes "pop", "v" and "i".
      std::string s = t[0].text;
      size_t p = 0;
      while (true) {
        size_t q = s.find('.', p);
        parts.push_back(s.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) break;
        p = q + 1;
      }
    }
    const std::string& mnemonic = parts[0];
    // Handled before the table because its whole upper half is fixed at 0xFFFF and it takes no
    // type suffixes; the code fills the lower half.
    if (mnemonic == "break") {
      int64_t v = 0;
      if (!IntegerArg(t, 1, v, "a break code")) return false;
      Unit().words.push_back(0xFFFF0000u | (static_cast<uint32_t>(v) & 0xFFFF));
      return t.size() == 2 || Fail("extra operands");
    }
    std::optional<uint32_t> opcode;
    for (const SMnemonic& m : kMnemonics)
      if (mnemonic == m.name) opcode = m.opcode;
    if (!opcode) return Fail("unknown instruction '" + mnemonic + "'");
    if (parts.size() > 3) return Fail("too many type suffixes");
    uint32_t types[2] = {0, 0};
    // A type of 0 can also be written, as t0, so a separate flag tells a given type from the
    // default.
    bool typeGiven[2] = {false, false};
    for (size_t k = 1; k < parts.size(); ++k) {
      auto type = TypeFromLetter(parts[k]);
      if (!type) return Fail("unknown type '" + parts[k] + "'");
      types[k - 1] = *type;
      typeGiven[k - 1] = true;
    }
    uint32_t op = *opcode;
    size_t i = 1;
    // Captures types by reference, so the defaults that some cases fill in below take effect only
    // if they are set before word is called.
    auto word = [&](uint32_t low16) { return Instr_Make(op, types[0], types[1], low16); };
    bool ok = true;
    // Remembers the instruction word, since a case may push operand words after it and "imm" must
    // still change the first.
    const size_t startWord = Unit().words.size();
    switch (op) {
      case OP_PUSH: ok = Push(t, i, types[0], word(0)); break;
      case OP_PUSHLOCAL:
      case OP_PUSHGLOBAL:
      case OP_PUSHBUILTIN: {
        // Without a suffix these pushes are typed as variables, so "pushloc x" and "pushloc.v x"
        // give the same words.
        if (!typeGiven[0]) types[0] = TYPE_VARIABLE;
        int32_t sel = op == OP_PUSHLOCAL ? SEL_LOCAL : op == OP_PUSHGLOBAL ? SEL_GLOBAL : SEL_SELF;
        AsmScope scope = op == OP_PUSHLOCAL ? AsmScope::Local : op == OP_PUSHGLOBAL ? AsmScope::Global
                                                                                    : AsmScope::Builtin;
        ok = EmitVariableInstruction(word(0), t, i, sel, scope);
        break;
      }
      case OP_PUSHI: {
        if (!typeGiven[0]) types[0] = TYPE_INT16;
        int64_t v = 0;
        if (!IntegerArg(t, i++, v, "an int16")) return false;
        if (v < -32768 || v > 32767) return Fail("pushi value out of range");
        Unit().words.push_back(word(static_cast<uint32_t>(v)));
        break;
      }
      case OP_POP: ok = Pop(t, i, types, word(0)); break;
      case OP_DUP: ok = Dup(t, i, word(0)); break;
      case OP_CMP: {
        if (i >= t.size()) return Fail("expected a comparison kind");
        int64_t kind = 0;
        for (int k = 1; k <= 6; ++k)
          if (t[i].text == kCompareKinds[k]) kind = k;
        // A raw number from 0 to 15 is accepted too, so codes without a name can be written.
        if (kind == 0 && !(ParseInteger(t[i].text, kind) && kind >= 0 && kind <= 15))
          return Fail("unknown comparison kind '" + t[i].text + "'");
        ++i;
        // The kind sits in bits 8 to 11: "ge" is 5 and adds 0x0500.
        Unit().words.push_back(word(static_cast<uint32_t>(kind) << 8));
        break;
      }
      case OP_B:
      case OP_BT:
      case OP_BF:
        ok = BranchTarget(t, i++, word(0) & ~0x7FFFFFu);
        break;
      case OP_PUSHENV: {
        // Clears bit 23 along with the distance field, so that only the word "value" can set it.
        uint32_t w = word(0) & ~0xFFFFFFu;
        if (i < t.size() && t[i].text == "value") {
          w |= 1u << 23;
          ++i;
        }
        ok = BranchTarget(t, i++, w);
        break;
      }
      case OP_POPENV: {
        if (i < t.size() && t[i].text == "drop") {
          // This form has no target. Its type byte of 0xF0 is what Asm_Disassemble checks to avoid
          // showing it as a branch.
          Unit().words.push_back((OP_POPENV << 24) | (0xF0u << 16));
          ++i;
          break;
        }
        ok = BranchTarget(t, i++, word(0) & ~0x7FFFFFu);
        break;
      }
      case OP_CALL: ok = Call(t, i, types, word(0)); break;
      default: {
        // Operand-less instructions: conversions, arithmetic, ret, exit, popz.
        uint32_t low16 = 0;
        Unit().words.push_back(word(low16));
        break;
      }
    }
    if (!ok) return false;
    // Trailing "imm N" ors N into the low 16 bits of the instruction word.
    if (i + 1 < t.size() && t[i].text == "imm") {
      int64_t v = 0;
      if (!IntegerArg(t, i + 1, v, "an immediate")) return false;
      // The bits are added to those the instruction already has, not put in their place.
      Unit().words[startWord] |= static_cast<uint32_t>(v) & 0xFFFF;
      i += 2;
    }
    // Every case must have moved i past what it used; anything left over is an error instead of
    // being ignored.
    if (i != t.size()) return Fail("extra operand '" + t[i].text + "'");
    return true;
  }

  bool Push(const std::vector<SToken>& t, size_t& i, uint32_t type, uint32_t w) {
    SAsmUnit& u = Unit();
    int64_t iv = 0;
    double dv = 0;
    switch (type) {
      case TYPE_DOUBLE: {
        if (i >= t.size() || !ParseDouble(t[i].text, dv)) return Fail("expected a number");
        ++i;
        uint64_t bits;
        // Copies the bit pattern without converting the value. The low half is stored first, so
        // 1.0 gives the words 00000000 and 3FF00000.
        std::memcpy(&bits, &dv, 8);
        u.words.push_back(w | INSTR_HAS_OPERAND);
        u.words.push_back(static_cast<uint32_t>(bits));
        u.words.push_back(static_cast<uint32_t>(bits >> 32));
        return true;
      }
      case TYPE_FLOAT: {
        if (i >= t.size() || !ParseDouble(t[i].text, dv)) return Fail("expected a number");
        ++i;
        // Parsed as a double and then narrowed, so digits beyond float precision are rounded; 1.0
        // gives 3F800000.
        float f = static_cast<float>(dv);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u.words.push_back(w | INSTR_HAS_OPERAND);
        u.words.push_back(bits);
        return true;
      }
      case TYPE_INT32:
      case TYPE_BOOL: {
        if (i < t.size() && type == TYPE_INT32 && !t[i].quoted && t[i].text.size() > 1 && t[i].text[0] == '@' &&
            IsIdentifier(std::string_view(t[i].text).substr(1))) {
          // A label's byte offset in the unit (try handlers).
          u.words.push_back(w | INSTR_HAS_OPERAND);
          // The instruction word is already pushed, so this index is that of the operand, which
          // stays zero until FinishUnit fills it.
          fixups_.push_back({u.words.size(), t[i].text.substr(1), lineNumber_, true});
          u.words.push_back(0);
          ++i;
          return true;
        }
        if (i < t.size() && type == TYPE_BOOL && (t[i].text == "true" || t[i].text == "false")) {
          iv = t[i].text == "true";
        } else if (!IntegerArg(t, i, iv, "an integer")) {
          return false;
        }
        ++i;
        u.words.push_back(w | INSTR_HAS_OPERAND);
        u.words.push_back(static_cast<uint32_t>(iv));
        return true;
      }
      case TYPE_INT64: {
        if (!IntegerArg(t, i++, iv, "an integer")) return false;
        u.words.push_back(w | INSTR_HAS_OPERAND);
        // Low half first, the same order as for doubles.
        u.words.push_back(static_cast<uint32_t>(iv));
        u.words.push_back(static_cast<uint32_t>(static_cast<uint64_t>(iv) >> 32));
        return true;
      }
      case TYPE_INT16: {
        if (!IntegerArg(t, i++, iv, "an int16")) return false;
        if (iv < -32768 || iv > 32767) return Fail("int16 out of range");
        // The value fits in the instruction word itself, so no operand follows and the operand
        // flag stays clear.
        u.words.push_back(w | (static_cast<uint32_t>(iv) & 0xFFFF));
        return true;
      }
      case TYPE_STRING: {
        if (i >= t.size() || !t[i].quoted) return Fail("expected a string literal");
        // The operand is an index into the program's string table, not into the unit.
        uint32_t index = StringIndex(t[i++].text);
        u.words.push_back(w | INSTR_HAS_OPERAND);
        u.words.push_back(index);
        return true;
      }
      case TYPE_WATCHSTRING: {
        if (!IntegerArg(t, i++, iv, "a watch string index")) return false;
        u.words.push_back(w | INSTR_HAS_OPERAND);
        u.words.push_back(static_cast<uint32_t>(iv));
        return true;
      }
      case TYPE_VARIABLE:
        return EmitVariableInstruction(w, t, i, SEL_SELF, AsmScope::Instance);
      default:
        // Other types carry no operand (the preparation pass judges them).
        u.words.push_back(w);
        return true;
    }
  }

  bool Pop(const std::vector<SToken>& t, size_t& i, const uint32_t* types, uint32_t w) {
    if (types[0] == TYPE_INT16) {  // stack rotation: pop.e.T n m
      int64_t n = 0, m = 0;
      if (!IntegerArg(t, i++, n, "a rotation count")) return false;
      if (!IntegerArg(t, i++, m, "a stack move")) return false;
      // The count goes in the low byte and the move in the next, so "2 1" adds 0x0102.
      Unit().words.push_back(w | (static_cast<uint32_t>(n) & 0xFF) | ((static_cast<uint32_t>(m) & 0xFF) << 8));
      return true;
    }
    return EmitVariableInstruction(w, t, i, SEL_SELF, AsmScope::Instance);
  }

  // Packs three forms into the low 16 bits: bit 15 marks "pick", bit 8 marks "swap" with its two
  // 4-bit counts, and otherwise the number is a plain count.
  bool Dup(const std::vector<SToken>& t, size_t& i, uint32_t w) {
    int64_t a = 0, b = 0;
    if (i < t.size() && t[i].text == "pick") {
      ++i;
      if (!IntegerArg(t, i++, a, "a depth")) return false;
      Unit().words.push_back(w | 0x8000 | (static_cast<uint32_t>(a) & 0x7FFF));
      return true;
    }
    if (i < t.size() && t[i].text == "swap") {
      ++i;
      if (!IntegerArg(t, i++, a, "a length")) return false;
      if (!IntegerArg(t, i++, b, "a distance")) return false;
      if (a < 0 || a > 15 || b < 0 || b > 15) return Fail("swap counts are 0..15");
      // "swap 2 3" gives 0x0100 + 0x20 + 3 = 0x0123.
      Unit().words.push_back(w | 0x0100 | (static_cast<uint32_t>(a) << 4) | static_cast<uint32_t>(b));
      return true;
    }
    if (!IntegerArg(t, i++, a, "a count")) return false;
    // Masking to 15 bits keeps bit 15 clear, so a plain count cannot turn into a pick.
    Unit().words.push_back(w | (static_cast<uint32_t>(a) & 0x7FFF));
    return true;
  }

  bool Call(const std::vector<SToken>& t, size_t& i, const uint32_t* types, uint32_t w) {
    int64_t argc = 0;
    // The callee is a value and not a name, so there is no operand word and no reference to
    // record.
    if (types[0] == TYPE_VARIABLE) {  // call of a function value: call.v argc
      if (!IntegerArg(t, i++, argc, "an argument count")) return false;
      Unit().words.push_back(w | (static_cast<uint32_t>(argc) & 0xFFFF));
      return true;
    }
    if (i >= t.size()) return Fail("expected a function");
    bool quoted = t[i].quoted;  // any text: helpers such as "@@throw@@"
    std::string name = t[i++].text;
    if (name.empty()) return Fail("expected a function");
    if (!IntegerArg(t, i++, argc, "an argument count")) return false;
    uint32_t offset = Here();
    Unit().words.push_back(w | INSTR_HAS_OPERAND | (static_cast<uint32_t>(argc) & 0xFFFF));
    int64_t index = 0;
    // An unquoted "$N" is a function index and is written as it stands; in quotes the same text is
    // a name.
    if (name[0] == '$' && !quoted) {
      if (!ParseInteger(name.substr(1), index)) return Fail("bad function index '" + name + "'");
      Unit().words.push_back(static_cast<uint32_t>(index));
    } else {
      if (!quoted && !IsIdentifier(name)) return Fail("bad function name '" + name + "'");
      // Zero holds the place until Asm_Resolve or Asm_LinkChains fills the operand.
      Unit().words.push_back(0);
      AddFunctionRef(name, offset);
    }
    return true;
  }
};

}  // namespace

// Each call uses a new Assembler, so no labels or strings carry over between texts.
SAsmResult Asm_Assemble(std::string_view text) { return Assembler().Run(text); }

// Writes real ids into the operands through the two callbacks. A negative result, or an empty
// callback when there is a name to look up, stops with an error; operands patched before that
// point keep their new values.
bool Asm_Resolve(SAsmUnit& unit, const AsmVariableResolver& variables, const AsmFunctionResolver& functions,
                 std::string* error) {
  for (const SAsmVariableRef& r : unit.variables) {
    int32_t id = variables ? variables(r.name, r.scope) : -1;
    if (id < 0) {
      if (error) *error = "Unable to find variable " + r.name;
      return false;
    }
    for (uint32_t off : r.offsets) {
      // Offsets are in bytes and point at the instruction, so dividing by 4 and adding 1 reaches
      // its operand.
      uint32_t& operand = unit.words[off / 4 + 1];
      // Keeps the flag bits outside the id mask, such as the index and selector flags that
      // Variable set.
      operand = (operand & ~VARWORD_ID_MASK) | (static_cast<uint32_t>(id) & VARWORD_ID_MASK);
    }
  }
  for (const SAsmFunctionRef& r : unit.functions) {
    int32_t index = functions ? functions(r.name) : -1;
    if (index < 0) {
      if (error) *error = "Unable to find function " + r.name;
      return false;
    }
    for (uint32_t off : r.offsets) unit.words[off / 4 + 1] = static_cast<uint32_t>(index);
  }
  return true;
}

// Links the uses of each name into a chain: each operand holds the byte distance to the next use,
// and 0 ends it. Uses at 0, 12 and 20 store 12, 8 and 0.
void Asm_LinkChains(SAsmUnit& unit) {
  for (const SAsmVariableRef& r : unit.variables) {
    for (size_t k = 0; k < r.offsets.size(); ++k) {
      uint32_t distance = k + 1 < r.offsets.size() ? r.offsets[k + 1] - r.offsets[k] : 0;
      uint32_t& operand = unit.words[r.offsets[k] / 4 + 1];
      operand = (operand & ~VARWORD_ID_MASK) | (distance & VARWORD_ID_MASK);
    }
  }
  for (const SAsmFunctionRef& r : unit.functions) {
    for (size_t k = 0; k < r.offsets.size(); ++k)
      unit.words[r.offsets[k] / 4 + 1] = k + 1 < r.offsets.size() ? r.offsets[k + 1] - r.offsets[k] : 0;
  }
}

// Returns the first table name with this opcode, or "?" when there is none, so a listing can go on
// past unknown words.
const char* Asm_OpcodeName(uint32_t opcode) {
  for (const SMnemonic& m : kMnemonics)
    if (m.opcode == opcode) return m.name;
  return "?";
}

std::string Asm_Disassemble(const SAsmUnit& unit) {
  std::string out;
  char line[160];
  size_t pos = 0;
  while (pos < unit.words.size()) {
    uint32_t w = unit.words[pos];
    // The length comes in bytes, while pos counts words.
    size_t len = static_cast<size_t>(Instr_Length(w) / 4);
    uint32_t op = Instr_Opcode(w);
    // "popenv drop" carries no distance, so it is listed as an ordinary instruction.
    bool branch = op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV || (op == OP_POPENV && Instr_TypeByte(w) != 0xF0);
    if (Instr_IsBreak(w)) {
      std::snprintf(line, sizeof line, "%06zx  %08x  break %u\n", pos * 4, w, w & 0xFFFF);
    } else if (branch) {
      // Shows the target as a byte offset, undoing the sum in FinishUnit: a branch at byte 20 with
      // a distance of -3 words points to 8.
      std::snprintf(line, sizeof line, "%06zx  %08x  %s -> %06llx\n", pos * 4, w, Asm_OpcodeName(op),
                    static_cast<long long>(pos * 4) + 4LL * Instr_BranchOffset(w));
    } else {
      std::snprintf(line, sizeof line, "%06zx  %08x  %s.%s.%s imm %d", pos * 4, w, Asm_OpcodeName(op),
                    TypeLetter(Instr_Type1(w)), TypeLetter(Instr_Type2(w)), Instr_Imm16(w));
      out += line;
      // The second test stops at the end of the unit when the last instruction claims more words
      // than are left.
      for (size_t k = 1; k < len && pos + k < unit.words.size(); ++k) {
        std::snprintf(line, sizeof line, " %08x", unit.words[pos + k]);
        out += line;
      }
      // The text is already in out, so the buffer is cut down to a newline for the shared append
      // below.
      line[0] = '\n';
      line[1] = 0;
    }
    out += line;
    pos += len;
  }
  return out;
}
