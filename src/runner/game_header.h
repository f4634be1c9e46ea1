// The general header (GEN8, GEN7, GENL), the options (OPTN) and the language
// tables (LANG) of the game data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/run_globals.h"

// Fields of the general header that the runner keeps.
extern const uint8_t* Game_Header;  // the record in the loaded file
extern bool Game_NewLayout;         // Game_FormatLevel > 14

extern int32_t Run_GameId;
extern std::string Run_ConfigName;
extern std::string Run_ProjectName;
extern std::string Run_DisplayName;
extern uint8_t Game_HeaderBytes24[16];
extern int32_t Game_DebuggerPort;   // 6502 unless the header gives one
extern int32_t Game_WindowWidth;
extern int32_t Game_WindowHeight;
extern uint32_t Game_WindowFlags;
extern float Game_Speed;            // version-2 game speed of levels 14 and above (0: none)
// The room order of the header (room indexes in order).
extern std::vector<int32_t> Game_RoomOrder;

constexpr uint32_t WINDOW_FLAG_FULLSCREEN = 1u << 0;
constexpr uint32_t WINDOW_FLAG_STEAM = 1u << 12;
constexpr uint32_t WINDOW_FLAG_OBJECT_RUNTIME = 1u << 15;

// Pre-scan reading of the header record at offset of the loaded file (record
// and its fields bounds-checked); ends with InitVNLFunctions.
void GEN8_PreScan(uint32_t offset, uint32_t size);
// Main-pass reader.
int32_t GEN8_Load(uint32_t offset, uint32_t size);

// The option values live in Game_Options (runner/run_globals.h); the option
// constants and the values taken from special constants are kept here.
extern std::vector<std::string> Option_ConstantNames;
extern std::vector<std::string> Option_ConstantValues;
extern uint32_t Run_DrawColour;
extern int32_t Game_VersionMajor;
extern int32_t Game_VersionMinor;

void Option_SetDefaults();
int32_t OPTN_Load(uint32_t offset, uint32_t size);
// Defines the option constants (Option_ConstantNames) with the value 0;
// false on the first invalid name.
bool Code_Constant_Prepare();

// Language tables.
struct SLanguage {
  const char* name;
  const char* region;
  std::vector<const char*> texts;
};
extern std::vector<SLanguage> Language_Table;
extern std::vector<const char*> Language_EntryNames;
extern int32_t Language_Index;

void Language_Load(uint32_t offset, uint32_t size);
