#include "world/room_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "drawing/sprite.h"
#include "drawing/tilesets.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "interpreter/scripts.h"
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

bool InGUI = false;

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

// The draw event of the instance, or its sprite (drawn by the sprite's owner).
void DrawInstance(CGameInstance* i) {
  if (!Drawable(i)) return;
  if (i->m_pObject && i->m_pObject->HasEvent(EVENT_DRAW, kDrawNormal)) {
    Instance_PerformEvent(i, i, EVENT_DRAW, kDrawNormal);
    return;
  }
  if (!Sprite_Exists(i->m_spriteIndex)) return;
  Sprite_Get(i->m_spriteIndex)
      ->Draw(int32_t(i->m_imageIndex), i->m_imageBlend, i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale,
             i->m_imageAngle, i->m_imageAlpha);
}

// Runs a draw-event subtype for the instances in draw order (deepest first).
void PerformDrawEvent(CGameRoom* room, int32_t subtype) {
  if (room->m_pFirstLayer) {
    for (CRoomLayer* layer = room->m_pLastLayer; layer; layer = layer->m_pPrev) {
      if (!layer->m_visible) continue;
      for (CLayerElement* e = layer->m_pFirst; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
        if (i && i->m_deactivated) break;
        if (!Drawable(i) || !i->m_pObject || !i->m_pObject->HasEvent(EVENT_DRAW, subtype)) continue;
        Instance_PerformEvent(i, i, EVENT_DRAW, subtype);
      }
    }
    return;
  }
  for (CGameInstance* i = room->m_pLastActive; i;) {
    CGameInstance* previous = i->m_pPrev;
    if (Drawable(i) && i->m_pObject && i->m_pObject->HasEvent(EVENT_DRAW, subtype))
      Instance_PerformEvent(i, i, EVENT_DRAW, subtype);
    i = previous;
  }
}

// A background element without a sprite fills the view with its colour.
void DrawBackgroundElement(const CLayerBackground* b, const float* area) {
  if (!b || !b->visible) return;
  if (Sprite_Exists(b->sprite)) return;  // sprite backgrounds are drawn by the sprite's owner
  float a = b->alpha * 255.0f;
  a = a < 0 ? 0 : (a > 255 ? 255 : a);
  const uint32_t c = (uint32_t(a) << 24) | (b->blend & 0xFFFFFFu);
  const uint32_t colour = GR_GetColour();
  const float alpha = GR_GetAlpha();
  GR_DrawRectangleColour(c, c, c, c, false, area[0] - 1, area[1] - 1, area[0] + area[2] + 1, area[1] + area[3] + 1);
  GR_SetColour(colour);
  GR_SetAlpha(alpha);
}

void DrawLayers(CGameRoom* room, const float* area) {
  for (CRoomLayer* layer = room->m_pLastLayer; layer; layer = layer->m_pPrev) {
    if (!layer->m_visible) continue;
    GR_SetDepth(float(layer->m_depth));
    for (CLayerElement* e = layer->m_pFirst; e; e = e->next) {
      bool stop = false;
      switch (e->kind) {
        case LAYER_ELEMENT_BACKGROUND:
          DrawBackgroundElement(static_cast<CLayerBackgroundElement*>(e)->background, area);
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
        default: break;  // sprite tiles and particle systems are drawn by their owners
      }
      if (stop) break;
    }
  }
  Batch_Flush();
}

// Without layers: the instances by depth, deepest first.
void DrawInstances(CGameRoom* room) {
  for (CGameInstance* i = room->m_pLastActive; i;) {
    CGameInstance* previous = i->m_pPrev;
    DrawInstance(i);
    i = previous;
  }
  Batch_Flush();
}

void DrawViewContents(CGameRoom* room, const float* area) {
  if (room->m_showColour) GR_D3D_Clear(room->m_colour | 0xFF000000u, 0, 7, 1.0f);
  else if (Run_Version2 || GR_3DMode) GR_D3D_Clear(0, 0, 6, 1.0f);
  PerformDrawEvent(room, kDrawBegin);
  if (room->m_pFirstLayer) DrawLayers(room, area);
  else DrawInstances(room);
  PerformDrawEvent(room, kDrawEnd);
}

void SetView(float x, float y, float w, float h, float angle) {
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
  c->m_viewX = x, c->m_viewY = y, c->m_viewWidth = w, c->m_viewHeight = h, c->m_angle = angle;
  c->Build2DOrtho(x + w / 2, y + h / 2);
  CCameraManager::Get()->SetActiveCamera(c->m_id);
  c->Apply();
}

void BeginGUIDraw() {
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  GR_D3D_SetViewport(0, 0, w, h);
  GR_D3D_SetView2D(0, 0, float(w), float(h), 0);
}

bool TargetPosition(int32_t target, float* x, float* y) { return TargetPositionIn(Run_Room, target, x, y); }

void RunCameraScript(int32_t script, int32_t cameraId) {
  Layer_CreateScriptInstance();
  CGameInstance* self = Layer_ScriptInstance();
  if (!self) return;
  const int32_t saved = Current_Event_Object;
  Current_Event_Object = cameraId;
  SValue result = SValue_MakeUndefined();
  CObjectBase* object = reinterpret_cast<CObjectBase*>(self);
  Script_Perform(script, object, object, 0, &result, nullptr);
  SValue_Clear(result);
  Current_Event_Object = saved;
}

}  // namespace

bool Room_DrawingGUI() { return InGUI; }

void RoomDraw_RegisterHooks() {
  SSurfaceRoomHooks hooks;
  hooks.setViewCamera = SetView;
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
  if (!room || !room->m_viewsEnabled) return;
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (RoomView& v : room->m_views) {
    if (!v.visible) continue;
    CCamera* camera = Run_Version2 ? CCameraManager::Get()->FindCamera(v.camera) : nullptr;
    if (camera) camera->Update();
    else if (v.object != -1) FollowTarget(room, v);
    left = std::min(left, v.xport), top = std::min(top, v.yport);
    right = std::max(right, v.xport + v.wport), bottom = std::max(bottom, v.yport + v.hport);
  }
  const int32_t appW = Surface_GetWidth(Run_ApplicationSurface), appH = Surface_GetHeight(Run_ApplicationSurface);
  if (left == INT32_MAX || appW <= 0 || appH <= 0) return;
  if (right > left) Room_PortScaleX = float(appW) / float(right - left);
  if (bottom > top) Room_PortScaleY = float(appH) / float(bottom - top);
}

// A room with nothing that can draw (no instance that draws, no other layer
// element, no views): a device opened on demand stays closed while it is
// drawn, the application surface and the window keeping the colours they are
// filled with. Otherwise the device opens before the room is drawn.
bool DrawsNothing(const CGameRoom* room) {
  if (room->m_viewsEnabled) return false;
  // An instance draws through a draw event of any kind or its sprite.
  constexpr int32_t kSubtypes[] = {kDrawNormal, kDrawGUI, kDrawBegin, kDrawEnd,
                                   kDrawGUIBegin, kDrawGUIEnd, kDrawPre, kDrawPost};
  for (const CGameInstance* i = room->m_pLastActive; i; i = i->m_pPrev) {
    if (!Drawable(i)) continue;
    if (Sprite_Exists(i->m_spriteIndex)) return false;
    if (!i->m_pObject) continue;
    for (const int32_t subtype : kSubtypes) {
      if (i->m_pObject->HasEvent(EVENT_DRAW, subtype)) return false;
    }
  }
  for (const CRoomLayer* layer = room->m_pFirstLayer; layer; layer = layer->m_pNext) {
    if (!layer->m_visible) continue;
    for (const CLayerElement* e = layer->m_pFirst; e; e = e->next) {
      if (e->kind != LAYER_ELEMENT_INSTANCE) return false;
    }
  }
  return true;
}

// The application surface drawn over the whole window while the device is
// deferred: the window takes the colour the surface was filled with, or
// keeps its own when that is transparent and blended over. False when the
// result is not that plain (the device then opens and draws it).
bool CompositeWithoutDevice(int32_t surface, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
  if (l != 0 || t != 0 || r != w || b != h || ShaderProgram_Requested() != -1) return false;
  float world[16], identity[16];
  GR_GetMatrix(MATRIX_WORLD, world);
  Matrix_Identity(identity);
  if (std::memcmp(world, identity, sizeof world) != 0) return false;
  const uint32_t colour = GR_DeferredSurfaceColour(surface);
  const uint32_t alpha = colour >> 24;
  const int32_t mode = RenderState_PlainQuadMode();
  if (mode == 1 || (mode == 2 && alpha == 0xFF)) return GR_DeferClear(colour, 0, 1, 1.0f);
  return mode == 2 && alpha == 0;
}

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

  // The application surface follows the window size.
  if (!Surface_Exists(Run_ApplicationSurface)) {
    Run_ApplicationSurface = kNoApplicationSurface;
    const int32_t id = Surface_Create(windowW, windowH, -1);
    if (id >= 0) {
      Run_ApplicationSurface = id;
      Surface_ApplicationWidth = windowW;
      Surface_ApplicationHeight = windowH;
    }
  }
  const bool useSurface = Surface_Exists(Run_ApplicationSurface);
  const int32_t appW = useSurface ? Surface_GetWidth(Run_ApplicationSurface) : windowW;
  const int32_t appH = useSurface ? Surface_GetHeight(Run_ApplicationSurface) : windowH;

  GR_D3D_SetViewport(0, 0, windowW, windowH);
  SetView(0, 0, float(windowW), float(windowH), 0);
  if (useSurface && room->m_clearDisplayBuffer) GR_D3D_Clear(Window_GetColour() | 0xFF000000u, 0, 7, 1.0f);
  PerformDrawEvent(room, kDrawPre);

  int32_t savedViewport[4];
  float savedArea[5];
  std::memcpy(savedViewport, GraphicsDevice.viewport, sizeof savedViewport);
  std::memcpy(savedArea, GraphicsDevice.viewArea, sizeof savedArea);
  if (useSurface && dry) {
    GR_D3D_SetViewport(0, 0, appW, appH);
    SetView(0, 0, float(appW), float(appH), 0);
  } else if (useSurface) {
    Surface_SetTarget(0, Run_ApplicationSurface);
  }
  Room_UpdateViews(room);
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
      DrawViewContents(room, area);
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
    SetView(0, 0, float(room->m_width), float(room->m_height), 0);
    const float area[4] = {0, 0, float(room->m_width), float(room->m_height)};
    if (useSurface && dry) {
      if (room->m_showColour) GR_DeferSurfaceColour(Run_ApplicationSurface, room->m_colour | 0xFF000000u);
    } else {
      DrawViewContents(room, area);
    }
  }
  if (useSurface && dry) {
    GR_D3D_SetViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    SetView(savedArea[0], savedArea[1], savedArea[2], savedArea[3], savedArea[4]);
  } else if (useSurface) {
    Surface_ResetTarget();
  }

  GR_D3D_SetViewport(0, 0, windowW, windowH);
  GR_D3D_SetView2D(0, 0, float(windowW), float(windowH), 0);
  PerformDrawEvent(room, kDrawPost);
  if (Surface_StackWords() != 0) {
    Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    return;
  }
  if (useSurface) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterbox(appW, appH, windowW, windowH, GraphicsDevice.keepAspect, &l, &t, &r, &b);
    GR_D3D_Clear(Window_GetColour() | 0xFF000000u, 0, 7, 1.0f);
    if (!GR_DeviceDeferred() || !CompositeWithoutDevice(Run_ApplicationSurface, l, t, r, b, windowW, windowH)) {
      Surface_DrawStretched(Run_ApplicationSurface, 0xFFFFFF, float(l), float(t), float(r - l), float(b - t), 1.0f);
      Batch_Flush();
    }
  }
  InGUI = true;
  BeginGUIDraw();
  PerformDrawEvent(room, kDrawGUIBegin);
  PerformDrawEvent(room, kDrawGUI);
  PerformDrawEvent(room, kDrawGUIEnd);
  Batch_Flush();
  InGUI = false;
  Run_CurrentView = 0;
}
