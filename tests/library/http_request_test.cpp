// http_request in process against a local server: a buffer at position 0
// receives the response, a buffer holding text is sent as the body, the
// header map becomes request headers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ds_fixture.h"
#include "e2e/http_server.h"
#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "host/http_client.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_map.h"
#include "library/file_functions.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

using namespace dstest;

// The TLS library keeps per-thread random generators and error queues that
// it does not free when the client's worker thread ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }

namespace {

struct HttpRequest : DsTest {
  std::filesystem::path root;
  void SetUp() override {
    DsTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-http-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    DsTest::TearDown();
  }

  // Waits until the record is complete (the worker's reports applied as the
  // asynchronous pass applies them), takes it out of the list and runs its
  // completion; answers the event map's id.
  static int32_t Complete(int32_t id) {
    HTTP_REQ_CONTEXT* done = nullptr;
    for (int i = 0; i < 5000 && done == nullptr; ++i) {
      {
        DsMutexLock lock;
        Host_HttpDeliver(nullptr);
        for (HTTP_REQ_CONTEXT* r = HttpRequest_List; r != nullptr; r = r->m_pNext)
          if (r->m_ID == id && r->m_Status == HTTP_STATUS_DONE) done = r;
      }
      if (done == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == nullptr || !HttpRequest_Unlink(done)) return -1;
    int32_t map = -1;
    EXPECT_EQ(done->m_pProcess(done, done->m_pContext, &map), 62);
    if (done->m_pCleanup != nullptr) done->m_pCleanup(done);
    delete done;
    return map;
  }
  static SValue Entry(int32_t map, const char* key) {
    SValue k = Text(key);
    SValue* v = DsMap_Get(map)->FindValue(k);
    SValue_Clear(k);
    return v != nullptr ? *v : Undefined();
  }
};

TEST_F(HttpRequest, BuffersReceiveOrSendAndHeadersAreSent) {
  CHttpTestServer server(root.string());
  ASSERT_GT(server.Port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

  // A fixed buffer at position 0 grows to take the response and its zero byte.
  const int32_t receive = Buffer_Create(4, BUFFER_FIXED, 1);
  const int32_t empty = DsMap_Create();
  const double first = CallReal(F_Http_Request, {Text(base + "/hello"), Text("GET"), Real(empty), Real(receive)});
  ASSERT_GE(first, 0);
  int32_t map = Complete(int32_t(first));
  ASSERT_GE(map, 0);
  EXPECT_EQ(Entry(map, "result").val, 11);
  EXPECT_EQ(Entry(map, "contentLength").val, 11);
  EXPECT_EQ(Entry(map, "sizeDownloaded").val, 11);
  EXPECT_EQ(Entry(map, "http_status").val, 200);
  EXPECT_EQ(Entry(map, "status").val, 0);
  IBuffer* buffer = Buffer_Get(receive);
  EXPECT_EQ(buffer->m_Position, 11);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_pData), 11), std::string("hello body\0", 11));
  DsMap_DestroyById(map);

  // A buffer whose position is not 0 is the body, read as text; headers come from the map.
  const int32_t send = Buffer_Create(32, BUFFER_GROW, 1);
  Buffer_Get(send)->WriteBytes("posted\0ignored", 1, 14);
  const int32_t headers = DsMap_Create();
  DsMap_AddStringById(headers, "Content-Type", "text/plain");
  DsMap_AddRealById(headers, "X-Number", 5);  // not a string: not sent
  const double second = CallReal(F_Http_Request, {Text(base + "/echo"), Text("POST"), Real(headers), Real(send)});
  map = Complete(int32_t(second));
  ASSERT_GE(map, 0);
  EXPECT_EQ(TextOf(Entry(map, "result")), "POST text/plain posted");
  DsMap_DestroyById(map);

  // Other methods and text bodies; a method that is not a token is refused.
  DsMap_AddStringById(headers, "X-Custom", "from-map");
  const double third = CallReal(F_Http_Request, {Text(base + "/headers"), Text("PUT"), Real(headers), Text("text")});
  map = Complete(int32_t(third));
  EXPECT_EQ(TextOf(Entry(map, "result")), "PUT from-map text");
  EXPECT_EQ(Entry(map, "http_status").val, 201);
  DsMap_DestroyById(map);
  const double bad = CallReal(F_Http_Request, {Text(base + "/headers"), Text("GET /x HTTP/1.1\r\nX:"), Real(-1), Text("")});
  map = Complete(int32_t(bad));
  EXPECT_EQ(Entry(map, "http_status").val, 0) << "no response at all";
  EXPECT_EQ(TextOf(Entry(map, "result")), "Unsupported request method");
  DsMap_DestroyById(map);

  EXPECT_EQ(CallReal(F_Http_Request, {Text("file:///etc/hostname"), Text("GET"), Real(-1), Text("")}), -1);

  // https really speaks TLS: a plain server is a failure, not a response.
  const double tls = CallReal(F_Http_Get, {Text("https://127.0.0.1:" + std::to_string(server.Port()) + "/hello")});
  map = Complete(int32_t(tls));
  ASSERT_GE(map, 0);
  EXPECT_EQ(Entry(map, "http_status").val, 0) << "no response at all";
  EXPECT_EQ(TextOf(Entry(map, "result")).find("hello body"), std::string::npos);
  DsMap_DestroyById(map);
  Buffer_Delete(receive);
  Buffer_Delete(send);
}

}  // namespace

}  }  // namespace
