// The host's HTTP client (libcurl): one worker thread runs every transfer.
//
// Only http and https are spoken, also after redirects, and TLS peers and
// host names are verified. Progress and the finished response reach the
// request records through LoadSave_HttpProgress / LoadSave_HttpComplete (or
// LoadSave_HttpFailed), which take "DsMutex"; the step's asynchronous pass on
// the main thread then delivers them to scripts.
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
// Stops the worker after abandoning its transfers (nothing more is reported).
void Host_HttpShutdown();
