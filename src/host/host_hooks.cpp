/*
 * Gives the file layer the function that builds its default save folder.
 */
#include "host/host_hooks.h"

#include "foundation/file_layer.h"
#include "host/host_paths.h"

void Host_RegisterHooks() {
  Platform_SetDefaultSaveDirectoryHook(Host_DefaultSaveDirectory);
}
