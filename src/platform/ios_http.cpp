/*
 * Turns the three kinds of HTTP call into an SHttpClientRequest, with null texts made empty, and
 * passes each to StartRequest, which ties the transfer to its record by id.
 */
#include "platform/ios_http.h"

#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "host/http_client.h"

namespace {

// The record polls the client, which hands over what its transfers reported.
void StartRequest(SHttpClientRequest request) {
  {
    // The poll function is in place before the transfer starts, and the block ends the lock before
    // Host_HttpStart runs. With no record of this id the transfer still starts, but nothing is set
    // to poll for it.
    DsMutexLock lock;
    for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext)
      if (record->m_ID == request.id) record->m_pPoll = Host_HttpDeliver;
  }
  Host_HttpStart(std::move(request));
}

}  // namespace

void IOS_HttpGet(const char* url, int32_t id) {
  SHttpClientRequest request;
  request.id = id;
  request.url = url != nullptr ? url : "";
  StartRequest(std::move(request));
}

void IOS_HttpPost(const char* url, const char* postText, int32_t id) {
  SHttpClientRequest request;
  request.id = id;
  request.url = url != nullptr ? url : "";
  request.method = "POST";
  request.body = postText != nullptr ? postText : "";
  // A post counts as having a body even when its text is empty, unlike IOS_HttpRequest.
  request.hasBody = true;
  request.formBody = true;
  StartRequest(std::move(request));
}

void IOS_HttpRequest(const char* url, const char* method, const char* headerText, const char* body, int32_t id) {
  SHttpClientRequest request;
  request.id = id;
  request.url = url != nullptr ? url : "";
  request.method = method != nullptr ? method : "";
  request.headerText = headerText != nullptr ? headerText : "";
  request.body = body != nullptr ? body : "";
  request.hasBody = !request.body.empty();
  StartRequest(std::move(request));
}
