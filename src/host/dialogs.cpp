#include "host/dialogs.h"

#include <cstdio>
#include <utility>

namespace {
HostMessageHook& MessageHook() {
  static HostMessageHook hook;
  return hook;
}
}  // namespace

void Host_ShowMessage(const char* text) {
  const char* shown = text ? text : "";
  if (MessageHook()) {
    MessageHook()(shown);
    return;
  }
  std::fprintf(stderr, "%s\n", shown);
}

void Host_SetMessageHook(HostMessageHook hook) { MessageHook() = std::move(hook); }
