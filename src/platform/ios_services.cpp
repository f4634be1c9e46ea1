/*
 * Passes the engine's messages, questions and log lines straight to the host's dialogs and log,
 * adding the shared dialog caption to messages and error reports.
 */
#include "platform/ios_services.h"

#include "host/dialogs.h"
#include "host/log.h"
#include "platform/dialog_functions.h"

void IOS_ShowMessage(const char* text) { Host_ShowMessageCaptioned(Interaction_DialogCaption(), text); }
void IOS_ShowErrorMessage(const char* text) { Host_ShowPrintedMessage(Interaction_DialogCaption(), text); }
int32_t IOS_ShowQuestion(const char* caption, const char* text) { return Host_AskQuestion(caption, text) ? 1 : 0; }

void IOS_ConsoleOutput(const char* text) { Host_LogOutput(text); }

void IOS_ErrorOutput(const char* text) { Host_LogError(text); }
