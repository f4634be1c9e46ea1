/*
 * Keeps one table of lookup functions per resource kind and forwards each question to it. A
 * question asked before its owner has registered gets the answer for "nothing there".
 */
#include "foundation/resource_names.h"

namespace {
// Constant-initialised, so tables registered during static start-up stay.
constinit SResourceTable g_resourceTables[RESOURCE_KIND_COUNT] = {};

// Kinds are range-checked on both sides since the enum is signed; a null result makes an outside
// kind answer like an unregistered one.
const SResourceTable* TableOf(EResourceKind kind) {
  return kind >= 0 && kind < RESOURCE_KIND_COUNT ? &g_resourceTables[kind] : nullptr;
}
}  // namespace

void Resource_Register(EResourceKind kind, const SResourceTable& table) {
  if (kind >= 0 && kind < RESOURCE_KIND_COUNT) g_resourceTables[kind] = table;
}

int32_t Resource_Find(EResourceKind kind, const char* name) {
  const SResourceTable* table = TableOf(kind);
  return table && table->find ? table->find(name) : -1;
}

int32_t Resource_Count(EResourceKind kind) {
  const SResourceTable* table = TableOf(kind);
  return table && table->count ? table->count() : 0;
}

const char* Resource_GetName(EResourceKind kind, int32_t index) {
  const SResourceTable* table = TableOf(kind);
  return table && table->name ? table->name(index) : nullptr;
}
