// Secure map files, their JSON and base64 underneath, and the posted event maps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ds_fixture.h"
#include "foundation/async_requests.h"
#include "foundation/base64.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "library/async_events.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_list_functions.h"
#include "library/ds_map.h"
#include "library/ds_map_functions.h"
#include "library/ds_map_secure.h"
#include "library/json_services.h"
#include "platform/device_id.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

using namespace dstest;

namespace {

// Three bytes become four characters, rounded up, plus one for the terminator: one byte gives (1 +
// 2) / 3 * 4 + 1 = 5, room for "Zg==" and its zero. Returning through c_str() drops the terminator
// from the result.
std::string Encode(const std::string& bytes) {
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  Base64_Encode(bytes.data(), int32_t(bytes.size()), out.data());
  return out.c_str();
}

// The capacity counts one byte more than can be decoded. The length comes from the return value,
// not from a terminator, so decoded zero bytes survive.
std::string Decode(const std::string& text, int32_t capacity = 64) {
  std::string out(size_t(capacity), '\x7f');
  int32_t n = Base64_Decode(text.c_str(), capacity, reinterpret_cast<uint8_t*>(out.data()), false);
  return out.substr(0, size_t(n));
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(Encode(plain), encoded);
    EXPECT_EQ(Decode(encoded), plain);
  }
  // The length is given because the last byte is zero and would otherwise end the string. The bits
  // split into 63, 63, 56 and 0, which reach the "/" of the alphabet.
  EXPECT_EQ(Encode(std::string("\xff\xfe\x00", 3)), "//4A");
  EXPECT_EQ(Decode("//4A"), std::string("\xff\xfe\x00", 3));
}

TEST(Base64, DecodingStopsAndLimits) {
  EXPECT_EQ(Decode("Zm=9v"), "f");        // "=" cuts a group of two: one byte
  EXPECT_EQ(Decode("Zm9=Zm9v"), "fo");    // three valid characters: two bytes, nothing after
  EXPECT_EQ(Decode("Zm9v\xc3\xa9Zm9v"), "foo");  // a byte outside ASCII ends it, whatever the locale
  EXPECT_EQ(Decode("Zm9vYmFy", 4), "foo");       // at most capacity - 1 bytes
  uint8_t one[1] = {0x55};
  // With a capacity of 1 no byte can be decoded. The last argument then decides whether the buffer
  // stays untouched or receives a terminator.
  EXPECT_EQ(Base64_Decode("Zm9v", 1, one, false), 0);
  EXPECT_EQ(one[0], 0x55);
  EXPECT_EQ(Base64_Decode("Zm9v", 1, one, true), 0);
  EXPECT_EQ(one[0], 0);
  uint8_t out[8];
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(Base64_Decode("Zm8=", 8, out, true), 2);
  EXPECT_EQ(out[2], 0);
}

// Gives each test its own temporary folder with the save directory inside it. TearDown drops any
// device id override and the save directory, so a test that stops early does not leave them to the
// next one.
struct DsSecure : DsTest {
  std::filesystem::path root;
  void SetUp() override {
    DsTest::SetUp();
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-secure-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    Platform_SetSaveDirectory((root / "save").string() + "/");
  }
  void TearDown() override {
    IOS_SetDeviceIDOverride(nullptr);
    Platform_SetSaveDirectory("");
    std::filesystem::remove_all(root);
    DsTest::TearDown();
  }
  std::string SaveFile(const std::string& name) {
    std::ifstream in(root / "save" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // std::ofstream does not create folders, so the save directory must exist already. The test that
  // uses this helper saves a map first.
  void PutSaveFile(const std::string& name, const std::string& bytes) {
    std::ofstream(root / "save" / name, std::ios::binary) << bytes;
  }
};

TEST_F(DsSecure, HeaderIsStableLowerCaseHex) {
  char* a = DsMap_MakeSecureHeader();
  char* b = DsMap_MakeSecureHeader();
  ASSERT_EQ(std::strlen(a), 80u);
  EXPECT_STREQ(a, b);
  for (int i = 0; i < 80; ++i) EXPECT_TRUE(std::isxdigit(a[i]) && !std::isupper(a[i])) << i;
  EXPECT_TRUE(DsMap_CheckSecureHeader(a));
  // Changes the first, a middle and the last character in turn. Swapping to "1" only when the
  // character is "0" makes sure the text really differs.
  for (int i : {0, 39, 79}) {
    std::string changed = a;
    changed[size_t(i)] = changed[size_t(i)] == '0' ? '1' : '0';
    EXPECT_FALSE(DsMap_CheckSecureHeader(changed.c_str())) << i;
  }
  std::string cut(a, 50);
  EXPECT_FALSE(DsMap_CheckSecureHeader(cut.c_str()));
  IOS_SetDeviceIDOverride("another device");
  EXPECT_FALSE(DsMap_CheckSecureHeader(a));
  MemoryManager::Free(a);
  MemoryManager::Free(b);
}

// Files written while the identifier was the machine's alone (before it took
// the game's identity in) still read back on the same machine; another
// machine's do not.
TEST_F(DsSecure, FilesOfTheFormerIdentifierStillReadBack) {
  IOS_SetGameIdentity("project-1234");
  SValue former = SValue_MakeUndefined();
  IOS_GetFormerDeviceID(former);
  // Copied out before SValue_Clear gives up the string it points into.
  const std::string formerId = former.pRefString->m_pString;
  SValue_Clear(former);
  ASSERT_NE(formerId, IOS_GetDeviceIdentifier());
  IOS_SetDeviceIDOverride(formerId.c_str());
  char* old = DsMap_MakeSecureHeader();
  IOS_SetDeviceIDOverride("another machine");
  char* foreign = DsMap_MakeSecureHeader();
  // The override goes before the checks, so both headers are judged by the machine's own
  // identifiers and not by the one they were made with.
  IOS_SetDeviceIDOverride(nullptr);
  EXPECT_TRUE(DsMap_CheckSecureHeader(old));
  EXPECT_FALSE(DsMap_CheckSecureHeader(foreign));
  MemoryManager::Free(old);
  MemoryManager::Free(foreign);
  // TearDown resets the override but not the game identity, so the test puts that back itself.
  IOS_SetGameIdentity("");
}

TEST_F(DsSecure, SaveAndLoadOnThisDevice) {
  double id = CallReal(F_DS_Map_Create, {});
  double list = CallReal(F_DS_List_Create, {});
  Call(F_DS_List_Add, {Real(list), Real(1), Text("two")});
  Call(F_DS_Map_Add, {Real(id), Text("name"), Text("Ann \"the\" player")});
  Call(F_DS_Map_Add, {Real(id), Text("score"), Real(1250.5)});
  // Added as a list and not as a plain number, so the save writes the list's contents and the load
  // can build a new list from them.
  Call(F_DS_Map_AddList, {Real(id), Text("items"), Real(list)});
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Save, {Real(id), Text("save.dat")}), 0);
  const std::string file = SaveFile("save.dat");
  char* header = DsMap_MakeSecureHeader();
  EXPECT_EQ(file.substr(0, 80), header);
  MemoryManager::Free(header);

  double loaded = CallReal(F_DS_Map_Secure_Load, {Text("save.dat")});
  ASSERT_GE(loaded, 0);
  // The saved map and list are still alive, so the load has to come back with ids of its own for
  // both.
  EXPECT_NE(loaded, id);
  EXPECT_EQ(CallText(F_DS_Map_FindValue, {Real(loaded), Text("name")}), "Ann \"the\" player");
  EXPECT_EQ(Call(F_DS_Map_FindValue, {Real(loaded), Text("score")}).val, 1250.5);
  double items = Call(F_DS_Map_FindValue, {Real(loaded), Text("items")}).val;
  ASSERT_NE(DsList_Get(int32_t(items)), nullptr);
  EXPECT_NE(items, list);
  EXPECT_EQ(CallReal(F_DS_List_Size, {Real(items)}), 2);
  EXPECT_EQ(CallText(F_DS_List_FindValue, {Real(items), Real(1)}), "two");
  // The loaded map owns its nested list.
  Call(F_DS_Map_Destroy, {Real(loaded)});
  EXPECT_EQ(DsList_Get(int32_t(items)), nullptr);
}

TEST_F(DsSecure, RefusedFiles) {
  double id = CallReal(F_DS_Map_Create, {});
  Call(F_DS_Map_Add, {Real(id), Text("k"), Real(1)});
  Call(F_DS_Map_Secure_Save, {Real(id), Text("good.dat")});
  std::string good = SaveFile("good.dat");

  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load, {Text("missing.dat")}), -1);
  std::string changed = good;
  // Replaces "a" by "b" and anything else by "a", so the sixth character of the header is sure to
  // change.
  changed[5] = changed[5] == 'a' ? 'b' : 'a';
  PutSaveFile("header.dat", changed);
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load, {Text("header.dat")}), -1);
  // Exactly the header with no body after it is refused too.
  PutSaveFile("exact.dat", good.substr(0, 80));
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load, {Text("exact.dat")}), -1);
  // The header is good and the body is valid JSON, but an array at the top cannot become a map.
  PutSaveFile("notjson.dat", good.substr(0, 80) + Encode("[1, 2]"));
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load, {Text("notjson.dat")}), -1);
  // The text breaks off inside a map within a list, so the reader fails when it may already have
  // built the outer parts.
  PutSaveFile("broken.dat", good.substr(0, 80) + Encode("{\"a\": [1, {\"b\": "));
  // The failed load may have lengthened the table, so the slots added since are checked one by one
  // and each must be empty.
  const int32_t mapsBefore = DS_MapTable().count;
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load, {Text("broken.dat")}), -1);
  for (int32_t i = mapsBefore; i < DS_MapTable().count; ++i) {
    EXPECT_EQ(DsMap_Get(i), nullptr) << "a half-read map was left behind";
  }

  IOS_SetDeviceIDOverride("another device");
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load, {Text("good.dat")}), -1);
  IOS_SetDeviceIDOverride(nullptr);
  // The same file loads once the override is gone, so the refusal above came from the device and
  // not from the contents.
  EXPECT_GE(CallReal(F_DS_Map_Secure_Load, {Text("good.dat")}), 0);

  // A destroyed id saves an empty map.
  Call(F_DS_Map_Destroy, {Real(id)});
  Call(F_DS_Map_Secure_Save, {Real(id), Text("empty.dat")});
  double empty = CallReal(F_DS_Map_Secure_Load, {Text("empty.dat")});
  ASSERT_GE(empty, 0);
  EXPECT_EQ(CallReal(F_DS_Map_Size, {Real(empty)}), 0);
}

TEST_F(DsSecure, Buffers) {
  double id = CallReal(F_DS_Map_Create, {});
  Call(F_DS_Map_Add, {Real(id), Text("level"), Real(3)});
  // Sixteen bytes cannot hold even the 80 characters of the header, so the save must make the
  // buffer grow.
  int32_t buffer = Buffer_Create(16, 1 /* grow */, 1);
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Save_Buffer, {Real(id), Real(buffer)}), 0);
  // The save leaves the position past its text and the load starts at the current position, so it
  // is set back to the start.
  Buffer_Get(buffer)->Seek(0, 0);
  double loaded = CallReal(F_DS_Map_Secure_Load_Buffer, {Real(buffer)});
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Call(F_DS_Map_FindValue, {Real(loaded), Text("level")}).val, 3);
  // Not at the header: refused.
  Buffer_Get(buffer)->Seek(0, 1);
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load_Buffer, {Real(buffer)}), -1);
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Load_Buffer, {Real(999)}), -1);
  EXPECT_EQ(CallReal(F_DS_Map_Secure_Save_Buffer, {Real(id), Real(999)}), -1);
  EXPECT_EQ(Reported("Illegal Buffer Index"), 1);
  Buffer_Delete(buffer);
}

TEST_F(DsSecure, JsonCyclesAreWrittenOnce) {
  int32_t a = DsMap_Create(), b = DsMap_Create();
  Call(F_DS_Map_AddMap, {Real(a), Text("b"), Real(b)});
  Call(F_DS_Map_AddMap, {Real(b), Text("a"), Real(a)});
  std::string json;
  // Map a holds b and b holds a. While a is being written its second appearance becomes null,
  // which ends the recursion.
  ASSERT_TRUE(DsMap_ToJson(a, json));
  EXPECT_EQ(json, "{ \"b\": { \"a\": null } }");
  EXPECT_FALSE(DsMap_ToJson(999, json));
  EXPECT_EQ(DsMap_FromJson("{ \"a\": 1 } trailing"), -1);
  // Five thousand open brackets that never close must end in a plain failure, however deep the
  // nesting goes.
  std::string deep(5000, '[');
  EXPECT_EQ(DsMap_FromJson(("{\"x\": " + deep).c_str()), -1);
}

TEST_F(DsSecure, PostedEventMapIsDestroyedOnlyWhileItIsTheSame) {
  // The script destroyed the posted map and a new map took its id: the
  // event's cleanup must not destroy the new one.
  SDsPair pairs[] = {{"id", 1, nullptr}};
  int32_t posted = DsMap_CreateFromPairs(pairs, 1);
  HTTP_REQ_CONTEXT* record = LoadSave_PostAsyncEvent(posted, 72);
  DsMap_DestroyById(posted);
  int32_t reused = DsMap_Create();
  // The case means something only if the new map really received the old id, so the test stops
  // here otherwise.
  ASSERT_EQ(reused, posted);
  // The record is taken off the request list before it is cleaned up and deleted, so the list is
  // not left with a deleted record.
  ASSERT_TRUE(HttpRequest_Unlink(record));
  AsyncEvent_Cleanup(record);
  delete record;
  EXPECT_NE(DsMap_Get(reused), nullptr);

  // The counterpart: nobody destroyed this map, so the cleanup must.
  int32_t second = DsMap_CreateFromPairs(pairs, 1);
  record = LoadSave_PostAsyncEvent(second, 72);
  ASSERT_TRUE(HttpRequest_Unlink(record));
  AsyncEvent_Cleanup(record);
  delete record;
  EXPECT_EQ(DsMap_Get(second), nullptr);
}

}  // namespace

}  }  // namespace
