// The debugger's request reading: every count, length and code offset a peer
// sends is checked before use, and a watch that fails is refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/debug_commands.h"
#include "network/debug_wire.h"

namespace { namespace VANTOR_UNITY_ID {

// Builds a packet in wire order: words go low byte first, and a string is its length with the
// terminator counted, its bytes and a zero. Str("x") gives 02 00 00 00 78 00. Each call returns
// the object, so packets can be written as a chain.
class CBytes {
 public:
  CBytes& U32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
  CBytes& Str(const std::string& s) { U32(uint32_t(s.size() + 1)); b.insert(b.end(), s.begin(), s.end()); b.push_back(0); return *this; }
  std::vector<uint8_t> b;
};

// A watch: name, L code bytes (zeros), then the given tail (groups, strings, patches).
std::vector<uint8_t> WatchBytes(uint32_t codeLength, const CBytes& tail, uint32_t claimedLength = ~0u) {
  CBytes w;
  // ~0u means no claim, and the true length is written. Any other value lets a packet announce
  // more code than it carries, such as 4096 with only 8 bytes present.
  w.Str("w").U32(claimedLength == ~0u ? codeLength : claimedLength);
  w.b.insert(w.b.end(), codeLength, 0);
  w.b.insert(w.b.end(), tail.b.begin(), tail.b.end());
  return w.b;
}

TEST(DebugRequests, WatchLayoutsAreCheckedAgainstTheirCodeAndThePacket) {
  struct SCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  // After the code come four counted lists: variables, functions, strings and string patches. A
  // string patch changes the word before its offset, so 4 is accepted and 0 is refused. A variable
  // patch needs the word after its offset too: at offset 4 that word ends at byte 12, which fits
  // 12 bytes of code but not 8.
  const SCase cases[] = {
      {"no fix-ups", WatchBytes(8, CBytes().U32(0).U32(0).U32(0).U32(0)), true},
      {"string push at offset 4", WatchBytes(8, CBytes().U32(0).U32(0).U32(0).U32(1).U32(4)), true},
      {"string push before the code", WatchBytes(8, CBytes().U32(0).U32(0).U32(0).U32(1).U32(0)), false},
      {"string push past the code", WatchBytes(8, CBytes().U32(0).U32(0).U32(0).U32(1).U32(16)), false},
      {"variable word inside", WatchBytes(12, CBytes().U32(1).Str("x").U32(1).U32(0).U32(4).U32(0).U32(0).U32(0)), true},
      // A lone variable's watch: its push is the first instruction.
      {"variable push at offset 0", WatchBytes(12, CBytes().U32(1).Str("x").U32(1).U32(0).U32(0).U32(0).U32(0).U32(0)),
       true},
      {"function push at offset 0", WatchBytes(8, CBytes().U32(0).U32(1).Str("f").U32(1).U32(0).U32(0).U32(0)), true},
      {"variable word past the code", WatchBytes(8, CBytes().U32(1).Str("x").U32(1).U32(0).U32(4).U32(0).U32(0).U32(0)),
       false},
      {"function word past the code", WatchBytes(8, CBytes().U32(0).U32(1).Str("f").U32(1).U32(8).U32(0).U32(0)), false},
      {"code longer than the packet", WatchBytes(8, CBytes(), 4096), false},
      {"code not whole words", WatchBytes(6, CBytes().U32(0).U32(0).U32(0).U32(0)), false},
      {"group count past the packet", WatchBytes(8, CBytes().U32(0x10000000)), false},
      {"string longer than the packet", WatchBytes(8, CBytes().U32(0).U32(0).U32(1).U32(1000)), false},
      {"patch count past the packet", WatchBytes(8, CBytes().U32(0).U32(0).U32(0).U32(0xFFFFFFFF)), false},
      {"cut short", WatchBytes(8, CBytes().U32(0).U32(0)), false},
  };
  for (const SCase& c : cases) {
    // Each case gets a new reader and watch, so a failed read cannot affect the next one.
    CDebugReader in(c.bytes.data(), c.bytes.size());
    SDebugWatch watch;
    EXPECT_EQ(Debug_ReadWatch(in, watch), c.accepted) << c.what;
  }
}

TEST(DebugRequests, AStringPushPatchRewritesTheWordBeforeItsOffset) {
  const std::vector<uint8_t> bytes = WatchBytes(8, CBytes().U32(0).U32(0).U32(1).Str("hello").U32(1).U32(4));
  CDebugReader in(bytes.data(), bytes.size());
  SDebugWatch watch;
  ASSERT_TRUE(Debug_ReadWatch(in, watch));
  uint32_t word;
  std::memcpy(&word, watch.code.data(), 4);
  // The code was all zeros, so only the patch at offset 4 can have written this word at offset 0.
  EXPECT_EQ(word, 0xC0070000u);
  EXPECT_EQ(watch.strings, (std::vector<std::string>{"hello"}));
}

TEST(DebugRequests, TheReaderNeverPassesTheEnd) {
  const uint8_t bytes[6] = {1, 0, 0, 0, 9, 9};
  CDebugReader in(bytes, sizeof bytes);
  EXPECT_EQ(in.U32(), 1u);
  EXPECT_EQ(in.U32(), 0u);  // only two bytes left
  EXPECT_FALSE(in.Ok());
  // Two bytes were never handed out, yet after a failed read even a request for one is refused.
  EXPECT_EQ(in.Bytes(1), nullptr);
}

}  }  // namespace
