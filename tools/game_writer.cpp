/*
 * Turns a line-based text description of a game into a chunked binary file. GameWriter_Parse reads
 * the text into an SGameDescription, replaces object names by indexes and assembles the code.
 * GameWriter_Build then writes the chunks in a fixed order, gathers their strings in one shared
 * table and patches the offsets once the layout is known. Parsing stops at the first error and
 * describes it in the error string. Build relies on the resolved indexes and the assembled
 * program, so the description has to be parsed first.
 */
#include "game_writer.h"

#include "game_writer_internal.h"
#include "game_writer_layers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>

using namespace gamewriter;

// Base 0 lets the prefix choose the radix: 0x1F is 31 and 010 is 8. The whole text has to be
// consumed and the number has to fit 64 bits; otherwise the result is false and value keeps what
// it held.
bool gamewriter::ParseInteger(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0' || errno != 0) return false;
  value = parsed;
  return true;
}

namespace {

// ---- Text form -------------------------------------------------------------

struct STokenLine {
  int number;
  std::vector<std::string> tokens;
};

// Splits a line into blank-separated tokens; "quoted text" (with the
// assembler's escapes) is one token; '#' outside quotes starts a comment.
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
      if (!Asm_ReadQuoted(line, i, token, error)) {
        if (error.empty()) error = "unterminated quoted text";
        return false;
      }
      tokens.push_back(token);
    } else {
      // A bare token runs to the next blank, so a # or a quote inside it is plain text: a#b is one
      // token, while a #b gives a and drops the rest.
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      tokens.push_back(line.substr(start, i - start));
    }
  }
  return true;
}

// Blanks and underscores may group the digits: 0A_FF gives the bytes 10 and 255. An odd digit
// count fails before a byte is added, but a bad pair fails with the earlier bytes already
// appended, so the caller has to drop the vector on false.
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

// Handles the one-line settings that belong to no object, room, timeline or code block. It keeps a
// reference to the description, which has to outlive it, and writes the values straight into it.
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
    } else if (key == "shapes") {
      if (!want(1) || !Asm_ParseShapes(t[1], m_Game.shapes)) return Fail(error, "shapes takes ours or other");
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
      // These names have to match the ones WriteOptions looks up: a name missing here is refused,
      // and one that WriteOptions doesn't ask for has no effect.
      static const char* const kNames[] = {"window_mode", "new_audio", "show_cursor", "window_colour",
                                           "display_reset", "every_error_fatal", "collision_tree", "bbox_rounding"};
      if (!want(2) || !integer(2, a)) return false;
      bool known = false;
      for (const char* name : kNames) known = known || t[1] == name;
      if (!known) return Fail(error, "unknown option " + t[1]);
      m_Game.options[t[1]] = a;
    } else if (key == "option_word") {
      if (!want(2) || !integer(1, a) || !integer(2, b)) return false;
      // The upper limit is wider than the fixed part of either options layout; WriteOptions skips
      // a word that does not fit the chosen one.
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
  // The first letter goes into the lowest byte, and since the file is written low byte first, GEN8
  // appears there in reading order. The id needs at least four characters.
  return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
         uint32_t(uint8_t(id[3])) << 24;
}

// Order of the chunks of a complete file.
const char* const kChunkOrder[] = {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND",
                                   "PATH", "SCPT", "GLOB", "SHDR", "FONT", "TMLN", "OBJT", "ROOM",
                                   "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO", "EMBI"};

// Gives the header offset of the room count, which the room list follows. Levels differ in how
// many words stand before it: it is 100 at level 9, 104 at level 10, where the display name adds a
// word, and 128 from level 14 on.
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
  // Fills the gap up to the room count. The words so far end at 100, or at 104 with the display
  // name, so level 9 adds nothing, level 11 adds 8 bytes and level 14 adds 24. Fields added above
  // must not pass orderAt, or the unsigned subtraction wraps.
  c.Zeros(orderAt - c.Size());
  if (level >= 14) {
    // The port takes the last word before the room count, inside the zeros just written, so it is
    // set in place and not appended.
    c.SetU32(124, uint32_t(g.debuggerPort));
  }
  c.I32(int32_t(g.roomOrder.size()));
  for (int32_t room : g.roomOrder) c.I32(room);
  // From level 14 on, a major version above 1 puts the speed as a float after the room list,
  // behind 40 zero bytes. In other cases the speed setting is not written.
  if (level >= 14 && g.major > 1) {
    c.Zeros(40);
    c.F32(g.speed);
  }
}

int64_t Option(const SGameDescription& g, const char* name, int64_t fallback) {
  auto found = g.options.find(name);
  return found == g.options.end() ? fallback : found->second;
}

// The new layout packs its switches into one flag word and comes to 60 bytes; the old one gives
// each its own word in 140 bytes. The constants follow either one as a count and pairs of name and
// value.
void WriteOptions(CChunk& c, const SGameDescription& g) {
  if (g.newOptionsLayout) {
    uint32_t flags = 0;
    // A nonzero value sets the bit. With no option lines the flags come to 0x57E14: bits 2 and 4
    // from the defaults, and bits 9 to 14, 16 and 18, which are set regardless.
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
    // The zeros come first because set overwrites words in place. collision_tree and bbox_rounding
    // have no word here, so the old layout leaves them out.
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
  // These words go in last and so win over the named options. The constants are not added yet, so
  // c.Size() is still the fixed part: offset 56 is the last that fits the new layout and 136 the
  // last for the old one.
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
    // Runs over the entries and not the texts, so the language records have the same length: a
    // missing text becomes a null reference and a surplus one is dropped.
    for (size_t i = 0; i < g.languageEntries.size(); ++i) {
      c.StringRef(i < language.texts.size() ? &language.texts[i] : nullptr);
    }
  }
}

void WriteEmptyList(CChunk& c) { c.U32(0); }

// Sends a chunk to its writer by id. STRG stays empty here because chunks after it in the order
// can still add strings; GameWriter_Build fills it when the others are done.
void WriteChunk(CChunk& c, const SGameDescription& g) {
  const std::string& id = c.Id();
  if (id == "GEN8") WriteHeader(c, g);
  else if (id == "OPTN") WriteOptions(c, g);
  else if (id == "LANG") WriteLanguages(c, g);
  else if (id == "OBJT" || id == "ROOM" || id == "TMLN") WriteWorldChunk(c, g);
  else if (id == "SPRT" || id == "BGND" || id == "TPAG" || id == "TXTR" || id == "PATH" || id == "EMBI" ||
           id == "SOND" || id == "AUDO" || id == "AGRP")
    WriteAssetChunk(c, g);
  else if (id == "SHDR") WriteShaderChunk(c, g);
  else if (id == "EXTN") WriteExtensionChunk(c, g);
  else if (id == "FONT") WriteFontChunk(c, g);
  else if (id == "CODE" || id == "VARI" || id == "FUNC" || id == "SCPT" || id == "GLOB") WriteCodeChunk(c, g);
  else if (id == "STRG") {
    // Written at layout time.
  } else {
    WriteEmptyList(c);
  }
}

// Writes the count, a list of record offsets, then the records of length, text and NUL. For the
// texts ab and c the list fills offsets 4 to 11, the first record starts at 12 and the second at
// 19, unaligned. The list points at the length words, while textOffsets keeps where the texts
// themselves begin, 16 and 23, which is what string references use.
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

namespace {

// Event names of "event NAME [SUBTYPE]" and their types; a number works too.
struct SEventName {
  const char* name;
  int32_t type;
  int32_t subtype;  // -1: the subtype follows
};
// The three step names share type 3 and differ in subtype. Rows with -1 take the subtype from the
// line. Type 11 has no name here and can be given by number.
constexpr SEventName kEventNames[] = {
    {"create", 0, 0},   {"destroy", 1, 0},     {"alarm", 2, -1},     {"step", 3, 0},       {"begin_step", 3, 1},
    {"end_step", 3, 2}, {"collision", 4, -1},  {"keyboard", 5, -1},  {"mouse", 6, -1},     {"other", 7, -1},
    {"draw", 8, 0},     {"keypress", 9, -1},   {"keyrelease", 10, -1}, {"cleanup", 12, 0}, {"gesture", 13, -1},
    {"precreate", 14, 0},
};

std::string CodeBlockName(const std::string& prefix, const std::string& owner, int32_t type, int32_t subtype) {
  return prefix + owner + "_" + std::to_string(type) + "_" + std::to_string(subtype);
}

// Reads "key value" pairs after the first tokens of a line.
bool KeyValues(const std::vector<std::string>& t, size_t first, std::map<std::string, std::string>& out,
               std::string& error) {
  if ((t.size() - first) % 2 != 0) {
    error = t[0] + ": settings come as key and value";
    return false;
  }
  for (size_t i = first; i < t.size(); i += 2) out[t[i]] = t[i + 1];
  return true;
}

// A missing key is a success that leaves value alone, so callers put the default there first. A
// text that is not a number fails with value already overwritten, unlike in IntegerSetting.
bool FloatSetting(const std::map<std::string, std::string>& settings, const char* key, float& value,
                  std::string& error) {
  auto found = settings.find(key);
  if (found == settings.end()) return true;
  char* end = nullptr;
  value = std::strtof(found->second.c_str(), &end);
  if (found->second.empty() || *end != 0) {
    error = std::string(key) + ": not a number: " + found->second;
    return false;
  }
  return true;
}

bool IntegerSetting(const std::map<std::string, std::string>& settings, const char* key, int32_t& value,
                    std::string& error) {
  auto found = settings.find(key);
  if (found == settings.end()) return true;
  int64_t parsed;
  if (!ParseInteger(found->second, parsed)) {
    error = std::string(key) + ": not an integer: " + found->second;
    return false;
  }
  value = int32_t(parsed);
  return true;
}

// An object's physics keys: physics, sensor, awake, kinematic (0|1), shape,
// group, the material numbers and points "X,Y,X,Y,...".
bool ObjectPhysics(const std::map<std::string, std::string>& settings, SGameObject& object, std::string& error) {
  // The four switches get their defaults here, so an object is awake unless awake 0 is given. The
  // other settings go straight into the object, and an absent key leaves the object's own default.
  int32_t physics = 0, sensor = 0, awake = 1, kinematic = 0;
  if (!IntegerSetting(settings, "physics", physics, error) || !IntegerSetting(settings, "sensor", sensor, error) ||
      !IntegerSetting(settings, "awake", awake, error) || !IntegerSetting(settings, "kinematic", kinematic, error) ||
      !IntegerSetting(settings, "shape", object.shape, error) || !IntegerSetting(settings, "group", object.group, error) ||
      !FloatSetting(settings, "density", object.density, error) ||
      !FloatSetting(settings, "restitution", object.restitution, error) ||
      !FloatSetting(settings, "linear_damping", object.linearDamping, error) ||
      !FloatSetting(settings, "angular_damping", object.angularDamping, error) ||
      !FloatSetting(settings, "friction", object.friction, error))
    return false;
  object.usesPhysics = physics != 0;
  object.sensor = sensor != 0;
  object.awake = awake != 0;
  object.kinematic = kinematic != 0;
  auto points = settings.find("points");
  if (points == settings.end()) return true;
  // Each piece is wrapped in a one-entry map so that FloatSetting can check the number and word
  // the error.
  std::map<std::string, std::string> one;
  size_t start = 0;
  const std::string& text = points->second;
  // The bound includes text.size() so that an empty last piece is still seen: a trailing comma
  // fails as a missing number. The text 0,0,32,0 gives four values, two points.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    float value = 0;
    one["points"] = text.substr(start, comma - start);
    if (!FloatSetting(one, "points", value, error)) return false;
    object.shapePoints.push_back(value);
    start = comma + 1;
  }
  if (object.shapePoints.size() % 2 != 0) {
    error = "points: x and y pairs";
    return false;
  }
  return true;
}

// The index is the object's position in the text. With duplicate names the first one wins, and -1
// means not found.
int32_t FindObject(const SGameDescription& game, const std::string& name) {
  for (size_t i = 0; i < game.objects.size(); ++i) {
    if (game.objects[i].name == name) return int32_t(i);
  }
  return -1;
}

// Names given in the text become indexes once every object is known.
bool ResolveNames(SGameDescription& game, std::string& error) {
  for (SGameObject& object : game.objects) {
    if (!object.parent.empty() && (object.parentIndex = FindObject(game, object.parent)) < 0) {
      error = "object " + object.name + ": no parent object " + object.parent;
      return false;
    }
    for (SGameEvent& event : object.events) {
      if (event.otherObject.empty()) continue;
      // The collision subtype is the other object's index, which was unknown when the event was
      // read. The code block got a name ending in 0 then, and is renamed here before AssembleCode
      // runs.
      event.subtype = FindObject(game, event.otherObject);
      if (event.subtype < 0) {
        error = "object " + object.name + ": no object " + event.otherObject + " to collide with";
        return false;
      }
      game.code[event.code].name = CodeBlockName("vnl_Object_", object.name, event.type, event.subtype);
    }
  }
  // New ids go on from last_ids. With a last id of 100, instances with ids 0, 105 and 0 end up as
  // 101, 105 and 106, because a given id pushes the counter up.
  int32_t nextId = game.lastInstanceId;
  for (SGameRoom& room : game.rooms) {
    for (SGameInstance& instance : room.instances) {
      instance.objectIndex = FindObject(game, instance.object);
      if (instance.objectIndex < 0) {
        error = "room " + room.name + ": no object " + instance.object;
        return false;
      }
      if (instance.id == 0) instance.id = ++nextId;
      nextId = std::max(nextId, instance.id);
    }
  }
  game.lastInstanceId = nextId;
  if (game.rooms.empty() && game.roomOrder.empty()) {
    // A game needs a room to start in.
    game.rooms.push_back({});
    game.rooms.back().name = "room0";
  }
  if (game.roomOrder.empty()) {
    for (size_t i = 0; i < game.rooms.size(); ++i) game.roomOrder.push_back(int32_t(i));
  }
  return true;
}

}  // namespace

// Each line goes to the innermost open construct: a code block first, then an object, timeline or
// room, and after those the top-level keywords. Closing a block returns to the object, timeline or
// room that opened it, because its pointer is still set.
bool GameWriter_Parse(std::string_view text, SGameDescription& game, std::string& error) {
  CParser parser(game);
  CAssetParser assets(game);
  CFontParser fonts(game);
  std::istringstream input{std::string(text)};
  std::string line;
  int number = 0;
  // Where the lines go: a code block (raw text), an object, a room, or the file.
  SGameCode* block = nullptr;
  // These point into the description's vectors and stay valid while nothing is appended to the
  // same vector. That holds because a new object, room or timeline is not read until the current
  // one has ended.
  SGameObject* object = nullptr;
  SGameRoom* room = nullptr;
  SGameTimeline* timeline = nullptr;
  auto fail = [&](const std::string& message) {
    error = "line " + std::to_string(number) + ": " + message;
    return false;
  };
  // Returns an index and not a pointer, because game.code grows with each block and may move. The
  // line number is kept for the message about a block without an end.
  auto openBlock = [&](const std::string& kind, const std::string& name) {
    game.code.push_back({kind, name, std::string(), number});
    block = &game.code.back();
    return game.code.size() - 1;
  };
  while (std::getline(input, line)) {
    ++number;
    std::vector<std::string> t;
    std::string message;
    if (block) {
      // A line whose sole token is end closes the block, and a comment may follow it. Anything
      // else, even a line that does not tokenize, is kept as raw text, and its tokenizing error is
      // ignored.
      if (Tokenize(line, t, message) && t.size() == 1 && t[0] == "end") {
        block = nullptr;
      } else {
        block->text += line + "\n";
      }
      continue;
    }
    if (!Tokenize(line, t, message)) return fail(message);
    if (t.empty()) continue;
    if (object) {
      if (t.size() == 1 && t[0] == "end") {
        object = nullptr;
      } else if (t[0] == "event" && t.size() >= 2) {
        SGameEvent event;
        const SEventName* known = nullptr;
        for (const SEventName& entry : kEventNames) {
          if (t[1] == entry.name) known = &entry;
        }
        int64_t value = 0;
        size_t used = 2;
        if (known) {
          event.type = known->type;
          event.subtype = known->subtype;
          if (known->subtype < 0) {
            if (t.size() < 3) return fail("event " + t[1] + " needs its subtype");
            // A collision takes either an object index or a name. A name is kept for ResolveNames,
            // since the object may come later in the text, and 0 stands in as the subtype until
            // then.
            if (known->type == 4 && !ParseInteger(t[2], value)) {
              event.otherObject = t[2];
              event.subtype = 0;
            } else if (!ParseInteger(t[2], value)) {
              return fail("event " + t[1] + ": not a number: " + t[2]);
            } else {
              event.subtype = int32_t(value);
            }
            used = 3;
          }
        } else {
          int64_t subtype = 0;
          if (t.size() < 3 || !ParseInteger(t[1], value) || !ParseInteger(t[2], subtype))
            return fail("event takes a name or a type and a subtype");
          event.type = int32_t(value);
          event.subtype = int32_t(subtype);
          used = 3;
        }
        if (event.type < 0 || event.type >= 15) return fail("event type out of range");
        // used counts the tokens the form consumed, 2 for event create and 3 for event alarm 0, so
        // leftover tokens are refused.
        if (t.size() != used) return fail("event " + t[1] + " takes no more values");
        event.code = openBlock("event", CodeBlockName("vnl_Object_", object->name, event.type, event.subtype));
        object->events.push_back(event);
      } else {
        return fail("an object holds only events and its end");
      }
      continue;
    }
    if (timeline) {
      int64_t time = 0;
      if (t.size() == 1 && t[0] == "end") {
        timeline = nullptr;
      } else if (t[0] == "moment" && t.size() == 2 && ParseInteger(t[1], time)) {
        // Equal times are refused as well as falling ones: after moment 10 the next has to be 11
        // or later.
        if (!timeline->moments.empty() && time <= timeline->moments.back().time)
          return fail("moments come in ascending order of time");
        SGameMoment moment;
        moment.time = int32_t(time);
        moment.code = openBlock("event", "vnl_Timeline_" + timeline->name + "_" + std::to_string(time));
        timeline->moments.push_back(moment);
      } else {
        return fail("a timeline holds moments (moment TIME) and its end");
      }
      continue;
    }
    if (room) {
      if (t.size() == 1 && t[0] == "end") {
        room = nullptr;
      } else if (t[0] == "instance") {
        if (t.size() < 4) return fail("instance takes an object, x and y");
        SGameInstance instance;
        instance.object = t[1];
        int64_t x, y;
        if (!ParseInteger(t[2], x) || !ParseInteger(t[3], y)) return fail("instance: x and y are integers");
        instance.x = int32_t(x);
        instance.y = int32_t(y);
        std::map<std::string, std::string> settings;
        if (!KeyValues(t, 4, settings, message) || !IntegerSetting(settings, "id", instance.id, message))
          return fail(message);
        room->instances.push_back(instance);
      } else if (t.size() == 1 && t[0] == "creation_code") {
        room->creationCode = int32_t(openBlock("room", "vnl_Room_" + room->name + "_Create"));
      } else if (t[0] == "instance_code" && t.size() == 1) {
        if (room->instances.empty()) return fail("instance_code follows an instance");
        // The code belongs to the latest instance, whose index in the room ends the block name:
        // the third instance of room a gets vnl_RoomCC_a_2.
        SGameInstance& instance = room->instances.back();
        instance.creationCode =
            int32_t(openBlock("room", "vnl_RoomCC_" + room->name + "_" + std::to_string(room->instances.size() - 1)));
      } else if (t[0] == "instance_precreate_code" && t.size() == 1) {
        if (room->instances.empty()) return fail("instance_precreate_code follows an instance");
        SGameInstance& instance = room->instances.back();
        instance.preCreateCode =
            int32_t(openBlock("room", "vnl_RoomPC_" + room->name + "_" + std::to_string(room->instances.size() - 1)));
      } else if (TakesLayerLine(t)) {
        if (!ParseLayerLine(t, *room, message)) return fail(message);
      } else {
        return fail("a room holds instances, layers, creation_code, instance_code, instance_precreate_code and its end");
      }
      continue;
    }
    if (fonts.Takes(t)) {
      if (!fonts.Line(t, message)) return fail(message);
      continue;
    }
    if (assets.Takes(t)) {
      if (!assets.Line(t, message)) return fail(message);
      continue;
    }
    if (t[0] == "script" || t[0] == "code" || t[0] == "global_init") {
      bool named = t[0] != "global_init";
      if (t.size() != (named ? 2u : 1u)) return fail(t[0] + (named ? " takes a name" : " takes no name"));
      openBlock(t[0], named ? t[1] : std::string());
      continue;
    }
    if (t[0] == "object") {
      if (t.size() < 2) return fail("object takes a name");
      game.objects.push_back({});
      object = &game.objects.back();
      object->name = t[1];
      std::map<std::string, std::string> settings;
      // Read as integers so that a nonzero value counts as true; visible is the one that defaults
      // to on.
      int32_t visible = 1, solid = 0, persistent = 0;
      if (!KeyValues(t, 2, settings, message) || !IntegerSetting(settings, "sprite", object->sprite, message) ||
          !IntegerSetting(settings, "depth", object->depth, message) ||
          !IntegerSetting(settings, "mask", object->mask, message) ||
          !IntegerSetting(settings, "visible", visible, message) ||
          !IntegerSetting(settings, "solid", solid, message) ||
          !IntegerSetting(settings, "persistent", persistent, message))
        return fail(message);
      object->visible = visible != 0;
      object->solid = solid != 0;
      object->persistent = persistent != 0;
      if (!ObjectPhysics(settings, *object, message)) return fail(message);
      // The parent stays a name until ResolveNames turns it into an index, so it may be declared
      // after its child.
      if (settings.count("parent")) object->parent = settings["parent"];
      continue;
    }
    if (t[0] == "timeline") {
      if (t.size() != 2) return fail("timeline takes a name");
      game.timelines.push_back({});
      timeline = &game.timelines.back();
      timeline->name = t[1];
      continue;
    }
    if (t[0] == "room") {
      if (t.size() < 2) return fail("room takes a name");
      game.rooms.push_back({});
      room = &game.rooms.back();
      room->name = t[1];
      std::map<std::string, std::string> settings;
      int32_t persistent = 0, colour = 0;
      if (!KeyValues(t, 2, settings, message) || !IntegerSetting(settings, "width", room->width, message) ||
          !IntegerSetting(settings, "height", room->height, message) ||
          !IntegerSetting(settings, "speed", room->speed, message) ||
          !IntegerSetting(settings, "persistent", persistent, message) ||
          !IntegerSetting(settings, "colour", colour, message))
        return fail(message);
      room->persistent = persistent != 0;
      // Colours with the top bit set survive the signed step: 0xFF0000FF is held as -16776961 and
      // turns back into 0xFF0000FF here.
      room->colour = uint32_t(colour);
      int32_t physics = 0;
      if (!IntegerSetting(settings, "physics", physics, message) ||
          !FloatSetting(settings, "gravity_x", room->gravityX, message) ||
          !FloatSetting(settings, "gravity_y", room->gravityY, message) ||
          !FloatSetting(settings, "scale", room->pixelsToMetres, message))
        return fail(message);
      room->physics = physics != 0;
      if (settings.count("caption")) room->caption = settings["caption"];
      continue;
    }
    // True means the line was an extension line, well formed or not. A failure shows in message,
    // which is still empty when a line gets this far.
    if (ParseExtensionLine(t, game, message)) {
      if (!message.empty()) return fail(message);
      continue;
    }
    STokenLine tokens{number, t};
    if (!parser.Line(tokens, message)) return fail(message);
  }
  if (block) {
    // Names the line that opened the block, because number stands at the end of the text by now
    // and would not help to find it.
    error = "line " + std::to_string(block->line) + ": " + block->kind + " has no end";
    return false;
  }
  if (object || room) return fail(std::string(object ? "object " : "room ") + "has no end");
  if (!assets.Unfinished().empty()) return fail(assets.Unfinished() + " has no end");
  if (!fonts.Unfinished().empty()) return fail(fonts.Unfinished() + " has no end");
  // Names have to be resolved before the code is assembled, and && skips the assembly when that
  // fails.
  return ResolveNames(game, error) && AssembleCode(game, error);
}

// Works in passes: fill the chunks, write the strings, pad, set the position of each chunk, then
// patch references and copy out. A chunk's size must not change after its position is set, or the
// starts of the chunks behind it would be wrong.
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
  // Raw chunks go behind the standard ones with their bytes as given. They are left out of the
  // padding below, so one of 3 bytes stays 3 bytes long.
  for (const SRawChunk& raw : game.rawChunks) {
    chunks.emplace_back(raw.id, strings);
    chunks.back().Data() = raw.data;
  }

  // The string chunk is written last, once every text is interned.
  std::vector<uint32_t> textOffsets;
  // Taken once the vector has stopped growing, because emplace_back could move the chunks and
  // leave the pointer dangling.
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
  // Position 8 lies behind FORM and the total size, and each chunk has an 8-byte header of id and
  // size. The first content therefore starts at 16; if it is 132 bytes long, the next header is at
  // 148 and the next content at 156.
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
  for (char c : {'F', 'O', 'R', 'M'}) file.push_back(uint8_t(c));
  put(position - 8);
  // Gives the start of the first chunk with this id, or 0 if there is none, in which case the
  // reference becomes the bare target.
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
      // Local targets count from the content of the chunk itself, Chunk targets from that of the
      // named one. String targets index the string table and give the file offset of the text, not
      // of its length word: with the string content at 1000 and a text offset of 16 the value is
      // 1016. Without a string chunk textOffsets is empty, so 0 is written instead.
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

// shapes is set before parsing, so a shapes line in the text overrides it. On failure file keeps
// its old content and error tells why.
bool GameWriter_BuildFromText(std::string_view text, std::vector<uint8_t>& file, std::string& error,
                              AsmShapes shapes) {
  SGameDescription game;
  game.shapes = shapes;
  if (!GameWriter_Parse(text, game, error)) return false;
  file = GameWriter_Build(game);
  return true;
}

// Replaces an existing file. If the path cannot be opened, the stream is already in a failed
// state, the write does nothing and the result is false.
bool GameWriter_WriteFile(const std::string& path, const std::vector<uint8_t>& file) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(out);
}
