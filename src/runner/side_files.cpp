/*
 * Reads the two files that lie beside a game file and spreads their contents over globals.
 * ReadOptionsFile loads options.ini into Options_Ini, which stays allocated, and ReadOptionsIni
 * copies its values into the Options_ variables and hands them to the platform, extension and
 * debugger code. ReadDebugSideFile loads the .ztdebug file and points the DebugSide_ tables
 * straight into its bytes, so they are valid only until FreeDebugSideFile.
 */
#include "runner/side_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "extensions/extension_bridge.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/ini_file.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "physics/physics_services.h"
#include "platform/platform_services.h"
#include "platform/social_functions.h"
#include "platform/url_services.h"
#include "platform/virtual_keys.h"
#include "rendering/image_decode.h"
#include "runner/command_line.h"
#include "runner/game_data.h"
#include "runner/run_state.h"

IniFile* Options_Ini = nullptr;
std::string Options_FacebookId;
bool Options_OrientLandscape = false;
bool Options_OrientLandscapeFlipped = false;
bool Options_OrientPortrait = false;
bool Options_OrientPortraitFlipped = false;
std::string Options_DebugHost;
int32_t Options_DebugPort = 0;
std::string Options_DebugBindHost;
std::string Options_DebugLogin;
int64_t Options_SplashTime = 500000;
int32_t Options_TextureScale = 1;

namespace {

constexpr const char* kSection = "iOS";
constexpr const char* kOrientationKeys[] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                            "OrientPortraitFlipped"};

// Null when the key is absent. The text belongs to the ini entry, so it must be copied if it is to
// outlive the IniFile.
const char* Value(IniFile* options, const char* key) {
  IniKey* entry = options->FindKey(options->FindSection(kSection), key);
  return entry ? entry->value.c_str() : nullptr;
}

// The two words match by exact case; other text goes through atoi, so "1" is true while "0" and
// "true" are both false.
bool BooleanText(const char* text) {
  if (std::strcmp(text, "True") == 0) return true;
  if (std::strcmp(text, "False") == 0) return false;
  return std::atoi(text) != 0;
}

// An absent key leaves the flag at its earlier value, which may come from a previous read.
void ReadOrientation(IniFile* options, const char* key, bool& flag) {
  if (const char* text = Value(options, key)) flag = BooleanText(text);
}

}  // namespace

void ReadIosOptions(IniFile* options) {
  const char* half = Value(options, "halfipad1Textures");
  if (half && std::strcmp(half, "-1") == 0 && IOS_GetDeviceKind() == 2) Options_TextureScale = Texture_GlobalScale = 2;
  const char* splash = Value(options, "iosSplashTime");
  // The file gives whole seconds and the variable counts millionths: "3" becomes 3000000. Unlike
  // the orientation flags, an absent key restores the default.
  Options_SplashTime = splash ? int64_t(std::atoi(splash)) * 1000000 : 500000;
}

void ReadOptionsIni(IniFile* options) {
  ReadIosOptions(options);
  if (const char* id = Value(options, "Facebook")) {
    Options_FacebookId = id;
    Social_AppId = id;
    ErrorConsole->Output("Found ZTFacebookAppId: %s\n", id);
  }
  SetupExtensions();
  ReadOrientation(options, "OrientLandscape", Options_OrientLandscape);
  ReadOrientation(options, "OrientLandscapeFlipped", Options_OrientLandscapeFlipped);
  ReadOrientation(options, "OrientPortrait", Options_OrientPortrait);
  ReadOrientation(options, "OrientPortraitFlipped", Options_OrientPortraitFlipped);
  // Both calls take landscape, portrait, then the two flipped flags, which is not the order they
  // are read in. All four are bool, so a mix-up would compile.
  Orientation_SetSettings(Options_OrientLandscape, Options_OrientPortrait, Options_OrientLandscapeFlipped,
                          Options_OrientPortraitFlipped);
  IOS_SetAllowedOrientations(Options_OrientLandscape, Options_OrientPortrait, Options_OrientLandscapeFlipped,
                             Options_OrientPortraitFlipped);
  if (Run_HasExitGame || !Run_FirstRun) IOS_RequestOrientationUpdate();

  if (const char* debug = Value(options, "Debug")) {
    int value = std::atoi(debug);
    if (value != 0) {
      DebugOverlay_Flags = 2;
      Physics_InstallAssertHook(value);
    }
  }
  if (const char* trace = Value(options, "Trace")) Run_TraceScripts = std::atoi(trace) != 0;
  if (const char* debugger = Value(options, "NewDebugger")) Run_DebuggerRequested = std::atoi(debugger) != 0;
  if (const char* bind = Value(options, "debugBind")) Options_DebugBindHost = bind;
  if (const char* login = Value(options, "debugLogin")) Options_DebugLogin = login;
  if (const char* address = Value(options, "debugIP")) {
    std::string host = address;
    size_t colon = host.rfind(':');
    // Only an address with its port switches the debugger on.
    if (colon != std::string::npos) {
      // For "host:6502" the port becomes 6502 and the host "host". Without a colon the whole text
      // is the host and the port keeps its value.
      Options_DebugPort = std::atoi(host.c_str() + colon + 1);
      host.erase(colon);
      // NewDebugger was read earlier, so an address with a port wins over NewDebugger=0.
      Run_DebuggerRequested = true;
    }
    Options_DebugHost = host;
    ErrorConsole->Output("debugIP=%s Port=%d\n", Options_DebugHost.c_str(), Options_DebugPort);
  }
}

void CopyOrientationOptions(IniFile* destination, IniFile* source) {
  for (const char* key : kOrientationKeys) {
    if (const char* value = Value(source, key)) destination->WriteString(kSection, key, value);
  }
}

void ReadOptionsFile(const std::string& gamePath) {
  // A backslash counts only when the path has no slash. "games/a.win" leads to
  // "games/options.ini", and a bare "a.win" to "options.ini".
  size_t separator = gamePath.rfind('/');
  if (separator == std::string::npos) separator = gamePath.rfind('\\');
  std::string iniPath =
      separator == std::string::npos ? std::string("options.ini") : gamePath.substr(0, separator) + "/options.ini";
  ReleaseConsole->Output("Checking if INIFile exists at %s\n", iniPath.c_str());
  if (LoadSave_FindRegularFile(iniPath.c_str()).empty()) return;
  ReleaseConsole->Output("INIFile %s Exists, loading....\n", iniPath.c_str());
  auto* loaded = new IniFile(iniPath.c_str(), true);
  // With Run_HasExitGame set, the options already loaded stay in force and only the orientation
  // keys present in the new file are taken over; otherwise the new file replaces them whole.
  if (Options_Ini && Run_HasExitGame) {
    CopyOrientationOptions(Options_Ini, loaded);
    delete loaded;
  } else {
    delete Options_Ini;
    Options_Ini = loaded;
  }
  IO_ReadVirtualKeysIni(Options_Ini);
  LoadSave_NoteGameFile(gamePath.c_str());
  ReadOptionsIni(Options_Ini);
}

namespace {

// True when path names a file and it is not the game file itself (a
// lower-case twin of the game beside it, say).
bool AnotherFile(const std::string& path, const std::string& gamePath) {
  // Compares device and inode rather than names, so two spellings that reach one file count as the
  // same. A game file that cannot be examined counts as different.
  struct stat found, game;
  if (path.empty() || LoadSave_StatForReading(path.c_str(), &found) != 0) return false;
  return LoadSave_StatForReading(gamePath.c_str(), &game) != 0 || found.st_dev != game.st_dev ||
         found.st_ino != game.st_ino;
}

// The side file named like the game file first, as the game file itself is
// opened by its own name; else the bundle's lower-cased name, unless the
// lower-cased game name is another game beside this one, whose side file
// that is.
uint8_t* ReadSideFile(const std::string& gamePath, const std::string& sidePath, int64_t* length) {
  const std::string named = LoadSave_GetGameFilePath(sidePath.c_str());
  if (!named.empty()) return LoadSave_ReadFile(named.c_str(), length);
  if (!LoadSave_BundleFileExists(sidePath.c_str())) return nullptr;
  if (AnotherFile(LoadSave_GetBundlePath(gamePath.c_str()), gamePath)) return nullptr;
  return LoadSave_ReadBundleFile(sidePath.c_str(), length);
}

}  // namespace

void ReadDebugSideFile(const std::string& gamePath) {
  size_t dot = gamePath.rfind('.');
  if (dot == std::string::npos) return;
  std::string sidePath = gamePath.substr(0, dot) + ".ztdebug";
  int64_t length = 0;
  uint8_t* data = ReadSideFile(gamePath, sidePath, &length);
  if (!data) return;
  // The old tables go only once new data has been read, so a missing side file leaves them in
  // place.
  FreeDebugSideFile();
  DebugSide_Data = data;
  // From here on the data is owned by DebugSide_Data even if the checks fail; the tables then stay
  // null with counts of 0.
  if (length < 9 || length > INT32_MAX) return;
  DebugSide_Size = uint32_t(length);
  SWadView view{data, uint32_t(length)};
  // The word at offset 4 must give the bytes after the 8-byte header: 100 in a file of 108.
  if (view.U32(4) != uint32_t(length) - 8) return;
  uint64_t position = 8;
  // Positions are 64 bits wide so that adding a 32-bit chunk size cannot wrap round to an earlier
  // place.
  while (position + 8 <= uint64_t(length)) {
    uint32_t id = view.U32(uint32_t(position));
    uint32_t size = view.U32(uint32_t(position + 4));
    uint64_t body = position + 8;
    if (!view.Contains(body, size)) break;
    // Moved on before the size checks below, since their continue would otherwise read the same
    // chunk for ever.
    position = body + size;
    if (size == 0) continue;
    char letters[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
    ReleaseConsole->Output("Process Chunk: %s   %d\n", letters, int32_t(size));
    if (size < 4) continue;
    const uint8_t* after = data + body + 4;
    // The first word of the chunk is not an entry: a size of 44 leaves 40 bytes, so 10 entries.
    uint32_t entries = (size - 4) / 4;
    if (id == ChunkId("DBGI")) {
      DebugSide_LineTables = after;
      DebugSide_LineTableCount = entries;
    } else if (id == ChunkId("INST")) {
      DebugSide_Instances = after;
      // Here the first word is the count, held to what fits: 50 in a chunk of size 44 becomes 10.
      DebugSide_InstanceCount = std::min(view.U32(uint32_t(body)), entries);
    } else if (id == ChunkId("SCPT")) {
      DebugSide_Sources = after;
      DebugSide_SourceCount = entries;
    }
  }
}

void FreeDebugSideFile() {
  MemoryManager::Free(DebugSide_Data);
  DebugSide_Data = nullptr;
  DebugSide_Size = 0;
  // These point into the block just freed, so they must be cleared along with it.
  DebugSide_LineTables = DebugSide_Instances = DebugSide_Sources = nullptr;
  DebugSide_LineTableCount = DebugSide_InstanceCount = DebugSide_SourceCount = 0;
}

int32_t Runner_ShowVideo(const char* file, bool loop) { return 1; }
int32_t Runner_ShowImage(const char* file) { return 1; }
int32_t Runner_ShowText(const char* text) { return 1; }
