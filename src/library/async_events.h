// Asynchronous events whose result map is already built, posted as request
// records (foundation/async_requests.h), and the response-header maps of
// request records.
#pragma once

#include <cstdint>

#include "foundation/async_requests.h"

// Queue an event whose result map is already built; it fires at the next
// asynchronous pass, after every record already in the list.
HTTP_REQ_CONTEXT* LoadSave_PostAsyncEvent(int32_t dsMap, int32_t subtype);
HTTP_REQ_CONTEXT* LoadSave_PostAsyncEventWithBuffer(int32_t dsMap, int32_t bufferIndex, int32_t subtype);
int32_t AsyncEvent_Process(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex);
void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* record);

// A request record's header map: a new empty map's id, and a header added
// (the first of a name wins; a destroyed map takes nothing).
int32_t HttpHeaders_NewMap();
void HttpHeaders_Add(int32_t map, const char* name, const char* value);
