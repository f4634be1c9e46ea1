// The extension packages of the game writer: the text lines and the EXTN chunk.
#include "game_writer_internal.h"

namespace gamewriter {

namespace {

// A lone "-" stands for no text and becomes nullopt, which Text later writes as a zero word. An
// empty token isn't "-", so it stays a present text of length zero.
std::optional<std::string> OptionalText(const std::string& token) {
  if (token == "-") return std::nullopt;
  return token;
}

// The two type words map to 1 and 2; any other token must be an integer and is taken as it is, so
// "2" and "real" give the same result. On failure type keeps its old value.
bool TypeToken(const std::string& token, int32_t& type) {
  if (token == "string") type = 1;
  else if (token == "real") type = 2;
  else {
    int64_t value = 0;
    if (!ParseInteger(token, value)) return false;
    type = int32_t(value);
  }
  return true;
}

void Text(CChunk& c, const std::optional<std::string>& text) { c.StringRef(text ? &*text : nullptr); }

}  // namespace

// The return value says only whether the line is one of the three extension statements. A
// malformed one still returns true and carries its message in error, so a caller has to test both.
// Needs at least one token. Each statement attaches to the last element of the level above, which
// makes the order of lines significant: extension, then its files, then their functions.
bool ParseExtensionLine(const std::vector<std::string>& t, SGameDescription& game, std::string& error) {
  error.clear();
  if (t[0] == "extension") {
    if (t.size() != 3) {
      error = "extension takes a name and a class (- for none)";
      return true;
    }
    game.extensions.push_back({OptionalText(t[1]), OptionalText(t[2]), {}});
    return true;
  }
  if (t[0] == "extension_file") {
    if (game.extensions.empty()) error = "extension_file follows an extension";
    else if (t.size() != 4) error = "extension_file takes a file name, an init and a final function (- for none)";
    else {
      SGameExtensionFile file;
      file.fileName = OptionalText(t[1]);
      file.initName = OptionalText(t[2]);
      file.finalName = OptionalText(t[3]);
      game.extensions.back().files.push_back(file);
    }
    return true;
  }
  if (t[0] == "extension_function") {
    if (game.extensions.empty() || game.extensions.back().files.empty()) {
      error = "extension_function follows an extension_file";
      return true;
    }
    int64_t id = 0;
    SGameExtensionFunction function;
    // The size test comes first because t[2] and t[4] are read in the same condition.
    if (t.size() < 5 || !ParseInteger(t[2], id) || !TypeToken(t[4], function.returnType)) {
      error = "extension_function takes a name, an id, an external name, a result type and argument types";
      return true;
    }
    function.name = OptionalText(t[1]);
    function.id = int32_t(id);
    function.externalName = OptionalText(t[3]);
    // Tokens from index 5 on are argument types, possibly none. The function joins the file only
    // after all of them parse, so a bad type leaves the game as it was.
    for (size_t i = 5; i < t.size(); ++i) {
      int32_t type = 0;
      if (!TypeToken(t[i], type)) {
        error = "extension_function: not a type: " + t[i];
        return true;
      }
      function.argumentTypes.push_back(type);
    }
    game.extensions.back().files.back().functions.push_back(function);
    return true;
  }
  return false;
}

// Each level is written the same way: a count, a zeroed word per element, then the records. A
// record's place is known only once the ones before it are written, so its slot is pointed at it
// just before its first field. In a chunk that starts empty, two packages have slots at 4 and 8,
// and the first record begins at 12.
void WriteExtensionChunk(CChunk& c, const SGameDescription& g) {
  c.U32(uint32_t(g.extensions.size()));
  const uint32_t packageList = c.Size();
  c.Zeros(4 * g.extensions.size());
  for (size_t p = 0; p < g.extensions.size(); ++p) {
    const SGameExtension& package = g.extensions[p];
    c.SetLocalRef(packageList + uint32_t(4 * p), c.Size());
    Text(c, package.name);
    Text(c, package.name);  // the second name
    Text(c, package.className);
    c.U32(uint32_t(package.files.size()));
    const uint32_t fileList = c.Size();
    c.Zeros(4 * package.files.size());
    for (size_t f = 0; f < package.files.size(); ++f) {
      const SGameExtensionFile& file = package.files[f];
      c.SetLocalRef(fileList + uint32_t(4 * f), c.Size());
      Text(c, file.fileName);
      // The final function goes before the init function, the reverse of their order in the
      // extension_file line.
      Text(c, file.finalName);
      Text(c, file.initName);
      c.I32(file.kind);
      c.U32(uint32_t(file.functions.size()));
      const uint32_t functionList = c.Size();
      c.Zeros(4 * file.functions.size());
      for (size_t k = 0; k < file.functions.size(); ++k) {
        const SGameExtensionFunction& function = file.functions[k];
        c.SetLocalRef(functionList + uint32_t(4 * k), c.Size());
        Text(c, function.name);
        c.I32(function.id);
        c.I32(function.kind);
        c.I32(function.returnType);
        Text(c, function.externalName);
        c.U32(uint32_t(function.argumentTypes.size()));
        for (int32_t type : function.argumentTypes) c.I32(type);
      }
    }
  }
}

}  // namespace gamewriter
