// Instances in the object-runtime mode: their built-in variables as
// accessor properties.
#pragma once

class CObjectBase;

// Gives a new instance, for every built-in variable that is not a global
// one, an accessor property (flags 1) over the variable's getter and
// setter. The accessor objects are made once per variable and shared by
// every instance (they hold no state: the accessed instance is the self of
// each call); they are kept on the global object. Nothing happens outside
// the object-runtime mode.
void JS_AddInstanceAccessors(CObjectBase* instance);
