// The extension files' initialisation functions at game start and their
// final functions at game end (and before a restart).
#pragma once

class CObjectBase;

// The temporary instance the functions run with as self and other, and its
// release; registered by the world. Unset: the runs have no instance.
struct SExtensionInstanceHooks {
  CObjectBase* (*create)() = nullptr;
  void (*destroy)(CObjectBase* instance) = nullptr;
};
void Extension_SetInstanceHooks(SExtensionInstanceHooks hooks);

// Runs each file's initialisation function: a script of that name, else the
// package's extension function of that name. False after a fatal error (a
// failing script, a name that is neither); the files after it do not run.
bool Extension_RunInitFunctions();
// The same with the final functions.
bool Extension_RunFinalFunctions();
