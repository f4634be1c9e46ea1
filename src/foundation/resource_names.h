// Named game resources by kind. Each owner registers its table at start-up
// (drawing: sprites, backgrounds, fonts; audio: sounds; rendering: shaders;
// world: objects, paths, rooms, time lines; interpreter: scripts); identifier
// resolution, the built-in registry and the object runtime look names up here.
#pragma once

#include <cstdint>

enum EResourceKind : int32_t {
  RESOURCE_SPRITE,
  RESOURCE_SOUND,  // the sound table
  RESOURCE_OBJECT,
  RESOURCE_AUDIO,  // sounds of the audio system
  RESOURCE_BACKGROUND,
  RESOURCE_PATH,
  RESOURCE_FONT,
  RESOURCE_TIMELINE,
  RESOURCE_SCRIPT,
  RESOURCE_ROOM,
  RESOURCE_SHADER,
  RESOURCE_KIND_COUNT,
};

// One owner's table: find answers the lowest index of a resource of exactly
// that name (-1 when none); count and name list the table. Any may be null.
struct SResourceTable {
  int32_t (*find)(const char* name);
  int32_t (*count)();
  const char* (*name)(int32_t index);
};

// Replaces the table of a kind (a null member: that question has no answer).
void Resource_Register(EResourceKind kind, const SResourceTable& table);
// The index of the name in the kind's table; -1 while the kind has no finder.
int32_t Resource_Find(EResourceKind kind, const char* name);
// The number of entries; 0 while the kind has no count.
int32_t Resource_Count(EResourceKind kind);
// The name of an entry; null while the kind has no names.
const char* Resource_GetName(EResourceKind kind, int32_t index);
