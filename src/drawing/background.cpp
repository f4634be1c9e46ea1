#include "drawing/background.h"

#include "drawing/drawing_services.h"
#include "foundation/resource_slots.h"

namespace {
CResourceSlots<CBackground> g_Backgrounds;
constexpr const char* kNewName = "__newbackground";
}  // namespace

void CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload) {
  m_width = width;
  m_height = height;
  m_preload = preload;
}

void CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
  m_width = width;
  m_height = height;
  m_preload = preload;
}

void Background_Clear() { g_Backgrounds.Clear(); }
int32_t Background_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
void Background_InitTextures() {}
void Background_Free() { g_Backgrounds.Clear(); }

int32_t Background_Count() { return g_Backgrounds.Count(); }
bool Background_Exists(int32_t index) { return g_Backgrounds.Exists(index); }
CBackground* Background_Get(int32_t index) { return g_Backgrounds.Get(index); }
const char* Background_GetName(int32_t index) { return g_Backgrounds.Name(index); }
int32_t Background_Find(const char* name) { return g_Backgrounds.Find(name); }

bool Background_GetSize(int32_t index, int32_t& width, int32_t& height) {
  const CBackground* background = g_Backgrounds.Get(index);
  if (!background) return false;
  width = background->m_width;
  height = background->m_height;
  return true;
}

int32_t Background_AddEmpty() { return g_Backgrounds.Append(std::make_unique<CBackground>(), kNewName); }

int32_t Background_Add(const char* fileName, bool removeBack, bool smooth, bool preload) { return -1; }

bool Background_Replace(int32_t index, const char* fileName, bool removeBack, bool smooth, bool preload) {
  return false;
}

bool Background_Delete(int32_t index) { return g_Backgrounds.Delete(index); }

int32_t Background_Duplicate(int32_t index) {
  const CBackground* source = g_Backgrounds.Get(index);
  if (!source) return -1;
  return g_Backgrounds.Append(std::make_unique<CBackground>(*source), kNewName);
}

bool Background_Assign(int32_t target, int32_t source) {
  CBackground* to = g_Backgrounds.Get(target);
  const CBackground* from = g_Backgrounds.Get(source);
  if (!to || !from) return false;
  *to = *from;
  return true;
}
