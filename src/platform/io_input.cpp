#include "platform/io_input.h"

// No input state is kept yet.
void IO_Clear() {}
