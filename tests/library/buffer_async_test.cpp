// Asynchronous buffer saves and loads through the request list, and buffers
// posted with asynchronous events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "foundation/file_layer.h"
#include "library/async_events.h"
#include "library/buffer.h"
#include "library/buffer_async.h"
#include "library/buffer_functions.h"
#include "library/buffer_table.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "library_call.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;
namespace fs = std::filesystem;

// One finished request as the pass saw it: id comes from the record, subtype from its process
// callback, and the other three from the event's map, where -999 stands for a missing entry.
struct SEvent {
  int32_t id, subtype;
  double mapId, status, error;
};

// Answers -999 when the map or the key is missing. The key string is needed only for the lookup
// and is freed here, while the value found stays in the map, so it must be read before the map is
// destroyed.
double MapReal(int32_t map, const char* key) {
  SValue k{};
  SValue_InitString(k, key);
  SValue* value = DsMap_Get(map) != nullptr ? DsMap_Get(map)->FindValue(k) : nullptr;
  SValue_Free(k);
  return value != nullptr ? value->val : -999;
}

// What the step's asynchronous pass does: poll each record, and for each
// finished one unlink it, complete it, read its map and destroy it all.
std::vector<SEvent> RunAsyncPass() {
  std::vector<SEvent> events;
  // Held until the function returns, so the list walk, the callbacks and the reading of the maps
  // all happen under one lock.
  DsMutexLock lock;
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr;) {
    HTTP_REQ_CONTEXT* next = record->m_pNext;
    if (record->m_pPoll != nullptr) record->m_pPoll(record);
    if (record->m_Status == HTTP_STATUS_DONE) {
      // Unlinking has to come before the walk restarts at the head, otherwise it would meet the
      // deleted record again.
      HttpRequest_Unlink(record);
      // Stays -1 when the callback makes no map; then there is nothing to destroy below.
      int32_t map = -1;
      int32_t subtype = record->m_pProcess(record, record->m_pContext, &map);
      events.push_back({record->m_ID, subtype, MapReal(map, "id"), MapReal(map, "status"), MapReal(map, "error")});
      if (map >= 0) DsMap_DestroyById(map);
      if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
      delete record;
      // The callbacks may have changed the list, so the next pointer saved earlier is dropped and
      // the walk starts over. It still ends, because each restart follows the removal of a record;
      // unfinished records may be polled more than once.
      next = HttpRequest_List;
    }
    record = next;
  }
  return events;
}

// Gives each test a temporary tree of its own, with save and bundle directories set as the
// platform's two file areas, and an empty buffer table. Requests are run off before the buffers
// are freed, both in SetUp and in TearDown, so none is left over for the next test.
struct BufferAsync : LibraryTest {
  fs::path root;
  void SetUp() override {
    LibraryTest::SetUp();
    // Events an earlier test posted and no step took (a loaded game's audio
    // groups, gamepads) are taken first: the passes below count only this
    // test's.
    RunAsyncPass();
    Buffer_FreeAll();
    std::string pattern = (fs::temp_directory_path() / "vantor-async-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "save");
    fs::create_directories(root / "bundle");
    Platform_SetSaveDirectory((root / "save").string() + "/");
    Platform_SetBundleDirectory((root / "bundle").string() + "/");
  }
  void TearDown() override {
    RunAsyncPass();
    Buffer_FreeAll();
    Platform_SetSaveDirectory("");
    Platform_SetBundleDirectory("");
    fs::remove_all(root);
    LibraryTest::TearDown();
  }
  // A missing file reads as an empty string, so comparing with the expected bytes also checks that
  // the file exists.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Creates the parent directories, since SetUp makes neither save/default nor the group
  // directories. The temporary stream closes at the end of its statement, so the file is complete
  // on return.
  static void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static int32_t WithBytes(const std::string& bytes, int32_t type = BUFFER_FIXED) {
    int32_t index = Buffer_Create(int32_t(bytes.size()), type, 1);
    std::memcpy(Buffer_Get(index)->m_pData, bytes.data(), bytes.size());
    return index;
  }
  static std::string Bytes(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    return b == nullptr ? "<none>" : std::string(reinterpret_cast<char*>(b->m_pData), size_t(b->m_Size));
  }
  // Answers the request id, or -1 when no request was made by this call: inside an open group, or
  // for a bad index. A size of -1 takes the whole buffer.
  static double Save(int32_t buffer, const char* name, int32_t offset, int32_t size) {
    return CallReal(F_BUFFER_Save_Async, {Real(buffer), Text(name), Real(offset), Real(size)});
  }
  // Here offset is the place in the buffer where the file's bytes land, and the answers are those
  // of Save.
  static double Load(int32_t buffer, const char* name, int32_t offset, int32_t size) {
    return CallReal(F_BUFFER_Load_Async, {Real(buffer), Text(name), Real(offset), Real(size)});
  }
};

TEST_F(BufferAsync, ASingleSaveLandsInDefaultAtTheNextPass) {
  int32_t b = WithBytes("0123456789abcdef");
  double id = Save(b, "one.bin", 0, 16);
  EXPECT_GE(id, 0);
  EXPECT_FALSE(fs::exists(root / "save" / "default" / "one.bin"));  // nothing until the pass
  std::vector<SEvent> events = RunAsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 72);
  EXPECT_EQ(events[0].mapId, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(events[0].error, 0);
  EXPECT_EQ(Read(root / "save" / "default" / "one.bin"), "0123456789abcdef");
  // A range is cut to the buffer; nothing outside it is read.
  Save(b, "tail.bin", 12, 100);
  RunAsyncPass();
  // 100 bytes from offset 12 of a 16-byte buffer leave 4.
  EXPECT_EQ(Read(root / "save" / "default" / "tail.bin"), "cdef");
}

TEST_F(BufferAsync, AGroupCollectsCopiesAtTheCallAndSavesIntoItsDirectory) {
  int32_t b = WithBytes("first");
  CallReal(F_BUFFER_Async_Group_Begin, {Text("slot1")});
  EXPECT_EQ(Save(b, "a.bin", 0, -1), -1);
  // Changing the buffer between the two saves, and again after the group ends, shows when the
  // bytes are taken: a.bin must hold "first", b.bin "SECND", and "later" must reach neither.
  std::memcpy(Buffer_Get(b)->m_pData, "SECND", 5);
  EXPECT_EQ(Save(b, "b.bin", 0, 5), -1);
  // An open group has no request in the list yet; Group_End makes a single one, so both files
  // share one event.
  EXPECT_TRUE(RunAsyncPass().empty());
  double id = CallReal(F_BUFFER_Async_Group_End, {});
  EXPECT_GE(id, 0);
  std::memcpy(Buffer_Get(b)->m_pData, "later", 5);
  std::vector<SEvent> events = RunAsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].mapId, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(Read(root / "save" / "slot1" / "a.bin"), "first");
  EXPECT_EQ(Read(root / "save" / "slot1" / "b.bin"), "SECND");

  // Then a load group of the same directory.
  int32_t into = Buffer_Create(1, BUFFER_GROW, 1);
  int32_t other = Buffer_Create(1, BUFFER_FIXED, 1);
  CallReal(F_BUFFER_Async_Group_Begin, {Text("slot1")});
  EXPECT_EQ(Load(into, "a.bin", 0, -1), -1);
  // Five bytes at offset 2 need 7, so the one-byte fixed buffer has to grow, with zeros in front
  // of the data.
  EXPECT_EQ(Load(other, "b.bin", 2, -1), -1);
  double loadId = CallReal(F_BUFFER_Async_Group_End, {});
  events = RunAsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].mapId, loadId);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(Bytes(into), "first");
  EXPECT_EQ(Bytes(other), std::string("\0\0SECND", 7));  // any type grows to fit
}

TEST_F(BufferAsync, LoadsLookInTheGroupThenUnderTheBareName) {
  int32_t fixed = Buffer_Create(4, BUFFER_FIXED, 1);
  Put(root / "save" / "default" / "ten.bin", "0123456789");
  Load(fixed, "ten.bin", 0, -1);
  EXPECT_EQ(RunAsyncPass()[0].status, 1);
  EXPECT_EQ(Bytes(fixed), "0123456789");

  int32_t b = Buffer_Create(1, BUFFER_GROW, 1);
  Put(root / "bundle" / "shipped.bin", "from the bundle");
  Load(b, "shipped.bin", 0, -1);
  EXPECT_EQ(RunAsyncPass()[0].status, 1);
  EXPECT_EQ(Bytes(b), "from the bundle");

  Load(b, "nowhere.bin", 0, -1);
  // A load that finds no file still posts its event. Its error is 0 as in a success, so only
  // status tells the two apart.
  std::vector<SEvent> events = RunAsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 0);
  EXPECT_EQ(events[0].error, 0);

  // Names stay in the save area: a file beside it is not found.
  Put(root / "outside.bin", "outside");
  Load(b, "../../outside.bin", 0, -1);
  EXPECT_EQ(RunAsyncPass()[0].status, 0);
  // Neither failed load touched the buffer, which still holds the last successful one.
  EXPECT_EQ(Bytes(b), "from the bundle");
}

TEST_F(BufferAsync, ABufferDeletedBeforeTheLoadIsNeverWritten) {
  Put(root / "save" / "default" / "data.bin", "DATA");
  int32_t b = Buffer_Create(8, BUFFER_FIXED, 1);
  double id = Load(b, "data.bin", 0, -1);
  CallReal(F_BUFFER_Delete, {Real(b)});
  // A new buffer takes the slot before the pass.
  int32_t successor = Buffer_Create(8, BUFFER_FIXED, 1);
  // The test proves something only if the slot is reused: the request must then tell the two
  // buffers apart by more than their index.
  ASSERT_EQ(successor, b);
  std::vector<SEvent> events = RunAsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].mapId, id);
  EXPECT_EQ(events[0].status, 0);
  EXPECT_EQ(Bytes(successor), std::string(8, '\0'));

  // Deleted and not replaced: the same.
  int32_t gone = Buffer_Create(8, BUFFER_GROW, 1);
  Load(gone, "data.bin", 0, -1);
  Buffer_Delete(gone);
  // data.bin exists, so status 0 comes from the missing buffer and not from the file.
  EXPECT_EQ(RunAsyncPass()[0].status, 0);
}

TEST_F(BufferAsync, GroupMisuseIsReported) {
  VMErrorRaised = false;
  CallReal(F_BUFFER_Async_Group_Begin, {Text("has space")});
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_FALSE(BufferAsync_GroupOpen());
  VMErrorRaised = false;
  CallReal(F_BUFFER_Async_Group_Begin, {Text("a/b")});
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_FALSE(BufferAsync_GroupOpen());

  CallReal(F_BUFFER_Async_Group_Begin, {Text("g")});
  VMErrorRaised = false;
  CallReal(F_BUFFER_Async_Group_Begin, {Text("h")});
  EXPECT_TRUE(VMErrorRaised);  // only one group at a time
  VMErrorRaised = false;
  // Ending an empty group is an error but closes it all the same, which is why the next Group_End
  // finds no matching begin.
  EXPECT_EQ(CallReal(F_BUFFER_Async_Group_End, {}), -1);
  EXPECT_TRUE(VMErrorRaised);  // no content in group to save
  EXPECT_FALSE(BufferAsync_GroupOpen());
  VMErrorRaised = false;
  EXPECT_EQ(CallReal(F_BUFFER_Async_Group_End, {}), -1);
  EXPECT_TRUE(VMErrorRaised);  // no matching begin

  // Saves and loads do not mix in one group.
  int32_t b = WithBytes("xy");
  CallReal(F_BUFFER_Async_Group_Begin, {Text("g")});
  Save(b, "s.bin", 0, -1);
  VMErrorRaised = false;
  // -1 is also the normal answer inside a group, so only the error flag shows the refusal. The
  // group stays open with its save, which the next pass completes.
  EXPECT_EQ(Load(b, "s.bin", 0, -1), -1);
  EXPECT_TRUE(VMErrorRaised);
  CallReal(F_BUFFER_Async_Group_End, {});
  EXPECT_EQ(RunAsyncPass()[0].status, 1);

  // Nor bundle files with save-area files.
  Put(root / "bundle" / "b1.bin", "1");
  Put(root / "save" / "s1.bin", "2");
  CallReal(F_BUFFER_Async_Group_Begin, {Text("mixed")});
  Load(b, "b1.bin", 0, -1);
  Load(b, "s1.bin", 0, -1);
  VMErrorRaised = false;
  // The mix is reported when the group ends, and then the whole group is dropped: no request is
  // made for either file.
  EXPECT_EQ(CallReal(F_BUFFER_Async_Group_End, {}), -1);
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_TRUE(RunAsyncPass().empty());

  // A bad index makes no request.
  Error_ResetState();
  // Index 40 is unused, as SetUp emptied the table and this test makes a single buffer.
  EXPECT_EQ(Save(40, "x.bin", 0, -1), -1);
  EXPECT_TRUE(Reported("Illegal Buffer Index"));
  EXPECT_EQ(Load(40, "x.bin", 0, -1), -1);
  EXPECT_TRUE(RunAsyncPass().empty());
}

TEST_F(BufferAsync, GroupOptions) {
  struct Case {
    const char* option;
    SValue value;
    double result;
  };
  // Option names are matched by case: "showdialog" answers 1 but "ShowDialog" 0, the same as an
  // unknown name.
  const Case cases[] = {
      {"subtitle", Text("My game"), 1}, {"slottitle", Text("Slot"), 1}, {"showdialog", Real(1), 1},
      {"savepadindex", Real(2), 0},     {"saveslotsize", Real(64), 0},  {"vita_outofspace_msg", Real(1), 0},
      {"temprloc", Text("t.bin"), 0},   {"ShowDialog", Real(1), 0},     {"unknown", Real(1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    SValue value{};
    // Each call gets its own copy, so the table keeps its strings until they are freed once after
    // the loop.
    SValue_Copy(value, c.value);
    EXPECT_EQ(CallReal(F_BUFFER_Async_Group_Option, {Text(c.option), value}), c.result);
  }
  for (const Case& c : cases) SValue_Free(const_cast<SValue&>(c.value));
}

TEST_F(BufferAsync, APostedEventDeletesOnlyTheBufferItWasGiven) {
  int32_t posted = Buffer_Create(4, BUFFER_GROW, 1);
  LoadSave_PostAsyncEventWithBuffer(DsMap_CreateFromPairsV(1, "k", 1.0, nullptr), posted, 70);
  Buffer_Delete(posted);
  int32_t successor = Buffer_Create(4, BUFFER_GROW, 1);
  ASSERT_EQ(successor, posted);
  RunAsyncPass();
  // The event was posted for the deleted buffer, so completing it must spare the new one at the
  // same index.
  EXPECT_NE(Buffer_Get(successor), nullptr);

  int32_t kept = Buffer_Create(4, BUFFER_GROW, 1);
  LoadSave_PostAsyncEventWithBuffer(DsMap_CreateFromPairsV(1, "k", 1.0, nullptr), kept, 70);
  RunAsyncPass();
  EXPECT_EQ(Buffer_Get(kept), nullptr);  // the event's own buffer goes with it
}

}  }  // namespace
