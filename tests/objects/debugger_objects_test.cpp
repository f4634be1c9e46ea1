// The debugger's objects by address (command 8) in an object-runtime game:
// an object of the object table is described by its properties as the
// runtime's for-in walk names them, any other address answers "not found".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "network/debug_data.h"
#include "network/debug_wire.h"
#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using DebugObjects = RuntimeTest;

struct SReply {
  explicit SReply(const CDebugWriter& out) : bytes(out.Data(), out.Data() + out.Size()) {}
  template <typename T>
  T Next() {
    T v{};
    if (at + sizeof v > bytes.size()) return v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
  std::string Text() {
    const uint32_t n = Next<uint32_t>();
    if (n == 0 || at + n > bytes.size()) return "<bad>";
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), n - 1);
    at += n;
    return s;
  }
  // A value as text: reals as numbers, strings quoted.
  std::string Value() {
    const uint32_t kind = Next<uint32_t>() & 0x00FFFFFF;
    if (kind == VALUE_REAL) return std::to_string(int(Next<double>()));
    if (kind == VALUE_STRING) return "\"" + Text() + "\"";
    return "<" + std::to_string(kind) + ">";
  }
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

TEST_F(DebugObjects, PropertiesOfTableObjectsOnly) {
  CObjectBase* o = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  SValue one = Num(1), text = Str("x"), hidden = Num(2);
  one.flags = 7;
  text.flags = 7;
  hidden.flags = 0;  // not enumerable: the walk with mask 0 still names it
  JS_DefineOwnProperty(o, "a", one, false);
  JS_DefineOwnProperty(o, "b", text, false);
  JS_DefineOwnProperty(o, "hidden", hidden, false);

  const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(o));
  std::vector<uint8_t> request;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) request.push_back(uint8_t(v >> (8 * i))); };
  auto u64 = [&](uint64_t v) { for (int i = 0; i < 8; ++i) request.push_back(uint8_t(v >> (8 * i))); };
  u32(3);
  u64(address);
  u64(0);
  u64(address + 64);  // inside no object of the table
  CDebugReader in(request.data(), request.size());
  CDebugWriter out;
  ASSERT_TRUE(Debug_WritePointerObjects(in, out));

  SReply r(out);
  EXPECT_EQ(r.Next<uint32_t>(), 3u);
  EXPECT_EQ(r.Next<uint64_t>(), address);
  EXPECT_EQ(r.Next<uint32_t>(), 1u);
  std::vector<std::string> properties;
  for (uint32_t n = r.Next<uint32_t>(), i = 0; i < n && i < 100; ++i) {
    const std::string name = r.Text();
    properties.push_back(name + "=" + r.Value());
  }
  std::sort(properties.begin(), properties.end());
  EXPECT_EQ(properties, (std::vector<std::string>{"a=1", "b=\"x\"", "hidden=2"}));
  EXPECT_EQ(r.Next<uint64_t>(), 0u);
  EXPECT_EQ(r.Next<uint32_t>(), 0u);
  EXPECT_EQ(r.Next<uint64_t>(), address + 64);
  EXPECT_EQ(r.Next<uint32_t>(), 0u);
  EXPECT_EQ(r.at, r.bytes.size());
}

}  }  // namespace
