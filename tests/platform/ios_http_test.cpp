// The platform's HTTP transport against a local server: a POST always has
// the form content type, and request headers are the "name: value" pieces of
// exactly two parts.
#include "platform/ios_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/http_server.h"
#include "e2e/run_vantor.h"
#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"

namespace { namespace VANTOR_UNITY_ID {

// The body a request's record ends with.
std::string Complete(int32_t id, int32_t* status) {
  for (int i = 0; i < 5000; ++i) {
    {
      DsMutexLock lock;
      for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext) {
        if (record->m_ID != id) continue;
        if (record->m_pPoll != nullptr) record->m_pPoll(record);
        if (record->m_Status != HTTP_STATUS_DONE) break;
        *status = record->m_HttpStatus;
        std::string body(reinterpret_cast<const char*>(record->m_pBuffer), size_t(record->m_Received) - 1);
        HttpRequest_Unlink(record);
        delete record;
        return body;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return "timed out";
}

TEST(IosHttp, PostContentTypeAndHeaderPieces) {
  CTempFolder folder;
  CHttpTestServer server(folder.Path());
  ASSERT_GT(server.Port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  int32_t status = 0;

  EXPECT_EQ(Complete(LoadSave_HttpPost((base + "/echo").c_str(), "", nullptr, nullptr, nullptr), &status),
            "POST application/x-www-form-urlencoded ");
  EXPECT_EQ(status, 200);

  struct SCase {
    const char* headers;
    const char* body;
  } const cases[] = {
      {"X-Custom: one\r\nbare\r\nX-Other: a: b", "PUT one b"},
      {"X-Custom: a: b", "PUT none b"},  // three parts: skipped
      {"X-Custom:tight", "PUT none b"},  // no ": " separator
      {"bare\r\nX-Custom: last", "PUT last b"},
  };
  for (const SCase& c : cases) {
    const int32_t id = LoadSave_HttpRequest((base + "/headers").c_str(), "PUT", c.headers, "b", nullptr, nullptr, nullptr);
    EXPECT_EQ(Complete(id, &status), c.body) << c.headers;
    EXPECT_EQ(status, 201);
  }
}

}  }  // namespace
