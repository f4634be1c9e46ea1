// Layer built-ins of background and sprite elements.
#include <strings.h>

#include "foundation/args.h"
#include "foundation/console.h"
#include "world/layer_builtins.h"
#include "world/layer_handlers.h"
#include "world/room.h"

namespace {

// The kind passed to LayerArgs_Element is what makes the cast valid: an element of another kind
// comes back as null. Null also stands for no target room or an unknown id, and callers test only
// for that.
CLayerBackground* BackgroundOf(const SValue& arg) {
  auto* e = static_cast<CLayerBackgroundElement*>(
      LayerArgs_Element(Layer_GetTargetRoom(), arg, LAYER_ELEMENT_BACKGROUND));
  return e ? e->background : nullptr;
}

// Same lookup for sprites, but the element itself holds the fields, so there is no inner object to
// step to.
CLayerSpriteElement* SpriteOf(const SValue& arg) {
  return static_cast<CLayerSpriteElement*>(LayerArgs_Element(Layer_GetTargetRoom(), arg, LAYER_ELEMENT_SPRITE));
}

// The first element of the layer whose name equals the text, when it has that kind.
int32_t NamedElement(CRoomLayer* layer, const char* name, int32_t kind) {
  // Names are compared without regard to case, and the search ends at the first match. If that
  // element has another kind the answer is -1, even when a later element of the right kind has the
  // same name.
  if (!layer || !name) return -1;
  for (CLayerElement* e = layer->m_pFirst; e; e = e->next)
    if (e->name.Has() && strcasecmp(e->name.c_str(), name) == 0) return e->kind == kind ? e->id : -1;
  return -1;
}

// 1 when the first element of the layer with that id has the kind.
void ExistsOnLayer(SValue& result, const char* name, int argc, SValue* args, int32_t kind) {
  // Zero is stored first and covers each failure: a wrong count, a missing room, layer or element,
  // or another kind. The null layer needs no test, as LayerArgs_ElementOnLayer accepts one.
  SValue_SetReal(result, 0);
  if (!LayerArgs_Check(name, argc, 2)) return;
  CRoomLayer* l = LayerArgs_Layer(Layer_GetTargetRoom(), args[0]);
  CLayerElement* e = LayerArgs_ElementOnLayer(l, Arg_GetInt32(args, 1));
  if (e && e->kind == kind) SValue_SetReal(result, 1);
}

void DestroyLayerElement(SValue& result, const char* name, int argc, SValue* args) {
  // The result stays -1 whether or not an element was destroyed, so a script cannot learn the
  // outcome from it.
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check(name, argc, 1)) return;
  if (CGameRoom* room = Layer_GetTargetRoom()) room->DestroyElement(Arg_GetInt32(args, 0), true, false);
}

}  // namespace

VANTOR_BUILTIN(F_LayerBackgroundGetId) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_background_get_id", argc, 1)) return;
  CRoomLayer* l = LayerArgs_Layer(Layer_GetTargetRoom(), args[0]);
  // Searches for an element that carries the layer's own name, not for any background on the
  // layer.
  if (l) SValue_SetReal(result, NamedElement(l, l->Name(), LAYER_ELEMENT_BACKGROUND));
}

VANTOR_BUILTIN(F_LayerBackgroundExists) {
  ExistsOnLayer(result, "layer_background_exists", argc, args, LAYER_ELEMENT_BACKGROUND);
}

VANTOR_BUILTIN(F_LayerBackgroundCreate) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_background_create", argc, 2)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  // Room and layer are checked before an element is taken from the pool, so a failed call leaves
  // the pool as it was.
  if (!l) {
    DebugConsole->Output("layer_background_create() - could not find specified layer in current room");
    return;
  }
  auto* e = ElementPool_GetBackground();
  // Each element gets a CLayerBackground of its own, the one BackgroundOf later returns. It is set
  // before AddElement, so the element does not join the layer without one.
  e->background = new CLayerBackground();
  e->background->sprite = Arg_GetInt32(args, 1);
  // AddElement's answer becomes the script's result. The last argument tells whether the target
  // room is the one running.
  SValue_SetReal(result, CRoomLayer::AddElement(room, l, e, room == Run_Room));
}

VANTOR_BUILTIN(F_LayerBackgroundDestroy) { DestroyLayerElement(result, "layer_background_destroy", argc, args); }

// The result is -1 on every path, and an id without a background changes nothing and reports
// nothing. field is pasted as a member name, getter as the function that reads argument 1 in the
// type the member needs.
#define BACKGROUND_SETTER(handler, name, field, getter) \
  VANTOR_BUILTIN(handler) {                              \
    SValue_SetReal(result, -1);                                 \
    if (!LayerArgs_Check(name, argc, 2)) return;        \
    if (CLayerBackground* b = BackgroundOf(args[0]))    \
      b->field = getter(args, 1);                       \
  }
// Three answers are possible: -1 for a wrong argument count, missing when the id has no
// background, otherwise the expression, which must use the macro's local b.
// layer_background_get_visible thus gives -1 without arguments, 1 for an unknown id and 0 for a
// hidden background.
#define BACKGROUND_GETTER(handler, name, expression, missing) \
  VANTOR_BUILTIN(handler) {                                    \
    SValue_SetReal(result, -1);                                       \
    if (!LayerArgs_Check(name, argc, 1)) return;              \
    SValue_SetReal(result, missing);                                  \
    if (CLayerBackground* b = BackgroundOf(args[0]))          \
      SValue_SetReal(result, expression);                             \
  }

BACKGROUND_SETTER(F_LayerBackgroundVisible, "layer_background_visible", visible, Arg_GetBool)
BACKGROUND_SETTER(F_LayerBackgroundHTiled, "layer_background_htiled", htiled, Arg_GetBool)
BACKGROUND_SETTER(F_LayerBackgroundVTiled, "layer_background_vtiled", vtiled, Arg_GetBool)
BACKGROUND_SETTER(F_LayerBackgroundStretch, "layer_background_stretch", stretch, Arg_GetBool)
BACKGROUND_SETTER(F_LayerBackgroundXScale, "layer_background_xscale", xscale, Arg_GetFloat)
BACKGROUND_SETTER(F_LayerBackgroundYScale, "layer_background_yscale", yscale, Arg_GetFloat)
BACKGROUND_SETTER(F_LayerBackgroundAlpha, "layer_background_alpha", alpha, Arg_GetFloat)
BACKGROUND_SETTER(F_LayerBackgroundIndex, "layer_background_index", imageIndex, Arg_GetFloat)
BACKGROUND_SETTER(F_LayerBackgroundSpeed, "layer_background_speed", imageSpeed, Arg_GetFloat)
BACKGROUND_SETTER(F_LayerBackgroundSprite, "layer_background_sprite", sprite, Arg_GetInt32)

VANTOR_BUILTIN(F_LayerBackgroundBlend) {
  // Written out because the value needs a cast the macro has no place for: -1 is kept as the
  // unsigned 4294967295.
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_background_blend", argc, 2)) return;
  if (CLayerBackground* b = BackgroundOf(args[0])) b->blend = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}

// The last argument is the answer for an unknown id: 1 for visible and the scales, -1 for index
// and sprite, 0 for the rest.
BACKGROUND_GETTER(F_LayerBackgroundGetVisible, "layer_background_get_visible", b->visible ? 1 : 0, 1)
BACKGROUND_GETTER(F_LayerBackgroundGetHTiled, "layer_background_get_htiled", b->htiled ? 1 : 0, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetVTiled, "layer_background_get_vtiled", b->vtiled ? 1 : 0, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetStretch, "layer_background_get_stretch", b->stretch ? 1 : 0, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetXScale, "layer_background_get_xscale", b->xscale, 1)
BACKGROUND_GETTER(F_LayerBackgroundGetYScale, "layer_background_get_yscale", b->yscale, 1)
BACKGROUND_GETTER(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", b->alpha, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetSpeed, "layer_background_get_speed", b->imageSpeed, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetIndex, "layer_background_get_index", b->imageIndex, -1)
BACKGROUND_GETTER(F_LayerBackgroundGetSprite, "layer_background_get_sprite", b->sprite, -1)
BACKGROUND_GETTER(F_LayerBackgroundGetBlend, "layer_background_get_blend", static_cast<int32_t>(b->blend), 0)

VANTOR_BUILTIN(F_LayerSpriteGetId) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_sprite_get_id", argc, 2)) return;
  CRoomLayer* l = LayerArgs_Layer(Layer_GetTargetRoom(), args[0]);
  // The name comes from the script here, while layer_background_get_id uses the layer's own; the
  // kind rule of NamedElement is the same.
  if (l) SValue_SetReal(result, NamedElement(l, Arg_GetString(args, 1), LAYER_ELEMENT_SPRITE));
}

VANTOR_BUILTIN(F_LayerSpriteExists) { ExistsOnLayer(result, "layer_sprite_exists", argc, args, LAYER_ELEMENT_SPRITE); }

VANTOR_BUILTIN(F_LayerSpriteCreate) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_sprite_create", argc, 4)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  // Position and sprite are filled in before AddElement; the other fields keep what the pool
  // element came with.
  auto* e = ElementPool_GetSprite();
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  e->sprite = Arg_GetInt32(args, 3);
  SValue_SetReal(result, CRoomLayer::AddElement(room, l, e, room == Run_Room));
}

VANTOR_BUILTIN(F_LayerSpriteDestroy) { DestroyLayerElement(result, "layer_sprite_destroy", argc, args); }

// Works like BACKGROUND_SETTER, but writes to the element itself through s.
#define SPRITE_SETTER(handler, name, field, getter) \
  VANTOR_BUILTIN(handler) {                          \
    SValue_SetReal(result, -1);                             \
    if (!LayerArgs_Check(name, argc, 2)) return;    \
    if (CLayerSpriteElement* s = SpriteOf(args[0])) \
      s->field = getter(args, 1);                   \
  }
// The expression must use the local s. A wrong count gives -1 even where missing is another value,
// as with layer_sprite_get_xscale, where an unknown id gives 1.
#define SPRITE_GETTER(handler, name, expression, missing) \
  VANTOR_BUILTIN(handler) {                                \
    SValue_SetReal(result, -1);                                   \
    if (!LayerArgs_Check(name, argc, 1)) return;          \
    SValue_SetReal(result, missing);                              \
    if (CLayerSpriteElement* s = SpriteOf(args[0]))       \
      SValue_SetReal(result, expression);                         \
  }

// Changing the sprite leaves image index, speed and scales as they were.
SPRITE_SETTER(F_LayerSpriteChange, "layer_sprite_change", sprite, Arg_GetInt32)
SPRITE_SETTER(F_LayerSpriteIndex, "layer_sprite_index", imageIndex, Arg_GetFloat)
SPRITE_SETTER(F_LayerSpriteSpeed, "layer_sprite_speed", imageSpeed, Arg_GetFloat)
SPRITE_SETTER(F_LayerSpriteXScale, "layer_sprite_xscale", xscale, Arg_GetFloat)
SPRITE_SETTER(F_LayerSpriteYScale, "layer_sprite_yscale", yscale, Arg_GetFloat)
SPRITE_SETTER(F_LayerSpriteAngle, "layer_sprite_angle", angle, Arg_GetFloat)
SPRITE_SETTER(F_LayerSpriteAlpha, "layer_sprite_alpha", alpha, Arg_GetFloat)
SPRITE_SETTER(F_LayerSpriteX, "layer_sprite_x", x, Arg_GetFloat)
SPRITE_SETTER(F_LayerSpriteY, "layer_sprite_y", y, Arg_GetFloat)

VANTOR_BUILTIN(F_LayerSpriteBlend) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_sprite_blend", argc, 2)) return;
  if (CLayerSpriteElement* s = SpriteOf(args[0])) s->blend = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}

// For an unknown id the scales answer 1, sprite and index -1, the rest 0.
SPRITE_GETTER(F_LayerSpriteGetSprite, "layer_sprite_get_sprite", s->sprite, -1)
SPRITE_GETTER(F_LayerSpriteGetIndex, "layer_sprite_get_index", s->imageIndex, -1)
SPRITE_GETTER(F_LayerSpriteGetXScale, "layer_sprite_get_xscale", s->xscale, 1)
SPRITE_GETTER(F_LayerSpriteGetYScale, "layer_sprite_get_yscale", s->yscale, 1)
SPRITE_GETTER(F_LayerSpriteGetSpeed, "layer_sprite_get_speed", s->imageSpeed, 0)
SPRITE_GETTER(F_LayerSpriteGetAngle, "layer_sprite_get_angle", s->angle, 0)
SPRITE_GETTER(F_LayerSpriteGetAlpha, "layer_sprite_get_alpha", s->alpha, 0)
SPRITE_GETTER(F_LayerSpriteGetX, "layer_sprite_get_x", s->x, 0)
SPRITE_GETTER(F_LayerSpriteGetY, "layer_sprite_get_y", s->y, 0)
SPRITE_GETTER(F_LayerSpriteGetBlend, "layer_sprite_get_blend", double(s->blend), 0)

#undef BACKGROUND_SETTER
#undef BACKGROUND_GETTER
#undef SPRITE_SETTER
#undef SPRITE_GETTER
