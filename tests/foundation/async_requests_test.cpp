/*
 * Checks the linked list of asynchronous records that HTTP requests and posted events share, from
 * a record's creation through progress and completion to the pass that fires it and deletes it.
 * The fixture empties the list around each test and switches transfers off, so a request moves on
 * only when a test reports progress or completion itself. RunAsyncPass plays the runner's part,
 * and its result shows which records fired, in what order and with which subtype and map. The
 * helpers take DsMutexLock while they walk or change the list, because the last test also fills it
 * from other threads.
 */
#include "foundation/async_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/ds_mutex.h"
#include "foundation/memory.h"
#include "library/async_events.h"
#include "library/buffer_table.h"
#include "library/ds_map.h"
#include "platform/ios_http.h"

namespace { namespace VANTOR_UNITY_ID {

struct Fired {
  int32_t id, subtype, map;
};

// What the runner's asynchronous pass does with finished records.
std::vector<Fired> RunAsyncPass() {
  std::vector<Fired> fired;
  DsMutexLock lock;
  // The walk starts again from the head after each fired record, since that record is deleted and
  // its m_pNext can no longer be followed. The pass ends when a whole walk finds nothing finished.
  for (bool again = true; again;) {
    again = false;
    for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext) {
      if (record->m_Active == 0 || record->m_Status != HTTP_STATUS_DONE) continue;
      // Unlinking comes before the callbacks, so they run on a record that is still alive but no
      // longer in the list. Without a process callback the record is reported with subtype 0 and
      // map -1.
      HttpRequest_Unlink(record);
      int32_t map = -1;
      int32_t subtype = record->m_pProcess != nullptr ? record->m_pProcess(record, record->m_pContext, &map) : 0;
      fired.push_back({record->m_ID, subtype, map});
      if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
      delete record;
      again = true;
      break;
    }
  }
  return fired;
}

void DropAllRecords() {
  DsMutexLock lock;
  // Takes the head until the list is empty, whatever the record's status. The process callback is
  // left out, so unfinished records go too and no event is counted for them.
  while (HttpRequest_List != nullptr) {
    HTTP_REQ_CONTEXT* record = HttpRequest_List;
    HttpRequest_Unlink(record);
    if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
    delete record;
  }
}

// The lock ends with the return, so the pointer holds only until a pass or DropAllRecords deletes
// the record. The tests use it where no other thread is running.
HTTP_REQ_CONTEXT* FindRecord(int32_t id) {
  DsMutexLock lock;
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext)
    if (record->m_ID == id) return record;
  return nullptr;
}

std::string Header(const HTTP_REQ_CONTEXT* record, const char* name) {
  SValue key{};
  SValue_InitString(key, name);
  SValue* value = DsMap_Get(record->m_HeaderMap)->FindValue(key);
  SValue_Free(key);
  // The marker for a missing header differs from empty text, so a header sent with an empty value
  // can be told from one that was dropped.
  return value != nullptr ? value->pRefString->m_pString : "<absent>";
}

int32_t HttpProcess(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
  *map = -1;
  // The HTTP test expects this number back as the subtype of the fired record.
  return 62;
}

int32_t NewMap() {
  // One lock covers both taking the id and storing the map, so producer threads calling this at
  // once cannot come between the two steps.
  DsMutexLock lock;
  int32_t id = DsMap_AllocateId();
  DsMap_Store(id, new CDsMap());
  return id;
}

// The records alone: no transfer starts for them (the platform's would look
// each made-up host up and complete the record with its error beside the
// test's own completion), and the platform's come back afterwards.
struct AsyncRecords : ::testing::Test {
  void SetUp() override {
    HttpRequest_SetTransferHooks({});
    // Records left by earlier tests would otherwise show up in the list comparisons and fired
    // counts.
    DropAllRecords();
  }
  void TearDown() override {
    DropAllRecords();
    HttpRequest_SetTransferHooks({IOS_HttpGet, IOS_HttpPost, IOS_HttpRequest});
  }
};

TEST_F(AsyncRecords, HttpRequestFromCreationToCompletion) {
  int32_t id = LoadSave_HttpGet("http://host/a", HttpProcess, nullptr, nullptr);
  HTTP_REQ_CONTEXT* record = FindRecord(id);
  ASSERT_EQ(record, HttpRequest_List);
  EXPECT_EQ(record->m_Status, HTTP_STATUS_NEW);
  // 200 and -1 are the values a record starts with, before any reply has set its status or length.
  EXPECT_EQ(record->m_HttpStatus, 200);
  EXPECT_EQ(record->m_ContentLength, -1);
  EXPECT_EQ(record->m_URL, "http://host/a");
  // The starting buffer is 128 KiB filled with 0xFF; its first and last bytes are looked at.
  ASSERT_EQ(record->m_BufferSize, 131072);
  EXPECT_EQ(record->m_pBuffer[0], 0xFF);
  EXPECT_EQ(record->m_pBuffer[131071], 0xFF);
  int32_t headerMap = record->m_HeaderMap;
  ASSERT_NE(DsMap_Get(headerMap), nullptr);

  // Received bytes add up over the calls, 10 + 15 = 25, while the total of 100 is simply set
  // again.
  LoadSave_HttpProgress(id, 100, 10);
  LoadSave_HttpProgress(id, 100, 15);
  LoadSave_HttpProgress(id + 1000, 5, 5);  // unknown ids change nothing
  EXPECT_EQ(record->m_Status, HTTP_STATUS_PROGRESS);
  EXPECT_EQ(record->m_Received, 25);
  EXPECT_EQ(record->m_ContentLength, 100);
  // A record still in progress must stay in the list when a pass runs.
  EXPECT_TRUE(RunAsyncPass().empty());

  // The header text tries the parser's edge cases: of two equal names the first value stays, a
  // line needs a colon followed by a space to count, and the last line ends in a bare newline.
  LoadSave_HttpComplete("0123456789", 404,
                        "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Type: text/plain\r\n"
                        "no separator here\nX-Empty: \r\nX-Colon:novalue\n",
                        id, 10, "http://host/final");
  EXPECT_EQ(record->m_Status, HTTP_STATUS_DONE);
  EXPECT_EQ(record->m_HttpStatus, 404);
  EXPECT_EQ(record->m_URL, "http://host/final");
  // Ten body bytes and the closing zero make 11. Completion replaces the 25 counted so far instead
  // of adding to it, and the comparison below covers the zero as well.
  EXPECT_EQ(record->m_BufferSize, 11);
  EXPECT_EQ(record->m_Received, 11);
  EXPECT_EQ(std::memcmp(record->m_pBuffer, "0123456789", 11), 0);
  EXPECT_EQ(Header(record, "Content-Type"), "text/html");
  EXPECT_EQ(Header(record, "X-Empty"), "");
  EXPECT_EQ(Header(record, "X-Colon"), "<absent>");
  EXPECT_EQ(Header(record, "no separator here"), "<absent>");

  std::vector<Fired> fired = RunAsyncPass();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].id, id);
  EXPECT_EQ(fired[0].subtype, 62);
  EXPECT_EQ(HttpRequest_List, nullptr);
  EXPECT_EQ(DsMap_Get(headerMap), nullptr);  // the record took its header map with it
}

// A body handed over in a block becomes the record's buffer as it stands,
// ended by a zero; a block for an id no record has is freed (the leak
// checker of the sanitizer build sees it otherwise).
TEST_F(AsyncRecords, CompletionTakesTheBodyBlockWithoutACopy) {
  int32_t id = LoadSave_HttpGet("http://host/block", HttpProcess, nullptr, nullptr);
  // Seven bytes for a body of six: the last one, set to X, is the room for the closing zero. The
  // text reads "abcdef" only if that X was overwritten.
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(7, "test", __LINE__, false));
  std::memcpy(block, "abcdefX", 7);
  LoadSave_HttpCompleteTaking(block, 6, 200, "A: b\r\n", id, "http://host/moved");
  HTTP_REQ_CONTEXT* record = FindRecord(id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_Status, HTTP_STATUS_DONE);
  EXPECT_EQ(record->m_pBuffer, block);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record->m_pBuffer)), "abcdef");
  EXPECT_EQ(record->m_BufferSize, 7);
  EXPECT_EQ(record->m_Received, 7);
  EXPECT_EQ(record->m_URL, "http://host/moved");
  EXPECT_EQ(Header(record, "A"), "b");
  LoadSave_HttpCompleteTaking(static_cast<uint8_t*>(MemoryManager::Alloc(1, "test", __LINE__, false)), 0, 200, "",
                              id + 1000, nullptr);
  EXPECT_EQ(RunAsyncPass().size(), 1u);
}

TEST_F(AsyncRecords, PostedEventsFireInPostingOrderAfterEarlierRecords) {
  int32_t older = LoadSave_HttpGet("http://host/older", HttpProcess, nullptr, nullptr);
  int32_t firstMap = NewMap(), secondMap = NewMap();
  int32_t buffer = Buffer_Create(16, 1, 1);
  int32_t first = LoadSave_PostAsyncEvent(firstMap, 63)->m_ID;
  int32_t second = LoadSave_PostAsyncEventWithBuffer(secondMap, buffer, 70)->m_ID;
  int32_t newer = LoadSave_HttpGet("http://host/newer", HttpProcess, nullptr, nullptr);
  EXPECT_LT(first, second);
  EXPECT_GT(newer, second);

  std::vector<int32_t> order;
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext)
    order.push_back(record->m_ID);
  // Requests are linked at the head and posted events at the end, so list order differs from id
  // order: newer was created last but stands first.
  EXPECT_EQ(order, (std::vector<int32_t>{newer, older, first, second}));

  // A completion may come without body, headers or final address. Only older is completed here;
  // the posted events fire without such a call, and newer is passed over.
  LoadSave_HttpComplete(nullptr, 500, nullptr, older, 0, nullptr);
  std::vector<Fired> fired = RunAsyncPass();
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0].id, older);
  EXPECT_EQ(FindRecord(newer)->m_Status, HTTP_STATUS_NEW);
  EXPECT_EQ((std::vector<int32_t>{fired[1].id, fired[1].subtype, fired[1].map}),
            (std::vector<int32_t>{first, 63, firstMap}));
  EXPECT_EQ((std::vector<int32_t>{fired[2].id, fired[2].subtype, fired[2].map}),
            (std::vector<int32_t>{second, 70, secondMap}));
  // Firing an event also ends the life of its map and buffer, so a handler must take what it needs
  // during the event.
  EXPECT_EQ(DsMap_Get(firstMap), nullptr);
  EXPECT_EQ(DsMap_Get(secondMap), nullptr);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

// An appended record goes after the list's last one, whichever way the one
// appended before it left: the pass's unlink (the record alive while its
// event runs), an unlink by search, its destruction after the head's unlink,
// or the whole list emptied.
TEST_F(AsyncRecords, AppendsFollowTheLastRecordWhicheverWayTheLastLeft) {
  using TLeave = void (*)(HTTP_REQ_CONTEXT* first, HTTP_REQ_CONTEXT* last);
  // HttpRequest_UnlinkAfter takes the record in front of the one to unlink, or null for the head.
  // "pass" and "search" remove the last record, "head" leaves it in place, and "all" leaves an
  // empty list.
  const std::pair<const char*, TLeave> ways[] = {
      {"pass", [](HTTP_REQ_CONTEXT* first, HTTP_REQ_CONTEXT* last) { HttpRequest_UnlinkAfter(first, last); }},
      {"search", [](HTTP_REQ_CONTEXT*, HTTP_REQ_CONTEXT* last) { HttpRequest_Unlink(last); }},
      {"head", [](HTTP_REQ_CONTEXT* first, HTTP_REQ_CONTEXT*) { HttpRequest_UnlinkAfter(nullptr, first); }},
      {"all", [](HTTP_REQ_CONTEXT* first, HTTP_REQ_CONTEXT* last) {
         HttpRequest_UnlinkAfter(nullptr, first);
         HttpRequest_UnlinkAfter(nullptr, last);
       }},
  };
  // With true as its last argument the constructor itself links the record at the end of the list.
  const auto append = [] { return new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true); };
  const auto listed = [] {
    std::vector<const HTTP_REQ_CONTEXT*> order;
    for (const HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext)
      order.push_back(record);
    return order;
  };
  for (const auto& [name, leave] : ways) {
    for (bool destroyed : {false, true}) {
      SCOPED_TRACE(std::string(name) + (destroyed ? " destroyed" : " kept"));
      // Held across the whole round and taken again inside DropAllRecords, so the mutex must let
      // one thread lock it more than once.
      DsMutexLock lock;
      HTTP_REQ_CONTEXT* first = append();
      HTTP_REQ_CONTEXT* last = append();
      leave(first, last);
      // What remains is read from the list itself, and the records missing from it are the ones
      // this test must delete, now or at the end of the round.
      std::vector<const HTTP_REQ_CONTEXT*> expected = listed();
      std::vector<HTTP_REQ_CONTEXT*> gone;
      for (HTTP_REQ_CONTEXT* record : {first, last})
        if (std::find(expected.begin(), expected.end(), record) == expected.end()) gone.push_back(record);
      if (destroyed) {
        for (HTTP_REQ_CONTEXT* record : gone) delete record;
        gone.clear();
      }
      // A record linked at the head meanwhile changes nothing at the end.
      LoadSave_HttpGet("http://host/head", HttpProcess, nullptr, nullptr);
      expected.insert(expected.begin(), HttpRequest_List);
      expected.push_back(append());
      expected.push_back(append());
      EXPECT_EQ(listed(), expected);
      // Had an append still gone through a departed record, that record's m_pNext would now point
      // at the new one.
      for (HTTP_REQ_CONTEXT* record : gone) EXPECT_EQ(record->m_pNext, nullptr);
      for (HTTP_REQ_CONTEXT* record : gone) delete record;
      DropAllRecords();
    }
  }
}

TEST_F(AsyncRecords, ProducersOnOtherThreadsAndThePassShareTheList) {
  constexpr int kThreads = 4, kPerThread = 150;
  std::atomic<int> finished{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&finished] {
      for (int i = 0; i < kPerThread; ++i) {
        // Only the id is kept, since the pass on the main thread may delete the record as soon as
        // it is completed. Until then its status makes the pass skip it.
        int32_t id = LoadSave_HttpGet("http://host/t", HttpProcess, nullptr, nullptr);
        LoadSave_HttpProgress(id, 4, 2);
        LoadSave_HttpComplete("done", 200, "A: b", id, 4, nullptr);
        LoadSave_PostAsyncEvent(NewMap(), 64);
      }
      ++finished;
    });
  }
  std::set<int32_t> seen;
  bool duplicate = false;
  auto collect = [&] {
    // insert gives false in second for an id already in the set, which means a record fired twice.
    for (const Fired& f : RunAsyncPass()) duplicate |= !seen.insert(f.id).second;
  };
  while (finished.load() < kThreads) {
    collect();
    std::this_thread::yield();
  }
  for (std::thread& p : producers) p.join();
  // Records finished after the loop's last pass are still in the list, so one more pass runs once
  // the producers have joined. The total is 2 * 4 * 150 = 1200 ids.
  collect();
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(seen.size(), size_t(2 * kThreads * kPerThread));  // no record lost or fired twice
  EXPECT_EQ(HttpRequest_List, nullptr);
}

}  }  // namespace
