#include "world/room_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "drawing/graphic_functions.h"
#include "drawing/sprite.h"
#include "drawing/background.h"
#include "drawing/tilesets.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "interpreter/scripts.h"
#include "platform/io_input.h"
#include "rendering/batch.h"
#include "rendering/cameras.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/primitives.h"
#include "rendering/render_state.h"
#include "rendering/render_target.h"
#include "rendering/rendering_frame.h"
#include "rendering/shader_program.h"
#include "rendering/surfaces.h"
#include "rendering/window_mapping.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_types.h"
#include "world/room.h"

float Room_PortScaleX = 1.0f, Room_PortScaleY = 1.0f;

namespace {

constexpr int32_t kDrawNormal = 0, kDrawGUI = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGUIBegin = 74,
                  kDrawGUIEnd = 75, kDrawPre = 76, kDrawPost = 77;
// Below these no particle system is left to draw (the merge), or none draws at all.
constexpr float kNoParticlesLeft = -100000000.0f, kNoParticles = -1000000000.0f;
constexpr float kNotGiven = 2147483648.0f;

bool InGUI = false;
SRoomDrawItems g_drawItems;

// The draw subtypes that some object type has, itself or through a parent,
// as HasEvent answers them: asked again only after the object table, an
// event table or a parent link changed. A draw pass of a subtype that no
// type has walks no instance.
constexpr int32_t kDrawSubtypes[] = {kDrawNormal, kDrawGUI, kDrawBegin, kDrawEnd,
                                     kDrawGUIBegin, kDrawGUIEnd, kDrawPre, kDrawPost};
struct SDrawnSubtypes {
  uint32_t generation = 0;
  int32_t objects = -1;
  uint32_t mask = 0;  // bit k: some type has kDrawSubtypes[k]
};
SDrawnSubtypes Drawn;

uint32_t DrawnSubtypeMask() {
  if (Drawn.generation != Object_EventGeneration || Drawn.objects != Object_Count) {
    // A type finds a draw event through its parents only when one of them
    // has it of its own: the types' own events say the same as their chains,
    // without walking a chain a type.
    uint32_t mask = 0;
    for (int32_t index : Object_Indices()) {
      const CGameObject* object = Object_Get(index);
      if (!object) continue;
      for (uint32_t k = 0; k < std::size(kDrawSubtypes); ++k)
        if (object->GetEvent(EVENT_DRAW, kDrawSubtypes[k])) mask |= 1u << k;
    }
    Drawn = SDrawnSubtypes{Object_EventGeneration, Object_Count, mask};
  }
  return Drawn.mask;
}

// Whether some object type may have the draw subtype (true for a subtype
// outside the table).
bool SomeTypeDraws(int32_t subtype) {
  for (uint32_t k = 0; k < std::size(kDrawSubtypes); ++k)
    if (kDrawSubtypes[k] == subtype) return (DrawnSubtypeMask() >> k) & 1;
  return true;
}

// HasEvent(EVENT_DRAW, subtype) of one type after another, asked once for a
// run of instances of the same type (they are mostly listed together).
struct SDrawEventMemo {
  int32_t subtype;
  const CGameObject* object = nullptr;
  uint32_t generation = 0;
  bool has = false;
  bool Has(const CGameObject* o) {
    if (o != object || generation != Object_EventGeneration) {
      object = o;
      generation = Object_EventGeneration;
      has = o->HasEvent(EVENT_DRAW, subtype);
    }
    return has;
  }
};

// The GUI settings of display_set_gui_size and display_set_gui_maximise.
struct SGUISettings {
  int32_t width = -1, height = -1;
  bool maximise = false;
  float offsetX = kNotGiven, offsetY = kNotGiven;
  float scaleX = 1, scaleY = 1;
};
SGUISettings GUI;
float GUIArea[4] = {0, 0, 0, 0};  // left, top, width, height of the GUI area

// The application surface's use flag at the previous frame, and the size
// remembered when the flag was last switched off.
bool SurfaceWasEnabled = true;
int32_t SurfaceSavedWidth = -1, SurfaceSavedHeight = -1;

float ParticleMaxDepth() { return g_drawItems.particleMaxDepth ? g_drawItems.particleMaxDepth() : kNoParticles; }
float ParticleNextDepth(float depth) {
  return g_drawItems.particleNextDepth ? g_drawItems.particleNextDepth(depth) : kNoParticles;
}

bool TargetPositionIn(CGameRoom* room, int32_t target, float* x, float* y) {
  CGameInstance* found = nullptr;
  if (target > 99999) {
    found = Instance_Find(target);
  } else if (room && target >= 0) {
    // The first live instance of the object or of its descendants.
    if (CGameObject* object = Object_Get(target))
      for (auto* node = object->m_InstancesRecursive.head; node; node = node->next)
        if (node->item && !node->item->m_marked && !node->item->m_deactivated) {
          found = node->item;
          break;
        }
  }
  if (!found || found->m_marked || found->m_deactivated) return false;
  *x = found->m_x, *y = found->m_y;
  return true;
}

// A view without a camera follows its instance: an id above 99999, or the
// first live instance of an object; a target that names none leaves it.
void FollowTarget(CGameRoom* room, RoomView& v) {
  float tx = 0, ty = 0;
  if (!TargetPositionIn(room, v.object, &tx, &ty)) return;
  v.xview = Camera_FollowAxis(v.xview, tx, v.wview, float(v.hborder), float(v.hspeed), float(room->m_width));
  v.yview = Camera_FollowAxis(v.yview, ty, v.hview, float(v.vborder), float(v.vspeed), float(room->m_height));
}

void WindowSize(int32_t* w, int32_t* h) {
  *w = RenderTarget_Level(0).width;
  *h = RenderTarget_Level(0).height;
  if (*w <= 0 || *h <= 0) {
    *w = GraphicsDevice.deviceWidth;
    *h = GraphicsDevice.deviceHeight;
  }
}

bool Drawable(const CGameInstance* i) { return i && !i->m_marked && !i->m_deactivated && i->m_visible; }

// The draw event of the instance, or its sprite: the plain draw when it is
// unscaled, unturned, white and opaque (its frame rounded down, or toward
// zero with truncate), else the general draw (toward zero).
void DrawInstance(CGameInstance* i, bool truncate = false) {
  if (!Drawable(i)) return;
  if (i->m_pObject && i->m_pObject->HasEvent(EVENT_DRAW, kDrawNormal)) {
    Instance_PerformEvent(i, i, EVENT_DRAW, kDrawNormal);
    return;
  }
  if (!Sprite_Exists(i->m_spriteIndex)) return;
  const CSprite* sprite = Sprite_Get(i->m_spriteIndex);
  if (sprite->m_kind == CSprite::kSkeleton) {  // drawn with the instance's own skeleton
    CurrentSpriteInstance = i;
    sprite->Draw(int32_t(i->m_imageIndex), i->m_imageBlend, i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale,
                 i->m_imageAngle, i->m_imageAlpha);
    CurrentSpriteInstance = nullptr;
    return;
  }
  if (i->m_imageXScale == 1 && i->m_imageYScale == 1 && i->m_imageAngle == 0 &&
      (i->m_imageBlend & 0xFFFFFFu) == 0xFFFFFFu && i->m_imageAlpha == 1) {
    const float frame = truncate ? std::trunc(i->m_imageIndex) : std::floor(i->m_imageIndex);
    sprite->DrawSimple(int32_t(frame), i->m_x, i->m_y);
    return;
  }
  sprite->Draw(int32_t(i->m_imageIndex), i->m_imageBlend, i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale,
               i->m_imageAngle, i->m_imageAlpha);
}

void SetCurrentViewRect(const float* rect) {
  if (InGUI) return;  // the GUI area stands while the GUI passes run
  GR_SetVisibleRect(rect[0], rect[1], rect[2], rect[3], 0);
}

void SetLayerShader(int32_t shader) {
  if (shader != -1 && g_drawItems.setShader) g_drawItems.setShader(shader);
}
void ResetLayerShader(int32_t shader) {
  if (shader != -1 && g_drawItems.resetShader) g_drawItems.resetShader();
}

// Runs a draw-event subtype for the instances in draw order (deepest first).
// With clear, the target is cleared to the window colour just before the
// first instance that has the event; true when it was.
bool PerformDrawEvent(CGameRoom* room, const float* rect, int32_t subtype, bool clear) {
  SetCurrentViewRect(rect);
  bool cleared = false;
  const auto perform = [&](CGameInstance* i) {
    if (clear && !cleared) {
      GR_D3D_Clear(Window_GetColour() | 0xFF000000u, 0, 7, 1.0f);
      cleared = true;
    }
    Instance_PerformEvent(i, i, EVENT_DRAW, subtype);
  };
  SDrawEventMemo memo{subtype};
  const auto eligible = [&](const CGameInstance* i) {
    return Drawable(i) && i->m_pObject && memo.Has(i->m_pObject);
  };
  const bool anyDraws = SomeTypeDraws(subtype);
  if (room->m_pFirstLayer) {
    // With no type drawing in this pass and no layer script or shader
    // anywhere, the walk would do nothing.
    if (!anyDraws && !Layer_Dressed) return cleared;
    for (CRoomLayer* layer = room->m_pLastLayer; layer; layer = layer->m_pPrev) {
      if (!layer->m_visible) continue;
      const int32_t id = layer->m_id, shader = layer->m_shader;
      SetLayerShader(shader);
      Room_RunLayerScript(id, layer->m_beginScript, EVENT_DRAW, subtype);
      for (CLayerElement* e = anyDraws ? layer->m_pFirst : nullptr; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
        if (i && i->m_deactivated) break;
        if (eligible(i)) perform(i);
      }
      Room_RunLayerScript(id, layer->m_endScript, EVENT_DRAW, subtype);
      ResetLayerShader(shader);
    }
    return cleared;
  }
  for (CGameInstance* i = anyDraws ? room->m_pLastActive : nullptr; i;) {
    CGameInstance* previous = i->m_pPrev;
    if (eligible(i)) perform(i);
    i = previous;
  }
  return cleared;
}

// Whether a box from (x, y) by (width x xscale, height x yscale) touches
// the view rectangle (left, top, width, height).
bool BoxTouches(float x, float y, float width, float height, float xscale, float yscale, const float* rect) {
  float l = x, r = x + width * xscale, t = y, b = y + height * yscale;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return l <= rect[0] + rect[2] && t <= rect[1] + rect[3] && r >= rect[0] && b >= rect[1];
}

// A background element tiles its sprite from the layer's offset (the
// sprite's origin taken as its corner), stretched over the room when asked;
// without a sprite it fills the view with its colour.
void DrawBackgroundElement(const CRoomLayer* layer, const CLayerBackground* b, const float* area) {
  if (!b || !b->visible) return;
  if (Sprite_Exists(b->sprite)) {
    CSprite* sprite = Sprite_Get(b->sprite);
    float xscale = b->xscale, yscale = b->yscale;
    if (b->stretch && Run_Room) {
      xscale = float(Run_Room->m_width) / float(sprite->m_width);
      yscale = float(Run_Room->m_height) / float(sprite->m_height);
    }
    const int32_t xorigin = sprite->m_xOrigin, yorigin = sprite->m_yOrigin;
    sprite->m_xOrigin = sprite->m_yOrigin = 0;
    sprite->DrawTiled(int32_t(b->imageIndex), b->htiled, b->vtiled, b->blend, layer->m_xOffset, layer->m_yOffset,
                      xscale, yscale, area[0], area[1], area[2], area[3], b->alpha);
    sprite->m_xOrigin = xorigin, sprite->m_yOrigin = yorigin;
    return;
  }
  float a = b->alpha * 255.0f;
  a = a < 0 ? 0 : (a > 255 ? 255 : a);
  const uint32_t c = (uint32_t(a) << 24) | (b->blend & 0xFFFFFFu);
  const uint32_t colour = GR_GetColour();
  const float alpha = GR_GetAlpha();
  GR_DrawRectangleColour(c, c, c, c, false, area[0] - 1, area[1] - 1, area[0] + area[2] + 1, area[1] + area[3] + 1);
  GR_SetColour(colour);
  GR_SetAlpha(alpha);
}

// A tile of a tile-grid or tile element: the part of its sprite's first
// frame, from the layer's offset plus its position, when its box touches the view.
void DrawSpriteTile(const CRoomLayer* layer, bool visible, int32_t sprite, int32_t left, int32_t top, int32_t width,
                    int32_t height, float x, float y, float xscale, float yscale, uint32_t blend, float alpha,
                    const float* area) {
  if (!visible || !Sprite_Exists(sprite)) return;
  x += layer->m_xOffset, y += layer->m_yOffset;
  if (!BoxTouches(x, y, float(width), float(height), xscale, yscale, area)) return;
  Sprite_Get(sprite)->DrawPart(0, blend, float(left), float(top), float(width), float(height), x, y, xscale, yscale,
                               alpha);
}

void DrawLayers(CGameRoom* room, const float* area) {
  for (CRoomLayer* layer = room->m_pLastLayer; layer; layer = layer->m_pPrev) {
    if (!layer->m_visible) continue;
    GR_SetDepth(Layer_ForceDepth ? float(Layer_ForcedDepth) : float(layer->m_depth));
    const int32_t id = layer->m_id, shader = layer->m_shader;
    SetLayerShader(shader);
    Room_RunLayerScript(id, layer->m_beginScript, EVENT_DRAW, kDrawNormal);
    for (CLayerElement* e = layer->m_pFirst; e; e = e->next) {
      bool stop = false;
      switch (e->kind) {
        case LAYER_ELEMENT_BACKGROUND:
          DrawBackgroundElement(layer, static_cast<CLayerBackgroundElement*>(e)->background, area);
          break;
        case LAYER_ELEMENT_INSTANCE: {
          CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
          if (i && i->m_deactivated) stop = true;
          else DrawInstance(i);
          break;
        }
        case LAYER_ELEMENT_SPRITE: {
          auto* s = static_cast<CLayerSpriteElement*>(e);
          if (Sprite_Exists(s->sprite))
            Sprite_Get(s->sprite)->Draw(int32_t(s->imageIndex), s->blend, layer->m_xOffset + s->x,
                                         layer->m_yOffset + s->y, s->xscale, s->yscale, s->angle, s->alpha);
          break;
        }
        case LAYER_ELEMENT_TILEMAP: {
          auto* t = static_cast<CLayerTilemapElement*>(e);
          const int32_t rect[4] = {int32_t(area[0]), int32_t(area[1]), int32_t(area[0] + area[2]),
                                   int32_t(area[1] + area[3])};
          Draw_Tilemap(t->tileset, t->cells, t->width, t->height, Tilemap_GlobalMask & t->mask, t->frame,
                       layer->m_xOffset + t->x, layer->m_yOffset + t->y, GR_Depth, rect);
          break;
        }
        case LAYER_ELEMENT_TILE_GRID:
          for (const CTileChunk* chunk : static_cast<CLayerTileGridElement*>(e)->chunks)
            for (int32_t n = 0; chunk && n < chunk->count; ++n) {
              const RoomTile& t = chunk->slots[n];
              DrawSpriteTile(layer, t.visible, t.background, t.left, t.top, t.width, t.height, t.x, t.y, t.xscale,
                             t.yscale, t.blend, t.alpha, area);
            }
          break;
        case LAYER_ELEMENT_TILE: {
          const auto* t = static_cast<CLayerTileElement*>(e);
          DrawSpriteTile(layer, t->visible, t->sprite, t->left, t->top, t->width, t->height, t->x, t->y, t->xscale,
                         t->yscale, t->blend, t->alpha, area);
          break;
        }
        case LAYER_ELEMENT_PARTICLES:
          if (g_drawItems.particleSystem) g_drawItems.particleSystem(static_cast<CLayerParticleElement*>(e)->system);
          break;
        default: break;
      }
      if (stop) break;
    }
    Room_RunLayerScript(id, layer->m_endScript, EVENT_DRAW, kDrawNormal);
    ResetLayerShader(shader);
  }
  Batch_Flush();
}

// A legacy tile draws when its background exists and its box touches the view.
void DrawTile(const RoomTile& t, const float* rect) {
  if (!Background_Exists(t.background)) return;
  if (!BoxTouches(t.x, t.y, float(t.width), float(t.height), t.xscale, t.yscale, rect)) return;
  if (g_drawItems.tile) g_drawItems.tile(t);
}

void DrawBackgroundSlots(CGameRoom* room, bool foreground, const float* rect) {
  for (const RoomBackground& b : room->m_backgrounds)
    if (b.visible && bool(b.foreground) == foreground && Background_Exists(b.index) && g_drawItems.background)
      g_drawItems.background(b, rect);
}

// Merges the instances (from the end of the active list), the legacy tiles
// (deepest first) and the particle systems by depth, the greatest first; on
// equal depths instances come first, then particle systems, then tiles.
// Without tiles, the depth is set only in 3D mode.
void DrawMerged(CGameRoom* room, const float* rect, bool withTiles) {
  const std::vector<RoomTile>& tiles = room->Tiles();
  size_t next = 0;
  CGameInstance* instance = room->m_pLastActive;
  float particles = ParticleMaxDepth();
  const auto setDepth = [&](float depth) {
    if (withTiles || GR_3DMode) GR_SetDepth(std::min(depth, 11000.0f));
  };
  for (;;) {
    while (instance && !Drawable(instance)) instance = instance->m_pPrev;
    while (withTiles && next < tiles.size() && !tiles[next].visible) ++next;
    const bool haveTile = withTiles && next < tiles.size(), haveParticles = particles > kNoParticlesLeft;
    if (!instance && !haveTile && !haveParticles) break;
    const float tileDepth = haveTile ? tiles[next].depth : 0;
    if (instance && (!haveTile || instance->m_depth >= tileDepth) &&
        (!haveParticles || instance->m_depth >= particles)) {
      CGameInstance* previous = instance->m_pPrev;
      setDepth(instance->m_depth);
      DrawInstance(instance);
      instance = previous;
    } else if (haveParticles && (!haveTile || particles >= tileDepth)) {
      setDepth(particles);
      if (g_drawItems.particlesAtDepth) g_drawItems.particlesAtDepth(particles);
      particles = ParticleNextDepth(particles);
    } else {
      setDepth(tileDepth);
      DrawTile(tiles[next++], rect);
    }
  }
  Batch_Flush();
}

// Without layers: the instances by depth, deepest first.
void DrawInstances(CGameRoom* room) {
  for (CGameInstance* i = room->m_pLastActive; i;) {
    CGameInstance* previous = i->m_pPrev;
    if (GR_3DMode && Drawable(i)) GR_SetDepth(i->m_depth);
    DrawInstance(i, true);
    i = previous;
  }
  Batch_Flush();
}

void ApplyView(float x, float y, float w, float h, float angle) {
  CCamera* c = nullptr;
  if (Run_Version2) {
    c = CCameraManager::Get()->FindCamera(Camera_DefaultId);
    if (!c) {
      // The default camera, made on first use.
      c = CCameraManager::Get()->CreateCamera();
      Camera_DefaultId = c->m_id;
    }
  }
  if (!c) {
    GR_D3D_SetView2D(x, y, w, h, angle);
    return;
  }
  // A plain 2D camera shows the rectangle orthographically; one a script made
  // otherwise keeps looking through its perspective.
  c->m_viewX = x, c->m_viewY = y, c->m_viewWidth = w, c->m_viewHeight = h, c->m_angle = angle;
  if (c->IsOrtho2D()) c->Build2DOrtho(x + w / 2, y + h / 2);
  else c->Build2DPerspective(x + w / 2, y + h / 2);
  CCameraManager::Get()->SetActiveCamera(c->m_id);
  c->Apply();
}

// The GUI view matrix: scales, then moves by the offsets (and 16000 deep, in
// front of the eye as in 2D views); the GUI area is what it shows of the window.
void GUIViewMatrix(int32_t windowW, int32_t windowH, float* view) {
  float sx = 1, sy = 1, ox = 0, oy = 0;
  if (GUI.maximise) {
    ox = (GUI.offsetX == kNotGiven ? 0.0f : GUI.offsetX) - std::floor(float(windowW) / 2);
    oy = (GUI.offsetY == kNotGiven ? 0.0f : GUI.offsetY) - std::floor(float(windowH) / 2);
    sx = GUI.scaleX, sy = GUI.scaleY;
  } else {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterbox(&l, &t, &r, &b);
    const float aw = float(r - l), ah = float(b - t);
    if (GUI.width > 0) sx = aw / float(GUI.width);
    if (GUI.height > 0) sy = ah / float(GUI.height);
    ox = -std::floor(aw / 2), oy = -std::floor(ah / 2);
  }
  float scale[16], move[16];
  Matrix_BuildScaling(scale, sx, sy, 1);
  Matrix_BuildTranslation(move, ox, oy, 16000.0f);
  Matrix_Multiply(view, scale, move);
  const float w = float(windowW), h = float(windowH);
  const float left = std::floor((-ox - w / 2) / sx), top = std::floor((-oy - h / 2) / sy);
  const float right = std::ceil((w / 2 - ox) / sx), bottom = std::ceil((h / 2 - oy) / sy);
  GUIArea[0] = left, GUIArea[1] = top, GUIArea[2] = right - left, GUIArea[3] = bottom - top;
}

void ApplyGUIView(int32_t windowW, int32_t windowH) {
  float view[16], projection[16];
  GUIViewMatrix(windowW, windowH, view);
  Matrix_BuildOrtho(projection, float(windowW), -float(windowH) * float(RenderTarget_VerticalSign), 1.0f, 32000.0f);
  GR_SetMatrices(nullptr, view, projection);
  GR_SetVisibleRect(GUIArea[0], GUIArea[1], GUIArea[2], GUIArea[3], 0);
}

void BeginGUIDraw() { Room_BeginGUIDraw(); }

bool TargetPosition(int32_t target, float* x, float* y) { return TargetPositionIn(Run_Room, target, x, y); }

CGameInstance* CameraScriptInstance = nullptr;

// Camera scripts run with the global object as self in the object runtime,
// else with the cameras' own script instance (none: the script does not run).
void RunCameraScript(int32_t script, int32_t cameraId) {
  CObjectBase* object = Game_ObjectRuntime ? GlobalObject : reinterpret_cast<CObjectBase*>(CameraScriptInstance);
  if (!object) return;
  const int32_t saved = Current_Event_Object;
  Current_Event_Object = cameraId;
  SValue result = SValue_MakeUndefined();
  Script_Perform(script, object, object, 0, &result, nullptr);
  SValue_Clear(result);
  Current_Event_Object = saved;
}

// The application surface of this frame: made at its size (the window's
// at first, the remembered one after it was switched back on), resized on
// request, freed while switched off. True when it is used.
bool PrepareApplicationSurface(int32_t windowW, int32_t windowH) {
  if (!Run_ApplicationSurfaceEnabled) {
    Surface_ApplicationWidth = windowW, Surface_ApplicationHeight = windowH;
    if (Surface_Exists(Run_ApplicationSurface)) Surface_Free(Run_ApplicationSurface, true);
    Run_ApplicationSurface = kNoApplicationSurface;
    SurfaceWasEnabled = false;
    return false;
  }
  int32_t width = windowW, height = windowH;
  if (!SurfaceWasEnabled && SurfaceSavedWidth > 0 && SurfaceSavedHeight > 0)
    width = SurfaceSavedWidth, height = SurfaceSavedHeight;
  SurfaceWasEnabled = true;
  if (!Surface_Exists(Run_ApplicationSurface)) {
    Run_ApplicationSurface = kNoApplicationSurface;
    const int32_t id = Surface_CreateApplication(width, height);
    if (id >= 0) {
      Run_ApplicationSurface = id;
      Surface_ApplicationWidth = width;
      Surface_ApplicationHeight = height;
    }
  }
  if (Surface_PendingResize.pending && Surface_Exists(Run_ApplicationSurface)) {
    Surface_PendingResize.pending = false;
    if (Surface_Resize(Run_ApplicationSurface, Surface_PendingResize.width, Surface_PendingResize.height)) {
      Surface_ApplicationWidth = Surface_PendingResize.width;
      Surface_ApplicationHeight = Surface_PendingResize.height;
    }
  }
  return Surface_Exists(Run_ApplicationSurface);
}

// The cursor sprite at the mouse's window position, over everything.
void DrawCursor(int32_t windowW, int32_t windowH) {
  if (!Sprite_Exists(Run_CursorSprite)) return;
  float view[16];
  Matrix_BuildTranslation(view, -float(windowW) / 2, -float(windowH) / 2, 16000.0f);
  GR_SetMatrix(MATRIX_VIEW, view);
  CSprite* sprite = Sprite_Get(Run_CursorSprite);
  const int32_t cull = sprite->m_cullRadius;
  sprite->m_cullRadius = 0;
  sprite->Draw(Run_CursorImage, 0xFFFFFF, float(Device_GetRawMouseX(0)), float(Device_GetRawMouseY(0)), 1, 1,
               0, 1);
  sprite->m_cullRadius = cull;
  Batch_Flush();
}

}  // namespace

bool Room_DrawingGUI() { return InGUI; }

void Room_SetDrawItems(const SRoomDrawItems& items) { g_drawItems = items; }
SRoomDrawItems Room_GetDrawItems() { return g_drawItems; }

void Room_RunLayerScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype) {
  if (script == -1) return;
  CObjectBase* object = Game_ObjectRuntime ? GlobalObject : reinterpret_cast<CObjectBase*>(Layer_ScriptInstance());
  if (!object) return;
  const int32_t savedObject = Current_Event_Object, savedType = Current_Event_Type,
                savedNumber = Current_Event_Number;
  Current_Event_Object = layerId, Current_Event_Type = type, Current_Event_Number = subtype;
  SValue result = SValue_MakeUndefined();
  Script_Perform(script, object, object, 0, &result, nullptr);
  SValue_Clear(result);
  Current_Event_Object = savedObject, Current_Event_Type = savedType, Current_Event_Number = savedNumber;
}

void Room_DrawViewContents(CGameRoom* room, const float* rect) {
  SetCurrentViewRect(rect);
  if (room->m_showColour) GR_D3D_Clear(room->m_colour | 0xFF000000u, 0, 7, 1.0f);
  else if (Run_Version2 || GR_3DMode) GR_D3D_Clear(0, 0, 6, 1.0f);
  PerformDrawEvent(room, rect, kDrawBegin, false);
  if (room->m_pFirstLayer) {
    DrawLayers(room, rect);
  } else {
    GR_SetDepth(12000);
    DrawBackgroundSlots(room, false, rect);
    const bool anyInstance = room->m_pFirstActive != nullptr;
    if (room->TileCount() > 0) DrawMerged(room, rect, true);
    else if (anyInstance && ParticleMaxDepth() > kNoParticles) DrawMerged(room, rect, false);
    else if (anyInstance) DrawInstances(room);
    else DrawMerged(room, rect, true);
    GR_SetDepth(-12000);
    DrawBackgroundSlots(room, true, rect);
    GR_SetDepth(-13000);
  }
  PerformDrawEvent(room, rect, kDrawEnd, false);
}

void Room_SetGUISize(int32_t width, int32_t height) {
  GUI = SGUISettings{};
  GUI.width = width, GUI.height = height;
  if (InGUI) Room_ApplyGUITransform();
}

void Room_SetGUIMaximise(float scaleX, float scaleY, float offsetX, float offsetY) {
  GUI.maximise = true;
  GUI.scaleX = scaleX, GUI.scaleY = scaleY, GUI.offsetX = offsetX, GUI.offsetY = offsetY;
  if (InGUI) Room_ApplyGUITransform();
}

int32_t Room_GetGUIWidth() {
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  return GUI.width < 0 ? w : GUI.width;
}
int32_t Room_GetGUIHeight() {
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  return GUI.height < 0 ? h : GUI.height;
}

void Room_GetGUITransform(float* scaleX, float* scaleY, float* offsetX, float* offsetY, float* area) {
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  float view[16];
  GUIViewMatrix(w, h, view);
  *scaleX = view[0], *scaleY = view[5], *offsetX = view[12], *offsetY = view[13];
  for (int32_t i = 0; i < 4; ++i) area[i] = GUIArea[i];
}

void Room_ApplyGUITransform() {
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  float view[16];
  GUIViewMatrix(w, h, view);
  GR_SetMatrix(MATRIX_VIEW, view);
  GR_SetVisibleRect(GUIArea[0], GUIArea[1], GUIArea[2], GUIArea[3], 0);
}

void Room_BeginGUIDraw() {
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  GR_D3D_SetViewport(0, 0, w, h);
  ApplyGUIView(w, h);
}

void Room_EnableApplicationSurface(bool on) {
  if (Run_ApplicationSurfaceEnabled) {
    SurfaceSavedWidth = Surface_ApplicationWidth;
    SurfaceSavedHeight = Surface_ApplicationHeight;
  }
  Run_ApplicationSurfaceEnabled = on;
}

void Room_UpdateWindowSize() {
  CGameRoom* room = Run_Room;
  if (!room) return;
  int32_t width = room->m_width, height = room->m_height;
  if (room->m_viewsEnabled) {
    width = height = 8;
    for (const RoomView& v : room->m_views)
      if (v.visible) width = std::max(width, v.xport + v.wport), height = std::max(height, v.yport + v.hport);
  }
  width = std::min(width, GraphicsDevice.displayWidth);
  height = std::min(height, GraphicsDevice.displayHeight);
  if (width != Window_GetFramebufferWidth() || height != Window_GetFramebufferHeight()) GR_D3D_SetSize(width, height);
}

void Room_ResetDrawState() {
  Room_PortScaleX = Room_PortScaleY = 1.0f;
  Window_SetPortScale(1.0f, 1.0f);
  GUI = SGUISettings{};
  InGUI = false;
}

void Camera_CreateScriptInstance() {
  if (CameraScriptInstance) return;
  // No object: not in any object's lists and no object's settings.
  CameraScriptInstance = new CGameInstance(0, -1, false, 0, 0);
  CameraScriptInstance->PointAt(CameraScriptInstance->m_pObject, nullptr);
  CameraScriptInstance->m_objectIndex = -1;
}

void Camera_FreeScriptInstance() {
  delete CameraScriptInstance;
  CameraScriptInstance = nullptr;
}

CGameInstance* Camera_ScriptInstance() { return CameraScriptInstance; }

void RoomDraw_RegisterHooks() {
  SSurfaceRoomHooks hooks;
  hooks.setViewCamera = ApplyView;
  hooks.drawingGUI = Room_DrawingGUI;
  hooks.beginGUIDraw = BeginGUIDraw;
  Surface_SetRoomHooks(hooks);
  SCameraWorldHooks cameraHooks;
  cameraHooks.targetPosition = TargetPosition;
  cameraHooks.runScript = RunCameraScript;
  Camera_SetWorldHooks(cameraHooks);
}

void Room_UpdateViews(CGameRoom* room) {
  Room_PortScaleX = Room_PortScaleY = 1.0f;
  Window_SetPortScale(1.0f, 1.0f);
  if (!room || !room->m_viewsEnabled) {
    for (int32_t slot = 0; slot < ROOM_SLOT_COUNT; ++slot) Window_ClearPort(slot);
    return;
  }
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (RoomView& v : room->m_views) {
    if (!v.visible) continue;
    CCamera* camera = Run_Version2 ? CCameraManager::Get()->FindCamera(v.camera) : nullptr;
    if (camera) camera->Update();
    else if (v.object != -1) FollowTarget(room, v);
  }
  for (int32_t slot = 0; slot < ROOM_SLOT_COUNT; ++slot) {
    const RoomView& v = room->m_views[slot];
    Window_ClearPort(slot);
    if (!v.visible) continue;
    Window_DefinePort(slot, v.surfaceId, v.camera, float(v.xport), float(v.yport), float(v.wport), float(v.hport),
                      v.xview, v.yview, v.wview, v.hview, v.angle);
    left = std::min(left, v.xport), top = std::min(top, v.yport);
    right = std::max(right, v.xport + v.wport), bottom = std::max(bottom, v.yport + v.hport);
  }
  const int32_t appW = Surface_GetWidth(Run_ApplicationSurface), appH = Surface_GetHeight(Run_ApplicationSurface);
  if (left == INT32_MAX || appW <= 0 || appH <= 0) return;
  if (right > left) Room_PortScaleX = float(appW) / float(right - left);
  if (bottom > top) Room_PortScaleY = float(appH) / float(bottom - top);
  Window_SetPortScale(Room_PortScaleX, Room_PortScaleY);
}

namespace {

// A room with nothing that can draw (no instance that draws, no other layer
// element, no views): a device opened on demand stays closed while it is
// drawn, the application surface and the window keeping the colours they are
// filled with. Otherwise the device opens before the room is drawn.
bool DrawsNothing(const CGameRoom* room) {
  if (room->m_viewsEnabled || Sprite_Exists(Run_CursorSprite) || ParticleMaxDepth() > kNoParticlesLeft) return false;
  for (const RoomBackground& b : room->m_backgrounds)
    if (b.visible && Background_Exists(b.index)) return false;
  for (const RoomTile& t : room->Tiles())
    if (t.visible) return false;
  // An instance draws through a draw event of any kind or its sprite.
  // With no type that draws and no instance holding a sprite, or no
  // instance visible, none draws.
  const bool someTypeDraws = DrawnSubtypeMask() != 0;
  const CGameObject* silent = nullptr;  // the last type found without draw events
  const CGameInstance* last = (someTypeDraws || Instance_WithSpriteCount != 0) && Instance_VisibleCount != 0
                                  ? room->m_pLastActive
                                  : nullptr;
  for (const CGameInstance* i = last; i; i = i->m_pPrev) {
    if (!Drawable(i)) continue;
    if (Sprite_Exists(i->m_spriteIndex)) return false;
    if (!someTypeDraws || !i->m_pObject || i->m_pObject == silent) continue;
    for (const int32_t subtype : kDrawSubtypes) {
      if (i->m_pObject->HasEvent(EVENT_DRAW, subtype)) return false;
    }
    silent = i->m_pObject;
  }
  // Layers that hold only instances draw nothing of their own.
  if (Layer_AllPlain()) return true;
  for (const CRoomLayer* layer = room->m_pFirstLayer; layer; layer = layer->m_pNext) {
    if (!layer->m_visible) continue;
    if (layer->m_beginScript >= 0 || layer->m_endScript >= 0 || layer->m_shader >= 0) return false;
    if (layer->m_instanceCount == layer->m_count) continue;  // instance elements only
    for (const CLayerElement* e = layer->m_pFirst; e; e = e->next) {
      if (e->kind != LAYER_ELEMENT_INSTANCE) return false;
    }
  }
  return true;
}

// The window's view as the room draw set it for the post-draw pass.
struct SWindowView {
  float view[16], projection[16];
  SWindowView() {
    GR_GetMatrix(MATRIX_VIEW, view);
    GR_GetMatrix(MATRIX_PROJECTION, projection);
  }
};

bool WorldIsIdentity() {
  float world[16], identity[16];
  GR_GetMatrix(MATRIX_WORLD, world);
  Matrix_Identity(identity);
  return std::memcmp(world, identity, sizeof world) == 0;
}

// Whether the application surface, drawn next, replaces every pixel of the
// window: its box is the whole window, the viewport and the view are still
// the window's, it goes through the default program untransformed, and
// every colour channel is written (blending and the alpha test are off for it).
bool CompositeCovers(const SWindowView& set, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
  if (l != 0 || t != 0 || r != w || b != h || ShaderProgram_Requested() != -1) return false;
  if (CRenderStateManager::GetRenderState(RS_COLORWRITEENABLE) != 15) return false;
  const int32_t* v = GraphicsDevice.viewport;
  if (v[0] != 0 || v[1] != 0 || v[2] != w || v[3] != h || !WorldIsIdentity()) return false;
  const SWindowView now;
  return std::memcmp(now.view, set.view, sizeof now.view) == 0 &&
         std::memcmp(now.projection, set.projection, sizeof now.projection) == 0;
}

// The application surface drawn over the whole window while the device is
// deferred: with blending off the window takes the colour the surface was
// filled with. False when the result is not that plain (the device then
// opens and draws it).
bool CompositeWithoutDevice(int32_t surface, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
  if (l != 0 || t != 0 || r != w || b != h || ShaderProgram_Requested() != -1 || !WorldIsIdentity()) return false;
  return GR_DeferClear(GR_DeferredSurfaceColour(surface), 0, 1, 1.0f);
}

}  // namespace

void DrawRoom() {
  CGameRoom* room = Run_Room;
  if (!room) {
    if (Surface_StackWords() != 0)
      Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    return;
  }
  // Without any device the draw events still run and drawing does nothing.
  const bool dry = GR_DeviceDeferred() && DrawsNothing(room);
  if (GR_DeviceDeferred() && !dry) GR_EnsureDevice();
  int32_t windowW = 0, windowH = 0;
  WindowSize(&windowW, &windowH);
  if (windowW <= 0 || windowH <= 0) return;

  const bool useSurface = PrepareApplicationSurface(windowW, windowH);
  const int32_t appW = useSurface ? Surface_GetWidth(Run_ApplicationSurface) : windowW;
  const int32_t appH = useSurface ? Surface_GetHeight(Run_ApplicationSurface) : windowH;

  // The pre-draw pass onto the window, in 2D.
  const bool saved3D = GR_3DMode;
  if (Run_Version2) GR_3DMode = false;
  GR_D3D_SetViewport(0, 0, windowW, windowH);
  ApplyView(0, 0, float(windowW), float(windowH), 0);
  Room_PortScaleX = Room_PortScaleY = 1.0f;
  const float window[4] = {0, 0, float(windowW), float(windowH)};
  const bool cleared = PerformDrawEvent(room, window, kDrawPre, useSurface && room->m_clearDisplayBuffer);
  if (Run_Version2) GR_3DMode = saved3D;

  int32_t savedViewport[4];
  float savedArea[5];
  std::memcpy(savedViewport, GraphicsDevice.viewport, sizeof savedViewport);
  std::memcpy(savedArea, GraphicsDevice.viewArea, sizeof savedArea);
  if (useSurface && dry) {
    GR_D3D_SetViewport(0, 0, appW, appH);
    ApplyView(0, 0, float(appW), float(appH), 0);
  } else if (useSurface) {
    Surface_SetTarget(0, Run_ApplicationSurface);
  }
  Room_UpdateViews(room);
  if (!room->m_pFirstLayer) room->SortTiles();
  if (room->m_viewsEnabled) {
    if (room->m_clearViewBackground) GR_D3D_Clear(Window_GetColour() | 0xFF000000u, 0, 7, 1.0f);
    for (int32_t slot = 0; slot < ROOM_SLOT_COUNT; ++slot) {
      const RoomView& v = room->m_views[slot];
      if (!v.visible) continue;
      Run_CurrentView = slot;
      const bool toSurface = v.surfaceId >= 0 && Surface_Exists(v.surfaceId);
      int32_t port[4] = {int32_t(float(v.xport) * Room_PortScaleX), int32_t(float(v.yport) * Room_PortScaleY),
                         int32_t(float(v.wport) * Room_PortScaleX), int32_t(float(v.hport) * Room_PortScaleY)};
      if (toSurface) {
        Batch_Flush();
        Surface_SetTarget(0, v.surfaceId);
        port[0] = port[1] = 0, port[2] = Surface_GetWidth(v.surfaceId), port[3] = Surface_GetHeight(v.surfaceId);
      }
      GR_D3D_SetViewport(port[0], port[1], port[2], port[3]);
      CCamera* camera = Run_Version2 ? CCameraManager::Get()->FindCamera(v.camera) : nullptr;
      float area[4] = {v.xview, v.yview, v.wview, v.hview};
      if (camera) {
        CCameraManager::Get()->SetActiveCamera(camera->m_id);
        camera->RunBeginScript();
        camera->Apply();
        area[0] = GraphicsDevice.viewArea[0], area[1] = GraphicsDevice.viewArea[1];
        area[2] = GraphicsDevice.viewArea[2], area[3] = GraphicsDevice.viewArea[3];
      } else {
        GR_D3D_SetView2D(v.xview, v.yview, v.wview, v.hview, v.angle);
      }
      Room_DrawViewContents(room, area);
      if (toSurface) Surface_ResetTarget();
      if (camera) {
        camera->RunEndScript();
        CCameraManager::Get()->SetActiveCamera(-1);
      }
    }
    Batch_Flush();
  } else {
    Run_CurrentView = 0;
    Batch_Flush();
    GR_D3D_SetViewport(0, 0, appW, appH);
    ApplyView(0, 0, float(room->m_width), float(room->m_height), 0);
    const float area[4] = {0, 0, float(room->m_width), float(room->m_height)};
    if (useSurface && dry) {
      if (room->m_showColour) GR_DeferSurfaceColour(Run_ApplicationSurface, room->m_colour | 0xFF000000u);
    } else {
      Room_DrawViewContents(room, area);
    }
  }
  if (useSurface && dry) {
    GR_D3D_SetViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    ApplyView(savedArea[0], savedArea[1], savedArea[2], savedArea[3], savedArea[4]);
  } else if (useSurface) {
    Surface_ResetTarget();
  }

  // The post-draw pass onto the window, in 2D with unscaled ports.
  const bool viewed3D = GR_3DMode;
  GR_3DMode = false;
  GR_D3D_SetViewport(0, 0, windowW, windowH);
  GR_D3D_SetView2D(0, 0, float(windowW), float(windowH), 0);
  const float scaleX = Room_PortScaleX, scaleY = Room_PortScaleY;
  Room_PortScaleX = Room_PortScaleY = 1.0f;
  // The window's clear is owed to the post-draw pass and paid just before
  // the first thing it draws; when nothing draws, and the application
  // surface then replaces every pixel, its colour would show nowhere.
  bool owed = useSurface && room->m_clearDisplayBuffer && !cleared;
  if (owed && (GR_DeviceDeferred() || (room->m_pFirstLayer && Layer_Dressed))) {
    GR_D3D_Clear(Window_GetColour() | 0xFF000000u, 0, 7, 1.0f);
    owed = false;
  }
  SWindowView windowView;
  if (PerformDrawEvent(room, window, kDrawPost, owed)) owed = false;
  if (Surface_StackWords() != 0) {
    if (owed) GR_D3D_Clear(Window_GetColour() | 0xFF000000u, 0, 7, 1.0f);
    Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    GR_3DMode = viewed3D;
    return;
  }
  Room_PortScaleX = scaleX, Room_PortScaleY = scaleY;
  if (Run_Version2) GR_SetDepth(0);
  int32_t l = 0, t = 0, r = 0, b = 0;
  Window_GetLetterbox(appW, appH, windowW, windowH, GraphicsDevice.keepAspect, &l, &t, &r, &b);
  if (owed) {
    const bool covered = Run_ApplicationSurfaceDrawEnabled && Surface_Exists(Run_ApplicationSurface) &&
                         CompositeCovers(windowView, l, t, r, b, windowW, windowH);
    GR_D3D_Clear(Window_GetColour() | 0xFF000000u, 0, covered ? 6 : 7, 1.0f);
  }
  if (Run_ApplicationSurfaceDrawEnabled && useSurface) {
    // Straight onto the window: no culling, depth test, fog, blending or
    // alpha test; the game's states come back afterwards.
    if (!GR_DeviceDeferred() || !CompositeWithoutDevice(Run_ApplicationSurface, l, t, r, b, windowW, windowH)) {
      if (GR_DeviceDeferred()) GR_EnsureDevice();
      Batch_Flush();
      // Unscaled and plain it is a copy of pixels, which costs the driver
      // no shading.
      const bool plain = appW == windowW && appH == windowH && CompositeCovers(windowView, l, t, r, b, windowW, windowH);
      if (!plain || !Surface_CopyOntoWindow(Run_ApplicationSurface)) {
        for (int32_t state : {8, 1, 21, 13, 12, 5, 25}) RenderState_ApplyGL(state, 0);
        Surface_DrawStretched(Run_ApplicationSurface, 0xFFFFFF, float(l), float(t), float(r - l), float(b - t), 1.0f);
        Batch_Flush();
        CRenderStateManager::ApplyAll();
      }
    }
  }

  // The GUI passes and the cursor, in 2D.
  GR_3DMode = viewed3D;
  const bool perspective = GR_D3D_GetPerspective();
  GR_D3D_Set3DMode(false);
  if (!Run_Version2) GR_SetDepth(0);
  InGUI = true;
  Room_BeginGUIDraw();
  PerformDrawEvent(room, GUIArea, kDrawGUIBegin, false);
  PerformDrawEvent(room, GUIArea, kDrawGUI, false);
  PerformDrawEvent(room, GUIArea, kDrawGUIEnd, false);
  Batch_Flush();
  InGUI = false;
  DrawCursor(windowW, windowH);
  GR_D3D_Set3DMode(viewed3D);
  GR_D3D_SetPerspective(perspective);
  Run_CurrentView = 0;
}
