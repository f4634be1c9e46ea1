#include "platform/ios_http.h"

// This host has no HTTP client yet: transfers are not started and their
// records stay pending.
void IOS_HttpGet(const char*, int32_t) {}
void IOS_HttpPost(const char*, const char*, int32_t) {}
void IOS_HttpRequest(const char*, const char*, const char*, const char*, int32_t) {}
