// The social-network built-ins: script values (ds_lists of permissions,
// ds_maps of parameters) turned into the plain arrays of the social bridge.
#pragma once

#include <string>
#include <vector>

#include "extensions/social_bridge.h"

// The social-network application id of the options (the runner sets it).
extern std::string Social_AppId;

// The pairs of a parameter map: none for a negative or missing map or one
// whose first key is not a string; values that are not strings are empty;
// keys and values keep at most 255 bytes. Each pair is logged.
SocialPairs Social_MapPairs(int32_t mapId);
// The texts of a permission list (a non-string entry is null), each logged;
// valid until the list changes.
std::vector<const char*> Social_ListPermissions(int32_t listId);

void Social_RegisterFunctions();
