// The platform's HTTP client: starts transfers for request records and reports
// back through LoadSave_HttpProgress and LoadSave_HttpComplete on the main thread.
#pragma once

#include <cstdint>

void IOS_HttpGet(const char* url, int32_t id);
void IOS_HttpPost(const char* url, const char* postText, int32_t id);
void IOS_HttpRequest(const char* url, const char* method, const char* headerText, const char* body, int32_t id);
