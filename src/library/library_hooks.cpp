#include "library/library_hooks.h"

#include "library/library_variables.h"

void Library_RegisterHooks() {
  LibraryVariables_Bind();
}
