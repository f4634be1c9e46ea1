#include "platform/ios_services.h"

#include "host/dialogs.h"
#include "host/log.h"

void IOS_ShowMessage(const char* text) { Host_ShowMessage(text); }

void IOS_ConsoleOutput(const char* text) { Host_LogOutput(text); }

void IOS_ErrorOutput(const char* text) { Host_LogError(text); }
