/*
 * Turns the general header, the options and the language tables of the loaded file into globals.
 * The header is read twice: GEN8_PreScan takes the identity, format level and flags that later
 * passes depend on, and GEN8_Load takes the id counters, room order and speed, using the version
 * and runtime flags set by the first. The readers go through SRecord, whose Has must cover a range
 * before its plain getters read it. Code_Constant_Prepare later defines the constants that
 * OPTN_Load collected.
 */
#include "runner/game_header.h"

#include "foundation/file_layer.h"
#include "host/host_paths.h"

#include <cstdlib>
#include <cstring>

#include "foundation/console.h"
#include "foundation/constants.h"
#include "foundation/run_globals.h"
#include "objects/object_runtime_services.h"
#include "platform/device_id.h"
#include "platform/os_functions.h"
#include "rendering/graphics_device.h"
#include "rendering/rendering_services.h"
#include "runner/command_line.h"
#include "runner/game_data.h"
#include "runner/game_loop.h"
#include "runner/runner_startup.h"
#include "world/world_services.h"

const uint8_t* Game_Header = nullptr;
bool Game_NewLayout = false;
int32_t Run_GameId = 0;
std::string Run_ConfigName;
std::string Run_ProjectName;
std::string Run_DisplayName = "Made with Vantor: Brisal";
uint8_t Game_HeaderBytes24[16];
int32_t Game_DebuggerPort = 6502;
int32_t Game_WindowWidth = 0;
int32_t Game_WindowHeight = 0;
uint32_t Game_WindowFlags = 0;
float Game_Speed = 0.0f;
std::vector<int32_t> Game_RoomOrder;

std::vector<std::string> Option_ConstantNames;
std::vector<std::string> Option_ConstantValues;
uint32_t Run_DrawColour = 0xFFFFFFFFu;
int32_t Game_VersionMajor = 0;
int32_t Game_VersionMinor = 0;

std::vector<SLanguage> Language_Table;
std::vector<const char*> Language_EntryNames;
// Stays -1 until a language chunk has been read whole; otherwise an index into Language_Table.
int32_t Language_Index = -1;

namespace {

// Bounds-checked reads inside one chunk record.
struct SRecord {
  SWadView view;
  uint32_t offset;
  uint32_t size;
  const char* what;

  // Subtracts instead of adding, so that huge values cannot wrap round. With size 48, 4 bytes at
  // 44 pass and 4 bytes at 45 fail. A failure is reported as damage at once, so this is no silent
  // probe for optional fields.
  bool Has(uint64_t at, uint64_t length) const {
    if (at <= size && length <= size - at) return true;
    GameFile_Damaged("The %s chunk is too short (%u bytes)", what, size);
    return false;
  }
  // The three getters do not check against the record's size; call Has for the range first.
  uint32_t U32(uint32_t at) const { return view.U32(offset + at); }
  int32_t I32(uint32_t at) const { return int32_t(U32(at)); }
  uint8_t U8(uint32_t at) const { return view.base[offset + at]; }
  bool String(uint32_t at, const char*& out) const {
    // The field holds an offset from the start of the file. Only its 4 bytes must lie in the
    // chunk; the text may lie elsewhere in the file.
    if (!Has(at, 4)) return false;
    if (view.ReadString(U32(at), out)) return true;
    GameFile_Damaged("A name of the %s chunk lies outside the file", what);
    return false;
  }
};

// Where the room order list lies for a format level.
uint32_t RoomOrderOffset(uint8_t level) {
  // The list moves back as levels put fields in front of it: level 10 has the display name at 100
  // and its list at 104, level 14 has the debugger port at 124 and its list at 128.
  if (level <= 7) return 44;
  if (level <= 9) return 100;
  if (level == 10) return 104;
  if (level == 11) return 112;
  if (level == 12) return 120;
  if (level == 13) return 124;
  return 128;
}

// The caller must have checked the first 72 bytes, as the last field read ends there. The command
// line's window request wins over the header's fullscreen bit.
void ReadWindow(const SRecord& record) {
  Game_WindowWidth = record.I32(60);
  Game_WindowHeight = record.I32(64);
  Game_WindowFlags = record.U32(68);
  if (CommandLine.inAWindow) Game_WindowFlags &= ~WINDOW_FLAG_FULLSCREEN;
}

std::string StringOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

void GEN8_PreScan(uint32_t offset, uint32_t size) {
  SRecord record{Wad_View(), offset, size, "general header"};
  const char* config;
  const char* project;
  // Nothing is stored until these checks pass. A later failed check returns with the fields read
  // so far kept and without reaching InitVNLFunctions.
  if (!record.Has(0, 48) || !record.String(8, config) || !record.String(40, project)) return;
  uint8_t level = record.U8(1);
  Game_Header = record.view.base + offset;
  Game_FormatLevel = level;
  Game_DebuggerDisabled = record.U8(0) != 0;
  Run_ConfigName = StringOrEmpty(config);
  Platform_ConfigName = Run_ConfigName;
  Run_ProjectName = StringOrEmpty(project);
  Run_GameId = record.I32(20);
  // Each game keeps its own save area, keyed by its identity rather than by
  // its file name (every bundle's file is games/game.ios).
  Platform_SetGameFileName(Host_GameSaveKey(Run_ProjectName, Run_GameId));
  IOS_SetGameIdentity(Host_GameSaveKey(Run_ProjectName, Run_GameId));
  // The flag word at 68 is read only from level 8 on. A game launched by another game gets the
  // flag whatever its header says.
  if (level >= 8 && record.Has(0, 72) && (record.U32(68) & WINDOW_FLAG_STEAM)) Run_CommandLineFlags.steam = true;
  if (Run_HasExitGame) Run_CommandLineFlags.steam = true;
  if (level >= 10) {
    const char* display;
    if (!record.String(100, display)) return;
    Run_DisplayName = StringOrEmpty(display);
  }
  if (level >= 14) {
    if (!record.Has(124, 4)) return;
    Game_DebuggerPort = record.I32(124);
  }
  if (level >= 8) {
    if (!record.Has(0, 72)) return;
    ReadWindow(record);
    Game_ObjectRuntime = (record.U32(68) & WINDOW_FLAG_OBJECT_RUNTIME) != 0;
  }
  // Level 14 still has the old layout and level 15 is the first with the new one.
  Game_NewLayout = level > 14;
  ReleaseConsole->Output("InitVNLFunctions\n");
  Run_Version2 = record.I32(44) > 1;
  InitVNLFunctions();
}

// The result is 1 even when a check fails; damage is reported by Has alone.
int32_t GEN8_Load(uint32_t offset, uint32_t size) {
  SRecord record{Wad_View(), offset, size, "general header"};
  if (!record.Has(0, 48)) return 1;
  uint8_t level = record.U8(1);
  Game_Header = record.view.base + offset;
  Game_FormatLevel = level;
  Run_GameId = record.I32(20);
  std::memcpy(Game_HeaderBytes24, Game_Header + 24, sizeof(Game_HeaderBytes24));
  Room_SetInstanceIdCounter(record.I32(12));
  Room_SetTileIdCounter(record.I32(16));
  if (level >= 8) {
    if (!record.Has(0, 72)) return 1;
    ReadWindow(record);
  }

  uint32_t at = RoomOrderOffset(level);
  if (!record.Has(at, 4)) return 1;
  uint32_t count = record.U32(at);
  // Multiplied in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass the
  // check.
  if (!record.Has(uint64_t(at) + 4, uint64_t(count) * 4)) return 1;
  Game_RoomOrder.clear();
  for (uint32_t i = 0; i < count; ++i) Game_RoomOrder.push_back(record.I32(at + 4 + 4 * i));
  Room_LoadOrder(Game_RoomOrder);
  if (Game_ObjectRuntime) JS_InitGlobalObjects();
  if (level >= 14 && Run_Version2) {
    // The speed lies 40 bytes past the end of the room list. At level 14 with 3 rooms that is 128
    // + 4 + 12 + 40 = 184.
    uint64_t speedAt = uint64_t(at) + 4 + uint64_t(count) * 4 + 40;
    if (!record.Has(speedAt, 4)) return 1;
    uint32_t bits = record.U32(uint32_t(speedAt));
    std::memcpy(&Game_Speed, &bits, 4);
    Game_SetSpeed(Game_Speed);
  }
  return 1;
}

void Option_SetDefaults() {
  // ProcessGameChunks calls this before its walk, so these values hold for a file without options
  // and are overwritten by one that has them.
  Game_Options.windowMode = false;
  Game_Options.showCursor = true;
  Game_Options.windowColour = 0xFFFFFF;
  Game_Options.displayReset = false;
  Game_Options.everyErrorFatal = false;
  Run_CommandLineFlags.displayErrors = true;
  // Without the option's constant a game draws in white, as version-2
  // content's first draw colour is.
  Run_DrawColour = 0xFFFFFFFFu;
}

int32_t OPTN_Load(uint32_t offset, uint32_t size) {
  SRecord record{Wad_View(), offset, size, "options"};
  if (!record.Has(0, 4)) return 0;
  uint32_t constantsAt;
  // The sign of the first word picks the layout: negative means options packed as bits of one
  // word, otherwise most have a word of their own. In the packed form 0x14 sets bits 2 and 4, the
  // new audio engine and the cursor. A packed record whose second word is not 2 is left unread,
  // and the defaults stay.
  if (record.I32(0) < 0) {
    if (!record.Has(0, 64)) return 0;
    if (record.I32(4) != 2) return 0;
    uint32_t flags = record.U32(8);
    Game_Options.windowMode = (flags & 1u << 0) != 0;
    Game_Options.newAudioEngine = (flags & 1u << 2) != 0;
    Game_Options.showCursor = (flags & 1u << 4) != 0;
    Game_Options.windowColour = record.U32(20);
    Game_Options.displayReset = (flags & 1u << 7) != 0;
    Game_Options.everyErrorFatal = (flags & 1u << 21) != 0;
    Game_Options.collisionTree = (flags & 1u << 26) != 0;
    Game_Options.bboxRounding = (flags & 1u << 27) != 0;
    constantsAt = 60;
  } else {
    if (!record.Has(0, 144)) return 0;
    Game_Options.windowMode = record.I32(0) != 0;
    Game_Options.newAudioEngine = record.I32(8) != 0;
    Game_Options.showCursor = record.I32(16) != 0;
    Game_Options.windowColour = record.U32(32);
    Game_Options.displayReset = record.I32(36) != 0;
    Game_Options.everyErrorFatal = record.I32(128) != 0;
    constantsAt = 140;
  }
  if (CommandLine.inAWindow) Game_Options.windowMode = false;
  Window_SetColour(Game_Options.windowColour);

  uint32_t count = record.U32(constantsAt);
  // Each constant is a pair of string offsets, 8 bytes in all. With the count at 60, the pair with
  // index 2 starts at 60 + 4 + 16 = 80.
  if (!record.Has(uint64_t(constantsAt) + 4, uint64_t(count) * 8)) return 0;
  Option_ConstantNames.clear();
  Option_ConstantValues.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const char* name;
    const char* value;
    uint32_t at = constantsAt + 4 + 8 * i;
    if (!record.String(at, name) || !record.String(at + 4, value)) return 0;
    if (!name) name = "";
    if (!value) value = "";
    // The two names starting with @@ set runner values and skip the lists, so they are not defined
    // as constants. The version names below set their values and stay in the lists as well.
    if (std::strcmp(name, "@@SleepMargin") == 0) {
      Run_SleepMargin = int32_t(std::strtol(value, nullptr, 10));
      continue;
    }
    if (std::strcmp(name, "@@DrawColour") == 0) {
      // Base 0 lets the value be written in hexadecimal with 0x or in decimal.
      Run_DrawColour = uint32_t(std::strtoul(value, nullptr, 0));
      GR_SetColour(Run_DrawColour);
      continue;
    }
    if (std::strcmp(name, "VersionMajor") == 0) Game_VersionMajor = int32_t(std::strtol(value, nullptr, 10));
    if (std::strcmp(name, "VersionMinor") == 0) Game_VersionMinor = int32_t(std::strtol(value, nullptr, 10));
    Option_ConstantNames.emplace_back(name);
    Option_ConstantValues.emplace_back(value);
  }
  return 1;
}

void Language_Load(uint32_t offset, uint32_t size) {
  SRecord record{Wad_View(), offset, size, "language"};
  Language_Table.clear();
  Language_EntryNames.clear();
  Language_Index = -1;
  if (!record.Has(0, 12)) return;
  int32_t languages = record.I32(4);
  int32_t entries = record.I32(8);
  // The counts are signed, so this also refuses negative ones before they are used as sizes.
  if (languages < 1 || entries < 1) return;
  // A language takes 8 bytes for name and region plus 4 per entry. With 10 entries and 2
  // languages, a block is 48 bytes and the chunk needs 12 + 40 + 96 = 148.
  uint64_t block = uint64_t(entries) * 4 + 8;
  if (!record.Has(12, uint64_t(entries) * 4 + uint64_t(languages) * block)) return;
  for (int32_t i = 0; i < entries; ++i) {
    const char* name;
    if (!record.String(12 + 4 * i, name)) return;
    Language_EntryNames.push_back(name);
  }
  uint32_t at = 12 + 4 * uint32_t(entries);
  for (int32_t l = 0; l < languages; ++l, at += uint32_t(block)) {
    SLanguage language;
    if (!record.String(at, language.name) || !record.String(at + 4, language.region)) return;
    for (int32_t i = 0; i < entries; ++i) {
      const char* text;
      if (!record.String(at + 8 + 4 * i, text)) return;
      language.texts.push_back(text);
    }
    // The table keeps pointers into the loaded file, not copies, so its texts are good only while
    // that buffer lives.
    Language_Table.push_back(std::move(language));
  }
  // Set last, so an early return above leaves -1 even if some languages were already added.
  Language_Index = 0;
}

bool Code_Constant_Prepare() {
  // OPTN_Load must have filled the list by now; an empty list succeeds.
  for (const std::string& name : Option_ConstantNames)
    if (!Code_Constant_AddChecked(name.c_str())) return false;
  return true;
}
