// Extension functions known by name.

// The id of the extension function of that name, or -1.
int Extension_FindFunction(const char* name) { return -1; }
