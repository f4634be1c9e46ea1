// The script table.
#include <cstring>

// The last script of that name, or -1.
int Script_Find(const char* name) { return -1; }
