// The platform's HTTP requests: each starts a transfer of the host's client
// (host/http_client.h) for a request record and makes the record poll the
// client, which reports back through LoadSave_HttpProgress and
// LoadSave_HttpComplete on the main thread.
#pragma once

#include <cstdint>

void IOS_HttpGet(const char* url, int32_t id);
void IOS_HttpPost(const char* url, const char* postText, int32_t id);
void IOS_HttpRequest(const char* url, const char* method, const char* headerText, const char* body, int32_t id);
