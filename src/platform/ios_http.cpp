#include "platform/ios_http.h"

#include "host/http_client.h"

void IOS_HttpGet(const char* url, int32_t id) {
  SHttpClientRequest request;
  request.id = id;
  request.url = url != nullptr ? url : "";
  Host_HttpStart(std::move(request));
}

void IOS_HttpPost(const char* url, const char* postText, int32_t id) {
  SHttpClientRequest request;
  request.id = id;
  request.url = url != nullptr ? url : "";
  request.method = "POST";
  request.body = postText != nullptr ? postText : "";
  request.hasBody = true;
  request.formBody = true;
  Host_HttpStart(std::move(request));
}

void IOS_HttpRequest(const char* url, const char* method, const char* headerText, const char* body, int32_t id) {
  SHttpClientRequest request;
  request.id = id;
  request.url = url != nullptr ? url : "";
  request.method = method != nullptr ? method : "";
  request.headerText = headerText != nullptr ? headerText : "";
  request.body = body != nullptr ? body : "";
  request.hasBody = !request.body.empty();
  Host_HttpStart(std::move(request));
}
