// The liquid-particle built-ins as least bodies: without a world each reports
// the no-world message after its prefix (handlers with a result give -1);
// with one they do nothing yet.
#include "foundation/value.h"
#include "physics/physics_fixture.h"
#include "physics/physics_handlers.h"
#include "physics/physics_world.h"

namespace {
void ParticleLeast(SValue& result, const char* prefix, bool hasResult) {
  if (hasResult) SValue_SetReal(result, -1);
  if (!Physics_CurrentWorld())
    Physics_Error("%s() The current room does not have a physics world representation", prefix);
}
}  // namespace

#define PHYSICS_DEFINE_HANDLER(name, prefix, hasResult) \
  VANTOR_BUILTIN(name) { ParticleLeast(result, prefix, hasResult); }
PHYSICS_PARTICLE_HANDLERS(PHYSICS_DEFINE_HANDLER)
#undef PHYSICS_DEFINE_HANDLER
