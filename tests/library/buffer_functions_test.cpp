// The buffer table and the buffer_* built-ins: indexes, messages and
// defaults, and buffer files in the save area.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/save_file_replace.h"
#include "library/buffer.h"
#include "library/buffer_files.h"
#include "library/buffer_functions.h"
#include "library/buffer_table.h"
#include "file_size_limit.h"
#include "library_call.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;
namespace fs = std::filesystem;

// Calls the buffer built-ins with script values and checks their results, their messages and the
// files they write. Calls go through a handler to a table slot, and the tests then fetch the same
// buffer by its index to look at the raw bytes. The table and the last error outlive a single
// call, so buffers are freed around each test and the error is reset before a new message is
// expected. Each test gets a temporary directory with separate save and bundle areas, which is
// removed at the end.
struct BufferBuiltins : LibraryTest {
  fs::path root;
  void SetUp() override {
    LibraryTest::SetUp();
    // Tests count on the first new buffer getting index 0, so anything still in the table has to
    // go first.
    Buffer_FreeAll();
    std::string pattern = (fs::temp_directory_path() / "vantor-buffers-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs writable memory, and root may take
    // the name only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // The save area lies one level below root, so a name with "../" would land in root, where the
    // tests can look for it.
    fs::create_directories(root / "save");
    fs::create_directories(root / "bundle");
    Platform_SetSaveDirectory((root / "save").string() + "/");
    Platform_SetBundleDirectory((root / "bundle").string() + "/");
  }
  void TearDown() override {
    Buffer_FreeAll();
    // Both paths point into the directory that is about to be removed, so they are replaced first.
    Platform_SetSaveDirectory("");
    Platform_SetBundleDirectory("");
    fs::remove_all(root);
    LibraryTest::TearDown();
  }
  // A file that cannot be opened reads as an empty string, so absence has to be tested with
  // fs::exists.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Every entry of the save area, by relative path.
  std::vector<std::string> SaveEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root / "save"))
      names.push_back(fs::relative(entry.path(), root / "save").string());
    // Directory iteration has no fixed order; sorting makes an exact comparison of the lists
    // possible.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Goes through the built-in, so its argument checks apply and a refused buffer comes back as -1.
  static int32_t NewBuffer(int32_t size, int32_t type = BUFFER_GROW, int32_t alignment = 1) {
    return int32_t(CallReal(F_BUFFER_Create, {Real(size), Real(type), Real(alignment)}));
  }
  // The bytes must not be empty: a size of 0 is refused, and there would be no buffer to copy
  // into. The copy goes straight to memory, so the position stays at the start.
  static int32_t WithBytes(const std::string& bytes, int32_t type = BUFFER_FIXED) {
    int32_t index = NewBuffer(int32_t(bytes.size()), type);
    std::memcpy(Buffer_Get(index)->m_pData, bytes.data(), bytes.size());
    return index;
  }
  static std::string Bytes(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    // Takes the full size, zeros included. The marker text makes a missing buffer fail as a plain
    // mismatch instead of a crash.
    return b == nullptr ? "<none>" : std::string(reinterpret_cast<char*>(b->m_pData), size_t(b->m_Size));
  }
};

TEST_F(BufferBuiltins, CreateChecksItsArgumentsAndTheTableReusesSlots) {
  EXPECT_EQ(NewBuffer(0), -1);
  EXPECT_TRUE(Reported("buffer_create: Illegal size"));
  // Without the reset, the check below could be met by the message of the call before.
  Error_ResetState();
  EXPECT_EQ(NewBuffer(16, BUFFER_GROW, 0), -1);
  EXPECT_TRUE(Reported("buffer_create: Illegal alignment size"));
  Error_ResetState();
  EXPECT_EQ(NewBuffer(16, BUFFER_GROW, 1025), -1);
  EXPECT_TRUE(Reported("buffer_create: Illegal alignment size"));

  // An alignment of 3 comes back as 4, the next power of two. Further down, 1024 is accepted as
  // well but kept as 512.
  int32_t first = NewBuffer(16, BUFFER_GROW, 3);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(CallReal(F_BUFFER_Get_Alignment, {Real(first)}), 4);
  EXPECT_EQ(NewBuffer(8, BUFFER_FIXED, 1024), 1);
  EXPECT_EQ(Buffer_Get(1)->m_Alignment, 512);
  EXPECT_EQ(NewBuffer(8), 2);
  CallReal(F_BUFFER_Delete, {Real(0)});
  // Slots 1 and 2 are still taken, so the new buffer must go into the freed slot 0.
  EXPECT_EQ(NewBuffer(8), 0);
  // 32 slots in a fresh process; the table never shrinks, so an earlier test
  // (or an earlier round of this one) may have doubled it already.
  const int32_t capacity = Buffer_TableCapacity();
  EXPECT_GE(capacity, 32);
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
  EXPECT_EQ(capacity & (capacity - 1), 0);  // 32 doubled
  // Indexes 0 to 2 are in use and the table holds 0 to capacity - 1, so the last round asks for
  // one slot too many and forces the table to double.
  for (int i = 3; i <= capacity; ++i) EXPECT_EQ(NewBuffer(1), i);
  EXPECT_EQ(Buffer_TableCapacity(), 2 * capacity);

  VMErrorRaised = false;
  EXPECT_EQ(NewBuffer(8, BUFFER_NETWORK), -1);
  EXPECT_TRUE(VMErrorRaised);  // "Unknown buffer type, ..."
  // The next free index is still empty, so the refused buffer has taken no slot. The fast buffer
  // created below then gets this index.
  EXPECT_EQ(Buffer_Get(capacity + 1), nullptr);
  EXPECT_EQ(CallReal(F_BUFFER_Get_Type, {Real(NewBuffer(4, BUFFER_FAST))}), BUFFER_FAST);
  EXPECT_NE(dynamic_cast<CBufferFast*>(Buffer_Get(capacity + 1)), nullptr);
}

TEST_F(BufferBuiltins, BufferOfNoBytesIsRefusedForWrapAndResize) {
  Error_ResetState();
  // Calls the table function directly, because the built-in already refuses size 0 for a grow
  // buffer, which is allowed here.
  EXPECT_EQ(Buffer_Create(0, BUFFER_WRAP, 1), -1);
  EXPECT_TRUE(Reported("buffer_create: Illegal size"));
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_EQ(Buffer_Create(0, BUFFER_GROW, 1), 0);  // an empty grow buffer is sound

  int32_t ring = NewBuffer(8, BUFFER_WRAP);
  Error_ResetState();
  CallReal(F_BUFFER_Resize, {Real(ring), Real(0)});
  // The expected text names buffer_create although the call is a resize.
  EXPECT_TRUE(Reported("buffer_create: Illegal size"));
  EXPECT_EQ(Buffer_Get(ring)->m_Size, 8);
  CallReal(F_BUFFER_Resize, {Real(ring), Real(-5)});
  EXPECT_EQ(Buffer_Get(ring)->m_Size, 8);
  CallReal(F_BUFFER_Resize, {Real(ring), Real(3)});
  EXPECT_EQ(CallReal(F_BUFFER_Get_Size, {Real(ring)}), 3);
}

TEST_F(BufferBuiltins, BadIndexesGiveTheMessageAndTheDefault) {
  struct Case {
    TBuiltinHandler handler;
    std::vector<double> args;
    double result;
    const char* message;
  };
  // Index 0 exists and 5 does not. A bad destination in a copy gives the same message as a bad
  // source. The surface rows with index 0 show the order of the checks: the buffer is looked up
  // first, and only then is the surface missed.
  const Case cases[] = {
      {F_BUFFER_Write, {5, BUFFER_U8, 1}, -1, "Illegal Buffer Index"},
      {F_BUFFER_Read, {5, BUFFER_U8}, 0, "Illegal Buffer Index"},
      {F_BUFFER_Seek, {5, 0, 0}, -1, "Illegal Buffer Index"},
      {F_BUFFER_Get_Size, {5}, -1, "Illegal Buffer Index"},
      {F_BUFFER_Tell, {5}, -1, "Illegal Buffer Index"},
      {F_BUFFER_Poke, {5, 0, BUFFER_U8, 1}, 0, "Illegal Buffer Index"},
      {F_BUFFER_Peek, {-1, 0, BUFFER_U8}, 0, "Illegal Buffer Index"},
      {F_BUFFER_Fill, {5, 0, BUFFER_U8, 1, 4}, 0, "Illegal Buffer Index"},
      {F_BUFFER_Load_Ext, {5, 1, 0}, 0, "Illegal Buffer Index"},
      {F_BUFFER_Resize, {5, 10}, 0, "Illegal Buffer Index"},
      {F_BUFFER_Copy, {0, 0, 4, 5, 0}, 0, "Illegal Source Buffer Index"},
      {F_BUFFER_Copy, {5, 0, 4, 0, 0}, 0, "Illegal Source Buffer Index"},
      {F_BUFFER_Copy, {0, 0, 4, 0, 0}, 0, "Source and Destination buffers can't be the same"},
      {F_BUFFER_Get_Surface, {5, 0, 0, 0, 0}, 0, "Error in buffer_get_surface(): Illegal Buffer Index"},
      {F_BUFFER_Get_Surface, {0, 0, 0, 0, 0}, 0, "Error in buffer_get_surface(): surface does not exist"},
      {F_BUFFER_Set_Surface, {5, 0, 0, 0, 0}, 0, "Error in buffer_set_surface(): Illegal Buffer Index"},
      {F_BUFFER_Set_Surface, {0, 0, 0, 0, 0}, 0, "Error in buffer_set_surface(): surface does not exist"},
      {F_BUFFER_Create_From_Vertex_Buffer, {0, 0, 1}, -1,
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {F_BUFFER_Copy_From_Vertex_Buffer, {0, 0, 1, 0, 0}, 0,
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
  };
  // Fills slot 0, so that rows with index 0 get past the buffer check and reach the later ones.
  NewBuffer(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Error_ResetState();
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(Real(a));
    EXPECT_EQ(CallReal(c.handler, args), c.result);
    EXPECT_TRUE(Reported(c.message));
  }
  // buffer_get_address answers a null pointer.
  Error_ResetState();
  // Uses the call object instead of CallReal because the result is a pointer, whose kind is
  // checked as well.
  SCall address(F_BUFFER_Get_Address, {Real(7)});
  EXPECT_EQ(address.Kind(), uint32_t(VALUE_PTR));
  EXPECT_EQ(address.result.ptr, nullptr);
  EXPECT_TRUE(Reported("buffer_get_address: Illegal Buffer Index"));
  SCall good(F_BUFFER_Get_Address, {Real(0)});
  EXPECT_EQ(good.result.ptr, Buffer_Get(0)->m_pData);
}

TEST_F(BufferBuiltins, QuietQueriesDeleteAndReadMessages) {
  int32_t b = NewBuffer(4, BUFFER_FIXED);
  {
    SCall exists(F_BUFFER_Exists, {Undefined()});
    EXPECT_EQ(exists.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(exists.Number(), 0);
  }
  // A text that holds a number is accepted as an index.
  SCall named(F_BUFFER_Exists, {Text("0")});
  EXPECT_EQ(named.Number(), 1);
  EXPECT_EQ(CallReal(F_BUFFER_Get_Type, {Undefined()}), -1);
  EXPECT_EQ(CallReal(F_BUFFER_Get_Alignment, {Real(9)}), -1);
  // None of the four queries above may report anything, even for undefined or unused indexes;
  // callers can use them to probe.
  EXPECT_EQ(ErrorLast, nullptr);

  CallReal(F_BUFFER_Delete, {Real(1000)});  // past the table: nothing at all
  EXPECT_EQ(ErrorLast, nullptr);
  // Set by hand to stand for a buffer that is being used elsewhere; the delete must report this
  // and keep the buffer.
  Buffer_Get(b)->m_InUse = 1;
  CallReal(F_BUFFER_Delete, {Real(b)});
  EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
  // An assertion that ends the test, since the next line goes through the pointer.
  ASSERT_NE(Buffer_Get(b), nullptr);
  Buffer_Get(b)->m_InUse = 0;

  Error_ResetState();
  CallReal(F_BUFFER_Seek, {Real(b), Real(BUFFER_SEEK_START), Real(2)});
  // Two bytes are left and four are needed. The class itself answers -3 for this; the built-in
  // turns it into a message and 0.
  EXPECT_EQ(CallReal(F_BUFFER_Read, {Real(b), Real(BUFFER_U32)}), 0);
  EXPECT_TRUE(Reported("Attempting to read from outside the buffer, returning 0"));
  Error_ResetState();
  CallReal(F_BUFFER_Seek, {Real(b), Real(BUFFER_SEEK_START), Real(0)});
  // An f16 gives 0 without a message but still moves the position by its two bytes, which is where
  // the next write starts.
  EXPECT_EQ(CallReal(F_BUFFER_Read, {Real(b), Real(BUFFER_F16)}), 0);
  EXPECT_EQ(ErrorLast, nullptr);
  EXPECT_EQ(CallReal(F_BUFFER_Tell, {Real(b)}), 2);

  EXPECT_EQ(CallReal(F_BUFFER_Write, {Real(b), Real(BUFFER_U16), Real(0x4142)}), 0);
  EXPECT_EQ(CallReal(F_BUFFER_Write, {Real(b), Real(BUFFER_U32), Real(1)}), -2);
  EXPECT_EQ(CallReal(F_BUFFER_Write, {Real(b), Real(BUFFER_F16), Real(1)}), -2);  // full comes first
  CallReal(F_BUFFER_Seek, {Real(b), Real(BUFFER_SEEK_START), Real(0)});
  // The same write as above, but now with room for it, so the unsupported type is what gets
  // reported.
  EXPECT_EQ(CallReal(F_BUFFER_Write, {Real(b), Real(BUFFER_F16), Real(1)}), -1);
  CallReal(F_BUFFER_Poke, {Real(b), Real(0), Real(BUFFER_U8), Real(0x43)});
  SCall peek(F_BUFFER_Peek, {Real(b), Real(2), Real(BUFFER_U16)});
  EXPECT_EQ(peek.result.v32, 0x4142);
  CallReal(F_BUFFER_Seek, {Real(b), Real(BUFFER_SEEK_START), Real(0)});
  SCall u8(F_BUFFER_Read, {Real(b), Real(BUFFER_U8)});
  EXPECT_EQ(u8.Kind(), uint32_t(VALUE_INT32));
  EXPECT_EQ(u8.result.v32, 0x43);

  // Strings and texts have no fixed size and give 0, as an unknown type does. F16 has a size of 2
  // although it can be neither read nor written.
  const std::pair<int32_t, double> sizes[] = {{BUFFER_U8, 1},     {BUFFER_F16, 2},  {BUFFER_F64, 8},
                                              {BUFFER_STRING, 0}, {BUFFER_TEXT, 0}, {BUFFER_U64, 8}, {0, 0}};
  for (const auto& [type, size] : sizes) EXPECT_EQ(CallReal(F_BUFFER_Sizeof, {Real(type)}), size) << type;
}

TEST_F(BufferBuiltins, CopyDigestsAndTexts) {
  int32_t source = WithBytes("abcdef");
  int32_t target = NewBuffer(4, BUFFER_GROW);
  CallReal(F_BUFFER_Copy, {Real(source), Real(1), Real(3), Real(target), Real(3)});
  // The explicit length keeps the zeros, which would otherwise end the string. Three bytes at
  // offset 3 need 6, so the buffer of 4 has grown.
  EXPECT_EQ(Bytes(target), std::string("\0\0\0bcd", 6));
  EXPECT_EQ(CallText(F_BUFFER_Md5, {Real(source), Real(0), Real(3)}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CallText(F_BUFFER_Sha1, {Real(source), Real(0), Real(3)}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(CallText(F_BUFFER_Base64_Encode, {Real(source), Real(0), Real(-1)}), "YWJjZGVm");
  int32_t decoded = int32_t(CallReal(F_BUFFER_Base64_Decode, {Text("YWJj")}));
  EXPECT_EQ(Bytes(decoded), std::string("abc\0\0\0\0", 7));
  EXPECT_EQ(CallReal(F_BUFFER_Get_Type, {Real(decoded)}), BUFFER_GROW);
  // The text decodes to "xy", which fills the last two of the six bytes exactly.
  CallReal(F_BUFFER_Base64_Decode_Ext, {Real(source), Text("eHk="), Real(4)});
  EXPECT_EQ(Bytes(source), "abcdxy");  // cut at the fixed end
  CallReal(F_BUFFER_Fill, {Real(target), Real(0), Real(BUFFER_U8), Real(7), Real(2)});
  EXPECT_EQ(Bytes(target), std::string("\x07\x07\0bcd", 6));
}

TEST_F(BufferBuiltins, BufferFilesLiveInTheSaveArea) {
  int32_t b = WithBytes("0123456789");
  CallReal(F_BUFFER_Save, {Real(b), Text("whole.bin")});
  EXPECT_EQ(Read(root / "save" / "whole.bin"), "0123456789");
  // The folder does not exist yet and has to be created. Ten bytes less an offset of 7 leave 3, so
  // the length 20 is cut.
  CallReal(F_BUFFER_Save_Ext, {Real(b), Text("sub/part.bin"), Real(7), Real(20)});
  EXPECT_EQ(Read(root / "save" / "sub" / "part.bin"), "789");
  // A save replaces the whole file and leaves nothing beside it.
  Put(root / "save" / "whole.bin", std::string(100, 'x'));
  // A negative offset counts as 0. The old file holds 100 bytes, so a save that only wrote over
  // its beginning would leave 98 of them behind.
  CallReal(F_BUFFER_Save_Ext, {Real(b), Text("whole.bin"), Real(-4), Real(2)});
  EXPECT_EQ(Read(root / "save" / "whole.bin"), "01");
  EXPECT_EQ(SaveEntries(), (std::vector<std::string>{"sub", "sub/part.bin", "whole.bin"}));

  // Names leading out of the save area write nothing.
  for (const char* name : {"../escaped.bin", "/tmp/vantor-escaped.bin", "sub/../../escaped.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Buffer_Get(b)->Save(name, 0, -1), 0);
  }
  EXPECT_FALSE(fs::exists(root / "escaped.bin"));
  EXPECT_FALSE(fs::exists("/tmp/vantor-escaped.bin"));

  int32_t loaded = int32_t(CallReal(F_BUFFER_Load, {Text("sub/part.bin")}));
  EXPECT_EQ(Bytes(loaded), "789");
  EXPECT_EQ(CallReal(F_BUFFER_Get_Type, {Real(loaded)}), BUFFER_GROW);
  EXPECT_EQ(CallReal(F_BUFFER_Tell, {Real(loaded)}), 0);
  Error_ResetState();
  EXPECT_EQ(CallReal(F_BUFFER_Load, {Text("missing.bin")}), -1);
  EXPECT_TRUE(Reported("Cannot load buffer file"));
  EXPECT_EQ(CallReal(F_BUFFER_Load, {Text("http://host/whole.bin")}), -1);
  // The file really exists, so the load below fails because of where it lies and not because it is
  // missing.
  Put(root / "outside.bin", "outside");  // beside the save area and the bundle
  EXPECT_EQ(CallReal(F_BUFFER_Load, {Text("../outside.bin")}), -1);

  // The bundle when the save area has no such file (bundle names are lower case).
  Put(root / "bundle" / "from_bundle.dat", "BUNDLE");
  // The capitals become lower case and the space an underscore before the bundle is searched.
  int32_t bundled = int32_t(CallReal(F_BUFFER_Load, {Text("From Bundle.dat")}));
  EXPECT_EQ(Bytes(bundled), "BUNDLE");

  CallReal(F_BUFFER_Load_Ext, {Real(b), Text("sub/part.bin"), Real(8)});
  EXPECT_EQ(Bytes(b), "0123456778");  // cut at the fixed end
  CallReal(F_BUFFER_Load_Partial, {Real(loaded), Text("whole.bin"), Real(1), Real(1), Real(5)});
  // The file holds "01"; one byte from offset 1 goes to offset 5, leaving zeros at 3 and 4. The
  // literal is split because \01 would be read as a single octal escape.
  EXPECT_EQ(Bytes(loaded), std::string("789\0\0" "1", 6));  // a grow buffer grows to the end
  int32_t ring = WithBytes("abcd", BUFFER_WRAP);
  CallReal(F_BUFFER_Load_Ext, {Real(ring), Text("sub/part.bin"), Real(6)});
  // Offset 6 in a ring of 4 is 2, so 7 and 8 take the last two places and 9 runs on at the start,
  // over the a.
  EXPECT_EQ(Bytes(ring), "9b78");
}

TEST_F(BufferBuiltins, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  int32_t b = WithBytes(std::string(4096, 'n'));
  Put(root / "save" / "keep.bin", "good old save");
  // A write that runs out of room.
  const int32_t saved = WithFileSizeLimit(1000, [&] { return Buffer_Get(b)->Save("keep.bin", 0, -1); });
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(Read(root / "save" / "keep.bin"), "good old save");
  EXPECT_EQ(SaveEntries(), (std::vector<std::string>{"keep.bin"}));

  // A target that cannot be replaced (a directory) fails the same way.
  fs::create_directories(root / "save" / "folder.bin");
  EXPECT_EQ(Buffer_Get(b)->Save("folder.bin", 0, -1), 0);
  EXPECT_EQ(SaveEntries(), (std::vector<std::string>{"folder.bin", "keep.bin"}));
  // After the two failures an ordinary replacement must still work.
  EXPECT_TRUE(LoadSave_ReplaceSaveFile("keep.bin", "new", 3));
  EXPECT_EQ(Read(root / "save" / "keep.bin"), "new");
}

TEST_F(BufferBuiltins, EngineSideTableFunctionsAndSerials) {
  auto* memory = static_cast<uint8_t*>(MemoryManager::Alloc(4, "test", __LINE__, true));
  int32_t handed = Buffer_CreateFromMemory(memory, 4, true);
  IBuffer* b = Buffer_Get(handed);
  // The buffer works on the given memory itself and makes no copy, which is why the write below
  // can be seen through the old pointer.
  EXPECT_EQ(b->m_pData, memory);
  EXPECT_EQ(b->m_Type, BUFFER_FIXED);
  SValue v = Real(9);
  EXPECT_EQ(Buffer_WriteValue(handed, BUFFER_U8, v), 0);
  EXPECT_EQ(memory[0], 9);
  Error_ResetState();
  EXPECT_EQ(Buffer_WriteValue(99, BUFFER_U8, v), -1);
  EXPECT_TRUE(Reported("Illegal Buffer Index"));

  SBufferRef ref = Buffer_Ref(handed);
  EXPECT_EQ(Buffer_Resolve(ref), b);
  Buffer_Delete(handed);
  EXPECT_EQ(Buffer_Resolve(ref), nullptr);
  int32_t again = Buffer_Create(4, BUFFER_FIXED, 1);
  EXPECT_EQ(again, handed);  // the same slot, another buffer
  // The index is the same again, but the reference must not find the new buffer. Code that keeps
  // only the index could not tell the two apart.
  EXPECT_EQ(Buffer_Resolve(ref), nullptr);
  EXPECT_EQ(Buffer_Resolve(SBufferRef{}), nullptr);
  // Indexes below and far above the table must simply be ignored; the test passes if both calls
  // return.
  Buffer_Delete(-1);
  Buffer_Delete(1 << 20);
}

}  }  // namespace
