// The host's HTTP client (libcurl, opened with the first request): one worker
// thread runs every transfer.
//
// Only http and https are spoken, also after redirects, and TLS peers and
// host names are verified. The worker queues its reports (bytes received,
// the finished response, a failure); the main thread applies them to the
// request records in Host_HttpDeliver, the records' poll, which the step's
// asynchronous pass calls under "DsMutex" before it looks at their states.
// The worker itself never takes "DsMutex".
#pragma once

#include <cstdint>
#include <string>

struct SHttpClientRequest {
  int32_t id = 0;
  std::string url;
  std::string method = "GET";
  std::string headerText;  // "Name: value\r\n" lines
  std::string body;
  bool hasBody = false;
  bool formBody = false;  // POST of a form: Content-Type application/x-www-form-urlencoded
};

// Queues the transfer; the worker starts on the first request.
void Host_HttpStart(SHttpClientRequest request);
class HTTP_REQ_CONTEXT;
// Applies every queued report through LoadSave_HttpProgress,
// LoadSave_HttpComplete and LoadSave_HttpFailed (main thread; the record is
// not used: every pending report is applied).
void Host_HttpDeliver(HTTP_REQ_CONTEXT* record);
