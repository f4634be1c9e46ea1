// Linked into every benchmark program: registers the engine's hooks before
// main runs, as the runner does at start-up, for benchmarks that set up the
// engine's state by hand.
#include "runner/engine_hooks.h"

namespace {
const bool kHooksRegistered = (Engine_RegisterHooks(), true);
}  // namespace
