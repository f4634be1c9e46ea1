/*
 * Finds a game data file, loads it into one buffer, hands its chunks to the loaders that own them,
 * and releases it all again. RunnerLoadGame reads the file into GameFile. PreScanGameData then
 * records strings, variables, code entries and header fields. ProcessGameChunks, reached through
 * LoadGameData, fills the resource tables and relies on what the pre-scan found, such as
 * Run_Version2 and Game_ObjectRuntime, so the pre-scan has to come first. PrepareGame and
 * InitGraphics then work on the filled tables, and FreeGameData undoes the load. The Strg_, Glob_
 * and Tpag_ pointers lead into vectors kept here.
 */
#include "runner/game_data.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_assets.h"
#include "audio/audio_services.h"
#include "drawing/drawing_services.h"
#include "extensions/extension_services.h"
#include "foundation/console.h"
#include "foundation/constants.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/process_exit.h"
#include "foundation/run_globals.h"
#include "host/host_paths.h"
#include "interpreter/interpreter_services.h"
#include "objects/object_runtime_services.h"
#include "platform/platform_services.h"
#include "rendering/rendering_services.h"
#include "rendering/shaders.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_pages.h"
#include "runner/code_chunks.h"
#include "runner/game_header.h"
#include "runner/run_state.h"
#include "runner/side_files.h"
#include "world/world_services.h"

namespace {

// Aligned copies of the lists the passes record (chunk data need not be aligned).
std::vector<uint32_t> g_StrgOffsets, g_CodeOffsets, g_GlobIndexes, g_TpagOffsets;

// Ends the process after a load that cannot go on, or ends the game when this
// run was launched by another game.
void LoadCannotContinue() {
  // In a launched game this returns to the caller, so a caller must free what it holds and return
  // by itself right after the call.
  if (Run_HasExitGame) {
    Game_End();
    return;
  }
  Process_Exit(1);
}

// A list {u32 count; count u32 values} that must fit its chunk, copied into storage.
bool ReadChunkList(const SChunk& chunk, const char* what, std::vector<uint32_t>& storage) {
  // Cleared before the check, so a list that does not fit leaves the storage empty rather than
  // holding the values of an earlier file.
  storage.clear();
  uint32_t n;
  if (!Wad_ReadPointerList(Wad_View(), chunk.offset, chunk.size, what, n)) return false;
  storage.resize(n);
  // Skips the count word: with n = 3, bytes 4 to 15 of the chunk are copied. With n = 0 the vector
  // may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (n) std::memcpy(storage.data(), chunk.data + 4, size_t(n) * 4);
  return true;
}

// STRG: every record {u32 length; bytes; NUL} must lie in the file.
void RecordStrings(const SChunk& chunk) {
  if (!ReadChunkList(chunk, "string", g_StrgOffsets)) return;
  uint32_t count = uint32_t(g_StrgOffsets.size());
  const uint32_t* offsets = g_StrgOffsets.data();
  SWadView view = Wad_View();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = offsets[i], length;
    // The sums are made in 64 bits so that an offset or length near the 32-bit limit cannot wrap
    // round and pass. A record at 100 with length 5 has its characters at 104 to 108 and its NUL
    // at 109, so 6 bytes from 104 must lie in the file.
    if (!view.ReadU32(offset, length) || !view.Contains(uint64_t(offset) + 4, uint64_t(length) + 1) ||
        view.base[uint64_t(offset) + 4 + length] != 0) {
      GameFile_Damaged("String %u lies outside the file", i);
      return;
    }
  }
  // Set only after the whole list has passed, so a list with a bad record is not published. The
  // pointer leads into g_StrgOffsets and is good until that vector is next refilled.
  Strg_Count = count;
  Strg_Offsets = offsets;
}

// The last CODE chunk holds the code; its data is the code area.
void FindCodeArea(const uint8_t* data, int32_t size) {
  // Each CODE chunk overwrites the one before, which is how the last one wins; without any, the
  // area stays empty. The second value is one past the end: a chunk at 1000 of 200 bytes gives
  // 1000 and 1200. The pre-scan runs this as a walk of its own, so the area is known before its
  // chunk handlers run.
  Code_Area = SCodeArea{};
  Wad_WalkChunks(data, uint32_t(size), [](const SChunk& chunk) {
    if (chunk.id == ChunkId("CODE")) Code_Area = SCodeArea{chunk.offset, chunk.offset + chunk.size};
  });
}

// The copied values are read as signed through the same storage, which C++ allows for the signed
// and unsigned forms of one type. The pointer is good until g_GlobIndexes is refilled.
void RecordGlobalInit(const SChunk& chunk) {
  if (!ReadChunkList(chunk, "global initialisation", g_GlobIndexes)) return;
  Glob_Count = uint32_t(g_GlobIndexes.size());
  Glob_CodeIndexes = reinterpret_cast<const int32_t*>(g_GlobIndexes.data());
}

// Works in two passes, first checking the whole list and then registering, so a list with one bad
// offset registers no handles at all. An offset of 0 is allowed: the entry keeps its place in the
// list, so later indexes do not shift, but it gets no handle.
void RecordTexturePageEntries(const SChunk& chunk) {
  if (!ReadChunkList(chunk, "texture page entry", g_TpagOffsets)) return;
  uint32_t count = uint32_t(g_TpagOffsets.size());
  const uint32_t* offsets = g_TpagOffsets.data();
  SWadView view = Wad_View();
  for (uint32_t i = 0; i < count; ++i) {
    if (offsets[i] != 0 && !view.Contains(offsets[i], 22)) {
      GameFile_Damaged("Texture page entry %u lies outside the file", i);
      return;
    }
  }
  Tpag_Count = count;
  Tpag_Offsets = offsets;
  for (uint32_t i = 0; i < count; ++i) {
    // The shared owner value lets ProcessGameChunks and FreeGameData drop the file's handles in
    // one call.
    if (offsets[i] != 0) TexturePageHandle_Register(GameFile.base + offsets[i], kTexturePageFileOwner);
  }
}

// The word at byte 4 must give the size of what follows the first 8 bytes: a file of 1008 bytes
// must hold 1000 there. Refusing sizes below 9 first also rules out negative sizes and keeps the
// subtraction above zero.
bool ContainerUsable(const uint8_t* data, int32_t size) {
  if (!data || size < 9) return false;
  SWadView view{data, uint32_t(size)};
  return view.U32(4) == uint32_t(size) - 8;
}

}  // namespace

// The result is 0 on success and on failure alike; a load that worked shows in GameFile, which is
// changed only once the new file has passed its checks.
int32_t RunnerLoadGame() {
  // A copy is needed because Run_SetString below replaces Run_GameFilePath, while the bundle and
  // save readers still need the name as it was given.
  const std::string given = Run_GameFilePath ? Run_GameFilePath : "";
  const char* path = given.c_str();
  ReleaseConsole->Output("RunnerLoadGame: %s\n", path);
  if (given.empty()) {
    LoadCannotContinue();
    return 0;
  }
  Run_FreeString(Run_WorkingDirectory);
  Variable_GetWorkingDirectory();
  // The game file is opened by the name it was given, capitals, blanks and
  // all; only a name no file has is looked for as the bundle's own files are
  // (lower-cased) and then in the save area.
  const std::string named = LoadSave_GetGameFilePath(path);
  const bool asNamed = !named.empty();
  const bool fromBundle = !asNamed && LoadSave_BundleFileExists(path);
  std::string fullPath = asNamed ? named : fromBundle ? LoadSave_GetBundlePath(path) : LoadSave_GetSaveReadPath(path);
  ReleaseConsole->Output("RunnerLoadGame() - %s\n", fullPath.c_str());
  Run_SetString(Run_GameFilePath, fullPath.c_str());
  Run_FreeString(Run_WorkingDirectory);
  Variable_GetWorkingDirectory();

  ReleaseConsole->Output("ZTW Game launching. Game file: %s\n", fullPath.c_str());
  // Messages about the file name it as the player typed it.
  const std::string shown = Host_GameFileShownName(fullPath);
  ReadOptionsFile(fullPath);
  ReadDebugSideFile(fullPath);

  // A file too large to hold a container is refused before a byte is read.
  struct stat onDisk;
  // A failed stat is no error yet, since the read below reports a file that cannot be loaded. The
  // limit is INT32_MAX because GameFile keeps the size as an int32_t.
  if (LoadSave_StatForReading(fullPath.c_str(), &onDisk) == 0 && S_ISREG(onDisk.st_mode) &&
      uintmax_t(onDisk.st_size) > uintmax_t(INT32_MAX)) {
    GameFile_LoadFailed = false;
    GameFile_Damaged("The game file %s is too large", shown.c_str());
    LoadCannotContinue();
    return 0;
  }

  ReleaseConsole->Output("Reading File %s\n", fullPath.c_str());
  MemoryManager::PushContext("WAD file");
  int64_t length = 0;
  // Repeats the choice made for fullPath. Only a file found as named is read by its full path; the
  // other two readers take the given name.
  uint8_t* data = asNamed      ? LoadSave_ReadFile(fullPath.c_str(), &length)
                  : fromBundle ? LoadSave_ReadBundleFile(path, &length)
                               : LoadSave_ReadSaveFile(path, &length);
  MemoryManager::PopContext();
  // Cleared before the container check, so that the flag the later passes test speaks of this file
  // and not of an earlier one.
  GameFile_LoadFailed = false;
  if (data) {
    ReleaseConsole->Output("Loaded File %s(%d)\n", fullPath.c_str(), int32_t(length));
  } else {
    DebugConsole->Output("FAILED to load File %s\n", fullPath.c_str());
    std::string message = "Unable to find game!!: " + shown;
    Trace_ShowMessage(message.c_str());
    LoadCannotContinue();
    return 0;
  }
  // Only decides whether a line is logged; Wad_CheckContainer below decides whether the file is
  // accepted. The length test keeps the copy inside files shorter than 4 bytes.
  if (length >= 4) {
    uint32_t magic;
    std::memcpy(&magic, data, 4);
    if (magic == WAD_MAGIC || magic == WAD_MAGIC_REVERSED) ReleaseConsole->Output("IFF wad found\n");
  }
  if (!Wad_CheckContainer(data, length, shown.c_str())) {
    // GameFile does not own the new buffer yet, so it has to be freed here.
    MemoryManager::Free(data);
    LoadCannotContinue();
    return 0;
  }
  // The previous buffer is given up only now that its successor has been accepted. From here
  // GameFile.data owns the new one, and pointers into the old one are dead.
  MemoryManager::Free(GameFile.data);
  GameFile.data = data;
  GameFile.size = int32_t(length);
  GameFile.base = data;
  GameFile.end = data + length;

  // Set by the first load that succeeds and kept after that, so a game launched later does not
  // replace it.
  if (Run_FirstGameFile.empty()) Run_FirstGameFile = fullPath;
  IOS_GameFileHook();
  SetupPushNotifications();
  return 0;
}

// Starts from a clean state, so that nothing recorded for an earlier file remains if this one is
// refused. GameFile.data, the owning pointer, is not touched: a buffer passed in from elsewhere
// stays the caller's to free.
void PreScanGameData(uint8_t* data, int32_t size) {
  GameFile.base = data;
  GameFile.end = data + size;
  GameFile.size = size;
  Strg_Count = 0;
  Strg_Offsets = nullptr;
  Code_ClearEntries();
  Code_Area = SCodeArea{};
  g_CodeOffsets.clear();
  // The layout comes from this file's general header alone.
  Game_FormatLevel = 0;
  Game_NewLayout = false;
  if (!ContainerUsable(data, size)) return;
  if (!Wad_CheckContainer(data, size, "in memory")) return;
  FindCodeArea(data, size);
  // Becomes true only when the code list was read whole, so a damaged list records no entries.
  bool codeSeen = false;
  Wad_WalkChunks(data, uint32_t(size), [&](const SChunk& chunk) {
    switch (chunk.id) {
      case ChunkId("STRG"):
        ReleaseConsole->Output("ID_STRG\n");
        RecordStrings(chunk);
        break;
      case ChunkId("VARI"):
        ReleaseConsole->Output("VARI_Load()\n");
        VARI_Load(chunk.offset, chunk.size);
        break;
      case ChunkId("CODE"):
        ReleaseConsole->Output("Code_Load()\n");
        codeSeen = ReadChunkList(chunk, "code", g_CodeOffsets);
        break;
      case ChunkId("GEN7"): case ChunkId("GEN8"): case ChunkId("GENL"):
        ReleaseConsole->Output("Get Header Information\n");
        GEN8_PreScan(chunk.offset, chunk.size);
        break;
      default:
        break;
    }
  });
  // Entries are checked once the layout is known (a header after the CODE
  // chunk still decides it).
  if (codeSeen && !GameFile_LoadFailed)
    Code_RecordEntries(uint32_t(g_CodeOffsets.size()), g_CodeOffsets.data(), Game_NewLayout);
}

bool LoadGameData() {
  ReleaseConsole->Output("LoadGameData()\n");
  return ProcessGameChunks(GameFile.data, GameFile.size);
}

namespace {
// The game's resource tables, which its chunks fill (their names and much
// else point into its file): emptied before a game loads and freed with it,
// so that nothing of one game is left for the next, which may lack some of
// those chunks.
void FreeGameTables() {
  Sound_Clear();
  Sprite_Clear();
  Background_Clear();
  Path_Init();
  Script_FreeTable();
  Font_Init();
  TimeLine_Init();
  Object_Init();
  Room_Init();
  Shader_FreeAll();
}
}  // namespace

// Gives false for a null buffer, a damaged container, an unknown chunk or a set
// GameFile_LoadFailed. The return values of the loaders are not looked at, so damage has to reach
// that flag to count.
bool ProcessGameChunks(uint8_t* data, int32_t size) {
  ReleaseConsole->Output("initialise everything!\n");
  FreeGameTables();
  Option_SetDefaults();
  // The header chunk is not read again until the walk below, so this is the value the pre-scan
  // took from it.
  if (Run_Version2) {
    CameraManager_Clear();
    Room_CreateDefaultCamera();
  }
  Code_CreateGlobalObject();
  Glob_Count = 0;
  Glob_CodeIndexes = nullptr;
  Tpag_Count = 0;
  Tpag_Offsets = nullptr;
  // Has to come before the walk: the new entries are registered under the same owner, and a later
  // release would drop them too.
  TexturePageHandle_ReleaseOwner(kTexturePageFileOwner);
  TexturePages_Clear();

  if (!data) return false;
  // A buffer whose size word does not match counts as a game without chunks: the call succeeds,
  // with the tables emptied and the defaults set.
  if (!ContainerUsable(data, size)) return true;
  if (!Wad_CheckContainer(data, size, "in memory")) return false;

  bool result = true;
  uint8_t* base = data;
  Wad_WalkChunks(data, uint32_t(size), [&](const SChunk& chunk) {
    std::string name = Wad_ChunkName(chunk.id);
    ReleaseConsole->Output("Process Chunk: %s   %d\n", name.c_str(), int32_t(chunk.size));
    // Popped after the switch, so each case must leave by break; a return inside one would leave
    // the context pushed.
    MemoryManager::PushContext(name.c_str());
    uint8_t* body = base + chunk.offset;
    switch (chunk.id) {
      case ChunkId("GEN8"): case ChunkId("GEN7"): case ChunkId("GENL"):
        GEN8_Load(chunk.offset, chunk.size);
        break;
      case ChunkId("OPTN"): OPTN_Load(chunk.offset, chunk.size); break;
      case ChunkId("LANG"): Language_Load(chunk.offset, chunk.size); break;
      case ChunkId("EXTN"): Extension_Load(body, chunk.size, base); break;
      case ChunkId("SOND"):
        // The engine is chosen by the option as it stands when this chunk is met, so OPTN has to
        // be handled before the sound chunks for its choice to apply to them.
        if (Game_Options.newAudioEngine) Audio_Load(body, 0, base); else Sound_Init(body, 0, base);
        break;
      case ChunkId("AGRP"):
        if (Game_Options.newAudioEngine) AudioGroup_Load(body, chunk.size, base);
        break;
      case ChunkId("AUDO"):
        if (Game_Options.newAudioEngine) Audio_WAVs(body, chunk.size, base, 0); else Wave_Init(body, 0, base);
        break;
      case ChunkId("SPRT"): Sprite_Load(body, chunk.size, base); break;
      case ChunkId("BGND"): Background_Load(body, chunk.size, base); break;
      case ChunkId("FONT"): Font_Load(body, chunk.size, base); break;
      case ChunkId("EMBI"):
        EMBI_Load(body, chunk.size, base);
        Particle_BindShapes();
        break;
      case ChunkId("PATH"): Path_Load(body, chunk.size, base); break;
      case ChunkId("TMLN"): TimeLine_Load(body, chunk.size, base); break;
      case ChunkId("OBJT"): Object_Load(body, chunk.size, base); break;
      case ChunkId("ROOM"): Room_Load(body, chunk.size, base); break;
      case ChunkId("SCPT"): Script_Load(body, chunk.size, base); break;
      case ChunkId("SHDR"): SHDR_Load(body, chunk.size, base); break;
      case ChunkId("GLOB"): RecordGlobalInit(chunk); break;
      case ChunkId("TPAG"): RecordTexturePageEntries(chunk); break;
      case ChunkId("TXTR"): TXTR_Load(chunk.offset, chunk.size); break;
      // The pre-scan has already recorded the entries, so only the conversion is left to do.
      case ChunkId("CODE"): Code_ConvertOldBytecode(chunk.offset, chunk.size); break;
      case ChunkId("FUNC"): FUNC_Load(chunk.offset, chunk.size); break;
      // Named here to keep them out of the default case, which would fail the load. STRG and VARI
      // were dealt with by the pre-scan.
      case ChunkId("STRG"): case ChunkId("VARI"):
      case ChunkId("DAFL"): case ChunkId("HELP"): case ChunkId("RASP"): case ChunkId("PSPS"): case ChunkId("STAT"):
        break;
      default:
        ErrorConsole->Output("unknown Chunk %s:%d\n", name.c_str(), int32_t(chunk.id));
        // The walk goes on, so the remaining chunks are still loaded although the pass will report
        // failure.
        result = false;
        break;
    }
    MemoryManager::PopContext();
  });
  if (Game_ObjectRuntime) JS_CreateResourceObject();
  return result && !GameFile_LoadFailed;
}

// The textures are made only once GR_D3D_Init has succeeded; when it fails, none of the later
// calls run.
bool InitGraphics() {
  if (Game_Options.displayReset) GR_Display_SetAll(-1, -1, -1, -1);
  ReleaseConsole->Output("GR_D3D_Init()\n");
  if (!GR_D3D_Init(nullptr, Game_WindowWidth, Game_WindowHeight, Game_WindowFlags)) return false;
  ReleaseConsole->Output("Background_InitTextures()\n");
  Background_InitTextures();
  ReleaseConsole->Output("Sprite_InitTextures()\n");
  Sprite_InitTextures();
  ReleaseConsole->Output("Font_InitTextures()\n");
  Font_InitTextures();
  GR_D3D_PostInit();
  return true;
}

bool PrepareGame() {
  // One step of the preparation. A null failure text means the step fails without a message, as
  // the room step does.
  struct SStep {
    const char* log;
    bool (*run)();
    const char* failure;
  };
  static const SStep steps[] = {
      {"Extension_Prepare() \n", [] { return Extension_Prepare(); }, "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", [] { return Code_Constant_Prepare(); }, "Failed to define the constants."},
      {"Script_Prepare() \n", [] { return Script_Prepare(); }, "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", [] { return TimeLine_Prepare(); }, "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", [] { return Object_Prepare(); }, "Failed to compile the actions in the objects."},
      {"Room_Prepare() \n", [] { return Room_Prepare() != 0; }, nullptr},
      {"Sound_Prepare() \n", [] { Sound_InitHardware(); return Sound_Prepare(); }, "Failed to prepare the sounds."},
  };
  // Runs the steps in table order and stops at the first that fails, so a later step can count on
  // the earlier ones having succeeded.
  for (const SStep& step : steps) {
    ReleaseConsole->Output("%s", step.log);
    if (!step.run()) {
      if (step.failure) Trace_ShowMessage(step.failure);
      return false;
    }
  }
  Audio_Prepare();
  // Only the log line is written here; the graphics are set up by a separate call to InitGraphics.
  ReleaseConsole->Output("InitGraphics() \n");
  ReleaseConsole->Output("Finished PrepareGame() \n");
  return true;
}

// The tables go before the buffer because their names point into it. Resetting GameFile then
// leaves no pointer to the freed memory there, and the list pointers and counts are cleared
// together so that none outlives the game.
void FreeGameData() {
  FreeGameTables();
  Audio_FreeAssets();
  MemoryManager::Free(GameFile.data);
  GameFile = SWadFile{};
  Strg_Count = 0;
  Strg_Offsets = nullptr;
  Code_ClearEntries();
  Code_Area = SCodeArea{};
  Glob_Count = 0;
  Glob_CodeIndexes = nullptr;
  Tpag_Count = 0;
  Tpag_Offsets = nullptr;
  TexturePageHandle_ReleaseOwner(kTexturePageFileOwner);
  TexturePages_Clear();
  FreeDebugSideFile();
}
