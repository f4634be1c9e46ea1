#include "interpreter/vm_frame.h"

SVMFrame* VMCurrentFrame = nullptr;
