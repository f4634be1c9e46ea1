// Built-ins that act on self and other as instances. Code that runs with no
// instance (the game's global initialisation, an object-runtime room's
// creation code) has the global object, a plain object, as both: these
// built-ins see no instance there, as when self is none.
#pragma once

#include "foundation/builtins.h"
#include "foundation/object.h"

class CGameInstance;

// Whether the object is an instance; the object when it is, else null.
inline bool Instance_Is(const CGameInstance* object) {
  const CObjectBase* base = reinterpret_cast<const CObjectBase*>(object);
  return base && base->m_kind == OBJECT_KIND_INSTANCE;
}
inline CGameInstance* Instance_OrNone(CGameInstance* object) { return Instance_Is(object) ? object : nullptr; }

// A registration row's handler called with self and other seen that way.
template <TBuiltinHandler Handler>
VANTOR_BUILTIN(OnInstance) {
  Handler(result, Instance_OrNone(self), Instance_OrNone(other), argc, args);
}
