// The end of an image download (sprite_add and background_add of a URL): the
// result map of the Image Loaded event and the body's length.
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;

// The async event a download's end reports.
constexpr int32_t kImageLoadedEvent = 60;

// Fills *mapIndex with {"filename", "id", "http_status", "status"} for the
// slot index and returns the number of body bytes to decode: 0 when the
// transfer failed or brought nothing (status -1 in the map).
int32_t ImageDownload_Finish(HTTP_REQ_CONTEXT* record, int32_t index, int32_t* mapIndex);
