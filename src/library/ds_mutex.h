// "DsMutex", which guards the ds_map table: the foundation's (it guards the
// asynchronous request list too).
#pragma once

#include "foundation/ds_mutex.h"
