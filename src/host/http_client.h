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
  std::string downloadPath;  // a download: the body goes into this file
  int32_t download = 0;      // a download's handle
};

// Queues the transfer; the worker starts on the first request.
void Host_HttpStart(SHttpClientRequest request);
class HTTP_REQ_CONTEXT;
// Applies every queued report through LoadSave_HttpProgress,
// LoadSave_HttpComplete and LoadSave_HttpFailed (main thread; the record is
// not used: every pending report is applied).
void Host_HttpDeliver(HTTP_REQ_CONTEXT* record);

// Downloads into files (the IDE package): the body is written to the file as
// it arrives, redirects are not followed, and the main thread polls the
// state. The file is created (or emptied) when the transfer starts.
struct SHttpDownloadState {
  enum EStage { kUnknown, kRunning, kFinished, kFailed } stage = kUnknown;
  int64_t received = 0;  // bytes written so far
  int64_t length = -1;   // the announced length, -1 while unknown
  int32_t status = 0;    // HTTP status once finished (also a failure's, 0 when there was no response)
  std::string error;     // a failure's description
};
// Starts a download; answers its handle (never 0).
int32_t Host_HttpDownloadStart(const std::string& url, const std::string& path);
// The download's state; kUnknown for a handle that was cancelled or never made.
SHttpDownloadState Host_HttpDownloadPoll(int32_t handle);
// Stops the download and forgets it (the file keeps what was written).
void Host_HttpDownloadCancel(int32_t handle);
