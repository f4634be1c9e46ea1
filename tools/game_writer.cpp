#include "game_writer.h"

#include "game_writer_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_map>

using namespace gamewriter;

namespace {

// ---- Text form -------------------------------------------------------------

struct STokenLine {
  int number;
  std::vector<std::string> tokens;
};

// Splits a line into blank-separated tokens; "quoted text" with \" \\ \n \t
// escapes is one token; '#' outside quotes starts a comment.
bool Tokenize(const std::string& line, std::vector<std::string>& tokens, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string token;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          token += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          token += d;
        }
      }
      if (!closed) {
        error = "unterminated quoted text";
        return false;
      }
      tokens.push_back(token);
    } else {
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      tokens.push_back(line.substr(start, i - start));
    }
  }
  return true;
}

bool ParseInteger(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0' || errno != 0) return false;
  value = parsed;
  return true;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != '_') digits += c;
  }
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char pair[3] = {digits[i], digits[i + 1], 0};
    char* end = nullptr;
    long value = std::strtol(pair, &end, 16);
    if (*end != '\0') return false;
    bytes.push_back(uint8_t(value));
  }
  return true;
}

class CParser {
 public:
  CParser(SGameDescription& game) : m_Game(game) {}

  bool Line(const STokenLine& line, std::string& error) {
    const auto& t = line.tokens;
    const std::string& key = t[0];
    auto want = [&](size_t count) {
      if (t.size() == count + 1) return true;
      error = key + " takes " + std::to_string(count) + " value(s)";
      return false;
    };
    auto integer = [&](size_t index, int64_t& value) {
      if (index < t.size() && ParseInteger(t[index], value)) return true;
      error = key + ": not an integer: " + (index < t.size() ? t[index] : std::string("(missing)"));
      return false;
    };
    int64_t a = 0, b = 0, c = 0;
    if (key == "format") {
      if (!want(1) || !integer(1, a)) return false;
      if (a < 0 || a > 255) return Fail(error, "format level out of range");
      m_Game.formatLevel = int(a);
    } else if (key == "major") {
      if (!want(1) || !integer(1, a)) return false;
      m_Game.major = int32_t(a);
    } else if (key == "project" || key == "display" || key == "config") {
      if (!want(1)) return false;
      (key == "project" ? m_Game.project : key == "display" ? m_Game.display : m_Game.config) = t[1];
    } else if (key == "game_id") {
      if (!want(1) || !integer(1, a)) return false;
      m_Game.gameId = int32_t(a);
    } else if (key == "window") {
      if (t.size() != 3 && t.size() != 4) return Fail(error, "window takes a width, a height and optional flags");
      if (!integer(1, a) || !integer(2, b) || (t.size() == 4 && !integer(3, c))) return false;
      m_Game.windowWidth = int32_t(a);
      m_Game.windowHeight = int32_t(b);
      m_Game.windowFlags = uint32_t(c);
    } else if (key == "speed") {
      if (!want(1)) return false;
      m_Game.speed = std::strtof(t[1].c_str(), nullptr);
    } else if (key == "debugger") {
      if (!want(1) || (t[1] != "on" && t[1] != "off")) return Fail(error, "debugger takes on or off");
      m_Game.debuggerDisabled = t[1] == "off";
    } else if (key == "debugger_port") {
      if (!want(1) || !integer(1, a)) return false;
      m_Game.debuggerPort = int32_t(a);
    } else if (key == "last_ids") {
      if (!want(2) || !integer(1, a) || !integer(2, b)) return false;
      m_Game.lastInstanceId = int32_t(a);
      m_Game.lastTileId = int32_t(b);
    } else if (key == "room_order") {
      m_Game.roomOrder.clear();
      for (size_t i = 1; i < t.size(); ++i) {
        if (!integer(i, a)) return false;
        m_Game.roomOrder.push_back(int32_t(a));
      }
    } else if (key == "options") {
      if (!want(1) || (t[1] != "new" && t[1] != "old")) return Fail(error, "options takes new or old");
      m_Game.newOptionsLayout = t[1] == "new";
    } else if (key == "options_version") {
      if (!want(1) || !integer(1, a)) return false;
      m_Game.optionsVersion = int32_t(a);
    } else if (key == "option") {
      static const char* const kNames[] = {"window_mode", "new_audio", "show_cursor", "window_colour",
                                           "display_reset", "every_error_fatal", "collision_tree", "bbox_rounding"};
      if (!want(2) || !integer(2, a)) return false;
      bool known = false;
      for (const char* name : kNames) known = known || t[1] == name;
      if (!known) return Fail(error, "unknown option " + t[1]);
      m_Game.options[t[1]] = a;
    } else if (key == "option_word") {
      if (!want(2) || !integer(1, a) || !integer(2, b)) return false;
      if (a < 0 || a % 4 != 0 || a > 4096) return Fail(error, "option_word offset must be a multiple of 4");
      m_Game.optionWords[uint32_t(a)] = uint32_t(b);
    } else if (key == "constant") {
      if (!want(2)) return false;
      m_Game.constants.emplace_back(t[1], t[2]);
    } else if (key == "language_entries") {
      m_Game.languageEntries.assign(t.begin() + 1, t.end());
    } else if (key == "language") {
      if (t.size() < 3) return Fail(error, "language takes a name, a region and its texts");
      m_Game.languages.push_back({t[1], t[2], std::vector<std::string>(t.begin() + 3, t.end())});
    } else if (key == "string") {
      if (!want(1)) return false;
      m_Game.strings.push_back(t[1]);
    } else if (key == "omit_chunk") {
      if (!want(1) || t[1].size() != 4) return Fail(error, "omit_chunk takes a four-letter id");
      m_Game.omittedChunks.push_back(t[1]);
    } else if (key == "raw_chunk") {
      if (t.size() != 2 && t.size() != 3) return Fail(error, "raw_chunk takes a four-letter id and hex bytes");
      SRawChunk chunk{t[1], {}};
      if (chunk.id.size() != 4) return Fail(error, "raw_chunk takes a four-letter id");
      if (t.size() == 3 && !ParseHexBytes(t[2], chunk.data)) return Fail(error, "raw_chunk: bad hex bytes");
      m_Game.rawChunks.push_back(chunk);
    } else {
      return Fail(error, "unknown keyword " + key);
    }
    return true;
  }

 private:
  static bool Fail(std::string& error, const std::string& message) {
    error = message;
    return false;
  }
  SGameDescription& m_Game;
};

// ---- Binary layout ---------------------------------------------------------

uint32_t ChunkIdValue(const std::string& id) {
  return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
         uint32_t(uint8_t(id[3])) << 24;
}

// Order of the chunks of a complete file.
const char* const kChunkOrder[] = {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND",
                                   "PATH", "SCPT", "GLOB", "SHDR", "FONT", "TMLN", "OBJT", "ROOM",
                                   "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO", "EMBI"};

uint32_t RoomOrderOffset(int level) {
  if (level <= 7) return 44;
  if (level <= 9) return 100;
  if (level == 10) return 104;
  if (level == 11) return 112;
  if (level == 12) return 120;
  if (level == 13) return 124;
  return 128;
}

void WriteHeader(CChunk& c, const SGameDescription& g) {
  int level = g.formatLevel;
  c.U8(g.debuggerDisabled ? 1 : 0);
  c.U8(uint8_t(level));
  c.Zeros(6);
  c.StringRef(g.config);
  c.I32(g.lastInstanceId);
  c.I32(g.lastTileId);
  c.I32(g.gameId);
  for (int i = 0; i < 16; ++i) c.U8(uint8_t(i + 1));
  c.StringRef(g.project);
  uint32_t orderAt = RoomOrderOffset(level);
  if (level <= 7) {
    // The room count is the major version word at this level.
    c.I32(int32_t(g.roomOrder.size()));
    for (int32_t room : g.roomOrder) c.I32(room);
    return;
  }
  c.I32(g.major);
  c.Zeros(12);
  c.I32(g.windowWidth);
  c.I32(g.windowHeight);
  c.U32(g.windowFlags);
  c.Zeros(28);
  if (level >= 10) c.StringRef(g.display);
  c.Zeros(orderAt - c.Size());
  if (level >= 14) {
    c.SetU32(124, uint32_t(g.debuggerPort));
  }
  c.I32(int32_t(g.roomOrder.size()));
  for (int32_t room : g.roomOrder) c.I32(room);
  if (level >= 14 && g.major > 1) {
    c.Zeros(40);
    c.F32(g.speed);
  }
}

int64_t Option(const SGameDescription& g, const char* name, int64_t fallback) {
  auto found = g.options.find(name);
  return found == g.options.end() ? fallback : found->second;
}

void WriteOptions(CChunk& c, const SGameDescription& g) {
  if (g.newOptionsLayout) {
    uint32_t flags = 0;
    auto bit = [&](const char* name, int position, int64_t fallback) {
      if (Option(g, name, fallback)) flags |= 1u << position;
    };
    bit("window_mode", 0, 0);
    bit("new_audio", 2, 1);
    bit("show_cursor", 4, 1);
    bit("display_reset", 7, 0);
    for (int b = 9; b <= 14; ++b) flags |= 1u << b;
    flags |= 1u << 16 | 1u << 18;
    bit("every_error_fatal", 21, 0);
    bit("collision_tree", 26, 0);
    bit("bbox_rounding", 27, 0);
    c.I32(std::numeric_limits<int32_t>::min());
    c.I32(g.optionsVersion);
    c.U32(flags);
    c.U32(0);
    c.I32(100);
    c.U32(uint32_t(Option(g, "window_colour", 0xFFFFFF)));
    c.Zeros(52 - c.Size());
    c.U32(0);
    c.I32(255);
  } else {
    c.Zeros(140);
    auto set = [&](uint32_t at, int64_t value) { c.SetU32(at, uint32_t(value)); };
    set(0, Option(g, "window_mode", 0));
    set(8, Option(g, "new_audio", 1));
    set(16, Option(g, "show_cursor", 1));
    set(20, 100);
    set(32, Option(g, "window_colour", 0xFFFFFF));
    set(36, Option(g, "display_reset", 0));
    for (uint32_t at = 60; at <= 80; at += 4) set(at, 1);
    set(92, 1);
    set(112, 255);
    set(116, 1);
    set(128, Option(g, "every_error_fatal", 0));
  }
  for (const auto& [at, value] : g.optionWords) {
    if (at + 4 <= c.Size()) c.SetU32(at, value);
  }
  c.U32(uint32_t(g.constants.size()));
  for (const auto& [name, value] : g.constants) {
    c.StringRef(name);
    c.StringRef(value);
  }
}

void WriteLanguages(CChunk& c, const SGameDescription& g) {
  c.U32(1);
  c.U32(uint32_t(g.languages.size()));
  c.U32(uint32_t(g.languageEntries.size()));
  for (const std::string& entry : g.languageEntries) c.StringRef(entry);
  for (const SGameLanguage& language : g.languages) {
    c.StringRef(language.name);
    c.StringRef(language.region);
    for (size_t i = 0; i < g.languageEntries.size(); ++i) {
      c.StringRef(i < language.texts.size() ? &language.texts[i] : nullptr);
    }
  }
}

void WriteEmptyList(CChunk& c) { c.U32(0); }

void WriteChunk(CChunk& c, const SGameDescription& g) {
  const std::string& id = c.Id();
  if (id == "GEN8") WriteHeader(c, g);
  else if (id == "OPTN") WriteOptions(c, g);
  else if (id == "LANG") WriteLanguages(c, g);
  else if (id == "CODE" || id == "VARI" || id == "FUNC" || id == "SCPT" || id == "GLOB") WriteCodeChunk(c, g);
  else if (id == "EMBI") {
    c.U32(1);  // version
    c.U32(0);
  } else if (id == "STRG") {
    // Written at layout time.
  } else {
    WriteEmptyList(c);
  }
}

void WriteStrings(CChunk& c, const CStringTable& strings, std::vector<uint32_t>& textOffsets) {
  const auto& texts = strings.Texts();
  c.U32(uint32_t(texts.size()));
  uint32_t listAt = c.Size();
  c.Zeros(texts.size() * 4);
  textOffsets.clear();
  for (size_t i = 0; i < texts.size(); ++i) {
    c.SetLocalRef(listAt + uint32_t(4 * i), c.Size());
    c.U32(uint32_t(texts[i].size()));
    textOffsets.push_back(c.Size());
    for (char ch : texts[i]) c.U8(uint8_t(ch));
    c.U8(0);
  }
}

bool Omitted(const SGameDescription& g, const std::string& id) {
  for (const std::string& omitted : g.omittedChunks) {
    if (omitted == id) return true;
  }
  return false;
}

}  // namespace

bool GameWriter_Parse(std::string_view text, SGameDescription& game, std::string& error) {
  CParser parser(game);
  std::istringstream input{std::string(text)};
  std::string line;
  int number = 0;
  SGameCode* block = nullptr;
  while (std::getline(input, line)) {
    ++number;
    if (block) {
      std::vector<std::string> words;
      std::string ignored;
      if (Tokenize(line, words, ignored) && words.size() == 1 && words[0] == "end") {
        block = nullptr;
      } else {
        block->text += line + "\n";
      }
      continue;
    }
    STokenLine tokens{number, {}};
    std::string message;
    if (!Tokenize(line, tokens.tokens, message)) {
      error = "line " + std::to_string(number) + ": " + message;
      return false;
    }
    const auto& t = tokens.tokens;
    if (!t.empty() && (t[0] == "script" || t[0] == "code" || t[0] == "global_init")) {
      bool named = t[0] != "global_init";
      if (t.size() != (named ? 2u : 1u)) {
        error = "line " + std::to_string(number) + ": " + t[0] + (named ? " takes a name" : " takes no name");
        return false;
      }
      game.code.push_back({t[0], named ? t[1] : std::string(), std::string(), number});
      block = &game.code.back();
      continue;
    }
    if (!t.empty() && !parser.Line(tokens, message)) {
      error = "line " + std::to_string(number) + ": " + message;
      return false;
    }
  }
  if (block) {
    error = "line " + std::to_string(block->line) + ": " + block->kind + " has no end";
    return false;
  }
  return AssembleCode(game, error);
}

std::vector<uint8_t> GameWriter_Build(const SGameDescription& game) {
  CStringTable strings;
  // String pushes index the string chunk: the code's strings come first.
  for (const std::string& text : game.program.strings) strings.Intern(text);
  for (const std::string& text : game.strings) strings.Intern(text);

  std::vector<CChunk> chunks;
  for (const char* id : kChunkOrder) {
    if (Omitted(game, id)) continue;
    chunks.emplace_back(id, strings);
    WriteChunk(chunks.back(), game);
  }
  for (const SRawChunk& raw : game.rawChunks) {
    chunks.emplace_back(raw.id, strings);
    chunks.back().Data() = raw.data;
  }

  // The string chunk is written last, once every text is interned.
  std::vector<uint32_t> textOffsets;
  CChunk* stringChunk = nullptr;
  for (CChunk& chunk : chunks) {
    if (chunk.Id() == "STRG") stringChunk = &chunk;
  }
  if (stringChunk) WriteStrings(*stringChunk, strings, textOffsets);
  // Standard chunks keep the next chunk 4-byte aligned.
  for (size_t i = 0; i + game.rawChunks.size() < chunks.size(); ++i) {
    while (chunks[i].Size() % 4 != 0) chunks[i].U8(0);
  }

  // Lay the chunks out and resolve the offsets.
  std::vector<uint32_t> starts;
  uint32_t position = 8;
  for (CChunk& chunk : chunks) {
    starts.push_back(position + 8);
    position += 8 + chunk.Size();
  }
  uint32_t stringBase = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (&chunks[i] == stringChunk) stringBase = starts[i];
  }
  std::vector<uint8_t> file;
  auto put = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(value >> (8 * i)));
  };
  file.insert(file.end(), {'F', 'O', 'R', 'M'});
  put(position - 8);
  auto chunkStart = [&](const std::string& id) -> uint32_t {
    for (size_t i = 0; i < chunks.size(); ++i) {
      if (chunks[i].Id() == id) return starts[i];
    }
    return 0;
  };
  for (size_t i = 0; i < chunks.size(); ++i) {
    CChunk& chunk = chunks[i];
    for (const auto& fixup : chunk.Fixups()) {
      uint32_t value = 0;
      switch (fixup.kind) {
        case CChunk::Fixup::Local: value = starts[i] + fixup.target; break;
        case CChunk::Fixup::String: value = stringChunk ? stringBase + textOffsets[fixup.target] : 0; break;
        case CChunk::Fixup::Chunk: value = chunkStart(fixup.chunk) + fixup.target; break;
      }
      chunk.SetU32(fixup.at, value);
    }
    put(ChunkIdValue(chunk.Id()));
    put(chunk.Size());
    file.insert(file.end(), chunk.Data().begin(), chunk.Data().end());
  }
  return file;
}

bool GameWriter_BuildFromText(std::string_view text, std::vector<uint8_t>& file, std::string& error) {
  SGameDescription game;
  if (!GameWriter_Parse(text, game, error)) return false;
  file = GameWriter_Build(game);
  return true;
}

bool GameWriter_WriteFile(const std::string& path, const std::vector<uint8_t>& file) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(out);
}
