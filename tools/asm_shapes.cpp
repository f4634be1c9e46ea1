// The other compilers' shapes of assembler text (ASSEMBLER.md, "Shapes").
#include "asm_shapes.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

bool Asm_ParseShapes(std::string_view name, AsmShapes& shapes) {
  if (name == "ours") shapes = AsmShapes::Ours;
  else if (name == "other") shapes = AsmShapes::Other;
  else return false;
  return true;
}

const char* Asm_ShapesName(AsmShapes shapes) { return shapes == AsmShapes::Other ? "other" : "ours"; }

namespace {

// One line of the text: what comes before its instruction (labels and
// blanks), the instruction's tokens, and what follows them (a comment).
struct SLine {
  std::string head;
  std::vector<std::string> tokens;  // empty: no instruction (blank, comment, directive)
  std::string tail;
  bool labelled = false;
  bool barrier = false;  // a directive or a label alone: no peephole across it
};

bool IsLabelToken(const std::string& t) {
  if (t.size() < 2 || t.back() != ':') return false;
  if (!(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')) return false;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (!(std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) return false;
  return true;
}

SLine Split(std::string_view line) {
  SLine out;
  // Tokens with their places, up to a comment outside quotes.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++i;
      continue;
    }
    size_t start = i;
    if (c == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i)
        if (line[i] == '\\') ++i;
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' && line[i] != ';')
        ++i;
    }
    spans.emplace_back(start, i);
  }
  size_t first = 0;
  auto text = [&](size_t k) { return std::string(line.substr(spans[k].first, spans[k].second - spans[k].first)); };
  while (first < spans.size() && IsLabelToken(text(first))) {
    out.labelled = true;
    ++first;
  }
  if (first == spans.size() || line[spans[first].first] == '.') {
    out.head = std::string(line);
    out.barrier = out.labelled || first < spans.size();
    return out;
  }
  out.head = std::string(line.substr(0, spans[first].first));
  // The instruction's own text runs to its last token; a comment and the
  // blanks before it stay as they were.
  size_t last = spans.back().second;
  for (size_t k = first; k < spans.size(); ++k) out.tokens.push_back(text(k));
  out.tail = std::string(line.substr(last));
  return out;
}

std::vector<std::string> Parts(const std::string& mnemonic) {
  std::vector<std::string> parts;
  size_t p = 0;
  for (;;) {
    size_t q = mnemonic.find('.', p);
    parts.push_back(mnemonic.substr(p, q == std::string::npos ? std::string::npos : q - p));
    if (q == std::string::npos) return parts;
    p = q + 1;
  }
}

// An integer constant push (pushi N, push.e N, push.i N): its value's text.
bool IntegerConstant(const std::vector<std::string>& t, std::string& value) {
  if (t.size() != 2) return false;
  std::vector<std::string> parts = Parts(t[0]);
  bool integer = (parts[0] == "pushi" && parts.size() <= 2) ||
                 (parts[0] == "push" && parts.size() == 2 && (parts[1] == "e" || parts[1] == "i"));
  if (!integer) return false;
  char* endOfNumber = nullptr;
  long long v = std::strtoll(t[1].c_str(), &endOfNumber, 0);
  if (t[1].empty() || *endOfNumber != 0) return false;
  value = std::to_string(v);
  return true;
}

// The instruction after a constant push that takes the constant as a
// number of type int32 on top: its mnemonic with the double type instead,
// or "" when it takes it otherwise.
std::string AsDouble(const std::vector<std::string>& t) {
  if (t.empty()) return "";
  std::vector<std::string> parts = Parts(t[0]);
  const std::string& op = parts[0];
  if (parts.size() == 3 && parts[1] == "i" && parts[2] == "v") {
    if (op == "add" || op == "sub" || op == "mul" || op == "div" || op == "cmp" || op == "conv")
      return op + ".d.v";
  }
  // An array store takes the constant as its index, the value beneath it.
  const bool indexed = t.size() > 1 && t[1].find("[]") != std::string::npos;
  if (op == "pop" && parts.size() == 3 && parts[1] == "v" && parts[2] == "i" && !indexed) return "pop.v.d";
  return "";
}

// A variable operand of a direct push as the generic push names it.
std::string Selected(const std::string& operand, const char* selector) {
  return operand.find('.') == std::string::npos ? std::string(selector) + "." + operand : operand;
}

std::string Join(const std::vector<std::string>& t) {
  std::string s;
  for (size_t i = 0; i < t.size(); ++i) s += (i ? " " : "") + t[i];
  return s;
}

// Argument N of the running script read as argumentN through self, when
// the operand names one of argument0..argument15 (at scope depth 0):
// argument.$N of the generic push, or argumentN of the built-in push.
bool ArgumentOperand(const std::string& operand, const std::string& prefix, std::string& builtin) {
  if (operand.size() <= prefix.size() || operand.compare(0, prefix.size(), prefix) != 0) return false;
  char* endOfNumber = nullptr;
  long n = std::strtol(operand.c_str() + prefix.size(), &endOfNumber, 10);
  if (!std::isdigit(static_cast<unsigned char>(operand[prefix.size()])) || *endOfNumber != 0 || n < 0 || n > 15)
    return false;
  builtin = "self.argument" + std::to_string(n);
  return true;
}

}  // namespace

std::string Asm_RewriteShapes(std::string_view text, AsmShapes shapes) {
  if (shapes == AsmShapes::Ours) return std::string(text);
  std::vector<SLine> lines;
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(Split(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    std::vector<std::string>& t = lines[n].tokens;
    if (t.empty()) continue;
    std::vector<std::string> parts = Parts(t[0]);
    const std::string& op = parts[0];
    if (t.size() >= 2 && (op == "pushloc" || op == "pushglb") && (parts.size() == 1 || parts[1] == "v")) {
      t[0] = "push.v";
      t[1] = Selected(t[1], op == "pushloc" ? "local" : "global");
      continue;
    }
    std::string builtin;
    bool generic = t.size() == 2 && t[0] == "push.v" && ArgumentOperand(t[1], "argument.$", builtin);
    bool direct = t.size() == 2 && op == "pushbltn" && (parts.size() == 1 || parts[1] == "v") &&
                  ArgumentOperand(t[1], "argument", builtin);
    if (generic || direct) {
      t[0] = "push.v";
      t[1] = builtin;
      continue;
    }
    std::string value;
    if (!IntegerConstant(t, value)) continue;
    // The next instruction, when nothing can reach it but this push.
    size_t next = n + 1;
    while (next < lines.size() && lines[next].tokens.empty() && !lines[next].barrier) ++next;
    std::string consumer =
        next < lines.size() && !lines[next].labelled ? AsDouble(lines[next].tokens) : std::string();
    if (!consumer.empty()) {
      t = {"push.d", value};
      lines[next].tokens[0] = consumer;
    } else if (op == "pushi") {
      t[0] = "push.e";
    }
  }
  std::string out;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n) out += '\n';
    out += lines[n].head;
    if (!lines[n].tokens.empty()) out += Join(lines[n].tokens) + lines[n].tail;
  }
  return out;
}
