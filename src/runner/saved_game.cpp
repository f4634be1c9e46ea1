// Saved games: the save-game buffer (version word, game id, run values,
// global variables, cameras, running rooms, virtual keys), written at once
// and read back through a staging copy at the start of the next step.
#include "runner/saved_game.h"

#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/save_file_replace.h"
#include "foundation/value_helpers.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/saved_globals.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/saved_records.h"
#include "network/network_services.h"
#include "platform/virtual_keys.h"
#include "rendering/cameras.h"
#include "runner/game_header.h"
#include "runner/room_switch.h"
#include "runner/run_values.h"
#include "runner/step.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/saved_globals_reader.h"

namespace {

// Starting size of 131072 bytes, not a limit: Run_SaveGame makes its buffer with BUFFER_GROW, so a
// longer save still fits.
constexpr int32_t kSaveFileBytes = 0x20000;

// The queued load: the buffer's index with the buffer it named when queued,
// so a buffer deleted (or replaced in its slot) meanwhile is never read.
struct SQueuedLoad {
  IBuffer* buffer = nullptr;
  int32_t index = -1;
  // Holds the same number as index while a file load waits, else -1. While it is 0 or more, both
  // queueing functions refuse a further load; a queued script buffer has no such hold and is
  // simply replaced by the next request.
  int32_t runnerMade = -1;  // a buffer the runner made for game_load
};
SQueuedLoad g_queuedLoad;

// Everything a saved game holds, read before any of it is applied.
struct SStagedGame {
  int32_t currentRoom = -1, pendingRoom = -1, transitionKind = 0;
  int32_t score = 0, lives = 0;
  bool showScore = false, captionChanged = false, showLives = false, showHealth = false;
  std::string captionScore, captionLives, captionHealth;
  double health = 0;
  int32_t cursorSprite = -1, cursorImage = 0;
  bool drawEnabled = true;
  SSavedGlobals globals;
  int32_t lastInstanceId = 0, lastTileId = 0;
  // Indexed by room number, null where the save held no room. Whatever is still in here when the
  // struct dies is deleted by the destructor, so a room that goes on running must have left the
  // vector by then.
  std::vector<CGameRoom*> rooms;
  int32_t leftOut = 0;  // instances of types the object table does not hold

  SStagedGame() = default;
  // Copying is off because two copies would hold the same room pointers and both destructors would
  // delete them.
  SStagedGame(const SStagedGame&) = delete;
  SStagedGame& operator=(const SStagedGame&) = delete;
  ~SStagedGame() {
    // Rooms never applied name cameras of the save, not the running ones.
    for (CGameRoom* room : rooms) {
      if (!room) continue;
      for (RoomView& v : room->m_views) v.camera = -1;
      Room_DeleteQuietly(room);
    }
  }
};

void PostDebugEvent(const char* text) {
  if (Run_Version2 && !Game_DebuggerDisabled) Debug_PostEvent(1, text);
}

// A new string record holding the text.
SRefString* NewRefString(const std::string& text) {
  SValue holder{};
  SValue_SetString(holder, text.c_str());
  return holder.pRefString;  // the holder's reference becomes the caller's
}

// The old caption can be released first because text is a std::string with storage of its own,
// even when it spells the same words.
void ReplaceCaption(SRefString*& slot, const std::string& text) {
  if (slot) SRefString::Release(slot);
  slot = NewRefString(text);
}

// Fields 1 to 18: false on a version other than this runner's or a game id
// other than the running game's.
bool ReadSavedState(SSavedReader& r, SStagedGame& s, std::string& reason) {
  // The fields carry no tags, so each is known only by its place: the order here must match
  // Run_WriteSavedGame line for line.
  const int32_t version = r.S32();
  // Testing r.ok first keeps two failures apart. A save with version word 850 gets the version
  // message; an empty buffer fails the read itself, leaves reason empty and is called damaged by
  // ReadStaged.
  if (r.ok && version != SAVED_GAME_VERSION) {
    reason = "not a saved game of this version";
    return false;
  }
  const int32_t gameId = r.S32();
  if (r.ok && gameId != Run_GameId) {
    reason = "the saved game belongs to another game";
    return false;
  }
  s.currentRoom = r.S32();
  s.pendingRoom = r.S32();
  s.transitionKind = r.S32();
  s.score = r.S32();
  s.showScore = r.Flag();
  s.captionChanged = r.Flag();
  r.Text(s.captionScore);
  s.lives = r.S32();
  s.showLives = r.Flag();
  r.Text(s.captionLives);
  s.health = r.F64();
  s.showHealth = r.Flag();
  r.Text(s.captionHealth);
  s.cursorSprite = r.S32();
  s.cursorImage = r.S32();
  s.drawEnabled = r.Flag();
  return r.ok;
}

// A pending room code the frame can act on.
bool KnownPendingCode(int32_t code) {
  // Four negative codes pass as they are; any other number must be a room that exists, since
  // ApplyStaged copies it into Run_PendingRoom unchecked.
  return code == -1 || code == -100 || code == -200 || code == -400 || Room_Exists(code);
}

// Reads the parts in the order they were written: fields, globals, cameras, rooms, virtual keys.
// All the readers work on the same buffer, so each part must consume exactly its own bytes or the
// next one starts in the wrong place. On false, reason holds the text for the console.
bool ReadStaged(IBuffer* b, SStagedGame& s, std::string& reason) {
  SSavedReader r{b};
  if (!ReadSavedState(r, s, reason)) {
    if (reason.empty()) reason = "the saved game is damaged";
    return false;
  }
  if (!KnownPendingCode(s.pendingRoom)) {
    reason = "the saved game names a room this game does not have";
    return false;
  }
  if (!Variable_ReadSaved(b, s.globals, reason)) return false;
  // The cameras are not kept in SStagedGame; the manager holds them, and ApplyStaged puts them to
  // use with ApplyLoaded.
  if (!CCameraManager::Get()->Deserialise(b)) {
    reason = "the saved cameras are damaged";
    return false;
  }
  const int32_t slots = r.Count(4);
  s.lastInstanceId = r.S32();
  s.lastTileId = r.S32();
  if (!r.ok) {
    reason = "the saved game is damaged";
    return false;
  }
  // Checked before the vector is sized. In a game with 10 rooms a save with 8 slots is accepted
  // and one with 12 is refused.
  if (slots > Room_Count()) {
    reason = "the saved game names a room this game does not have";
    return false;
  }
  s.rooms.assign(size_t(slots), nullptr);
  for (int32_t i = 0; i < slots; ++i) {
    const bool held = r.Flag();
    if (!r.ok) break;
    if (!held) continue;
    if (!Room_Exists(i)) {
      reason = "the saved game names a room this game does not have";
      return false;
    }
    // The room enters the vector before it is read, so one that fails halfway is still deleted by
    // the destructor of SStagedGame.
    s.rooms[size_t(i)] = new CGameRoom();
    // Fail clears r.ok, which ends the loop at the next slot's flag, or is caught by the check
    // after the loop when this was the last slot. Instances of unknown types only raise leftOut.
    if (!s.rooms[size_t(i)]->Deserialise(b, false, &s.leftOut)) r.Fail();
  }
  if (!r.ok) {
    reason = "the saved game is damaged";
    return false;
  }
  // The range tests come first so that the vector is not indexed outside its size. With 5 slots,
  // current room 5 is refused, and so is 4 when its flag said that no room was held.
  if (s.currentRoom < 0 || s.currentRoom >= slots || !s.rooms[size_t(s.currentRoom)]) {
    reason = "the saved game has no current room";
    return false;
  }
  // ApplyStaged has no step for the keys, so they are read last, once every other part has been
  // accepted.
  if (!IO_LoadVirtualKeys(b)) {
    reason = "the saved virtual keys are damaged";
    return false;
  }
  return true;
}

// Has no way to fail or go back, so it may run only after ReadStaged returned true for the same
// staged game.
void ApplyStaged(SStagedGame& s) {
  Run_TransitionKind = s.transitionKind;
  Run_GameScore = s.score;
  Run_ShowScore = s.showScore;
  Run_ShowScoreSet = s.captionChanged;
  ReplaceCaption(Run_CaptionScore, s.captionScore);
  Run_GameLives = s.lives;
  Run_ShowLives = s.showLives;
  ReplaceCaption(Run_CaptionLives, s.captionLives);
  Run_GameHealth = s.health;
  Run_ShowHealth = s.showHealth;
  ReplaceCaption(Run_CaptionHealth, s.captionHealth);
  Run_CursorSprite = s.cursorSprite;
  Run_CursorImage = s.cursorImage;
  Run_DrawEnabled = s.drawEnabled;
  Variable_ApplySaved(s.globals);

  // The old rooms and their instances (and cameras) go quietly; then nothing
  // is left in the object lists or the id hash but what the loaded current
  // room enters, and the cameras are the saved ones.
  Run_ReplaceRunningRooms(s.rooms, s.currentRoom);
  CCameraManager::Get()->ApplyLoaded();
  PendingActivationList.clear();
  Object_ClearAllInstanceLists();
  Instance_DeleteAll();
  Room_LastInstanceId = s.lastInstanceId;
  Room_LastTileId = s.lastTileId;
  // Must come after the clearing calls above, which would otherwise sweep out the instances
  // entered here.
  if (Run_Room) Run_Room->AdoptLoadedInstances();
  // Set after the rooms are replaced, so the saved code is the one that stands when the step goes
  // on.
  Run_PendingRoom = s.pendingRoom;
}

// Deletes only a buffer made by Run_LoadGame; a script's buffer stays the script's. Setting -1
// opens the queue again.
void ForgetRunnerBuffer() {
  if (g_queuedLoad.runnerMade >= 0) Buffer_Delete(g_queuedLoad.runnerMade);
  g_queuedLoad.runnerMade = -1;
}

}  // namespace

// The layout is shared with ReadSavedState and ReadStaged. A field added, dropped or moved needs
// the same change there and a new SAVED_GAME_VERSION, or older saves would pass the version check
// and be read at the wrong places.
void Run_WriteSavedGame(IBuffer* b) {
  Saved_WriteS32(b, SAVED_GAME_VERSION);
  Saved_WriteS32(b, Run_GameId);
  Saved_WriteS32(b, Run_CurrentRoom);
  Saved_WriteS32(b, Run_PendingRoom);
  Saved_WriteS32(b, Run_TransitionKind);
  Saved_WriteS32(b, Run_GameScore);
  Saved_WriteFlag(b, Run_ShowScore);
  Saved_WriteFlag(b, Run_ShowScoreSet);
  Saved_WriteText(b, SRefString_Text(Run_CaptionScore));
  Saved_WriteS32(b, Run_GameLives);
  Saved_WriteFlag(b, Run_ShowLives);
  Saved_WriteText(b, SRefString_Text(Run_CaptionLives));
  Saved_WriteF64(b, Run_GameHealth);
  Saved_WriteFlag(b, Run_ShowHealth);
  Saved_WriteText(b, SRefString_Text(Run_CaptionHealth));
  Saved_WriteS32(b, Run_CursorSprite);
  Saved_WriteS32(b, Run_CursorImage);
  Saved_WriteFlag(b, Run_DrawEnabled);
  Variable_SaveAll(b);
  CCameraManager::Get()->Serialise(b);
  const int32_t slots = Run_RunningRoomSlots();
  Saved_WriteS32(b, slots);
  Saved_WriteS32(b, Room_LastInstanceId);
  Saved_WriteS32(b, Room_LastTileId);
  int32_t leftOut = 0;
  for (int32_t i = 0; i < slots; ++i) {
    CGameRoom* room = Run_RunningRoom(i);
    // Empty slots get a flag too, so that a room's place in the file remains its index. With rooms
    // in slots 0 and 2 of 3, the file holds flag, room, flag, flag, room.
    Saved_WriteFlag(b, room != nullptr);
    if (room) room->Serialise(b, &leftOut);
  }
  IO_SaveVirtualKeys(b);
  if (leftOut > 0)
    ErrorConsole->Output("WARNING: game_save left out %d instance%s whose object type no longer exists\n", leftOut,
                         leftOut == 1 ? "" : "s");
}

bool Run_ReadSavedGame(IBuffer* buffer) {
  // On every failed path the destructor of staged frees the rooms read so far, while the running
  // rooms have not been touched.
  SStagedGame staged;
  std::string reason;
  if (!buffer || !ReadStaged(buffer, staged, reason)) {
    if (reason.empty()) reason = "the saved game is damaged";
    // Reported on the error console like the other load warnings: the game goes on.
    ErrorConsole->Output("WARNING: Load game failed, %s\n", reason.c_str());
    return false;
  }
  ApplyStaged(staged);
  if (staged.leftOut > 0)
    ErrorConsole->Output("WARNING: game_load left out %d saved instance%s whose object type this game does not have\n",
                         staged.leftOut, staged.leftOut == 1 ? "" : "s");
  return true;
}

int32_t Run_SaveGameToBuffer(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return 0;
  Run_WriteSavedGame(buffer);
  PostDebugEvent("Save game");
  return 1;
}

bool Run_SaveGame(const char* name) {
  // A local buffer outside the buffer table, so it takes no index a script could see and goes away
  // on return.
  CBuffer buffer(kSaveFileBytes, BUFFER_GROW, 1);
  Run_WriteSavedGame(&buffer);
  PostDebugEvent("Save game");
  // m_Position is where writing stopped, so only the bytes of the save reach the file and not the
  // unused rest of the buffer.
  if (LoadSave_ReplaceSaveFile(name, buffer.m_pData, buffer.m_Position)) return true;
  ErrorConsole->Output("WARNING: Game save failed, %s could not be written\n", name ? name : "");
  return false;
}

int32_t Run_QueueLoadGameBuffer(int32_t index) {
  if (g_queuedLoad.runnerMade >= 0) {
    ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return 0;
  }
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    ErrorConsole->Output("WARNING: No buffer available for %d\n", index);
    return 0;
  }
  // The buffer's position is left alone here and in Run_ProcessQueuedLoad, so the load reads from
  // wherever the position stands when the next step begins.
  g_queuedLoad.buffer = buffer;
  g_queuedLoad.index = index;
  PostDebugEvent("Load game");
  return 1;
}

void Run_LoadGame(const char* name) {
  if (!name) {
    ErrorConsole->Output("WARNING: Game load failed, null filename passed\n");
    return;
  }
  const std::string path = LoadSave_FindRegularFile(name);
  int64_t length = 0;
  uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &length);
  if (!bytes) {
    ErrorConsole->Output("WARNING: Game load failed, %s not found\n", path.c_str());
    return;
  }
  if (g_queuedLoad.runnerMade >= 0) {
    ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    MemoryManager::Free(bytes);
    return;
  }
  // Without this, the cast to int32_t below would turn a length of 2147483648 into a negative
  // count.
  if (length > INT32_MAX) length = 0;  // larger than any buffer: read as damaged
  const int32_t index = Buffer_Create(0, BUFFER_GROW, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    ErrorConsole->Output("WARNING: No buffer available for %d\n", index);
    MemoryManager::Free(bytes);
    return;
  }
  buffer->WriteBytes(bytes, 1, int32_t(length));
  // Writing left the position at the end; without going back to 0 the reader would find no bytes
  // and report a damaged save.
  buffer->Seek(BUFFER_SEEK_START, 0);
  MemoryManager::Free(bytes);
  // Takes the place of a script buffer that was already queued, which is not deleted.
  g_queuedLoad.buffer = buffer;
  g_queuedLoad.index = index;
  g_queuedLoad.runnerMade = index;
  PostDebugEvent("Load game");
}

bool Run_LoadQueued() { return g_queuedLoad.buffer != nullptr; }

void Run_ClearQueuedLoad() {
  g_queuedLoad.buffer = nullptr;
  g_queuedLoad.index = -1;
  ForgetRunnerBuffer();
}

int32_t Run_ProcessQueuedLoad() {
  if (!g_queuedLoad.buffer) return 0;
  IBuffer* queued = g_queuedLoad.buffer;
  const int32_t index = g_queuedLoad.index;
  // The queue is emptied before the load is tried, so a save that fails is reported once and not
  // tried again at each step.
  g_queuedLoad.buffer = nullptr;
  g_queuedLoad.index = -1;
  bool applied = false;
  // If buffer 3 was queued, then deleted, and another buffer now sits in slot 3, the pointers
  // differ and the load is refused.
  if (Buffer_Get(index) != queued)
    ErrorConsole->Output("WARNING: Load game failed, buffer %d was deleted before the load\n", index);
  else
    applied = Run_ReadSavedGame(queued);
  // Comes after the read, which still needs the buffer, and runs whether or not the save was
  // applied.
  ForgetRunnerBuffer();
  return applied ? 1 : 0;
}
