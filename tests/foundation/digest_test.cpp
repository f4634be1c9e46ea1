/*
 * Checks the MD5 and SHA-1 code against known digests, against the coreutils programs and, for
 * SHA-1, across repeated results and late input. The helpers run a context from start to finish
 * and return lower-case hex, so digests are compared as plain strings. Messages go in whole or in
 * small pieces, because the digest must not depend on how the input was split.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/digest.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string out;
  // Two hex digits and the terminating null.
  char two[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(two, sizeof(two), "%02x", bytes[i]);
    out += two;
  }
  return out;
}

std::string Md5Hex(const void* data, size_t size, size_t piece = 0) {
  MD5Context context;
  MD5_Init(&context);
  auto* bytes = static_cast<const uint8_t*>(data);
  // A piece of 0 means one update with the whole message. An empty message makes no update at all,
  // so its digest comes from the start and the finish alone.
  if (piece == 0) piece = size ? size : 1;
  for (size_t done = 0; done < size; done += piece) MD5_Update(&context, bytes + done, std::min(piece, size - done));
  MD5_Final(&context);
  return Hex(context.digest, 16);
}

// The hash is held as 32-bit numbers, not bytes, so each is printed as a number; the eight-digit
// padding keeps leading zeros, without which the string would come out short.
std::string Sha1Words(const SHA1Context& context) {
  std::string out;
  char word[9];
  for (uint32_t h : context.intermediateHash) {
    std::snprintf(word, sizeof(word), "%08x", h);
    out += word;
  }
  return out;
}

std::string Sha1Hex(const void* data, size_t size, size_t piece = 0) {
  SHA1Context context;
  SHA1_Reset(&context);
  auto* bytes = static_cast<const uint8_t*>(data);
  if (piece == 0) piece = size ? size : 1;
  for (size_t done = 0; done < size; done += piece) SHA1_Input(&context, bytes + done, std::min(piece, size - done));
  // No hex digest equals this word, so a refused result fails the caller's comparison.
  if (!SHA1_Result(&context)) return "corrupted";
  return Sha1Words(context);
}

// The first word of the tool's output line for the file.
std::string RunTool(const std::string& tool, const std::string& path) {
  // The quotes keep the path one shell word as long as it holds no single quote itself.
  std::string command = tool + " '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char line[256] = {};
  std::string out = std::fgets(line, sizeof(line), pipe) ? line : "";
  pclose(pipe);
  // The digest ends at the first blank, before the file name. A tool that prints nothing gives an
  // empty string, which matches no digest.
  return out.substr(0, out.find(' '));
}

}  // namespace

TEST(DigestTest, Md5PublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Md5Hex(c.message.data(), c.message.size()), c.digest) << c.message;
    // Seven does not divide the 64-byte block, so in the 80-byte message the tenth piece (bytes 63
    // to 69) crosses from one block into the next.
    EXPECT_EQ(Md5Hex(c.message.data(), c.message.size(), 7), c.digest) << c.message << " in pieces";
  }
}

TEST(DigestTest, Sha1PublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The 56-byte message is the shortest length whose padding needs a second block. The million
  // letters fill exactly 15,625 blocks, leaving the padding a block of its own.
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sha1Hex(c.message.data(), c.message.size()), c.digest) << c.message.substr(0, 10);
    EXPECT_EQ(Sha1Hex(c.message.data(), c.message.size(), 13), c.digest) << c.message.substr(0, 10) << " in pieces";
  }
}

// Random inputs around the padding boundaries (55, 56 and 64 bytes end in one,
// two and two final blocks) and one of a few megabytes, against coreutils.
TEST(DigestTest, AgreesWithCoreutilsOnRandomInputs) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 generator(20240611);
  for (size_t size : {size_t(0), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(3) << 20}) {
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = uint8_t(generator());

    // mkstemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char path[] = "/tmp/vantor_digestXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
    std::string md5 = RunTool("md5sum", path);
    std::string sha1 = RunTool("sha1sum", path);
    unlink(path);

    EXPECT_EQ(Md5Hex(data.data(), data.size()), md5) << size << " bytes";
    EXPECT_EQ(Sha1Hex(data.data(), data.size()), sha1) << size << " bytes";
  }
}

TEST(DigestTest, Sha1ResultIsStableAndLaterInputCorrupts) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, "abc", 3);
  ASSERT_TRUE(SHA1_Result(&context));
  std::string first = Sha1Words(context);
  // Asking again must not pad or hash a second time: the words stay the same.
  ASSERT_TRUE(SHA1_Result(&context));
  EXPECT_EQ(Sha1Words(context), first);
  EXPECT_EQ(first, "a9993e364706816aba3e25717850c26c9cd0d89d");

  SHA1_Input(&context, "", 0);  // a length of 0 does nothing
  EXPECT_TRUE(SHA1_Result(&context));
  SHA1_Input(&context, "d", 1);
  EXPECT_FALSE(SHA1_Result(&context));
  // Only a reset clears the corrupted state. It also forgets "abc", so the result is the digest of
  // the empty message.
  SHA1_Reset(&context);
  EXPECT_TRUE(SHA1_Result(&context));
  EXPECT_EQ(Sha1Words(context), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  }  // namespace
